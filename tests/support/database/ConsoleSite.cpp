#include "ConsoleSite.h"

#include "SchemaTables.h"
#include "TaalSeed.h"

ConsoleSite::ConsoleSite() : m_db(m_env.DataDir())
{
    m_db.open();
    CreateSchemaTables(m_db);
    SeedTaal(m_db);
}

void ConsoleSite::Insert(const QString &table, const QVariantMap &values) { InsertRow(m_db, table, values); }

void ConsoleSite::SetOption(int option, int field, int value)
{
    TTable t(&m_db, Tbl::Optie::Table);
    t.open();
    if (t.locate(QStringLiteral("OptieNummer;VeldNummer"), {option, field})) {
        t.edit();
    } else {
        t.insert();
        t.setValue(QStringLiteral("OptieNummer"), option);
        t.setValue(QStringLiteral("VeldNummer"), field);
    }
    t.setValue(QStringLiteral("DataVeldNummeriek"), value);
    t.post();
}
