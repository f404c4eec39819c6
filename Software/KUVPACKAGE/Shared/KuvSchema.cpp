/*
 * Builds the shared table definitions at run time from the field and index lists in KuvTables.h,
 * and answers lookups by table name. buildSchema expands each table's lists into TFieldDef and
 * TIndexDef values. schema() keeps the result in a function-local static built on first use, and
 * Definitions() copies the TTableDef parts in the same order. Find and FileName both go through
 * position(), so one index names the same table in schema() and in Definitions().
 */
#include "KuvSchema.h"

#include "KuvTables.h"

#include <stdexcept>

namespace {

// Bit flags named inside KuvTables.h's index lists (Primary | Unique), so they must be in scope
// wherever KUV_INDEX_DEF expands those lists.
enum IndexOption : unsigned {
    NoOptions = 0,
    Primary = 1, // a primary index is always unique as well
    Unique = 2,
    CaseInsensitive = 4,
    Descending = 8,
};

struct TSchemaTable {
    QString fileName; // as the schema spells it, extension included
    TTableDef def;
};

TIndexDef idx(const char *name, const char *fields, unsigned options)
{
    TIndexDef i;
    i.name = QString::fromLatin1(name);
    i.fields = TIndexDef::splitFields(QString::fromLatin1(fields));
    i.primary = options & Primary;
    // Primary alone still yields a unique index.
    i.unique = (options & (Primary | Unique)) != 0;
    i.caseInsensitive = options & CaseInsensitive;
    i.descending = options & Descending;
    return i;
}

TSchemaTable table(const char *fileName, QList<TFieldDef> fields, QList<TIndexDef> indexes = {})
{
    TSchemaTable t;
    t.fileName = QString::fromLatin1(fileName);
    t.def.name = tableBaseName(t.fileName);
    t.def.fields = std::move(fields);
    t.def.indexes = std::move(indexes);
    return t;
}

#define KUV_FIELD_DEF(name, kind, size, required) TFieldDef{QStringLiteral(#name), FieldKind::kind, size, required},
#define KUV_NAMED_FIELD_DEF(constant, name, kind, size, required)                                                      \
    TFieldDef{QStringLiteral(name), FieldKind::kind, size, required},
#define KUV_INDEX_DEF(name, fields, options) idx(#name, fields, options),
// One table's fields expand into one braced QList and its indexes into another; an index list that
// expands to nothing gives an empty list.
#define KUV_TABLE_DEF(id, fileName)                                                                                    \
    table(fileName, {KUV_FIELDS_##id(KUV_FIELD_DEF, KUV_NAMED_FIELD_DEF)}, {KUV_INDEXES_##id(KUV_INDEX_DEF)}),

QList<TSchemaTable> buildSchema() { return {KUV_TABLES(KUV_TABLE_DEF)}; }

#undef KUV_TABLE_DEF
#undef KUV_INDEX_DEF
#undef KUV_NAMED_FIELD_DEF
#undef KUV_FIELD_DEF

const QList<TSchemaTable> &schema()
{
    // Built once, on the first call; C++ makes this initialisation thread-safe.
    static const QList<TSchemaTable> tables = buildSchema();
    return tables;
}

// Position of a table in schema order, or -1.
qsizetype position(const QString &tableName)
{
    // Extension and path are stripped first, so "ALARM.DB" and "Alarm" meet the same entry.
    const QString base = tableBaseName(tableName);
    if (base.isEmpty())
        return -1;
    const QList<TSchemaTable> &tables = schema();
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (tables[i].def.name.compare(base, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

const QList<TTableDef> &TKuvSchema::Definitions()
{
    static const QList<TTableDef> defs = [] {
        QList<TTableDef> out;
        for (const TSchemaTable &t : schema())
            out << t.def;
        return out;
    }();
    return defs;
}

const TTableDef *TKuvSchema::Find(const QString &tableName)
{
    const qsizetype i = position(tableName);
    return i < 0 ? nullptr : &Definitions()[i];
}

const TTableDef &TKuvSchema::Def(const QString &tableName)
{
    if (const TTableDef *d = Find(tableName))
        return *d;
    // The message carries the name as the caller gave it, not as the schema spells it.
    throw std::out_of_range("table not in the schema: " + tableName.toStdString());
}

QString TKuvSchema::FileName(const QString &tableName)
{
    const qsizetype i = position(tableName);
    return i < 0 ? QString() : schema()[i].fileName;
}
