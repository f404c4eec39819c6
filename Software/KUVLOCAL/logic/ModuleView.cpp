/*
 * Serves the module grid from ND_Mod.DB through the view table "tblModDisplay". Read walks that
 * table in "Dupline" order, builds each grid row with its calculated address and location name,
 * and keeps the rows in m_rows. TakeRows decides whether they changed. SetFilter sets the master
 * filter on the same table, so it takes effect at the next Read. AssignLocation uses a table of
 * its own and reports a key violation as false.
 */
#include "ModuleView.h"
#include "ViewTable.h"

#include "NdModRow.h"
#include "tablestore/TableStore.h"

TModuleView::TModuleView(TDatabase &db) : m_db(db) { }

TModuleView::~TModuleView() = default;

QString TModuleView::ModMatrix(int address, const QString &matrix)
{
    // For example, address 1234 with matrix "A" gives "A-12", and 567 with "B" gives "B-05".
    // Address 12 with "A" matches neither length, so it gives "12".
    const QString text = QString::number(address);
    if (matrix.isEmpty())
        return text;
    if (text.size() == 4)
        return matrix + QLatin1Char('-') + text.left(2);
    if (text.size() == 3)
        return matrix + QStringLiteral("-0") + text.left(1);
    return text;
}

TModuleView::TRange TModuleView::MasterRange(int entry)
{
    // Entry 0 gives 100 < address < 200 and entry 15 gives 1600 < address < 1700. Entry -1, or any
    // entry from 16 up, gives 1 to 99.
    if (entry < 0 || entry >= kMasters)
        return {0, 100};
    return {entry * 100 + 100, entry * 100 + 200};
}

TFilterOf<Tbl::ND_Mod> TModuleView::MasterFilter(int entry)
{
    const TRange r = MasterRange(entry);
    return Tbl::Gt(Tbl::ND_Mod::Address, r.above) && Tbl::Lt(Tbl::ND_Mod::Address, r.below);
}

TTableOf<Tbl::ND_Mod> &TModuleView::Modules()
{
    return ViewTable<Tbl::ND_Mod>(m_modules, m_db, QStringLiteral("tblModDisplay"),
                                  [](TTableOf<Tbl::ND_Mod> &t) { t.setIndexName(Tbl::ND_Mod::Indexes::Dupline); });
}

void TModuleView::SetFilter(bool on, int entry)
{
    m_filtered = on;
    m_entry = entry;
    auto &t = Modules();
    // The filter is replaced at every call, also when switched off, so the stored entry and the
    // table agree.
    t.setFilter(MasterFilter(entry));
    t.setFiltered(on);
}

bool TModuleView::Read()
{
    // The names of the modules' locations only: a site has far more locations than modules.
    TTableOf<Tbl::Lokatie> locations(&m_db);
    // Opened on its default index, which findKey searches by location code.
    locations.open();
    const auto nameOf = [&locations](int code) {
        return locations.findKey({code}) ? locations.fieldByName(Tbl::Lokatie::Naam).asString() : QString();
    };
    auto &t = Modules();
    ReadAfresh(t);
    // A field that holds no value becomes an invalid QVariant; the grid shows it as empty.
    const auto value = [](const auto &field) { return field ? QVariant(int(*field)) : QVariant(); };
    std::vector<TModuleRow> rows;
    for (t.first(); !t.eof(); t.next()) {
        const TNdModRow m = TNdModRow::Read(t);
        TModuleRow r;
        r.locationcode = m.locationcode;
        r.address = m.address;
        r.matrix = m.matrix;
        r.modmatrix = ModMatrix(r.address, r.matrix);
        r.lokName = nameOf(r.locationcode);
        r.model = value(m.model);
        r.error = value(m.error);
        r.nd = value(m.nd);
        r.c = value(m.c);
        r.data = value(m.data);
        r.values = m.values;
        rows.push_back(std::move(r));
    }
    return TakeRows(t, m_rows, std::move(rows));
}

std::vector<TLocationChoice> TModuleView::Locations()
{
    std::vector<TLocationChoice> out;
    TTableOf<Tbl::Lokatie> l(&m_db);
    // The name index gives the drop-down's alphabetical order.
    l.setIndexName(Tbl::Lokatie::Indexes::NaamIndex);
    l.open();
    for (l.first(); !l.eof(); l.next())
        out.push_back(
            {l.fieldByName(Tbl::Lokatie::Lokatiecode).asInteger(), l.fieldByName(Tbl::Lokatie::Naam).asString()});
    return out;
}

bool TModuleView::AssignLocation(int from, int to)
{
    // Keeping the same location touches no row and counts as success.
    if (from == to)
        return true;
    TTableOf<Tbl::ND_Mod> t(&m_db);
    // Puts the row with location code from in edit; the text is used when that row is gone.
    EditRowOf(t, QStringLiteral("tblModDisplay"), {from},
              QStringLiteral("the module of location %1 is gone").arg(from));
    t.setValue(Tbl::ND_Mod::Locationcode, to);
    try {
        t.post();
    } catch (const EDBEngineError &e) {
        // The edit is given up before the error is judged, so the table is never left in edit.
        t.cancel();
        if (e.errorCode() == DbErr::keyViolation)
            return false;
        throw;
    }
    return true;
}
