#pragma once
// The engine's current operator session: who is logged in and what he may do. The local alarm
// station holds it; the login dialog fills it; the main window reads it.

#include <QString>

// Bits of Operator.Bevoegdheden that the engine looks at.
namespace OperatorRights {
constexpr int Bevestig = 0x80; // acknowledge local alarms at the station
constexpr int Zoemer = 0x100; // reset the station's buzzer
constexpr int Afsluiten = 0x200; // stop the engine
constexpr int ResetMeld = 0x400; // reset alarms from the engine window
} // namespace OperatorRights

struct TOperatorSession {
    int number = 0;
    QString name; // at most 20 characters
    int rights = 0;
    bool waitingForLogin = true;

    bool Has(int right) const { return !waitingForLogin && (rights & right) == right; }
};
