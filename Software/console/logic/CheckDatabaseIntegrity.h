#pragma once
// The console's repair of the configuration tables at start and after the configuration forms
// close: rows that no form could have made (a number out of range, a membership of a group or
// serviceman that is gone) are deleted with a line in "KUVBEDIEN.LOG", empty names get a default.
// The system alarms of location 9999 stay, whether or not the location's row is there.

class TdmKuv;

// Raises the store's error when a repair cannot be posted.
void CheckDatabaseIntegrity(TdmKuv &dm);
