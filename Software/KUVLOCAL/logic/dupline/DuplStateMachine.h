#pragma once
// The Dupline machine (Dupl_StateMachine): arms the master driver and registers the channels of
// every group row of ND_Mod.DB, takes the driver's channel events into the rows' Data, lets the
// input evaluation decide the alarm and repeat masks and reports the differences to the engine,
// reports a master that stops answering once (input 99, 45 s after its group A row was marked),
// searches for masters on request ("P8" probes) and makes their group rows, and keeps the output
// channels of Loc_Out.db forced every 5 s, asking the engine for changed outputs in between
// ("[KUV SYNCDB id]" 1 s after the last sync ended, "KUV SYNCDB TIMEOUT" after 10 s without its end).
//
// A driver link that breaks (the driver tells it) or that could not be opened is opened again every
// 5 s from state 1; once it opens, the channels are registered again, so the driver reports their
// state as it is and the next pace reports what changed meanwhile. Nothing is forced while the link
// is not open. A driver that cannot be made at all (the settings name none) is said once to the
// host, which tells the user and the engine.
//
// The moment a master was lost is kept in its group A row (DD), so that a restart during the 45 s
// grace counts it from the loss, neither from the restart nor at once.
//
// One state per Step(); nothing sleeps: a wait is a state that looks at the clock (UtcNow) and
// NextDueMs() tells the network task how long it may rest. The driver's events arrive between
// steps, from the event loop, and are taken into the rows at once.
//
// A row that cannot be written when an event comes (a full disk, a store that refuses writes) does
// not lose the event: its Data and Error are kept in memory and written before the next evaluation.
//
// A pace evaluates only the rows that can have changed since the last one: those an event posted,
// and those waiting for a moment (an input's delay or repeat, a lost master's failure alarm, a
// repeat to clear). Every row is evaluated after a restart, after the clock was set back, and after
// the module or input table was changed by anything but this machine (the window, another program).

#include "DuplineDriver.h"
#include "InputEvaluation.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "ModuleMachine.h"
#include "NdModRow.h"
#include "NetworkHost.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "TypedTables.h"

class TDuplStateMachine : public TModuleMachine {
public:
    // State numbers of the machine.
    static constexpr int kInit = 0;
    static constexpr int kRun = 1;
    static constexpr int kEvaluate = 20;
    static constexpr int kReport = 21;
    static constexpr int kSearchStart = 50;
    static constexpr int kSearch = 51;
    static constexpr int kSearchEnd = 52;

    // The group rows' Error: present, reported absent, absent and waiting, failure reported.
    static constexpr int kPresent = 0;
    static constexpr int kAbsent = 1;
    static constexpr int kAbsentWaiting = 2;
    static constexpr int kFailureReported = 3;
    // The node table's values.
    static constexpr int kNodeUnknown = 0;
    static constexpr int kNodeAnswered = 1;
    static constexpr int kNodeAbsent = -1;
    static constexpr int kNodeSearched = 2;

    static constexpr int kNodes = 16;
    static constexpr int kGroups = 16;
    static constexpr int kChannels = 8;
    static constexpr int kModel = 3420;
    static constexpr int kBaudRate = 9600;
    static constexpr qint64 kClosePauseMs = 500;
    static constexpr qint64 kPaceMs = 200;
    static constexpr qint64 kSearchPassMs = 100;
    static constexpr qint64 kWatchdogMs = 60 * 1000;
    static constexpr qint64 kLogCheckMs = 600 * 1000;
    static constexpr qint64 kOutputSyncMs = 5000;
    static constexpr qint64 kFailureDelayMs = 45 * 1000;
    static constexpr qint64 kSearchLimitMs = 300 * 1000;
    static constexpr qint64 kSyncRequestMs = 1000;
    static constexpr qint64 kSyncTimeoutMs = 10000;
    static constexpr qint64 kRelinkMs = 5000;

    // Makes the driver on first use; null with the reason when there is none.
    using TDriverMaker = std::function<std::unique_ptr<TDuplineDriver>(QString &why)>;

    TDuplStateMachine(INetworkHost &host, TDriverMaker makeDriver);
    ~TDuplStateMachine() override;

    void Restart(int state) override;
    // Makes the driver, so that settings that name none are said at the program's start.
    void Prepare() override { MakeDriver(); }
    void Step() override;
    int NextDueMs() const override;
    // The master link: open once state 0 opened it. The network task does not open it (state 0
    // does); it closes it for NuDam, which never fails on a closed link.
    bool PortOpen() const override { return m_linkOpen; }
    bool OpenPort() override { return m_linkOpen; }
    void ClosePort() override;
    void SetDtr(bool) override { }
    int State() const override { return m_state; }
    // "Details..." of a group row makes its input rows through this machine's own evaluation.
    void UpdateModuleInputs(int address, int model, const QString &values, qint64 data) override
    {
        m_evaluation.UpdateModuleInputs(address, model, values, data);
    }

    int PortNumber() const { return m_host.ComPortIndex() + 1; }
    TDuplineDriver *Driver() const { return m_driver.get(); }
    int NodeValue(int node) const { return node >= 1 && node <= kNodes ? m_nodes[size_t(node)] : 0; }
    TInputEvaluation &Evaluation() { return m_evaluation; }

