#pragma once
// The engine's communication hub: it owns the worker machines (a line-interface channel machine
// per configured channel and the print machine), starts, stops and supervises them, routes the
// traffic lines of the gateway to the right channel, keeps each channel's line, mains and battery
// states (raising and restoring their system alarms) and the call-out machine's heartbeat. The
// open interface server (TCP and the "ServExtern" DDE topic) lives here too.
//
// The hub has no window: what the engine's window showed (its caption "KuvComm", the last traffic
// line) is kept as state and announced by signals. Everything it needs from the rest of the engine
// is handed in through TKuvCommSetup, so it runs the same in the engine and in a test.

#include "AlarmProcessing.h"
#include "ChannelHub.h"
#include "ChannelMachine.h"
#include "CommStartUp.h"
#include "ConsoleLink.h"
#include "DdeConversation.h"
#include "KuvPorts.h"
#include "LineSender.h"
#include "LogbookSubscriber.h"
#include "OIAllowList.h"
#include "OIRefusalLog.h"
#include "OIWatchdogs.h"
#include "OiLines.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class TKuvData;
class TOIServerSocket;
#include "DdeRow.h"
#include "TypedTables.h"
class TDdeServerConv;
class TDdeServerItem;
class TTvxTimer;
class TWatchdog;
class tKuvTimeMachine;

class TKuvComm;
class TLogbook;
class TModuleList;

// What the hub is joined to; each one must be given, so a hub cannot be built with a part of the
// engine left out.
struct TKuvCommLinks {
    // The gateway link: the command lines for the line sender, whether the link is up (the stop
    // waits for a linked gateway to end, and for nothing when none is linked), and its end.
    TLineSender &lineSender;
    // The channel states' system alarms, the open interface's alarms and acceptances, the logbook
    // numbers.
    TAlarmProcessing &alarm;
    // The engine window's module list, where the timer machines get their lines, and the engine's
    // stop flag: once it is set no machine starts again, whoever asks (a restart after a link
    // error, the supervision, the watchdog, the console's end of a hold).
    TModuleList &modules;
    TConsoleLink &consoleLink;
    TCommStartUp &startUp;
};

struct TKuvCommSetup {
    explicit TKuvCommSetup(TKuvCommLinks hubLinks) : links(hubLinks) { }

    TKuvCommLinks links;
    TKuvData *data = nullptr;
    // How long a burst of open interface lines waits for another program's write before its lines
    // are answered "NAK" (their senders keep them); 0: as long as any alarm waits
    // (TKuvData::kIntakeBusyTimeoutMs).
    int intakeBusyTimeoutMs = 0;

    // The open interface's port ("OIPort" of "KUVLOCAL.INI", section "IP") and where it listens
    // ("ListenAddress").
    int oiPort = KuvPort::kOpenInterface;
    QHostAddress oiAddress = QHostAddress::Any;
    // "AllowFrom": the client addresses and networks let in, comma-separated; empty lets in this
    // machine only.
    QString oiAllowFrom;
    // "MaxClients": clients at once; "IdleTimeout": seconds a client may send nothing (0: no end).
    int oiMaxClients = 1000;
    int oiIdleSeconds = 600;

    // Called after each kick of an open interface watchdog: the registry that counts the kicks
    // (the alarm form's timers). A hub on its own counts them itself.
    std::function<void(int minutes, int id)> kickOIWatchdog;

    // The timer machines that get a line in the module list, by name ("Oproepen", "Logging",
    // "CheckCall", "Sockets", "e-mail").
    QList<QPair<QString, tKuvTimeMachine *>> timerMachines;

    // The watchdog of the worker machines when the engine keeps it (made by the first call, with
    // the deadline period given); without it the hub makes and frees its own.
    std::function<TWatchdog *(int deadlinePeriodMs)> startWatchdog;

    // The machines. Without a factory no machine of that kind is made.
    std::function<TChannelMachine *(TKuvComm *hub, int id, TWatchdog *watchdog)> createChannelMachine;
    std::function<TStatemachine *(TKuvComm *hub, TWatchdog *watchdog)> createPrintMachine;

    // The client conversations of the open interface (outside application, debug viewer); the
    // platform's DDE conversations unless a test gives its own.
    std::function<std::unique_ptr<TDdeConversation>()> createDdeConversation;

    // Serve the "ServExtern" topic (under the program's DDE service name).
    bool serveDde = true;

    // Waits while handling events (WaitHandlingMessages unless a test drives time itself).
    std::function<bool(int ms, const std::function<bool()> &done)> handleMessages;

    // The registry value "Speech" of "Tavrin\Kuv", default true, when option 23 is missing.
    std::function<bool()> registrySpeech;
};

