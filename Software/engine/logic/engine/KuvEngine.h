#pragma once
// The alarm engine itself, without a window: it starts the engine (database, marker file, data
// module, machines), keeps the list of running machines, and stops the engine in order, waiting
// at most 120 s for the machines, or by force. The main window TfrmMeld only shows it. What the
// engine must show (a message, the rebuild, the operator's forms) it asks of its window layer
// through TEngineWindow, given when it is made; tests give a double.
//
// Ownership. The engine owns what the engine is:
//   - the data module TKuvData (std::unique_ptr, freed last in the orderly stop);
//   - the module list with the stop flag (TModuleList), the five timer machines, ControlTimer and
//     CloseTimer, the log writers tfLog and tfMail (Qt children of the engine);
//   - the watchdog of the worker machines (std::unique_ptr, made when the machines start, freed
//     after them); worker machines take the engine as their Qt owner (MachineOwner());
//   - the logbook TLogbook (std::unique_ptr, made with the engine): its queues, print settings
//     and machine step; every machine that writes entries gets it when it is made, and it looks
//     at the engine for the stop flag, the module list and the printer;
//   - the engine's links TEngineLinks (std::unique_ptr, made with the engine): what the parts made
//     before the hub and the e-mail machine (the alarm form, the call-out and check-call machines,
//     the line sender) reach them and the module list through, while they exist;
//   - the engine's subscription to the diagnostic lines, which it passes on as diagnosticLine();
//   - the local alarm flag (a value member): the local alarm station's beeper sets it, the
//     channel machines read it for their horn output; it outlives both;
//   - the speech settings TSpraak (a value member), which read the data module's views while it
//     is open; the channel machines look at them;
//   - the speech-busy flag (a value member) that the channel machines share, so that one channel
//     at a time records a spoken message; it outlives them;
//   - the communication hub TKuvComm and the alarm form TAlarm, once they exist: SetComm() and
//     SetAlarm() hand them over (made in the start sequence where it says so), Comm() and Alarm()
//     only look. The stop frees the hub before the alarm form and both before the data module.
// Everyone else holds raw pointers to these parts only to look at them.

#include "CommStartUp.h"
#include "EngineWindow.h"
#include "KuvPorts.h"
#include "LocalAlarmFlag.h"
#include "LogbookHost.h"
#include "LogbookPrinter.h"
#include "ModuleList.h"
#include "SpeechBusyFlag.h"
#include "Spraak.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <typeinfo>

class QTimer;
class TAlarm;
class TAudio;
class TKuvComm;
class TKuvData;
class TLogbook;
class TNamedSemaphore;
class TSessionWatcher;
class TTextFile;
class TWatchdog;
class tKuvTimeMachine;
class TOproep;
class TCheckCall;
class TAlarmTimers;
class TSocketMachine;
class TKuvMail;
class TKuvmeldDdeLink;
struct TEngineMachines;
class TEngineLinks;

// A part of the engine whose class the engine's own unit does not know (the hub, the alarm form):
// the deleter is taken where the part is made, so the engine frees it without its header.
template <class T>
using TEnginePart = std::unique_ptr<T, void (*)(T *)>;
template <class T>
TEnginePart<T> MakeEnginePart(T *part)
{
    return TEnginePart<T>(part, [](T *p) { delete p; });
}

// The readable class name of an exception, for the engine's error lines.
QString ExceptionClassName(const std::type_info &type);

class TKuvEngine : public QObject, public TLogbookHost, private TLogbookPrinter, private TCommStartUp {
    Q_OBJECT
public:
    // window: the engine's window layer, looked at only; it outlives the engine.
    explicit TKuvEngine(TEngineWindow &window, QObject *parent = nullptr);
    ~TKuvEngine() override;

    // The start sequence up to the running machines. Runs no window; the silent rebuild after an
    // unclean stop runs here, before any window exists. False when it ended the engine: Terminated()
    // is then set and ExitCode() tells how.
    bool Start(const QStringList &arguments);
    bool Terminated() const { return m_terminated; }
    int ExitCode() const { return m_exitCode; }
    // True after a "CHECKDB" or "CHECKUSER" run (the window shows nothing then).
    bool CheckDatabaseRun() const { return m_checkDatabase; }

    // The module list: line n (from 1) belongs to module n; a blank line is a stopped module.
    int RegisterModule(const QString &name);
    void UnregisterModule(int n) override;
    void SetModuleStatus(int n, const QString &text) override;
    void ClearModules();
    int ModuleCount() const { return m_modules->Count(); }
    QStringList ModuleLines() const { return m_modules->Lines(); }
    // The module list and stop flag, for the machines to look at.
    TModuleList *Modules() const { return m_modules; }

