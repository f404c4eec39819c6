/*
 * Creates schema tables in a database, either the named ones or every definition. It also sets up
 * a temporary open database; its table-taking constructor first delegates to the empty one, then
 * creates the tables.
 */
#include "SchemaTables.h"

#include "KuvSchema.h"

#include <stdexcept>

void CreateSchemaTables(TDatabase &db, const QStringList &tables)
{
    if (tables.isEmpty()) {
        for (const TTableDef &d : TKuvSchema::Definitions())
            db.createTable(d);
        return;
    }
    for (const QString &t : tables)
        db.createTable(TKuvSchema::Def(t));
}

TempDatabase::TempDatabase(NoTablesTag)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the test database");
    m_db.setDirectory(m_dir.path());
    m_db.open();
}

TempDatabase::TempDatabase(const QStringList &tables) : TempDatabase(NoTables) { CreateSchemaTables(m_db, tables); }
