/*
 * Reads, stores and checks the console's idle logout settings, which are kept as rows of option
 * 25. Read fetches each field's row by its full key into a TIdleLogoutRows, and the account form
 * keeps those rows. Store writes one value either through the row the form showed or by inserting
 * a new row, then returns the row as written. Switch runs Store for field 1, and when needed for
 * field 2, inside one write transaction. ClampMinutes and ParseMinutes keep the minutes within
 * kMinMinutes to kMaxMinutes.
 */
#include "IdleLogoutSettings.h"

#include "OptionCatalogue.h"
#include "RowEdits.h"
#include "TypedTables.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

using O = Tbl::Optie;
using OC = OptionCatalogue;

// The lookup uses the full key of option number and field number, and gives nothing when the site
// has no such row.
TOptionShown Find(TDatabase &db, int field) { return TKeyedRow<O>::Find(db, {OC::IdleLogout, field}); }

} // namespace

TOptionShown &TIdleLogoutRows::Row(int field)
{
    switch (field) {
    case OC::IdleOn: return on;
    case OC::IdleMinutes: return minutes;
    case OC::IdleResetPanels: return resetPanels;
    // Any field other than the three named cases throws, so a caller cannot reach a row by a wrong
    // number.
    default: throw std::out_of_range("option 25 has no field " + std::to_string(field));
    }
}

namespace IdleLogoutSettings {

TIdleLogoutRows Read(TDatabase &db)
{
    TIdleLogoutRows rows;
    // Row maps each field number to its member, so every member is filled with its row or with
    // nothing.
    for (int field : {OC::IdleOn, OC::IdleMinutes, OC::IdleResetPanels})
        rows.Row(field) = Find(db, field);
    return rows;
}

std::optional<int> Number(const TOptionShown &row)
{
    if (!row)
        return std::nullopt;
    // A missing row gives nothing, which is kept apart from a row whose number is 0.
    return row->Int(O::DataVeldNummeriek);
}

TKeyedRow<O> Store(TDatabase &db, int field, const TOptionShown &shown, int value)
{
    // A shown row is written through its keyed row with only the numeric field changed.
    if (shown)
        return shown->Write(db, {{O::DataVeldNummeriek, value}});
    // Insert path: the check for the key, the insert and the commit all run inside one
    // transaction.
    TWriteTransaction transaction(db);
    TTableOf<O> optie(&db);
    optie.open();
    // Made by another console since the form read it: its value is not to be overwritten unseen.
    if (optie.findKey({OC::IdleLogout, field}))
        throw ERowChanged(optie.tableName());
    // PostOrCancel wraps the insert, so a field that fails leaves no half-made row behind.
    RowEdits::PostOrCancel(optie, [&] {
        optie.insert();
        optie.setValue(O::OptieNummer, OC::IdleLogout);
        optie.setValue(O::VeldNummer, field);
        optie.setValue(O::DataVeldNummeriek, value);
    });
    transaction.commit();
    // The row is read back by its key so the caller gets it in the same form as a row that was
    // shown; if it cannot be found, ERowGone is thrown.
    const TOptionShown written = Find(db, field);
    if (!written)
        throw ERowGone(optie.tableName());
    return *written;
}

TIdleLogoutRows Switch(TDatabase &db, const TIdleLogoutRows &rows, bool on, int minutes)
{
    // Both stores run inside this transaction, so the on flag and the minutes are committed
    // together.
    TWriteTransaction transaction(db);
    TIdleLogoutRows written = rows;
    written.on = Store(db, OC::IdleOn, rows.on, on ? 1 : 0);
    // Minutes are written only when switching on and the form showed no minutes row. For example,
    // on with an empty minutes row and minutes 5 inserts field 2 with the value 5, while switching
    // off never touches field 2.
    if (on && !rows.minutes)
        written.minutes = Store(db, OC::IdleMinutes, rows.minutes, minutes);
    transaction.commit();
    return written;
}

// For example, a stored 0 reads as 1 and a stored 1500 reads as 999.
int ClampMinutes(int minutes) { return std::clamp(minutes, kMinMinutes, kMaxMinutes); }

std::optional<int> ParseMinutes(const QString &typed)
{
    bool whole = false;
    const int minutes = typed.trimmed().toInt(&whole);
    // For example, " 12 " gives 12, while "0", "1000" and "12.5" each give nothing.
    if (!whole || minutes < kMinMinutes || minutes > kMaxMinutes)
        return std::nullopt;
    return minutes;
}

} // namespace IdleLogoutSettings