    bool Stopping() const override { return m_modules->Stopping(); }
    QDateTime StopTime() const { return m_stopTime; }
    void BeginShutdown();
    void FinishShutdown(bool forced);
    // The session (or the service manager) asks the engine to end.
    void QueryEndSession();

    QString DataDirectory() const { return m_dataDir; }
    QString MarkerPath() const { return m_markerPath; }
    QString KuvLocalIni() const { return m_kuvLocalIni; }
    QString ProgramFolder() const { return m_programFolder; }
    int GatewayPort() const { return m_intPort; }
    int OpenInterfacePort() const { return m_oiPort; }
    TKuvData *Data() const { return m_data.get(); }
    // The logbook (see Ownership above).
    TLogbook &Logbook() const { return *m_logbook; }
    // The watchdog of the worker machines: made (and its timers started) by the first call, kept
    // by the engine until it goes; later calls return the same watchdog.
    TWatchdog *StartWatchdog(int deadlinePeriodMs);
    TWatchdog *Watchdog() const;
    // The local alarm station's alarm flag (see Ownership above).
    TLocalAlarmFlag &LocalAlarm() { return m_localAlarm; }
    // The Qt owner of the worker machines.
    QObject *MachineOwner() { return this; }

    // The hub and the alarm form (see Ownership above).
    TKuvComm *Comm() const { return m_comm.get(); }
    void SetComm(TEnginePart<TKuvComm> comm) { m_comm = std::move(comm); }
    TAlarm *Alarm() const { return m_alarm.get(); }
    void SetAlarm(TEnginePart<TAlarm> alarm) { m_alarm = std::move(alarm); }

    // The engine's working parts, made with the hub (null before): the call-out and check-call
    // machines' work, the alarm form's supervision timers, the line sender, the e-mail machine and
    // the console's DDE link.
    TOproep *Oproep() const;
    TCheckCall *CheckCall() const;
    TAlarmTimers *AlarmTimers() const;
    TSocketMachine *LineSender() const;
    TKuvMail *Mail() const;
    TKuvmeldDdeLink *ConsoleLink() const;
    // Starts a program hidden (the gateway); tests put their own in its place before Start().
    std::function<qint64(const QString &program, const QStringList &arguments)> startProgram;

    // The marker file's path for a data directory: beside the path component "data", or in the
    // program files folder when the directory has none.
    static QString MarkerPathFor(const QString &dataDirectory);
    // Servicemen with a speech reporter lose their call-back flag when the stored version of the
    // engine is below 4.0.11.
    void ResetSpeechCallBack();
    // Writes the engine's row of the version table (once per start, at the end of Start()).
    void WriteVersionRow();
    // The program's full version text ("5.2.0.0"); the version table holds it without its first ".0.0".
    QString FullVersionText() const { return m_version.full; }
    // Ends the call-out of alarm n: the logbook entry (event 24), OproepState 255 on its status row
    // and -1 as alarm number of its call-out jobs. An alarm without a status row changes no other
    // alarm's rows; the miss is logged. operatorNumber: who asked (0: nobody logged in).
    void ResetAlarmCallOut(int n, int operatorNumber = 0);

    // The autostart flag of the local alarm-station program, kept in "KUVLOCAL.INI".
    void SetAutostartKuvLocal(bool on);
    bool AutostartKuvLocal() const { return m_autostartKuvLocal; }
    // True once the session (or the service manager) asked the engine to end.
    bool SessionEnding() const { return m_sessionEnding; }

    // Ends the process at once (the forced stop); tests put their own in its place.
    std::function<void(int code)> terminateProcess;

    // The failure rule of the engine's timer machines (logged with the machine, its state and the
    // table in the error; the machine runs on).
    static void TimerMachineStepFailed(tKuvTimeMachine *machine, const QString &error);

    // A line the user must see (why the engine cannot start or run): into the log and onto
    // standard error.
    static void ReportToUser(const QString &line);

    // The application's handler for exceptions that no step caught.
    void EngineExceptionHandler(const std::exception *e, const char *className);

    // Timer handlers, public so that tests drive them without waiting.
    void ControlTimerTimer();
    void CloseTimerTimer();
    // Under the service manager: tells it the engine is alive, but only when the machines ticked
    // since the last time (a stuck main thread or a machine that stopped lets the manager act).
    void ServiceAliveTimer();
    int MachineTicks() const { return m_machineTicks; }

