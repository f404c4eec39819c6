#pragma once
// The NuDam machine (Nd_StateMachine): finds modules behind the ND 6520 master, gives a new
// module at address 00 or 01 a free address, polls every module in ND_Mod.DB, debounces the
// readings with the steady counter, lets the input evaluation decide the alarm and repeat masks
// and reports the differences, and a module that misses 25 polls in a row, to the engine.
//
// One state per Step(). Nothing sleeps or blocks: a wait is a state that looks at the clock
// (UtcNow) on each step, and a reply is read from what the port has received so far. After each
// step NextDueMs() tells how long the wait it is in has still to run, and the port's bytes wake
// the host, so the network task sleeps through the waits instead of stepping through them.
//
// A module row that cannot be written (a full disk, a store that refuses writes) stops nothing:
// what the machine meant to store of the row (its readings, debouncing, missed polls, masks and
// what was reported) is kept in memory under the module's address, read in place of the row's
// fields and written with the row's next post that works. The host hears of the failure, and
// the machine goes on to the next state as if the row had been written.

#include "Dcomm2.h"
#include "InputEvaluation.h"
#include "KuvTables.h"
#include "ModuleMachine.h"
#include "NdModRow.h"
#include "NetworkHost.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

#include "TypedTables.h"

class TNdStateMachine : public TModuleMachine {
public:
    // State numbers of the machine.
    static constexpr int kInit = 0;
    static constexpr int kStart = 1;
    static constexpr int kSearchStart = 20;
    static constexpr int kSearchSend = 21;
    static constexpr int kSearchRead = 22;
    static constexpr int kNameSend = 23;
    static constexpr int kNameRead = 24;
    static constexpr int kSearchNext = 30;
    static constexpr int kIdle = 50;
    static constexpr int kPollSend = 51;
    static constexpr int kPollRead = 52;
    static constexpr int kEvaluate = 53;
    static constexpr int kNextModule = 54;
    static constexpr int kScanStart = 60;
    static constexpr int kScanSend = 61;
    static constexpr int kScanRead = 62;
    static constexpr int kScanNext = 63;
    static constexpr int kNewAddress = 65;
    static constexpr int kAddressSend = 70;
    static constexpr int kAddressRead = 71;
    static constexpr int kPause = 80;
    static constexpr int kPauseWait = 81;
    static constexpr int kReportStart = 100;
    static constexpr int kReport = 101;
    static constexpr int kLogSize = 400;
    static constexpr int kHold = 500;
    static constexpr int kStopped = 900;
    static constexpr int kPortError = 999;

    static constexpr int kFailedPolls = 25; // missed polls in a row that make a module failed
    static constexpr int kFirstNewAddress = 10;
    static constexpr int kIdleRoundsToLogCheck = 600;
    // After a command that went unanswered, the quiet the bus must have kept before a poll goes
    // out: a late answer comes within it, and is thrown away with it.
    static constexpr qint64 kSettleMs = 200;

    // The configuration answer "!AATTCCFF" of the module at that address.
    static bool IsConfigurationOf(const QByteArray &reply, int address);
    // An answer in the form a poll of a module of that model gets.
    static bool IsReadingOf(const QByteArray &reply, int model);

    explicit TNdStateMachine(INetworkHost &host);
    ~TNdStateMachine() override;

    void Restart(int state) override;
    void Step() override;
    bool PortOpen() const override;
    bool OpenPort() override;
    void ClosePort() override;
    void SetDtr(bool on) override;
    int State() const override { return m_state; }
    int NextDueMs() const override;
    void UpdateModuleInputs(int address, int model, const QString &values, qint64 data) override
    {
        m_evaluation.UpdateModuleInputs(address, model, values, data);
    }

    TDcomm2 &Comm() { return m_comm; }
    TInputEvaluation &Evaluation() { return m_evaluation; }
    int PortNumber() const { return m_host.ComPortIndex() + 1; }

private:
    void RunState();
    void Init();
    void Start();
    void SearchStart();
    void SearchSend();
    void SearchRead();
    void NameSend();
    void NameRead();
    void SearchNext();
    void Idle();
    void PollSend();
    void PollRead();
    void MissedPoll();
    void DigitalAnswer(const QByteArray &reply);
    void AnalogAnswer(const QByteArray &reply);
    void Evaluate();
    void NextModule();
    void ScanSend();
    void ScanRead();
    void NewAddress();
    void AddressSend();
    void AddressRead();
    void PauseWait();
    void Report();

    bool FindModule(int address);
    // A row for a module found at this address; false (and reported) when its location code
    // is already another module's.
    bool CreateModuleRow(int address);
    // Posts the current module row; when the store refuses it, keeps what the machine set in
    // memory, cancels the edit and tells the host (false). Never throws a store error.
    bool PostRow();
    // What was not stored of the current row, by field name; null when nothing is kept.
    const QHash<QString, QVariant> *Unsaved();
    // The current module row: a row in edit as it is being written, a row browsed with what was
    // kept of it over what is stored.
    TNdModRow Row();
    // Whether the current row has no address (a row the user made and left empty).
    bool AddressEmpty();
    void FirstModule();
    void SetField(const TTableField<Tbl::ND_Mod> &field, const QVariant &value);

    void SendModuleCommand(const QByteArray &text);
    QByteArray ReadModuleReply();
    void IllResponse(int next);
    // The command sent last has gone without its answer: its answer may still come, late.
    void Unanswered();
    // What is left of the quiet the bus must keep before the next poll; 0 when none is owed.
    int SettleRemaining() const;
    void ForgetNeverRead();
    void SendAlarm(const QString &message, const QString &logText);
    void SendWatchdog();
    void Stamp();
    bool After(qint64 ms) const;
    // What is left of a wait of ms since the stamp; 0 once it has passed.
    int Remaining(qint64 ms) const;
    // A wait for an answer: due at once while received bytes wait to be read, else at the time-out.
    int ReplyDue(qint64 ms) const;
    static QByteArray Hex2(int value);
    int MaxSearch() const;

    TDcomm2 m_comm;
    TInputEvaluation m_evaluation;
    int m_state = kInit;
    int m_port = 0;
    int m_searchAddress = 0;
    int m_scanAddress = 0;
    int m_moduleAddress = 0; // of the module to give a new address
    QByteArray m_typeCode;
    int m_newAddress = 0;
    int m_inputIndex = 0;
    int m_idleCount = 0;
    QDateTime m_stamp; // UTC, of the last command
    QDateTime m_watchdogStamp; // UTC; invalid: none sent since the machine started
    QHash<int, QHash<QString, QVariant>> m_unsaved; // by module address: fields not yet stored
    QDateTime m_settleFrom; // UTC, when a command went unanswered; invalid: the bus owes nothing
};
