#pragma once
// Tables of the schema in a test database, and rows put in them by the schema's field constants.
#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <utility>
#include <vector>

// Creates the named tables of the schema ("Alarm", "Logboek", ...); every table when none is named.
void CreateSchemaTables(TDatabase &db, const QStringList &tables = {});

// A value for a field of Table: a field of another table does not compile.
template <class Table>
struct TFieldValue {
    TTableField<Table> field;
    QVariant value;
};
template <class Table>
using TFieldValues = std::vector<TFieldValue<Table>>;

// Appends one row of Table with the given field values and posts it:
// InsertRow<Tbl::Servman>(db, {{Tbl::Servman::ServicemanNummer, 3}, {Tbl::Servman::Naam, "Jan"}}).
template <class Table>
void InsertRow(TDatabase &db, const TFieldValues<Table> &values)
{
    TTableOf<Table> t(&db);
    t.open();
    t.insert();
    for (const TFieldValue<Table> &v : values)
        t.setValue(v.field, v.value);
    t.post();
}

// A row of Table as read back, its values reached by the schema's field constants: r[Tbl::X::F].
template <class Table>
class TRowValues {
public:
    TRowValues() = default;
    explicit TRowValues(QVariantMap values) : m_values(std::move(values)) { }
    QVariant operator[](const TTableField<Table> &f) const { return m_values.value(f.Name()); }
    bool isEmpty() const { return m_values.isEmpty(); }

private:
    QVariantMap m_values;
};

// Every row of Table, in the order of its primary key.
template <class Table>
QList<TRowValues<Table>> ReadRows(TDatabase &db)
{
    QList<TRowValues<Table>> rows;
    TTableOf<Table> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        QVariantMap row;
        for (const QString &f : t.fieldNames())
            row[f] = t.Untyped().fieldByName(f).value();
        rows << TRowValues<Table>(std::move(row));
    }
    return rows;
}

// The one temporary database of the tests: an open database in a folder of its own, with the
// named tables of the schema (every table when none is named; none with NoTables). The folder
// goes with it.
class TempDatabase {
public:
    struct NoTablesTag { };
    static constexpr NoTablesTag NoTables{};

    explicit TempDatabase(const QStringList &tables = {});
    explicit TempDatabase(NoTablesTag);
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    QString Path() const { return m_dir.path(); }
    TDatabase &Db() { return m_db; }

private:
    QTemporaryDir m_dir; // before the database: it outlives it
    TDatabase m_db;
};