    // Parts (Qt children of the engine).
    QTimer *ControlTimer = nullptr;
    QTimer *CloseTimer = nullptr;
    QTimer *AliveTimer = nullptr; // runs only under a service manager that watches the engine
    TTextFile *tfLog = nullptr;
    TTextFile *tfMail = nullptr;
    tKuvTimeMachine *tmmOproep = nullptr;
    tKuvTimeMachine *tmmlogboek = nullptr;
    tKuvTimeMachine *tmmCheckCall = nullptr;
    tKuvTimeMachine *tmmSockets = nullptr;
    tKuvTimeMachine *tmMail = nullptr;

signals:
    // The module list changed: line n (from 1) shows text; cleared: every line is gone.
    void moduleLineChanged(int n, const QString &text);
    void moduleListCleared();
    // A diagnostic line as the engine window's list shows it ("hh:nn:ss - message").
    void diagnosticLine(const QString &shown);
    // The stop began (the window marks its caption).
    void shutdownBegun();
    // The session asks to end: a window shows itself while the engine stops.
    void showRequested();
    // Every ControlTimer tick, before the tables are refreshed.
    void controlTick();
    // The engine ended (orderly stop, error); code is the program's exit code.
    void ended(int code);

private:
    void checkpointWhenChanged();
    void makeParts();
    bool connectDatabase(const QStringList &arguments);
    void readKuvLocalIni(const QStringList &arguments);
    // [IP] ListenAddress, AllowFrom, MaxClients and IdleTimeout of the open interface.
    void readOpenInterfaceSettings();
    bool startSequence(const QStringList &arguments);
    // One engine per database: the lock on "meld.lck" in the data directory, held while the
    // engine lives. False when another engine holds it.
    bool lockDataDirectory();
    // True when the rebuild completed without errors.
    bool checkDatabase(int mode);
    // Writes the queued diagnostic lines from this one on to standard error.
    void reportLinesSince(int before);
    void handleMarker();
    // The logbook's printed pages go to the print machine while the hub has one.
    bool PrintLogbookText(const QString &text) override;
    void attachLogging();
    void detachLogging();
    void makeComm();
    void makeMachines();
    void fillCommSetup(struct TKuvCommSetup &setup);
    // What the hub starts in the call-out and e-mail machines when it starts its own.
    void CallOutStartUp() override;
    void LoadMailSettings() override;
    void startStateMachines();
    void endApplication(int code = 0);

    TEngineWindow &m_window;
    bool m_terminated = false;
    int m_exitCode = 0;
    int m_intPort = KuvPort::kGatewayLink;
    static constexpr int kDefaultOiMaxClients = 1000;
    static constexpr int kDefaultOiIdleSeconds = 600; // keeps peers that send a watchdog line
    int m_oiPort = KuvPort::kOpenInterface;
    QHostAddress m_oiAddress = QHostAddress::Any;
    QString m_oiAllowFrom;
    int m_oiMaxClients = 1000;
    int m_oiIdleSeconds = 600;
    QString m_dataDir;
    QString m_markerPath;
    QString m_kuvLocalIni;
    QString m_programFolder;
    TEngineVersion m_version; // read from the window layer at the start
    TModuleList *m_modules = nullptr;
    std::unique_ptr<TLogbook> m_logbook; // before every part that queues entries, so it goes after them
    std::unique_ptr<TEngineLinks> m_links; // before every part joined through it, so it goes after them
    QDateTime m_stopTime;
    bool m_checkDatabase = false;
    bool m_demo = false;
    bool m_autostartKuvLocal = false;
    bool m_sessionEnding = false;
    int m_diagnosticSink = 0;
    int m_dataLock = -1;
    int m_machineTicks = 0;
    int m_ticksAtLastAlive = 0; // the descriptor that holds the data directory's lock
    TLocalAlarmFlag m_localAlarm; // before every part that looks at it, so that it goes after them
    TSpeechBusyFlag m_speechBusy; // likewise
    TSpraak m_spraak; // likewise
    std::unique_ptr<TAudio> m_audio;
    std::unique_ptr<TKuvData> m_data;
    std::unique_ptr<TWatchdog> m_watchdog; // the hub and the machines only look at it
    std::unique_ptr<TNamedSemaphore> m_meldBestaat;
    TSessionWatcher *m_session = nullptr;
    QStringList m_arguments;
    // Declared after the data module, so that they go before it.
    TEnginePart<TAlarm> m_alarm{nullptr, nullptr};
    // The parts that look at the alarm form; they go after the hub and before the alarm form.
    std::unique_ptr<TEngineMachines> m_machines;
    TEnginePart<TKuvComm> m_comm{nullptr, nullptr};
};
