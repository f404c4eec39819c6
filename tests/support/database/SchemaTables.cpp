#include "SchemaTables.h"

#include "dmMakeTables.h"

void CreateSchemaTables(TDatabase &db, const QStringList &tables)
{
    if (tables.isEmpty()) {
        for (const TTableDef &d : TMakeTables::Definitions())
            db.createTable(d);
        return;
    }
    for (const QString &t : tables)
        db.createTable(TMakeTables::Def(t));
}

void InsertRow(TDatabase &db, const QString &table, const QVariantMap &values)
{
    TTable t(&db, table);
    t.open();
    t.insert();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setValue(it.value());
    t.post();
}
