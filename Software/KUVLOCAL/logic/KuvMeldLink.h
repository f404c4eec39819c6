#pragma once
// KuvLocal's link with the engine's open interface: the send queue and its line sender machine
// (tmmSockets, every 10 ms), the lines coming back, the output list that the engine keeps for this
// program ("[KUV GETDB id]" until it has arrived, its rows into Loc_Out.db) and the "NAK" watch.
//
// The engine answers every line it gets with exactly one reply ("OK...", "NAK" or "ERROR"), in
// the order the lines came; output lines and logbook lines come between. So each reply is matched
// to the oldest line sent and not yet answered: a "NAK" is known to answer an alarm even when
// other lines were queued after it, and the output list ends with the reply to its own request.
//
// An alarm line stays pending until the engine has taken it (TPendingAlarms), and the alarm lines
// go out one at a time: the next is written only once the one before it was taken, so no line can
// overtake another (an alarm and its return to rest keep their order at the engine). A line the
// engine could not take ("ERROR": its alarm buffer is full) stays first and is sent again every
// kRefusedRetryMs until it is taken; the lines after it wait behind it. When the link goes down
// first, the line written and not answered goes back to the head of the send queue. Other lines
// (watchdog, output list) go out as they come and never wait behind an alarm line.

#include "LineSenderLinks.h"
#include "OiLines.h"
#include "PendingAlarms.h"

#include <QDateTime>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>

class TSocketMachine;
#include "TypedTables.h"
class tKuvTimeMachine;

class TKuvMeldLink : public QObject, public TLineSenderClient {
    Q_OBJECT
public:
    static constexpr int kNakWindowMs = 5000;
    static constexpr int kGetDbIntervalMs = 4000;
    static constexpr int kSocketIntervalMs = 10;
    static constexpr int kRefusedRetryMs = 1000;
    static inline const QString kNakAlarm = OiLines::SystemAlarmLine(QStringLiteral("9999091"));

    explicit TKuvMeldLink(QObject *parent = nullptr);
    ~TKuvMeldLink() override;

    // Where the engine listens, this program's id; starts the line sender (state 1).
    void Start(const QString &host, int port, int id);
    void Stop();
    // Loc_Out.db, opened by the owner.
    void SetOutputTable(TTableOf<Tbl::Loc_Out> *table) { m_locOut = table; }
    // The file that keeps the pending alarm lines; the lines a previous run left in it are queued
    // first. Returns how many there were.
    int SetPendingFile(const QString &path);
    // The alarm lines not yet answered by the engine, in order.
    TPendingAlarms &Pending() { return m_pending; }
    const TPendingAlarms &Pending() const { return m_pending; }

    // SendIPString: the line joins the send queue and the "KuvMeld Connection" list.
    void SendIPString(const QString &message);
    // The lines still to be written: the send queue, then the alarm lines waiting their turn.
    QStringList QueuedLines() const;
    // A line refused with "ERROR" goes out again once its retry time has come (the retry timer
    // calls this; tests call it after moving the clock).
    void RetryRefused();
    bool RetryWaiting() const { return m_retryAt.isValid(); }
    int AwaitingReplies() const { return int(m_awaiting.size()); }

    // The output list: requested from the start until it has arrived.
    bool OutputListRequested() const { return m_request; }
    bool Receiving() const { return m_receiving; }
    bool Syncing() const { return m_sync; }
    // The Dupline output sync: the flag is set and "[KUV SYNCDB id]" sent (not shown as sent);
    // the reply's output lines update Loc_Out.db and its "OK" clears the flag.
    void RequestOutputSync();
    // While requested: empties Loc_Out.db and asks again, once every 4 s by the clock. Returns the
    // milliseconds until the next request is due.
    int RequestOutputList();

    // One line from the engine (the line sender cuts the reads at CR and keeps what is unfinished).
    void HandleLine(const QString &line);

    TSocketMachine *Sender() const { return m_sender; }
    tKuvTimeMachine *SocketTimer() const { return m_tmmSockets; }
    bool Connected() const;

    // What the line sender calls out to (tests call them as it would): a line from the engine, each
    // line written (the replies come back in this order), the link's loss and errors, its log lines.
    void LineReceived(const QString &line) override;
    void LineSent(const QString &line) override;
    void LinkLost() override;
    void SocketError(int error) override;
    void LogLine(const QString &text) override;

    // What the link shows and writes.
    std::function<void(const QString &)> ShowDebug; // lbxDebug
    std::function<void(const QString &)> Log; // KUVLOCAL.LOG with date and time
    std::function<void(int panel, const QString &)> StatusPanel;
    // An exception while a line was handled (a bad output line, a table error).
    std::function<void(const std::exception &)> OnException;

private:
    struct TSentLine {
        QString line;
        QDateTime nakUntil; // UTC; valid for a field alarm only
        quint64 pending = 0; // its number among the pending alarm lines; 0: not an alarm line
    };
    void Show(const QString &text);
    void LogShow(const QString &text);
    // Hands the first pending alarm line to the send queue when no alarm line is on its way and
    // no refused one waits for its retry.
    void SendNextAlarm();
    void AlarmAnswered(quint64 number, bool refused);
    // The oldest unanswered line, taken off the list; an empty line when none is known.
    TSentLine TakeAnswered();
    void InsertOutputDef(const QStringList &fields);
    void SyncOutputDef(const QStringList &fields);
    void WriteOutputRow(const QStringList &fields);

    TSocketMachine *m_sender = nullptr; // child
    tKuvTimeMachine *m_tmmSockets = nullptr; // child
    TTableOf<Tbl::Loc_Out> *m_locOut = nullptr;
    int m_id = 0;
    QQueue<TSentLine> m_awaiting;
    TPendingAlarms m_pending;
    quint64 m_inFlight = 0; // the pending line handed to the send queue and not yet answered
    quint64 m_refusedShown = 0; // the refused line whose refusal was said
    QDateTime m_retryAt; // UTC; when a refused line goes out again
    QTimer *m_retryTimer = nullptr; // child
    bool m_request = true;
    bool m_receiving = false;
    bool m_sync = false;
    QDateTime m_nextRequest; // UTC
};