    // The handler of the driver's OnDigital (DuplineDigitalEvent); never throws.
    void DuplineDigitalEvent(qint16 valid, quint8 node, const QString &addr, qint16 state);
    // Forces every output of Loc_Out.db as it stands (SyncDuplineOutputs); pulses that have run
    // their time are ended first. Nothing while the driver link is not open.
    void SyncDuplineOutputs();
    // The driver's OnLinkLost: the link counts as closed and is opened again at the relink pace.
    void DuplineLinkLost(const QString &why);

    // The group A row's DD: the moment its master was lost, as whole seconds (rounded up) since
    // 2000-01-01 UTC; 0 when not known.
    static qint64 LossSeconds(const QDateTime &utc);
    static QDateTime LossTime(qint64 seconds);

private:
    struct TKept {
        qint64 data = 0;
        int error = 0;
    };
    // A group's masks: the evaluated alarms (LDD), the repeats due and the alarms reported.
    struct TMasks {
        qint64 ldd = 0;
        qint64 repeat = 0;
        qint64 lastData = 0;
    };

    void RunState();
    // The driver made on first use, its events handed to this machine; false when there is none.
    bool MakeDriver();
    // SetBaudRate and Open on the chosen port; the error's text when it failed.
    bool OpenLink(QString &why);
    // State 1's retry of a link that is not open.
    void Relink();
    // The shared failure stamp from the group A rows that wait: the latest loss kept in them.
    void RecallFailureStamp();
    void Init();
    void Run();
    void Evaluate();
    // The rows of this pace, in the order of the index.
    void ChoosePassRows(const QDateTime &now);
    // Evaluates the row the work table stands on; notes when it is to be evaluated again.
    void EvaluateRow(const QDateTime &now);
    // Both tables' versions added up: it moves when either table moves.
    qint64 TablesVersion();
    // A move of the tables since this machine last wrote them is another's change: every row again.
    void NoteOtherChanges();
    void NoteOwnChanges() { m_seenVersion = TablesVersion(); }
    void Report();
    void SearchStart();
    void SearchPass();
    void SearchEnd();
    void OutputSyncTimers();

    // The call for every channel of every group row with an address above 0 and a group letter;
    // the node is the address's hundreds.
    void ForEachRowChannel(const std::function<void(int node, const QString &channel)> &call);
    void RegisterDuplineChannels();
    void UnregisterDuplineChannels();
    void ProbeDuplineMasters();
    // The driver's call; an error is logged and the next call goes on.
    void Call(const std::function<void()> &call);

    // A row's channels and presence (Data and Error; an empty one reads 0).
    static TKept Kept(const TNdModRow &row) { return TKept{row.data.value_or(0), row.error.value_or(0)}; }
    // Posts the row in edit; a store failure keeps Data and Error under the address (false).
    bool PostRow(int address);
    // The channels and presence of the row the work table stands on, posted; the next pace
    // evaluates it.
    void PostChannels(int address, qint64 data, int error);
    void WriteKept();
    // The masks of a group row: those the store could not take yet over the row's own.
    TMasks Masks(const TNdModRow &row);
    // Posts the masks to that row; when the store refuses them they are kept (false) and the
    // evaluation and report go on from them.
    bool PostMasks(int address, const TMasks &masks);
    bool CreateGroupRow(int node, int group);
    void SendAlarm(const QString &message, const QString &logText);
    static bool ChannelAddress(const QString &addr, int &group, int &channel);

    void Stamp() { m_stamp = UtcNow(); }
    static int Remaining(const QDateTime &from, qint64 ms);
    static bool Passed(const QDateTime &from, qint64 ms) { return Remaining(from, ms) == 0; }

    TDriverMaker m_makeDriver;
    std::unique_ptr<TDuplineDriver> m_driver;
    TInputEvaluation m_evaluation;
    std::array<int, kNodes + 1> m_nodes{}; // by node number; [0] unused
    QHash<int, TKept> m_kept; // by address: what an event could not store yet
    QHash<int, TMasks> m_keptMasks; // by address: masks the store could not take yet
    bool m_fullPass = true; // the next pace evaluates every row
    QSet<qint64> m_posted; // bookmarks of the rows events posted since the last pace
    QHash<qint64, QDateTime> m_waking; // bookmark: local time from which the row is due again
    std::vector<qint64> m_pass; // the rows of this pace, in the index's order, for its report
    bool m_passChosen = false; // m_pass holds the rows of a pace not yet reported
    QDateTime m_lastPass; // local time of the last pace's evaluation
    qint64 m_seenVersion = -1;
    QString m_modStored; // the tables' names as stored, for their versions
    QString m_inputStored;
    int m_state = kInit;
    bool m_linkOpen = false;
    bool m_closePause = false; // state 0: the driver was closed, the pause runs
    bool m_noDriverSaid = false;
    QDateTime m_stamp; // UTC: the machine's pace
    QDateTime m_watchdogStamp; // invalid: none sent since state 0
    QDateTime m_logCheckStamp;
    QDateTime m_outputSyncStamp;
    QDateTime m_failureStamp; // of the group A rows, shared by every node
    QDateTime m_relinkStamp; // UTC: the last try to open the link; invalid: try at once
    QDateTime m_searchStart;
    QDateTime m_syncRequestDue; // DuplineSyncTimer armed: when it fires; invalid: off
    QDateTime m_syncTimeoutFrom; // DuplineSyncTimeoutTimer running since; invalid: off
};