// Channel status: kinds and states.
namespace ChannelStatus {
constexpr int TL = 0; // telephone line
constexpr int P = 1; // mains
constexpr int LB = 2; // battery empty
constexpr int BF = 3; // battery defective
constexpr int Unknown = 0;
constexpr int Configured = 1;
constexpr int Good = 2;
constexpr int Fault = 3;
} // namespace ChannelStatus

class TKuvComm : public QObject, public TChannelHub, public TLogbookSubscriber {
    Q_OBJECT
public:
    static constexpr int kChannels = 10;
    static constexpr int kCheckQX2Ms = 30000;
    static constexpr int kCloseTimerMs = 2500;
    static constexpr int kWatchdogPeriodMs = 10;
    static constexpr int kStopWaitMs = 30000;
    static constexpr int kPortExitWaitMs = 5000;
    static constexpr int kRestartWaitMs = 5000;
    static constexpr int kPrintMachineId = 3;
    static constexpr int kNotConnected = 4; // option c field 1 of a channel that is not connected
    static constexpr int kEngineStartedText = 261;

    // logbook: where the hub queues its entries and sets the print settings; while the hub's form
    // exists it is the logbook's subscriber. It outlives the hub.
    TKuvComm(TKuvCommSetup setup, TLogbook &logbook, QObject *parent = nullptr);
    ~TKuvComm() override;

    QString Caption() const { return QStringLiteral("KuvComm"); }

    // Creation and shutdown.
    void FormCreate();
    void FormDestroy();

    // The machines.
    void StartMachines();
    void StopMachines();
    void RestartMachines();
    int ChannelMask() const { return m_channelMask; }
    bool MachinesStopped() const { return m_machinesStopped; }
    // True while the hub waits handling events (stopping machines, the restart pause): whoever
    // would free the hub from an event must wait until it is out of the wait.
    bool Waiting() const { return m_waitDepth > 0; }
    QList<TChannelMachine *> Machines() const;
    TStatemachine *PrintMachine() const { return m_printMachine; }
    TWatchdog *Watchdog() const { return m_watchdog; }

    // A line for the gateway, through the line sender.
    void QueuePortCommand(const QString &line) override;

    // Traffic from the gateway.
    void StripStrings(const QString &line);
    // The argument part of the last split line; with a channel, the part of the last line routed
    // to that channel (each taken once).
    QString NextStrippedPart(int channel = 0) override;
    QString LastTrafficLine() const { return m_edit1; }
    // Forgets the parts of a traffic line not yet handed on.
    void ClearParts();

    // Channel states.
    void EvalChannelTL(int channel, const QString &status) override;
    void EvalChannelP(int channel, const QString &status) override;
    void EvalChannelLB(int channel, const QString &status) override;
    void EvalChannelBF(int channel, const QString &status) override;
    bool LineAvailable(int lineType) const override;
    bool ChannelLineAvailable(int channel) const override;
    int ChannelState(int channel, int kind) const;
    bool ChannelRaised(int channel, int kind) const;
    int ChannelLineType(int channel) const;

    // The call-out machine's heartbeat.
    QDateTime Heartbeat() const override { return m_heartbeat; }
    void RefreshHeartbeat();

    void CommLog(const QString &text);
    void ClearPortHandles();
    qint64 PortProcessId() const { return m_portProcessId; }
    qint64 PortThreadId() const { return m_portThreadId; }
    void SetPortHandles(qint64 processId, qint64 threadId);

    // Settings the machines read.
    bool SpeechOn() const override { return m_speechOn; }
    bool SpeechRetry() const override { return m_speechRetry; }

    // Timer events; public so that tests drive them.
    void tmrCheckQX2Timer();
    void CloseTimerTimer();
    TTvxTimer *tmrCheckQX2() const { return m_tmrCheckQX2.get(); }
    TTvxTimer *CloseTimer() const { return m_closeTimer.get(); }

    // ---- The open interface ----
    TOIServerSocket *ssOI() const { return m_ssOI; }
    // Writes the counts of refused lines whose minute has ended (tests tick it with the clock helpers).
    TTvxTimer &RefusalTimer() const { return *m_refusalTimer; }
    // One TCP command line; the reply (without its CR). client may be null (no output lines).
    QString HandleOICommand(const QString &line, QTcpSocket *client);
    // The first line of a DDE macro; the reply becomes the text of ServExternItem.
    void ServExternExecuteMacro(const QStringList &macro);
    QString ServExternItemText() const;
    TDdeServerConv *ServExtern() const { return m_servExtern; }
    void ServExternOpen();
    void ServExternClose();
    bool ServExternConnected() const { return m_servExternOpen; }
    void ExternClientConvClose();
    void DdeDebugClientClose();
    bool ConnectExternClient();
    bool PokeExtern(const QString &text);
    bool TakesLogbookLine(int kind) const override;
    bool SendLogbookLine(const QString &text, int kind) override;
    // The lines the filter lets through: the open interface's clients get them in one write each,
    // the outside DDE client one poke per line. True when the outside client's link was up for them.
    bool SendLogbookLines(const QList<TLogbookLine> &lines) override;
    void BroadcastOI(const QString &text);
    void LoadDdeSettings();
    void SendDebugStr(const QString &text);
    bool ExternConnected() const { return m_externConnected; }
    QString RegistrationItem() const { return m_registrationItem; }
    bool LogbookCallback() const { return m_lbCallback; }
    QString LogbookFilter() const { return m_lbFilter; }
    // The open interface watchdogs ("[KUV WD "): a collision raises the id's system alarm.
    void KickOIWatchdog(int minutes, int id);
    TOIWatchdogs &OIWatchdogs() { return m_oiWatchdogs; }
    TDdeConversation *ExternClientConv() const { return m_externClient.get(); }
    TDdeConversation *DdeDebugClient() const { return m_debugClient.get(); }

signals:
    void trafficLine(const QString &line); // Edit1: the last traffic line from the gateway

private:
    void broadcastOIBytes(const QByteArray &bytes);
    struct Channel {
        int lineType = 0;
        std::array<int, 4> state{};
        std::array<bool, 4> raised{};
    };
    using Transport = OiLines::TTransport;

