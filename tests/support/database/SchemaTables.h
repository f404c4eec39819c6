#pragma once
// Tables of the schema in a test database, and rows put in them by the schema's field constants.
#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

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
