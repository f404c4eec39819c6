#pragma once
// KuvLocal itself, windowless: the database and its tables, the settings, the log, the link with
// the engine, the network task and its timer machine, the exception handler, and what the window
// shows (its lists and panels) as signals. The window TMainForm looks at this object and sets the
// values of its controls here; without a display the program runs the same without a window.
//
// Owns: the database and the tables (members), the link and the timer machine (Qt children),
// the field network machines of NuDam and Dupline (unique_ptr, made by the factory given at
// construction).

#include "ExceptionStorm.h"
#include "KuvLocalArguments.h"
#include "KuvLocalSettings.h"
#include "NetworkHost.h"
#include "OiLines.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;
class TKuvMeldLink;
class TLocalLog;
class TNetworkTask;
#include "TypedTables.h"
class tKuvTimeMachine;

class TKuvLocal : public QObject, public INetworkHost {
    Q_OBJECT
public:
    // Makes the machine of a network type (TKuvLocalSettings::kNuDam, kDupline), or none; called
    // for each type once the settings are read.
    using TMachineFactory = std::function<std::unique_ptr<INetworkMachine>(
        INetworkHost &host, const TKuvLocalSettings &settings, int netType)>;

    static constexpr int kDebugLines = 1000;
    static constexpr int kMonitorLines = 200;
    static constexpr int kDefaultRecoverSeconds = 2;
    // The minutes of this program's engine watchdog.
    static constexpr int kWatchdogMinutes = 9;
    static inline const QString kSemaphore = QStringLiteral("KUVLOCAL_ACTIVE_SEMAPHORE");
    // The engine's system alarm "IP client systeemfout" of this program: its data cannot be
    // written (a table, the log or the pending alarm lines), and its return to rest.
    static inline const QString kStoreFailedAlarm = OiLines::SystemAlarmLine(QStringLiteral("9999081"));
    static inline const QString kStoreWorksAgain = OiLines::SystemAlarmLine(QStringLiteral("9999080"));
    static inline const QString kLogStore = QStringLiteral("KUVLOCAL.LOG");

    explicit TKuvLocal(TMachineFactory machineFactory = {}, QObject *parent = nullptr);
    ~TKuvLocal() override;

    // The start of the main window's creation: database, tables, log, command line, settings, the
    // two machines, option 24. False (the reason reported) when the program cannot run.
    bool Start(const QStringList &arguments);
    // The orderly close: DTR dropped, settings written, DTR raised, port closed, machines stopped.
    void Close();
    QString StartError() const { return m_startError; }

    QString DataDirectory() const { return m_dataDir; }
    QString IniPath() const { return m_iniPath; }
    const TKuvLocalSettings &Settings() const { return m_settings; }
    TKuvLocalSettings &Settings() { return m_settings; }
    const TKuvLocalArguments &Arguments() const { return m_arguments; }
    TKuvMeldLink &Link() const { return *m_link; }
    TNetworkTask &Task() const { return *m_task; }
    tKuvTimeMachine *MainTimer() const { return m_tmmMain; }
    // The NuDam machine, and the Dupline machine.
    INetworkMachine *Machine() const { return m_machine.get(); }
    INetworkMachine *DuplineMachine() const { return m_dupline.get(); }
    TLocalLog &LocalLog() const { return *m_log; }
    TExceptionStorm &Storm() { return m_storm; }
    QStringList DebugLines() const { return m_debugLines; }
    QStringList MonitorLines() const { return m_monitorLines; }
    QString StatusPanelText(int panel) const { return m_panels[panel < 0 || panel > 2 ? 0 : panel]; }

    // The controls of the window, kept here so the program runs without one.
    void SetEditSettings(bool on);
    void SetHoldWindow(bool on) { m_holdWindow = on; }
    // A change of "Port:" in NuDam mode opens the port chosen (the machine closes the old one).
    void SetComPortIndex(int index);
    void SetMaxSearchText(const QString &text) { m_maxSearch = text; }
    void SetRemoveFailingModules(bool on) { m_removeFailing = on; }
    void SetDefaultDelayText(const QString &text) { m_defaultDelay = text; }
    void SetDefaultRepeatText(const QString &text) { m_defaultRepeat = text; }
    void RequestSearch();
    bool SearchEnabled() const { return m_searchEnabled; }
    // Option 24: the check box writes field 1, the delay edit field 2.
    void SetGeneralRecover(bool on);
    void SetRecoverDelayText(const QString &text);
    // "Send test": the test alarm from the three fields as typed.
    void SendTest(const QString &location, const QString &input, const QString &state);
    // "Details..." of the module view: the module's input rows made by the machine's evaluation
    // (nothing without a machine); an error goes to the exception handler.
    void UpdateModuleInputs(int address, int model, const QString &values, qint64 data);
    void ClearDebug() { m_debugLines.clear(); }
    void ClearMonitor() { m_monitorLines.clear(); }

