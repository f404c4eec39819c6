#pragma once
// The line sender: every line for the serial line gateway (control lines "Command-..." and the
// channel machines' device commands) goes through one first-in-first-out queue and this small
// timer machine. When a line waits and the link is down, the machine starts the gateway
// ("kuvpoort IP<port>" from the program folder), connects to it on the loopback address and sends
// the queued lines one by one, each ended by CR. The reading side takes the gateway's process and
// thread ids and hands every other line to the channel machines.
//
// A link error ends the gateway that this machine started (never a process named by a peer) and
// restarts all machines; the gateway's normal end after "Command-Exit" is no link error, and the
// next gateway is started only once the old one has gone.
//
// KuvLocal and KuvOi run the same machine (their variants) to send open interface lines to the
// engine: they start no program, and a link error only closes the socket and starts over. There
// every line read goes to the client, and a line taken from the queue but not yet written when
// the link fails goes back to the head of the queue, so an alarm is never dropped with the link.

#include "KuvPorts.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include "LineSender.h"
#include "LineSenderLinks.h"

#include <functional>

class QTcpSocket;
class tKuvTimeMachine;

class TSocketMachine : public QObject, public TLineSender {
    Q_OBJECT
public:
    enum class TVariant { KuvMeld, KuvLocal, KuvOi };

    // State numbers; their texts are StateText's.
    static constexpr unsigned smStart = 1;
    static constexpr unsigned smWaitForString = 2;
    static constexpr unsigned smCheckSocket = 3;
    static constexpr unsigned smStartKuvPoort = 4;
    static constexpr unsigned smOpenSocket = 5;
    static constexpr unsigned smWaitForOpenSocket = 6;
    static constexpr unsigned smSendString = 7;
    static QString StateText(unsigned state);

    // A refused connect is answered at once; a gateway just started needs a moment to listen.
    static constexpr int ConnectRetryMs = 5000;
    static constexpr int ConnectRetryPauseMs = 50;
    // A gateway that cannot be started is said again after this long while it stays so.
    static constexpr int NotStartedReminderMs = 15 * 60 * 1000;
    // How long the gateway may take to end after "Command-Exit".
    static constexpr int ExitWaitMs = 5000;
    // The channel machines' hand-over of device commands waits this long for the mutex.
    static constexpr int SynchronisationWaitMs = 10000;
    static constexpr const char *SynchronisationMutex = "KUV_COMM_SYNCHRONISATIE";
    // Text from the peer without a CR is kept up to this size.
    static constexpr int ReadCarryLimit = 64 * 1024;

    // The engine's line sender (the KuvMeld variant). client and host outlive the machine.
    TSocketMachine(TLineSenderClient &client, TGatewayHost &host, QObject *parent = nullptr);
    // The open interface's (KuvLocal, KuvOi); the KuvMeld variant needs its host and is refused
    // here (std::invalid_argument).
    TSocketMachine(TVariant variant, TLineSenderClient &client, QObject *parent = nullptr);
    ~TSocketMachine() override;

    TVariant Variant() const { return m_variant; }

    // Settings. The engine's link is always made on the loopback address; KuvLocal's host is its
    // "address" setting.
    QString ProgramFolder;
    int LinkPort = KuvPort::kGatewayLink;
    QString Host = QStringLiteral("127.0.0.1");

    // Appends a line (without CR) to the send queue.
    void QueuePortCommand(const QString &line) override;
    // The same, serialised with the other channels by the mutex "KUV_COMM_SYNCHRONISATIE"; false
    // (nothing queued) when the mutex was not obtained within 10 s.
    bool QueuePortCommandSynchronised(const QString &line);
    // Puts lines back at the head of the queue, in their order (lines written on a link that was
    // lost before they were answered).
    void RequeueFront(const QStringList &lines);
    QStringList QueuedLines() const;
    QString CurrentLine() const { return m_current; }

    // The timer machine's step (interval 10 ms, one step per tick).
    void SocketMachineStep(tKuvTimeMachine *m);

    // The link.
    QTcpSocket *csPortSocket = nullptr;
    bool Connected = false;
    bool LinkError = false;
    qint64 ProcessId = 0; // as the gateway reported them
    qint64 ThreadId = 0;
    qint64 StartedProcessId() const { return m_startedPid; }
    bool ExitSent() const { return m_exitSent; }

    // The link is up; dropping it at once.
    bool PortLinkOpen() const override;
    void ClosePortSocket() override;

    // Socket events.
    void csPortSocketConnect();
    void csPortSocketError(int error);
    void csPortSocketRead();

    // Starts a program hidden; returns its process id (0 when it did not start). The platform's
    // unless a test gives its own.
    std::function<qint64(const QString &program, const QStringList &arguments)> StartProgram;

private:
    TSocketMachine(TVariant variant, TLineSenderClient &client, TGatewayHost *host, QObject *parent);
    // Ends the timer machine's rest: its next step comes at once.
    void Wake();
    void HandleLinkError();
    void StepState(tKuvTimeMachine *m);
    void PopQueue();
    void StartKuvPoort(tKuvTimeMachine *m);
    void GatewayNotStarted(const QString &program);
    void OpenSocket(tKuvTimeMachine *m);
    void WaitForOpenSocket(tKuvTimeMachine *m);
    void CheckSocket(tKuvTimeMachine *m);
    void SendString(tKuvTimeMachine *m);
    void HandleLine(const QByteArray &line);
    void Log(const QString &text);
    bool StartedGatewayRuns() const;

    TVariant m_variant;
    TLineSenderClient &m_client;
    TGatewayHost *m_host = nullptr; // the engine's variant only
    QQueue<QString> m_queue;
    QString m_current;
    bool m_currentSent = true;
    QString m_lastShown;
    QByteArray m_carry;
    qint64 m_startedPid = 0;
    bool m_exitSent = false;
    bool m_awaitOldGateway = false;
    QDateTime m_exitDeadline;
    QDateTime m_connectDeadline;
    QDateTime m_retryAt;
    QDateTime m_notStartedSaidAt; // when the host was last told that the gateway did not start
    QPointer<tKuvTimeMachine> m_machine; // the timer machine that runs the steps, once one ran
};
