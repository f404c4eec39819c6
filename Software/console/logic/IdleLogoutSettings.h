#pragma once
// Option 25 of Optie.DB, the console's idle logout: field 1 on (1) or off (0), field 2 the minutes
// (1 to 999), field 3 the reset buttons of the alarm status list. The account form keeps the rows it
// showed and writes by their full key; a row that a new site does not have yet is inserted with both
// key fields when the form first stores its value, so a site can switch the idle logout on at all.

#include "KeyedRow.h"
#include "KuvTables.h"

#include <QString>

#include <optional>

class TDatabase;

// A row of option 25 as read; nothing when the site has no such row.
using TOptionShown = std::optional<TKeyedRow<Tbl::Optie>>;

struct TIdleLogoutRows {
    TOptionShown on, minutes, resetPanels;

    // The row of field 1, 2 or 3.
    TOptionShown &Row(int field);
};

namespace IdleLogoutSettings {

constexpr int kMinMinutes = 1;
constexpr int kMaxMinutes = 999;
// What the account form shows while the site has no minutes yet.
constexpr int kShownMinutes = 5;

TIdleLogoutRows Read(TDatabase &db);
// The row's number; nothing for a missing row (an empty number reads as 0).
std::optional<int> Number(const TOptionShown &row);

// Stores the value of field 1, 2 or 3 in its row as it was shown, or inserts the row when the form
// showed none. ERowGone or ERowChanged when another program deleted, changed or made the row since it
// was read; the store's error passes on. Nothing is written then. The row as written.
TKeyedRow<Tbl::Optie> Store(TDatabase &db, int field, const TOptionShown &shown, int value);

// Switches the idle logout on or off (field 1). Switched on at a site without minutes yet, the
// minutes the form shows are stored with it in the same write: a switch without a limit would leave
// the logout off at the next start. Refused and failed as Store; the rows as written.
TIdleLogoutRows Switch(TDatabase &db, const TIdleLogoutRows &rows, bool on, int minutes);

// Stored minutes out of range (an older site's) as the nearest limit.
int ClampMinutes(int minutes);
// The minutes a person typed: a whole number from kMinMinutes to kMaxMinutes, else nothing.
std::optional<int> ParseMinutes(const QString &typed);

} // namespace IdleLogoutSettings