    // Options.
    bool optionRow(int option, int field, int *number = nullptr, QString *text = nullptr);
    bool channelConfigured(int channel);
    void readSpeechSettings();
    void readPrinterSettings();
    void registerModules();
    void startChannelMachines();
    void resetJobStates();
    bool handleMessages(int ms, const std::function<bool()> &done = {});
    bool engineStopping() const;
    void evalChannel(int channel, const QString &status, int kind, const QString &key, int position, int codeBase);
    void raiseSystemAlarm(int code, bool restore);

    // The open interface.
    void setupServer();
    TOIAllowList openInterfaceAllowList();
    void setupServExtern();
    QString alarmReply(int result, bool padded);
    QString oiAlarm(const QString &line);
    QString oiRcvAlarm(const QString &line);
    QString oiAccept(const QString &line);
    QString oiWatchdog(const QString &line, Transport transport);
    QString oiOutputs(const QString &line, QTcpSocket *client, bool changedOnly);
    QString oiSetting(const QString &line, OiLines::TCommand command, Transport transport);
    void oiRegistratie(const QString &line);
    // The table of the open interface's settings on its one row; null without a row.
    TTableOf<Tbl::dde> *ddeTable();
    // The open interface's settings; none without a row.
    std::optional<TDdeRow> ddeRow();
    void beginBurst();
    bool endBurst();
    void logRefused(QTcpSocket *client, const QString &line, const QString &why);

    TKuvCommSetup m_setup;
    TLogbook &m_logbook;
    TKuvData *m_data;
    TWatchdog *m_watchdog = nullptr; // the engine's, or the hub's own
    // The hub's own watchdog when no engine keeps one: it goes at the hub's end, or with the hub
    // while machines are still ending.
    std::unique_ptr<TWatchdog> m_ownWatchdog;
    std::unique_ptr<TTvxTimer> m_tmrCheckQX2;
    std::unique_ptr<TTvxTimer> m_closeTimer;
    // Refused lines per client in summary; the timer writes the counts of an interval that ended.
    TOIRefusalLog m_refusals;
    std::unique_ptr<TTvxTimer> m_refusalTimer;
    QList<QPointer<TChannelMachine>> m_machines;
    QPointer<TStatemachine> m_printMachine;
    int m_channelMask = 0;
    bool m_machinesStopped = true;
    int m_waitDepth = 0;
    std::array<Channel, kChannels> m_channels;
    QStringList m_parts;
    std::array<QString, kChannels> m_channelParts;
    int m_nextPart = 0;
    QString m_edit1;
    QDateTime m_heartbeat;
    bool m_speechOn = true;
    bool m_speechRetry = false;
    qint64 m_portProcessId = 0;
    qint64 m_portThreadId = 0;
    bool m_created = false;

    TOIServerSocket *m_ssOI;
    bool m_ownsTransaction = false;
    // A burst whose transaction cannot begin (another program holds the database) is refused as a
    // whole: none of its lines is handled, each is answered "ERROR", and the sender sends it again.
    bool m_burstRefused = false;
    QString m_lastBurstError; // logged once while it repeats
    bool m_servExternOpen = false;
    QString m_servExternItem = QStringLiteral("NAK");
    TDdeServerConv *m_servExtern = nullptr;
    TDdeServerItem *m_servExternItemComponent = nullptr;
    std::unique_ptr<TDdeConversation> m_externClient;
    std::unique_ptr<TDdeConversation> m_debugClient;
    bool m_externConnected = false;
    bool m_debugOpen = false;
    QString m_registrationItem;
    bool m_lbCallback = false;
    QString m_lbFilter = QStringLiteral("[]");
    bool m_noDdeRowLogged = false;
    TOIWatchdogs m_oiWatchdogs;
};
