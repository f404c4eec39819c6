#pragma once
// The alarm processing of the engine. Every alarm, whatever its source (open interface, a
// line-interface device, a mail response, the channel status evaluation, the engine's own fault
// detection), arrives here as one short message text. ProcessAlarm takes it apart, checks it
// against the configuration and decides what it is: a new alarm, a return to rest, a 24-hour
// report, an acceptance or a message to drop. Here too live the numbers every alarm carries (the
// logbook sequence number shared with the console, the alarm number 1..99), the buffer of alarms
// that found no free alarm number, the acceptance and closing of a call-out and the restore
// messages servicemen get once their alarm is at rest.
//
// All of it runs on the engine's main thread and is never re-entered. The class has no widgets:
// the engine owns one and gives it the data module; what it calls in the rest of the engine comes
// in as interfaces (TAlarmLinks), so that each can be built, tested and replaced on its own.
//
// Safety: an answer 1 ("OK") means the alarm's rows are on disk. ProcessAlarm commits its own
// work before it returns, unless the caller holds a write transaction open (TAlarm::Batch), in
// which case the caller commits the work of all its lines at once and answers them afterwards.

#include "AlarmProcessing.h"
#include "LogbookQueue.h"
#include "RestoreMessages.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <map>
#include <stdexcept>
#include <vector>

class TCommHubLink;
class TKuvData;
class TDatabase;
class TLocalOutputs;
class TMailNotification;
struct TDdeRow;
#include "TypedTables.h"

// Every logbook number is held by a waiting alarm: one more cannot be kept.
class EAlarmBufferFull : public std::runtime_error {
public:
    explicit EAlarmBufferFull(const QString &what) : std::runtime_error(what.toStdString()) { }
};

// What the alarm processing calls outside itself; each one must be given.
struct TAlarmLinks {
    // An alarm forwarded to the outside DDE client (the open interface's DDE conversation).
    TCommHubLink &hub;
    // The hold counters of the local interfaces' outputs.
    TLocalOutputs &outputs;
    // The e-mail report's record of a restore.
    TMailNotification &mail;
};

class TAlarm : public QObject, public TAlarmProcessing, public TRestoreMessages {
    Q_OBJECT
public:
    // logbook: where the processing's entries are queued; it and the links outlive the form.
    TAlarm(TKuvData &data, TLogbookQueue &logbook, TAlarmLinks links, QObject *parent = nullptr);
    ~TAlarm() override;

    TLogbookQueue &Logbook() const { return m_logbook; }

    // What creating the form does once the data module is open: the alarms already in the status
    // table take up their output holds again, and one run of the buffer leaves tmrBuffer running.
    void FormCreate();

    // --- Alarm messages ---------------------------------------------------------------------

    // One alarm message ("00,...", "01,...", "02,..."): 1 handled (OK), 0 rejected, malformed, or
    // not forwarded to the outside client (NAK).
    int ProcessAlarm(const QString &message) override;

    // The logbook sequence number NextLogNumber gave to the latest message that passed the
    // configuration checks (the open interface's "OK" reply with number); 0 before the first.
    int LastLogNumber() const override { return m_lastLogNr; }

    // A write transaction around the work of several messages (group commit): the open interface
    // server opens one around the lines of one read, calls ProcessAlarm for each in their order,
    // commits, and only then sends the replies. Without a commit the work is rolled back when the
    // batch ends. When a transaction is already open the batch leaves it to its owner.
    class Batch {
    public:
        explicit Batch(TAlarm &alarm);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        void commit();

    private:
        TAlarm &m_alarm;
        TDatabase *m_db;
        bool m_owner = false;
    };

    // --- Numbers ------------------------------------------------------------------------------

    // The next logbook sequence number (1..9999, never ending in 00), advanced in Instel.DB in one
    // write transaction so that the engine and the console never hand out the same number.
    int NextLogNumber() override;
    // A free alarm number 1..99 (13 above the last one given, then upward), or -1 when all 99 are
    // in use. seed: the logbook sequence number, whose last two digits start the count after a
    // start-up with no alarm in Statopr.DB. An alarm that calls nobody (callsSomeone false) gets no
    // number while only a few are free: those are kept for alarms that call someone.
    int NextAlarmNumber(int seed, bool callsSomeone = true);
    // The last alarm number given; -1 after start-up (the engine's main form sets it so).
    int LastAlarmNumber() const { return m_lastAlarmNr; }
    void SetLastAlarmNumber(int number) { m_lastAlarmNr = number; }

    // The master row of a numbered alarm in Statopr.DB, in state 0: the view's after-post handler
    // starts its call-out. Also used by the daily 24-hour check for alarms that did not report.
    void insertMaster(int number, int location, int alarmCode, int alarmType, int logNr, const QString &text);

    // --- The buffer -----------------------------------------------------------------------------

