#include "ConsoleSite.h"

#include "SchemaTables.h"
#include "TaalSeed.h"

// m_env is declared before m_db and so is built first, which lets the database open in the new
// data folder; the database then gets every schema table and the language seeds.
ConsoleSite::ConsoleSite() : m_db(m_env.DataDir())
{
    m_db.open();
    CreateSchemaTables(m_db);
    SeedTaal(m_db);
}

void ConsoleSite::SetOption(int option, int field, int value)
{
    TTableOf<Tbl::Optie> t(&m_db);
    t.open();
    // Finds the row by option and field number. An existing row is edited; otherwise a new row
    // gets both keys. Either way, only the numeric value is set before posting.
    if (t.locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {option, field})) {
        t.edit();
    } else {
        t.insert();
        t.setValue(Tbl::Optie::OptieNummer, option);
        t.setValue(Tbl::Optie::VeldNummer, field);
    }
    t.setValue(Tbl::Optie::DataVeldNummeriek, value);
    t.post();
}
