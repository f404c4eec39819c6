#pragma once
// Definitions from which tables are created and later compared and rebuilt: a table's fields with
// their kinds, sizes and required flags, and its indexes.

#include <QList>
#include <QString>
#include <QStringList>

enum class FieldKind {
    SmallInt, // 16-bit signed
    Integer, // 32-bit signed
    AutoInc, // 32-bit, assigned by the store on insert, never reused
    String, // up to size characters
    Boolean,
    Date,
    Time,
    DateTime,
    Float, // 64-bit floating point
    Memo, // text of any length (size is only informative)
};

struct TFieldDef {
    QString name;
    FieldKind kind = FieldKind::Integer;
    int size = 0;
    bool required = false;
};

struct TIndexDef {
    QString name;
    QStringList fields;
    bool primary = false;
    bool unique = false;
    bool caseInsensitive = false;
    bool descending = false;

    // "A;B" as the definitions spell index fields.
    static QStringList splitFields(const QString &fields);
};

struct TTableDef {
    QString name; // as spelled in the schema, without extension ("Alarm", "statcomm")
    QList<TFieldDef> fields;
    QList<TIndexDef> indexes;

    const TFieldDef *field(const QString &fieldName) const; // case-insensitive; nullptr when absent
    const TIndexDef *index(const QString &indexName) const; // case-insensitive; nullptr when absent
    const TIndexDef *primaryIndex() const;
};

// A table name as programs pass it ("ALARM.DB", "dde.db", "Statopr") reduced to the stored name
// without extension; matching is done without regard to case.
QString tableBaseName(const QString &fileName);
