#pragma once
// Tables of the schema in a test database, and rows put in them by field name.
#include "tablestore/TableStore.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// Creates the named tables of the schema ("Alarm", "Logboek", ...); every table when none is named.
void CreateSchemaTables(TDatabase &db, const QStringList &tables = {});
// Appends one row with the given field values and posts it.
void InsertRow(TDatabase &db, const QString &table, const QVariantMap &values);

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
