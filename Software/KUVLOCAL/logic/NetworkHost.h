#pragma once
// What the field network machines get from the program around them: the line queue to the
// engine, the log, the network monitor, the status bar and the settings the window holds.
// The program implements it; the machines never see the window, so they are tested against a
// double and glued to the program by this interface alone.

#include "tablestore/TableStore.h"

#include <QString>

class TDatabase;

// A write the store could not make (a full disk, a file it cannot write, the database held by
// another program past the wait), as against a rule of the table (a key in use, a row gone).
inline bool IsStoreFailure(const EDBEngineError &e)
{
    return e.errorCode() == DbErr::sqlError || e.errorCode() == DbErr::locked;
}

class INetworkHost {
public:
    virtual ~INetworkHost() = default;

    // Queued to the engine's open interface (a line beginning "[KUV RCVALARM 02," arms the
    // NAK watch of that line).
    virtual void SendLine(const QString &line) = 0;
    // KUVLOCAL.LOG with date and time ("<date><time><text>").
    virtual void Log(const QString &text) = 0;
    // KUVLOCAL.LOG as it stands, without date and time ("SendIP Alarm..." lines).
    virtual void LogPlain(const QString &text) = 0;
    // The network monitor list; nothing is added while "Hold Window" is on; kept at 200 lines.
    virtual void Monitor(const QString &text) = 0;
    // The "KuvMeld Connection" list (lbxDebug).
    virtual void ShowDebug(const QString &text) = 0;
    // Status bar: 0 link and port, 1 the network machine's state, 2 free.
    virtual void SetStatusPanel(int panel, const QString &text) = 0;

    // The engine watchdog line for this program's id ("[KUV WD 09]" or "[KUV WD 09 id]").
    virtual QString WatchdogLine() const = 0;
    // The Dupline output sync: sets the sync flag of the engine link and asks for the changed
    // outputs ("[KUV SYNCDB id]"); the flag stays set until the engine's "OK" ends the sync.
    virtual void RequestOutputSync() = 0;
    virtual bool OutputSyncRunning() const = 0;
    // Settings of the "Local status" page and the command line.
    virtual int ComPortIndex() const = 0; // "Port:" 0 = COM1 .. 8 = COM9
    virtual int SteadyCounter() const = 0; // command line argument 1, default 3
    virtual int SampleInterval() const = 0; // command line argument 2 (units of 2 s), default 15
    virtual QString MaxSearchText() const = 0; // "Max search:" as typed
    virtual bool RemoveFailingModules() const = 0;
    virtual QString DefaultDelayText() const = 0; // "default delay (s):" as typed
    virtual QString DefaultRepeatText() const = 0; // "default repeat (m):" as typed
    virtual bool GeneralRecover() const = 0; // option 24 field 1
    virtual int RecoverDelaySeconds() const = 0; // option 24 field 2
    // "Edit settings" on: the machine is not run while it is (it goes to its wait state).
    virtual bool EditSettings() const = 0;
    // "Search Modules": the request the button sets; the machine clears it when the search ends
    // and enables the button again.
    virtual bool SearchRequested() const = 0;
    virtual void EndSearch() = 0;
    virtual void SetSearchEnabled(bool enabled) = 0;
    // The module and input views are read again after rows were removed.
    virtual void RefreshModuleViews() = 0;
    // A new module whose address clashes with a location code in use: shown in the window and
    // logged, so it is never polled silently without a row of its own.
    virtual void ReportAddressClash(int address, const QString &text) = 0;

    // The opened database of the data directory (ND_Mod.DB, ND_Input.DB, ...); owned by the host.
    virtual TDatabase *Database() const = 0;
    // The path of KUVLOCAL.LOG (its size is watched by the machine's log state).
    virtual QString LogPath() const = 0;
    // Rotates KUVLOCAL.LOG when it is larger than 10,485,760 bytes (the old copy goes to the
    // data directory when the program folder cannot be written).
    virtual void RotateLogIfLarge() = 0;
    // A write of the data failed (a table row, the log, the pending alarm lines: the store and
    // the reason), or a write of that store worked again. The program tells the engine once that
    // it cannot keep its data, and once that it can again; the machine goes on meanwhile.
    virtual void StoreFailed(const QString &store, const QString &error) = 0;
    virtual void StoreWorks(const QString &store) = 0;
    // The network cannot start, for a reason its settings give (the text names the section and
    // key): said to the user, in the log and the window, and to the engine once. The program keeps
    // running.
    virtual void NetworkCannotStart(const QString &text) = 0;
    // Something the machine waits for has come (its port received bytes or failed): its next step
    // is due now, whatever wait it told the network task it was in.
    virtual void WakeNetwork() = 0;
};

// What the network task calls: one step of the field network machine per tick.
class INetworkMachine {
public:
    virtual ~INetworkMachine() = default;

    // Restart at a state: 0 at start and when the port opens again, 1 when hold mode ends.
    virtual void Restart(int state) = 0;
    // At the program's start, for the network chosen: what the machine needs made before it runs,
    // so that a network that cannot start says so at once.
    virtual void Prepare() { }
    // One state of the machine; exceptions go to the caller's exception handler.
    virtual void Step() = 0;
    // After a step: the milliseconds until the machine's next step is due by the clock, 0 when it
    // is due at once, kUntilWoken when nothing but the host's wake-up (WakeNetwork, a request of
    // the window) moves it on. The network task sleeps that long instead of ticking through it.
    static constexpr int kUntilWoken = -1;
    virtual int NextDueMs() const = 0;
    // The port: the task opens it when it is not open and closes it for closing the program.
    virtual bool PortOpen() const = 0;
    virtual bool OpenPort() = 0;
    virtual void ClosePort() = 0;
    virtual void SetDtr(bool on) = 0;
    // The machine's current state number (status and tests).
    virtual int State() const = 0;
    // "Details..." of the module view: the module's input rows made or brought up to date by the
    // machine's own input evaluation (from the module row's Model, Values and Data), so they
    // exist before the window shows them and an analog module's samples keep their one rhythm.
    virtual void UpdateModuleInputs(int address, int model, const QString &values, qint64 data) = 0;
};