    // The handler of tmrBuffer: gives the buffered alarms of Meld_Buf.DB a number as numbers come
    // free, in the order of priority and time, the alarms that call nobody last (and only while
    // more numbers are free than are kept for alarms that call someone).
    void tmrBufferTimer();
    QTimer &tmrBuffer() { return m_tmrBuffer; }

    // --- Acceptance and closing ---------------------------------------------------------------

    // Acceptance as a serviceman's call carries it: two digits of serviceman number, two of alarm
    // number, at least one more character. True when a call row was accepted.
    bool AcceptCall(const QString &text) override;
    // Acceptance by a type "C" message; serviceman "0" accepts every call row of the alarm.
    bool AcceptAlarm(const QString &alarmNumber, const QString &serviceman);
    // Ends an alarm's call-out: the master row to 255, its queued jobs detached.
    void CloseAlarm(int number) override;
    // Ends the alarm's hold on its local output, once per alarm whatever the number of calls:
    // acceptance, restore and a delivered call all come here (the channel machine for a delivery).
    void ReleaseAlarmOutput(int alarmNumber) override;

    // --- Restore messages (StatRust.DB) ----------------------------------------------------------

    void StoreRestoreMessage(int sysNr, int serviceman, int logNr, const QString &text) override;
    void DeleteRestoreMessages(int sysNr) override;
    void ForwardRestoreMessages(int sysNr, int logNr);

private:
    struct Message;
    struct Definition;
    struct Hold {
        int sysNr = 0;
        int localId = 0;
        QString address;
    };

    int process(const QString &message);
    void Log(int logNr, int sysNr, int kind, const QString &event, const QString &oiText, int serviceman = 0);
    static bool parse(const QString &message, Message &m);
    static void parse01(const QString &message, Message &m);
    static void parse02(const QString &message, Message &m);
    void lookUp(const Message &m, Definition &d);
    bool rejected(const Message &m, const Definition &d, int &result);
    void process24Hour(const Message &m, const Definition &d, int logNr);
    int ProcessAlarm(const Message &m, const Definition &d, int logNr);
    bool forward(const Message &m, const QString &typeText, int logNr, const TDdeRow &settings);
    void sayNotProcessed(bool noSettings);
    void bufferAlarm(const Message &m, const Definition &d, const QString &typeText, int logNr, const QString &text);
    void processRestore(const Message &m, const Definition &d, int logNr);
    bool loggedWithText(int sysNr, const QString &text);
    void cancelAtRestore(const Message &m, const Definition &d, const QString &cleaned);
    bool cancelPhase(int location, int alarmCode, int sysNr, bool withText, const QString &text);
    bool heldByBuffer(int logNr);
    bool bufferFull();
    bool processedLocally();
    bool nothingCanKeep();
    TTableOf<Tbl::Statopr> &numbersView();
    int firstFreeAlarmNumber(TTableOf<Tbl::Statopr> &numbers, int candidate);
    bool alarmNumberTaken(TTableOf<Tbl::Statopr> &numbers, int number);
    bool moreAlarmNumbersFreeThan(TTableOf<Tbl::Statopr> &numbers, int limit);
    bool anyStatusRow(TTableOf<Tbl::Statopr> &numbers);
    static EAlarmBufferFull BufferFullError(const Message &m);
    std::vector<int> bufferOrder();
    static bool callsSomeone(int oproep);
    bool retrieveBuffered(int volg);
    bool acceptRows(int alarmNumber, int serviceman, bool everyCall);
    int masterLogNumber(int alarmNumber);
    void holdOutput(int logNr, int location, int alarmCode);
    void releaseHold(int logNr);
    void releaseHoldsOf(int sysNr);
    void rebuildHolds();
    void cancelPendingEdits();
    template <class F>
    void inWriteTransaction(F &&work);

    TKuvData &m_data;
    TLogbookQueue &m_logbook;
    TAlarmLinks m_links;
    QTimer m_tmrBuffer;
    int m_lastLogNr = 0;
    int m_lastAlarmNr = -1;
    // What the number index of Statopr.DB told since the table last changed (its version): each
    // number, and whether the table holds a row, is looked up at most once per change, so that a
    // run of alarms that all go to the buffer reads nothing while no number comes free.
    struct NumbersSeen {
        qint64 version = -1;
        std::array<qint8, 100> taken{}; // per number: 0 not looked up, 1 taken, -1 free
        qint8 anyRow = 0; // 0 not looked up, 1 the table holds a row, -1 none
    };
    NumbersSeen m_numbersSeen;
    int m_depth = 0; // ProcessAlarm running (a forward may run the event loop)
    std::map<int, Hold> m_holds; // by logbook sequence number: the alarms holding a local output
    std::map<int, Hold> m_pendingHolds; // of alarms in a batch not yet committed
    bool m_batchOpen = false;
    // Said in the log that alarms are not processed here (ProcesAlarm); again after one was.
    bool m_notProcessedSaid = false;
};
