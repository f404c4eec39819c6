/*
 * Lookups over one table definition and the reduction of a table name to its stored form: each
 * lookup scans its list in order, compares names without regard to case, returns the first match
 * or nullptr, and the returned pointer points into the definition's own list.
 */
#include "TableDef.h"

QStringList TIndexDef::splitFields(const QString &fields)
{
    QStringList out;
    // Blank parts are dropped: "A; ;B" gives A and B.
    for (const QString &f : fields.split(';', Qt::SkipEmptyParts)) {
        const QString t = f.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

const TFieldDef *TTableDef::field(const QString &fieldName) const
{
    for (const TFieldDef &f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const TIndexDef *TTableDef::index(const QString &indexName) const
{
    for (const TIndexDef &i : indexes)
        if (i.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

const TIndexDef *TTableDef::primaryIndex() const
{
    for (const TIndexDef &i : indexes)
        if (i.primary)
            return &i;
    return nullptr;
}

QString tableBaseName(const QString &fileName)
{
    QString n = fileName.trimmed();
    // Either slash counts as a separator, so "C:\data\ALARM.DB" becomes "ALARM".
    const int slash = qMax(n.lastIndexOf('/'), n.lastIndexOf('\\'));
    if (slash >= 0)
        n = n.mid(slash + 1);
    const int dot = n.lastIndexOf('.');
    // dot > 0 keeps a name that starts with its only dot, such as ".db", whole.
    if (dot > 0)
        n = n.left(dot);
    return n;
}
