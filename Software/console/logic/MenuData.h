#pragma once
// What the console's main window reads of the tables for itself: the speech switch of option 23, and
// whether there is anything for the duty roster and the NuDam module status to show. Each opens a
// cursor of its own, so nothing depends on where a form left a view of the data module.

#include <optional>

class TDatabase;
class TdmKuv;

namespace MenuData {

// Option 23 field 1 as stored (1: the console speaks); nothing when the site has no such row.
std::optional<int> SpeechOnFlag(TDatabase &db);
// Whether any serviceman belongs to a service group (the roster plans memberships only).
bool HasMemberships(TDatabase &db);
// Whether ND_Mod.DB holds a module.
bool HasNudamModules(TDatabase &db);
// The service group with the lowest number, which alarms new to the site get; 0 when there is none.
int FirstServiceGroup(TDatabase &db);
// The data module's views of locations and alarms show what an import wrote.
void ShowImportedRows(TdmKuv &dm);

} // namespace MenuData