    // The exception handler (LogException): logs, counts, and ends the program in a storm.
    void LogException(const QString &where, const QString &message, const QString &className, bool exempt);
    void LogException(const QString &where, const std::exception &e);
    // The program's end as the storm rule or a second signal wants it (QCoreApplication::exit).
    std::function<void(int code)> EndProgram;

    // INetworkHost
    void SendLine(const QString &line) override;
    void Log(const QString &text) override;
    void LogPlain(const QString &text) override;
    void Monitor(const QString &text) override;
    void ShowDebug(const QString &text) override { AddDebug(text); }
    void SetStatusPanel(int panel, const QString &text) override;
    QString WatchdogLine() const override;
    void RequestOutputSync() override;
    bool OutputSyncRunning() const override;
    int ComPortIndex() const override { return m_settings.ComPort; }
    int SteadyCounter() const override { return m_arguments.SteadyCounter; }
    int SampleInterval() const override { return m_arguments.SampleInterval; }
    QString MaxSearchText() const override { return m_maxSearch; }
    bool RemoveFailingModules() const override { return m_removeFailing; }
    QString DefaultDelayText() const override { return m_defaultDelay; }
    QString DefaultRepeatText() const override { return m_defaultRepeat; }
    bool GeneralRecover() const override { return m_generalRecover; }
    int RecoverDelaySeconds() const override { return m_recoverSeconds; }
    bool EditSettings() const override { return m_editSettings; }
    bool SearchRequested() const override { return m_searchRequested; }
    void EndSearch() override { m_searchRequested = false; }
    void SetSearchEnabled(bool enabled) override;
    void RefreshModuleViews() override { emit ModuleViewsChanged(); }
    void ReportAddressClash(int address, const QString &text) override;
    TDatabase *Database() const override { return m_db.get(); }
    QString LogPath() const override;
    void RotateLogIfLarge() override;
    void WakeNetwork() override;
    void StoreFailed(const QString &store, const QString &error) override;
    void StoreWorks(const QString &store) override;
    void NetworkCannotStart(const QString &text) override;
    // The stores that failed and have not worked since: "KUVLOCAL.LOG", "kuvlocal.pending",
    // "database" (any table).
    QStringList FailingStores() const;

signals:
    void DebugLine(const QString &line); // lbxDebug
    void MonitorLine(const QString &line); // lbxComDebug
    void StatusPanelChanged(int panel, const QString &text);
    void HoldChanged(bool hold);
    void SearchEnabledChanged(bool enabled);
    void ModuleViewsChanged();
    void AddressClash(int address, const QString &text);

private:
    static QString StoreKey(const QString &store);
    bool OpenTables();
    void ReadOption24();
    void WriteOption(int field, int value);
    void OnHoldChanged(bool hold);
    void TrimLists();
    void AddDebug(const QString &line);
    void ReportToUser(const QString &text);
    // The network type names a network this program cannot run: the log, the list and the status.
    void SayNoNetwork(int type);
    void Fail(const QString &text);

    TMachineFactory m_machineFactory;
    TKuvLocalArguments m_arguments;
    TKuvLocalSettings m_settings;
    TExceptionStorm m_storm;
    std::unique_ptr<TDatabase> m_db;
    std::vector<std::unique_ptr<TTable>> m_tables;
    TTableOf<Tbl::Optie> *m_tblOptions = nullptr;
    TTableOf<Tbl::Loc_Out> *m_tblLocOutputs = nullptr;
    std::unique_ptr<INetworkMachine> m_machine; // NuDam
    std::unique_ptr<INetworkMachine> m_dupline;
    TLocalLog *m_log = nullptr; // child
    TKuvMeldLink *m_link = nullptr; // child
    tKuvTimeMachine *m_tmmMain = nullptr; // child
    std::unique_ptr<TNetworkTask> m_task;
    QString m_dataDir;
    QString m_iniPath;
    QString m_startError;
    QStringList m_debugLines;
    QStringList m_monitorLines;
    QStringList m_failingStores;
    QString m_panels[3] = {QStringLiteral("Statemachine not active"), QString(), QString()};
    bool m_editSettings = false;
    bool m_holdWindow = false;
    bool m_searchRequested = false;
    bool m_searchEnabled = true;
    bool m_removeFailing = false;
    bool m_setupFaultSent = false;
    bool m_generalRecover = false;
    int m_recoverSeconds = kDefaultRecoverSeconds;
    QString m_maxSearch = QStringLiteral("20");
    QString m_defaultDelay = QStringLiteral("2");
    QString m_defaultRepeat = QStringLiteral("0");
};
