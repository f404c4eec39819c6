/*
 * Runs one channel of a device as a step-driven state machine; Step is called repeatedly, and
 * RunState runs one of three sub-machines chosen by m_selector: main, send-and-wait, or speak. A
 * main state calls Send, which queues a command prefixed with the channel and switches to
 * send-and-wait; that sub-machine writes it to the port under a mutex shared by name with every
 * other machine, waits for a line pushed in by Receive, and reduces it to m_result before control
 * returns to the main state Send named. The main machine resets and programs the device, then
 * loops through an idle round that answers the device's own calls, delivers call-out jobs from the
 * job table, and runs a periodic status round. Delivery outcomes update job rows, call rows,
 * alarms and the logbook.
 */
#include "QX2.h"

#include "Adata.h"
#include "Alarm.h"
#include "FieldAccess.h"
#include "KuvClock.h"
#include "LogbookKinds.h"
#include "ModuleList.h"
#include "OiLines.h"
#include "OproepTimes.h"
#include "OptieRow.h"
#include "ServmanRow.h"
#include "Spraak.h"
#include "StatcommRow.h"
#include "StatoprRow.h"
#include "Taal.h"
#include "TextNumbers.h"
#include "Watchdog.h"
#include "audio/Audio.h"
#include "frmComm.h"
#include "frmRep.h"
#include "kernelobjects/TNamedMutex.h"
#include "logging.h"

using namespace FieldAccess;

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextCallDelivered = 263;
constexpr int kTextInitialising = 267;
constexpr int kTextAlarmRefused = 658;

// Every machine opens a mutex under this one name, so port writes from all channels are serialised
// in SendWaitStep.
const QString kMutexName = QStringLiteral("KUV_COMM_SYNCHRONISATIE");
const QString kOk = QStringLiteral("OK");
const QString kError = QStringLiteral("ERROR");
const QString kReady = QStringLiteral("KUV READY");
const QString kCalled = QStringLiteral("KUV CALLED");

// Opens the table only when it is not already active, so callers can call this before every use.
void Open(TTable *t)
{
    if (!t->active())
        t->open();
}

// A date-time field that was never set reads as the start of the table store's calendar.
bool Unset(const QDateTime &t) { return !t.isValid() || t.date().year() < 1900; }

// Main-machine states of the idle round: their changes are not logged, they come every second.
bool RoundState(int s)
{
    switch (s) {
    case tQX2::stIdle:
    case tQX2::stStartWd:
    case tQX2::stSendTime:
    case tQX2::stEndWd:
    case tQX2::stWaitWd:
    case tQX2::stCheckP:
    case tQX2::stCheckTL:
    case tQX2::stCheckLB:
    case tQX2::stCheckBF: return true;
    default: return false;
    }
}

} // namespace

// Gives the text shown as module status and in transition logs; RunState compares these texts, so
// states sharing a text (both buzzer sends, both buzzer waits) show no change between them, and an
// unknown state shows as its number.
QString tQX2::StateText(int state)
{
    switch (state) {
    case stStart: return QStringLiteral("7.1     Start");
    case stPreInit: return QStringLiteral("7.2     PreInit");
    case stSendReset: return QStringLiteral("7.3     Send Reset");
    case stSendInit: return QStringLiteral("7.5     Send Init Strings");
    case stWaitInit: return QStringLiteral("7.15    Wait resp init Strings");
    case stSendSpeak: return QStringLiteral("7.6     Send Speak");
    case stOpenMenu: return QStringLiteral("7.17    Open QX menu ");
    case stWaitOpenMenu: return QStringLiteral("7.18    Wait Open QX menu ");
    case stCloseMenu: return QStringLiteral("7.19    Close QX menu ");
    case stWaitCloseMenu: return QStringLiteral("7.20    Wait Close QX menu ");
    case stSendPickup: return QStringLiteral("7.14    Send Pickup ");
    case stWaitPickup: return QStringLiteral("7.15    Wait OK Pickup ");
    case stInitComplete: return QStringLiteral("7.8     Init Complete");
    case stGetVersion: return QStringLiteral("7.16    Get version Info");
    case stCheckVersion: return QStringLiteral("7.17    Check version Info");
    case stWaitEmergencyWd: return QStringLiteral("7.21    Wait for Emergency WD");
    case stIdle: return QStringLiteral("7.10    Wait send/receive");
    case stCheckRep: return QStringLiteral("7.9.1   Check rep");
    case stDoSpeak: return QStringLiteral("7.9.2   do speak");
    case stSendRep: return QStringLiteral("7.9.3   send rep");
    case stWaitRep: return QStringLiteral("7.9.5   Wait OK Reporter");
    case stWaitReady: return QStringLiteral("7.9.6   Wait for KUV READY");
    case stSendRepstat: return QStringLiteral("7.9.7   Send QX REPSTAT");
    case stWaitRepstat: return QStringLiteral("7.9.8   Wait OK Repstat");
    case stEndRep: return QStringLiteral("7.9.4   end rep");
    case stStartWd: return QStringLiteral("7.11.1  start WD");
    case stSendTime: return QStringLiteral("7.11.2  send time");
    case stEndWd: return QStringLiteral("7.11.4  end WD");
    case stWaitWd: return QStringLiteral("7.11.5  Wait OK WD");
    case stCheckP: return QStringLiteral("7.19    Check chstat P Info");
    case stCheckTL: return QStringLiteral("7.23    Check chstat TL Info");
    case stCheckLB: return QStringLiteral("7.24    Check chstat LB Info");
    case stCheckBF: return QStringLiteral("7.25    Check chstat BF Info");
    case stSendBuzzerOn:
    case stSendBuzzerOff: return QStringLiteral("7.16.3  Send Buzzer ");
    case stWaitBuzzerOn:
    case stWaitBuzzerOff: return QStringLiteral("7.16.4  Wait OK Buzzer ");
    case stCheckMessage: return QStringLiteral("7.12.1  check message");
    case stCheckAlarm: return QStringLiteral("7.12.2  check alarm");
    case stCheckAccept: return QStringLiteral("7.12.3  check accept");
    case stSendOk: return QStringLiteral("7.12.5  send OK");
    case stEndReceive: return QStringLiteral("7.12.6  end receive");
    case stStop: return QStringLiteral("7.14    Stop");
    case swInit: return QStringLiteral("7a.1    Init");
    case swSend: return QStringLiteral("7a.2    Send");
    case swWait: return QStringLiteral("7a.3    Wait");
    case swEvaluate: return QStringLiteral("7a.4    Evaluate Result");
    case spPrepare: return QStringLiteral("7b.1    Prepare Speak");
    case spStartRecord: return QStringLiteral("7b.2    Start record");
    case spPlay: return QStringLiteral("7b.3    Play file or speach");
    case spSendEnd: return QStringLiteral("7b.4    Send end record");
    case spEnd: return QStringLiteral("7b.5    End speak");
    case spWaitStartRecord: return QStringLiteral("7b.6    Wait for OK start rec");
    case spWaitPlay: return QStringLiteral("7b.7    Wait for play audio");
    case spPlayTts: return QStringLiteral("7b.8    Play TTS");
    case spWaitTts: return QStringLiteral("7b.9    Wait for play TTS");
    default: return QString::number(state);
    }
}

// No parent machine is passed on; preferred and backup line types start at 1, the value reporters
// without a table row keep.
tQX2::tQX2(TKuvComm *hub, int id, TWatchdog *watchdog, TQX2Links links, const TLocalAlarmFlag &localAlarm,
           TSpeechBusyFlag &speechBusy, TLogbookQueue &logbook)
    : TChannelMachine(hub, nullptr, watchdog, id), m_links(links), m_localAlarm(localAlarm), m_speechBusy(speechBusy),
      m_logbook(logbook)
{
    m_prefered.fill(1);
    m_backup.fill(1);
}

tQX2::~tQX2()
{
    // DoTerminate sets m_released after unregistering the module, so the module is unregistered at
    // most once.
    ReleaseSpeech();
    if (!m_released && m_module > 0)
        m_links.modules.UnregisterModule(m_module);
}

// ---------------------------------------------------------------------------------------------
// Life

void tQX2::Init(int /*index*/, int channel)
{
    // Puts all three sub-machines back at their first states with main selected; m_version stays
    // -1 until the version query answers.
    m_channel = channel;
    SetTag(channel);
    m_mainState = stStart;
    m_swState = swInit;
    m_speakState = spPrepare;
    m_selector = m_returnSelector = kMain;
    m_version = -1;
    m_statusCycle = 10;
    m_queue.clear();
    if (Watchdog())
        Watchdog()->RegisterMachine(this, TWatchdog::kDisarmed);
    m_name = QStringLiteral("QX2(") + QString::number(Id()) + QLatin1Char(')');
    m_module = m_links.modules.RegisterModule(m_name);
    m_mutex = std::make_unique<TNamedMutex>(kMutexName);
    m_logNr = m_links.alarm.NextLogNumber();
    m_endDelivery = UtcNow();
}

void tQX2::ReleaseChannelResources()
{
    // The jobs go back at once, so other channels can take them; what the machine's own steps
    // still use (module line, mutex) is let go only once it has stopped running.
    GiveBackJobs();
    // If the machine is still running, stStop sees this flag and finishes termination itself once
    // it has stopped.
    m_releaseRequested = true;
    if (Finished() || m_stopped)
        DoTerminate();
}

void tQX2::DoTerminate()
{
    // m_released makes termination happen once, whether it comes from ReleaseChannelResources,
    // stStop or Terminate.
    if (!m_released) {
        MachineTerminated();
        // A machine that ends, whatever the reason, leaves no job taken: a dead channel must not
        // hold calls that another channel could deliver.
        GiveBackJobs();
        ReleaseSpeech();
        if (m_module > 0)
            m_links.modules.UnregisterModule(m_module);
        m_module = 0;
        m_mutex.reset();
        m_queue.clear();
        m_received.clear();
        m_released = true;
    }
}

void tQX2::Step()
{
    // After release, steps do nothing, so a thread still calling Step touches no released
    // resource.
    if (m_released)
        return;
    try {
        RunState();
    } catch (const EDBEngineError &e) {
        // A table that cannot be read or written costs this exchange, not the channel.
        Log(QStringLiteral("table error: ") + e.message());
        // With m_critical set, the next IdleLoop resets and reprograms the device.
        m_critical = true;
        m_selector = kMain;
        m_swState = swInit;
        m_queue.clear();
        // A stopping machine stays in stStop rather than being sent back into the idle round.
        if (m_mainState != stStop)
            m_mainState = stIdle;
    } catch (const std::exception &e) {
        Log(QStringLiteral("QX2 step failed: ") + QString::fromUtf8(e.what()));
        Terminate();
    }
}

void tQX2::RunState()
{
    // Every step starts with a short sleep, which paces the machine and lets received lines or
    // queued commands wake it.
    Sleep(kStepSleepMs);
    int state;
    const int before = m_mainState;
    switch (m_selector) {
    case kSendWait:
        SendWaitStep();
        state = m_swState;
        break;
    case kSpeak:
        SpeakStep();
        state = m_speakState;
        break;
    default:
        MainStep();
        state = m_mainState;
        break;
    }
    // When a main step has just called Send, the selector is now send-and-wait, and the status
    // shows that sub-machine's state rather than the main one.
    if (m_selector == kSendWait)
        state = m_swState;
    const QString text = StateText(state);
    // The module status is written only when the text changes, not on every step.
    if (text != m_lastStateText) {
        m_lastStateText = text;
        if (m_module > 0)
            m_links.modules.SetModuleStatus(m_module, m_name + QLatin1Char(' ') + text);
    }
    // m_previousMainState feeds the "LastState" log in stSendReset; changes between two round
    // states are left out of the log.
    if (m_mainState != before) {
        m_previousMainState = before;
        if (!(RoundState(before) && RoundState(m_mainState)))
            Log(StateText(before) + QStringLiteral(" -> ") + StateText(m_mainState));
    }
    // A stopped machine sleeps an extra tick per step, so it does not spin in stStop.
    if (m_stopped)
        SleepOneTick();
}

// Each line is paired with the hub's next stripped part for this channel; the alarm and acceptance
// handlers read that part as m_argument.
void tQX2::Receive(const QString &line) { ReceiveLine(line, m_links.hub.NextStrippedPart(m_channel)); }

void tQX2::ReceiveLine(const QString &line, const QString &argument)
{
    if (m_released)
        return;
    // At most kReceivedLinesKept lines wait; when full, the oldest is dropped first.
    if (m_received.size() >= kReceivedLinesKept)
        m_received.removeFirst();
    m_received.append({line, argument});
    // This wake reason lets swWait tell an answer from a Deadline or CountOut wake.
    WakeUp(WakeReasons::LineReceived);
}

void tQX2::SetStr(const QString &command, int timeoutMs, bool waitForAnswer)
{
    // The entry's state starts at 0 (never sent); swSend sets it to 1 on the first send, and an
    // entry with state -1 goes straight to evaluation as ERROR.
    m_queue.append({command, timeoutMs, waitForAnswer, 0});
    WakeUp(WakeReasons::Message);
}

void tQX2::DropCommand()
{
    if (!m_queue.isEmpty())
        m_queue.removeFirst();
}

void tQX2::TakeReceived()
{
    // With nothing waiting, m_work and m_argument are cleared and m_lineAvailable is false, so
    // callers test the flag before reading m_work.
    if (m_received.isEmpty()) {
        m_work.clear();
        m_argument.clear();
        m_lineAvailable = false;
        return;
    }
    const Received r = m_received.takeFirst();
    // Only the first kWorkBufferChars characters of a line are kept for matching.
    m_work = r.line.left(kWorkBufferChars);
    m_argument = r.argument;
    m_lineAvailable = true;
}

// ---------------------------------------------------------------------------------------------
// Helpers

void tQX2::Sleep(int ms)
{
    // m_wakeAt records when this sleep is due to end; SleepFor may end it early on a wake-up.
    m_wakeAt = UtcNow().addMSecs(ms);
    SleepFor(ms);
}

void tQX2::SetWatch(int count)
{
    // Without a watchdog, watch counts are simply not set.
    if (Watchdog())
        Watchdog()->SetWatchCount(Id(), count);
}

void tQX2::Send(const QString &command, int timeoutMs, bool answer, int next)
{
    // The command is prefixed with the channel, e.g. channel 2 and "QX RST" give "2,QX RST".
    SetStr(QString::number(m_channel) + QLatin1Char(',') + command, timeoutMs, answer);
    m_returnSelector = kMain;
    m_selector = kSendWait;
    // The next main state is set now; it runs only after send-and-wait has set m_result and handed
    // control back.
    m_mainState = next;
}

void tQX2::Log(const QString &text) const { LogThreadLine(text); }

bool tQX2::Within(const QDateTime &t, int seconds) const { return WithinUtcSeconds(seconds, 0, t); }

int tQX2::Option(int option, int field, int fallback, QString *text, bool *exists)
{
    auto *opt = m_links.data.tbCommOptie;
    Open(opt);
    const bool found = opt->findKey({option, field});
    if (exists)
        *exists = found;
    if (!found)
        return fallback;
    const TOptieRow row = TOptieRow::Read(*opt);
    if (text)
        *text = row.dataVeldAlpha;
    return row.dataVeldNummeriek.value_or(0);
}

void tQX2::LogEntry(int logNr, int sysNr, int serviceman, int kind, const QString &text, const QString &memo,
                    const QString &oiText)
{
    // Both timestamps of the entry are the current time.
    m_logbook.QueueLogbookEntry(logNr, sysNr, serviceman, Now(), Now(), 0, kind, text, memo, oiText);
}

void tQX2::ChannelLog(int kind, const QString &text) { LogEntry(m_logNr, 0, 0, kind, text, QString(), QString()); }

void tQX2::ReadLineTable()
{
    bool exists = false;
    // The channel's own line type is option field 10, defaulting to 1 when the row is missing.
    const int own = Option(m_channel, 10, 1, nullptr, &exists);
    m_ownLineType = exists ? own : 1;
    m_prefered.fill(1);
    m_backup.fill(1);
    auto *rep = m_links.data.tblReporter;
    Open(rep);
    // Reporters 1 to kTestReporter without a row keep line type 1 as both preferred and backup.
    for (int id = 1; id <= kTestReporter; ++id) {
        if (!rep->findKey({id}))
            continue;
        m_prefered[id] = Int(*rep, Tbl::REPORTER::Prefered);
        m_backup[id] = Int(*rep, Tbl::REPORTER::Backup);
    }
}

void tQX2::GiveBackJobs()
{
    // A free job has state 0, so a channel below 1 would match jobs it never took; such a channel
    // gives nothing back.
    if (m_channel < 1)
        return;
    auto *jobs = m_links.data.tbCommStatComm;
    try {
        Open(jobs);
        for (jobs->first(); !jobs->eof(); jobs->next()) {
            // Only jobs held by this channel (state equals the channel) are set back to 0, where
            // any channel can take them.
            if (Int(*jobs, Tbl::Statcomm::State) != m_channel)
                continue;
            jobs->edit();
            Set(*jobs, Tbl::Statcomm::State, 0);
            jobs->post();
        }
    } catch (const EDBEngineError &e) {
        // Errors are only logged, because this runs during teardown, where a throw would stop the
        // rest of the release.
        Log(QStringLiteral("jobs not given back: ") + e.message());
    }
}

void tQX2::DeleteDetachedJobs()
{
    auto *jobs = m_links.data.tbCommStatComm;
    Open(jobs);
    jobs->first();
    // The cursor advances only past kept rows: a deleted row's place is taken by the one after it,
    // which is examined next.
    while (!jobs->eof()) {
        if (Int(*jobs, Tbl::Statcomm::AlarmVolgnummer) == -1)
            jobs->deleteRecord();
        else
            jobs->next();
    }
}

bool tQX2::FindCallRow(int alarmNumber, int serviceman, TTableOf<Tbl::Statopr> *&rows,
                       const std::function<bool(const TStatoprRow &)> &fits)
{
    // Positions on the first row keyed by the alarm number and scans only while rows keep that
    // number; a null fits accepts any row, and rows is left on the match.
    rows = m_links.data.tbStatOpr;
    Open(rows);
    if (!rows->findKey({alarmNumber}))
        return false;
    for (; !rows->eof(); rows->next()) {
        const TStatoprRow row = TStatoprRow::Read(*rows);
        if (row.alarmVolgNummer != alarmNumber)
            return false;
        if (row.servicemanNummer == serviceman && (!fits || fits(row)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Send and wait

void tQX2::SendWaitStep()
{
    if (m_queue.isEmpty()) {
        // Nothing to send: the caller gets an error rather than a hang.
        m_result = kError;
        m_swState = swInit;
        m_selector = m_returnSelector;
        return;
    }
    TCommQ &entry = m_queue.first();
    switch (m_swState) {
    case swInit:
        m_interrupted = false;
        // Each command starts uninterrupted; an entry marked -1 is never sent.
        m_swState = entry.state == -1 ? swEvaluate : swSend;
        break;
    case swSend:
        m_raw = kOk;
        // The first send arms the attempt count from m_attemptsSetting; retries come back from
        // Evaluate with state 1 and keep counting down.
        if (entry.state == 0) {
            m_attemptsLeft = m_attemptsSetting;
            entry.state = 1;
            // Old answers go; a call of the device that came meanwhile stays, or its alarm
            // would be lost: it then ends this command as the interruption it is.
            QList<Received> calls;
            for (const Received &r : std::as_const(m_received))
                if (r.line == kCalled)
                    calls << r;
            m_received = calls;
        }
        // Failing to get the shared mutex within kMutexWaitMs gives ERROR with no retry.
        if (!m_mutex || !m_mutex->Wait(kMutexWaitMs)) {
            m_raw = kError;
            SetWatch(TWatchdog::kDisarmed);
            m_swState = swEvaluate;
            break;
        }
        m_links.hub.QueuePortCommand(entry.text);
        m_mutex->Release();
        // The sleep lasts the command's timeout but ends early when a line arrives.
        Sleep(entry.timeoutMs);
        --m_attemptsLeft;
        if (entry.waitForAnswer) {
            // The watch count follows the timeout, e.g. 5000 ms gives 5000 / 100 + 3 = 53.
            SetWatch(entry.timeoutMs / 100 + 3);
            m_swState = swWait;
        } else {
            SetWatch(TWatchdog::kDisarmed);
            m_swState = swEvaluate;
        }
        break;
    case swWait:
        SetWatch(TWatchdog::kDisarmed);
        // A Deadline or CountOut wake means no line came within the timeout.
        if (WakeReason() == WakeReasons::Deadline || WakeReason() == WakeReasons::CountOut) {
            Log(QStringLiteral("timeout"));
            m_raw = kError;
        } else {
            TakeReceived();
            // m_raw and m_work both hold the answer line, and later main states read m_work.
            m_raw = m_work;
        }
        m_swState = swEvaluate;
        break;
    case swEvaluate: Evaluate(); break;
    default: m_swState = swInit; break;
    }
}

void tQX2::Evaluate()
{
    // Rules: OK or FAILED give OK; KUV CALLED gives OK and marks an interruption; any line answers
    // a command that expects none; other lines retry while attempts remain, then give ERROR. With
    // the default 3, a command is sent at most three times.
    const TCommQ &entry = m_queue.first();
    QString result;
    if (entry.state == -1) {
        result = kError;
    } else if (m_raw == kOk || m_raw == QLatin1String("FAILED")) {
        result = kOk;
    } else {
        // Channel status replies come every round and are kept out of the log.
        if (!m_raw.contains(QLatin1String("CH P:")) && !m_raw.contains(QLatin1String("CH TL:")) &&
            !m_raw.contains(QLatin1String("CH LB:")) && !m_raw.contains(QLatin1String("CH BF:")))
            Log(QStringLiteral("evaluate response: ") + m_raw);
        if (m_raw == kCalled) {
            m_incomingCall = true;
            result = kOk;
            m_interrupted = true;
        } else if (!entry.waitForAnswer) {
            result = kOk;
        } else if (m_attemptsLeft > 0) {
            m_swState = swSend;
            return;
        } else {
            result = kError;
        }
    }
    m_result = result;
    m_swState = swInit;
    // The attempt count goes back to 3 after each command, so states that set 1 affect only the
    // command they send next.
    m_attemptsSetting = 3;
    DropCommand();
    // On an interruption, the pending commands are discarded and the device's call is acknowledged
    // with OK. The main machine goes to stCheckMessage, and stIdle is set as the return, so the
    // interrupted command's next state never runs.
    if (m_interrupted) {
        Log(QStringLiteral("response: KUV CALLED"));
        m_returnState = stIdle;
        // A recording cut short by the call gives the speech path back.
        ReleaseSpeech();
        m_speakState = spPrepare;
        m_queue.clear();
        SetStr(QString::number(m_channel) + QStringLiteral(",OK"), 1000, false);
        m_returnSelector = kMain;
        m_lastMessage = UtcNow();
        m_mainState = stCheckMessage;
    } else {
        // Normal end: control returns to the main machine at the state Send set.
        m_selector = m_returnSelector;
    }
}

// ---------------------------------------------------------------------------------------------
// The main machine

void tQX2::MainStep()
{
    // A module-wide stop is honoured at reset, in the emergency wait and at the end of the idle
    // round.
    const bool shutting = m_links.modules.Stopping();
    switch (m_mainState) {
    case stStart:
        Log(QStringLiteral("start QX2-machine, port: ") + QString::number(m_channel));
        m_attemptsSetting = 3;
        m_critical = false;
        m_returnState = -1;
        m_watchdogPeriod = kWatchdogPeriod;
        {
            const bool speech = SoundAndSpeech();
            m_promptsDone = !speech;
            m_sapi = speech && m_links.speech.Sapi();
        }
        m_lastLocalFlag = -1;
        m_voiceSlot = 0;
        {
            // Setting these stamps a day back makes every Within check on them count as long
            // expired in the first rounds.
            const QDateTime dayBack = UtcNow().addDays(-1);
            m_lastWd = m_lastMains = m_lastBattery = m_lastOutput = m_endDelivery = m_lastMessage = m_reporterSent =
                m_emergencyWd = m_emergencyProbe = dayBack;
        }
        // The port is opened, and the line table is read, before the first reset.
        m_links.hub.QueuePortCommand(QStringLiteral("Command-OpenPort") + QString::number(m_channel));
        SetWatch(5);
        Sleep(2000);
        ReadLineTable();
        m_mainState = stSendReset;
        break;
    case stPreInit:
        m_initComplete = false;
        ChannelLog(LogbookKind::kChannelInitialised,
                   TaalTekst(TextNr::kChannel) + QLatin1Char(' ') + QString::number(m_channel) +
                       TaalTekst(kTextInitialising));
        // The call-out flag is bit 0 of option 1 for this channel.
        m_initList = BuildInitList();
        m_callOutEnabled = (Option(m_channel, 1) & 1) != 0;
        m_initIndex = 0;
        SetWatch(5);
        Sleep(100);
        m_mainState = stSendInit;
        break;
    case stSendReset:
        Log(QStringLiteral("Reset, LastState: ") + StateText(m_previousMainState));
        // While stopping, the machine stops instead of resetting the device.
        if (shutting)
            m_mainState = stStop;
        else
            Send(QStringLiteral("QX RST"), 10000, true, stGetVersion);
        break;
    case stSendInit:
        // A failed previous command waits 30 s before resetting; otherwise the strings are sent
        // one by one through stWaitInit, e.g. a list of 3 sends indices 0, 1, 2 and then moves to
        // stSendSpeak.
        if (m_result != kOk) {
            Sleep(30000);
            m_mainState = stSendReset;
        } else if (m_initIndex < m_initList.size()) {
            Send(m_initList.at(m_initIndex), 5000, true, stWaitInit);
        } else {
            m_mainState = stSendSpeak;
        }
        break;
    case stWaitInit:
        if (m_result != kOk) {
            // A refused init string resets at once, with no 30 s pause.
            m_mainState = stSendReset;
        } else {
            ++m_initIndex;
            m_mainState = m_initIndex < m_initList.size() ? stSendInit : stSendSpeak;
        }
        break;
    case stSendSpeak: StartPrompt(); break;
    case stOpenMenu:
        // The device menu is opened and closed only when m_horn is set; otherwise pickup follows
        // directly.
        if (m_horn)
            Send(QStringLiteral("QX"), 3000, false, stWaitOpenMenu);
        else
            m_mainState = stSendPickup;
        break;
    case stWaitOpenMenu:
        Sleep(2000);
        m_mainState = stCloseMenu;
        break;
    case stCloseMenu: Send(QStringLiteral("\x1b\x1b\x1b"), 2000, false, stWaitCloseMenu); break;
    case stWaitCloseMenu:
        Sleep(2000);
        m_mainState = stSendPickup;
        break;
    case stSendPickup: Send(PickupCommand(), 3000, true, stWaitPickup); break;
    case stWaitPickup: m_mainState = m_result != kOk ? stSendReset : stInitComplete; break;
    case stInitComplete:
        Log(QStringLiteral("init ready"));
        // A device that came back after its version query went unanswered has answered its whole
        // programming: its outage is over as surely as after an answered reset.
        EndCommFault();
        m_initComplete = true;
        m_mainState = stIdle;
        break;
    case stGetVersion: VersionQuery(); break;
    case stCheckVersion: CheckVersion(); break;
    case stWaitEmergencyWd:
        // An answered probe resets after 2 s. The wait gives up 600 s after m_emergencyWd and
        // resets. Otherwise it probes every kEmergencyProbeSeconds with a single attempt and
        // sleeps 5 s between checks.
        if (m_result == kOk) {
            Sleep(2000);
            m_mainState = stSendReset;
        } else if (shutting) {
            m_mainState = stStop;
        } else if (!Within(m_emergencyWd, 600)) {
            m_mainState = stSendReset;
        } else if (!Within(m_emergencyProbe, kEmergencyProbeSeconds)) {
            // The device sends nothing of its own when it comes back: asked again, it is taken
            // back into use as soon as it answers rather than at the end of the wait.
            m_emergencyProbe = UtcNow();
            m_attemptsSetting = 1;
            Send(QStringLiteral("QX WD 1"), 3000, true, stWaitEmergencyWd);
        } else {
            Sleep(5000);
        }
        break;
    case stIdle: IdleLoop(); break;
    case stCheckRep:
        Log(QStringLiteral("reporter: ") + m_reporterLine);
        // Speech reporters are handled by StartSpeak before the reporter line, but only when sound
        // and speech are available.
        if ((m_reporterId == kSpeechReporterPstn || m_reporterId == kSpeechReporterGsm) && SoundAndSpeech()) {
            m_voiceSlot = 7;
            m_mainState = stDoSpeak;
        } else {
            m_mainState = stSendRep;
        }
        break;
    case stDoSpeak:
        StartSpeak();
        m_mainState = stSendRep;
        break;
    case stSendRep: Send(m_reporterLine, 5000, true, stWaitRep); break;
    case stWaitRep:
        if (m_result != kOk) {
            // An unanswered reporter line ends the delivery as not delivered.
            m_delivered = false;
            m_mainState = stEndRep;
        } else {
            m_reporterSent = UtcNow();
            m_mainState = stWaitReady;
        }
        break;
    case stWaitReady: {
        // Lines other than KUV READY are consumed and dropped while waiting.
        TakeReceived();
        const bool speech = m_reporterId == kSpeechReporterPstn || m_reporterId == kSpeechReporterGsm;
        if (m_lineAvailable && m_work == kReady) {
            m_incomingCall = false;
            // The OK answers KUV READY; the delivery outcome is then asked with QX REPSTAT.
            Send(kOk, 1000, false, stSendRepstat);
        } else if (Within(m_reporterSent, speech ? 240 : 120)) {
            Sleep(500);
        } else {
            const bool speechOn = SoundAndSpeech();
            Log(!speech        ? QStringLiteral("Error sending reporter")
                    : speechOn ? QStringLiteral("Error sending speech reporter (no sound device)")
                               : QStringLiteral("Error sending speech reporter"));
            m_delivered = false;
            m_mainState = stEndRep;
        }
        break;
    }
    case stSendRepstat: Send(QStringLiteral("QX REPSTAT"), 5000, true, stWaitRepstat); break;
    case stWaitRepstat:
        if (m_result != kOk) {
            m_critical = true;
            Log(QStringLiteral("QX REPSTAT: unexpected response: ") + m_work);
            m_delivered = false;
        } else {
            // Evaluate turns FAILED into OK, so the outcome is read from m_work: FAILED means not
            // delivered, any other answer means delivered.
            m_delivered = m_work != QLatin1String("FAILED");
        }
        m_mainState = stEndRep;
        break;
    case stEndRep:
        // The stamp taken after EndDelivery holds back the next job for kDeliveryGapMs in
        // IdleLoop.
        EndDelivery();
        Sleep(1000);
        m_endDelivery = UtcNow();
        m_mainState = stIdle;
        break;
    case stStartWd: WatchdogRound(); break;
    case stSendTime: CyclicProgramming(); break;
    case stEndWd: m_mainState = stIdle; break;
    case stWaitWd:
        if (m_result != kOk) {
            m_mainState = stEndWd;
            // A refused watchdog command sets m_critical, so the next IdleLoop resets the device.
            m_critical = true;
            Log(QStringLiteral("QX WD: unexpected response: ") + m_result);
        } else {
            Sleep(500);
            m_mainState = stSendTime;
        }
        break;
    case stCheckP:
        // m_work holds the answer to the last command; without a CH P reply the round ends.
        if (!m_work.contains(QLatin1String("CH P"))) {
            m_mainState = stEndWd;
            break;
        }
        m_links.hub.EvalChannelP(m_channel, m_work);
        // A device call that came during the status query ends the round; a version of 3.6 or
        // below is given a fixed "CH TL: -" instead of being asked.
        if (m_incomingCall) {
            m_mainState = stEndWd;
        } else if (m_version <= 3.6) {
            m_links.hub.EvalChannelTL(m_channel, QStringLiteral("CH TL: -"));
            m_mainState = stEndWd;
        } else {
            m_attemptsSetting = 1;
            Send(QStringLiteral("QX CHSTAT TL"), 5000, true, stCheckTL);
        }
        break;
    case stCheckTL:
        if (m_work.contains(QLatin1String("CH TL")))
            m_links.hub.EvalChannelTL(m_channel, m_work);
        Sleep(500);
        // After TL the round goes on in CyclicProgramming.
        m_mainState = stSendTime;
        break;
    case stCheckLB:
        if (m_work.contains(QLatin1String("CH LB")))
            m_links.hub.EvalChannelLB(m_channel, m_work);
        m_attemptsSetting = 1;
        // LB is followed by the BF query, with a single attempt; BF ends the round.
        Send(QStringLiteral("QX CHSTAT BF"), 5000, true, stCheckBF);
        break;
    case stCheckBF:
        if (m_work.contains(QLatin1String("CH BF")))
            m_links.hub.EvalChannelBF(m_channel, m_work);
        m_mainState = stEndWd;
        break;
    case stSendBuzzerOn:
        Send(QStringLiteral("QX CH 2,1"), 5000, true, stWaitBuzzerOn);
        // m_lastOutput holds back call-out jobs in IdleLoop for kOutputGapMs after an output
        // command.
        m_lastOutput = UtcNow();
        break;
    case stWaitBuzzerOn:
    case stWaitBuzzerOff:
        if (m_result != kOk) {
            m_critical = false;
            Log(QStringLiteral("Set alarm: unexpected response"));
        }
        // IdleLoop answers a change of the local flag with off; after off, a flag of 1 sends on,
        // so a change to 1 sends off and then on.
        m_mainState = m_mainState == stWaitBuzzerOff && m_lastLocalFlag == 1 ? stSendBuzzerOn : stIdle;
        break;
    case stSendBuzzerOff:
        Send(QStringLiteral("QX CH 2,0"), 5000, true, stWaitBuzzerOff);
        m_lastOutput = UtcNow();
        break;
    case stCheckMessage: MessageExchange(); break;
    case stCheckAlarm: AlarmFromDevice(); break;
    case stCheckAccept: AcceptanceFromDevice(); break;
    case stSendOk: Send(kOk, 1000, false, stEndReceive); break;
    case stEndReceive:
        // With no return state, the exchange ends in idle. Otherwise it goes to the stored state
        // with m_result forced to ERROR, and the stored state is cleared.
        if (m_returnState < 0) {
            m_mainState = stIdle;
        } else {
            m_mainState = m_returnState;
            m_returnState = -1;
            m_result = kError;
        }
        break;
    case stStop:
        // Runs only once: unregisters the module, and terminates now if a release was requested
        // while the machine was still running.
        if (!m_stopped) {
            Log(QStringLiteral("QX2 stopped"));
            if (m_module > 0)
                m_links.modules.UnregisterModule(m_module);
            m_module = 0;
            m_stopped = true;
            if (m_releaseRequested)
                DoTerminate();
        }
        break;
    // Any unknown state resets the device.
    default: m_mainState = stSendReset; break;
    }
}

void tQX2::IdleLoop()
{
    // Priority order: reset if critical or not initialised; then buzzer on a flag change; then a
    // device call; then a job; otherwise the status round or stop.
    if (m_critical || !m_initComplete) {
        Log(m_critical ? QStringLiteral("critical error") : QStringLiteral("resume initialisation"));
        m_critical = false;
        m_returnState = -1;
        m_mainState = stSendReset;
        return;
    }
    if (m_horn) {
        const int flag = m_localAlarm.Value();
        if (flag != m_lastLocalFlag) {
            m_lastLocalFlag = flag;
            m_mainState = stSendBuzzerOff;
            return;
        }
    }
    TakeReceived();
    // KUV CALLED is acknowledged, and the message exchange starts timing from now.
    if (m_lineAvailable && m_work == kCalled) {
        m_incomingCall = true;
        Log(kCalled);
        Send(kOk, 1000, false, stCheckMessage);
        m_lastMessage = UtcNow();
        // Until a first message is handled, MessageExchange waits 120 s instead of 60 s.
        m_messageHandled = false;
        return;
    }
    // A job is looked for only when call-out is enabled and both gaps have elapsed; the gaps are
    // in whole seconds, e.g. 2500 ms gives 2 s.
    if (m_callOutEnabled && !Within(m_endDelivery, kDeliveryGapMs / 1000) &&
        !Within(m_lastOutput, kOutputGapMs / 1000) && LookForJob()) {
        m_mainState = stCheckRep;
        return;
    }
    Sleep(500);
    SetPriority(QThread::HighPriority);
    m_mainState = m_links.modules.Stopping() ? stStop : stStartWd;
}

// ---------------------------------------------------------------------------------------------
// Jobs

bool tQX2::LineRule(int own, int pref, int back, bool intern, bool channelLineAvailable, bool prefAvailable,
                    bool ownAvailable)
{
    // Take the job when the channel line is up and this is the preferred line. Take it as backup
    // when the preferred line is down, the job is not internal and the channel line is up.
    // Otherwise, never take it while the own line is available. Example: own 2, preferred 1,
    // backup 2, preferred down, not internal, channel up gives true.
    if (channelLineAvailable && pref == own)
        return true;
    if (!prefAvailable && back == own && !intern && channelLineAvailable)
        return true;
    // Past this point the own line is unavailable, and only jobs where own is both preferred and
    // backup, or preferred and internal, are taken.
    if (ownAvailable)
        return false;
    if (pref == own && pref == back)
        return true;
    if (pref == own && intern)
        return true;
    return false;
}

bool tQX2::LookForJob()
{
    auto *jobs = m_links.data.tbCommStatComm;
    Open(jobs);
    QList<TStatcommRow> rows;
    int start = -1;
    for (jobs->first(); !jobs->eof(); jobs->next()) {
        const TStatcommRow r = TStatcommRow::Read(*jobs);
        // Scanning starts at the first free job with location 9999 and an alarm code from 91 to
        // 100, if there is one; jobs before it are not examined this round.
        if (start < 0 && r.state == 0 && r.lokatiecode == 9999 && r.alarmcode >= 91 && r.alarmcode <= 100)
            start = int(rows.size());
        rows << r;
    }
    for (int i = qMax(start, 0); i < rows.size(); ++i) {
        const TStatcommRow &r = rows.at(i);
        // Skipped: jobs held by another channel, jobs with alarm number -1, and jobs without a
        // serviceman.
        if ((r.state != 0 && r.state != m_channel) || r.alarmVolgnummer == -1 || r.servicemanNummer < 1)
            continue;
        // The cursor is moved to the job so ExamineJob reads and edits that row.
        if (!jobs->locate(Tbl::Statcomm::Index, {r.index}))
            continue;
        if (ExamineJob(jobs))
            return true;
    }
    return false;
}

bool tQX2::ExamineJob(TTableOf<Tbl::Statcomm> *jobs)
{
    const TStatcommRow job = TStatcommRow::Read(*jobs);
    const int serviceman = job.servicemanNummer;
    const int number = job.alarmVolgnummer;
    const bool restore = job.rustMelding >= 1;
    auto *man = m_links.data.tbCommServMan;
    Open(man);
    int reporterId = 0, terugBelTijd = 0, intern = 0;
    QString name;
    if (man->findKey({serviceman})) {
        const TServmanRow row = TServmanRow::Read(*man);
        reporterId = row.reporterId;
        terugBelTijd = row.terugBelTijd;
        intern = row.internNummer;
        name = row.naam;
    }
    // Test-reporter jobs are settled on the spot and deleted; false lets the search go on to the
    // next job.
    if (reporterId == kTestReporter) {
        // A restore job carries a logbook number, not an alarm number: it moves no call row.
        if (!restore)
            MarkCalled(number, serviceman, terugBelTijd, QStringLiteral("Test interface: ") + name);
        jobs->deleteRecord();
        return false;
    }
    // Reporter ids outside 1 to kTestReporter count as line type 1 for preferred and backup.
    const bool ok =
        LineRule(m_ownLineType, reporterId >= 1 && reporterId <= kTestReporter ? m_prefered[reporterId] : 1,
                 reporterId >= 1 && reporterId <= kTestReporter ? m_backup[reporterId] : 1, intern == 1,
                 m_links.hub.ChannelLineAvailable(m_channel),
                 m_links.hub.LineAvailable(reporterId >= 1 && reporterId <= kTestReporter ? m_prefered[reporterId] : 1),
                 m_links.hub.LineAvailable(m_ownLineType));
    if (!ok)
        return false;
    // A speech job whose timeout stamp lies in the future waits. Otherwise the stamp is pushed
    // terugBelTijd minutes ahead before the job is taken, e.g. 5 minutes gives 300 s.
    if (reporterId == kSpeechReporterPstn || reporterId == kSpeechReporterGsm) {
        const QDateTime stamp = job.timeOutStamp;
        if (!Unset(stamp) && stamp > UtcNow())
            return false;
        jobs->edit();
        Set(*jobs, Tbl::Statcomm::TimeOutStamp, UtcNow().addSecs(qint64(terugBelTijd) * 60));
        jobs->post();
    }
    TakeJob(jobs, reporterId, terugBelTijd);
    return true;
}

void tQX2::TakeJob(TTableOf<Tbl::Statcomm> *jobs, int reporterId, int)
{
    const TStatcommRow job = TStatcommRow::Read(*jobs);
    const int location = job.lokatiecode;
    const int code = job.alarmcode;
    m_wav1.clear();
    m_wav2.clear();
    if (reporterId == kSpeechReporterPstn || reporterId == kSpeechReporterGsm) {
        // Speech jobs play LOK<location>.WAV and AL<system number>.WAV, falling back to SYS_7.WAV;
        // m_wav2 stays empty when no alarm row exists.
        const QString lok = QStringLiteral("LOK") + QString::number(location) + QStringLiteral(".WAV");
        m_wav1 = WavExists(lok) ? lok : QStringLiteral("SYS_7.WAV");
        auto *alarm = m_links.data.tbCommAlarm;
        Open(alarm);
        if (alarm->findKey({location, code})) {
            const QString al =
                QStringLiteral("AL") + QString::number(Int(*alarm, Tbl::Alarm::AlarmSysNr)) + QStringLiteral(".WAV");
            m_wav2 = WavExists(al) ? al : QStringLiteral("SYS_7.WAV");
        }
    }
    jobs->edit();
    // Setting the state to this channel claims the job, so other channels skip it and GiveBackJobs
    // can return it.
    Set(*jobs, Tbl::Statcomm::State, m_channel);
    jobs->post();
    const TStatcommRow taken = TStatcommRow::Read(*jobs);
    QString prefix;
    // Option field 9 gives the prefix text passed to the reporter string.
    Option(m_channel, 9, 0, &prefix);
    const QString text =
        m_links.reporter.ComposeReporterString(location, code, taken.servicemanNummer, taken.alarmVolgnummer, 1,
                                               taken.oiText.trimmed(), taken.rustMelding, 0, prefix);
    // The reporter line is cut to kReporterLineChars.
    m_reporterLine = TReporter::CutLine(QStringLiteral("QX REP ") + text, kReporterLineChars);
    m_spoken = m_links.reporter.SpokenText();
    m_jobIndex = taken.index;
    m_reporterId = reporterId;
    // m_jobIndex and the other fields tell EndDelivery which job and outcome to record.
    m_restore = taken.rustMelding >= 1;
    m_delivered = false;
}

bool tQX2::MarkCalled(int alarmNumber, int serviceman, int terugBelTijd, const QString &text)
{
    TTableOf<Tbl::Statopr> *rows = nullptr;
    // Only call rows with retryCounter below 2 and oproepState 10 qualify; the match is moved to
    // 11 with a new timeout.
    const auto waiting = [](const TStatoprRow &r) { return r.retryCounter < 2 && r.oproepState == 10; };
    if (!FindCallRow(alarmNumber, serviceman, rows, waiting))
        return false;
    const TStatoprRow call = TStatoprRow::Read(*rows);
    rows->edit();
    Set(*rows, Tbl::Statopr::OproepState, 11);
    // The timeout is terugBelTijd * 10 plus TimeOfDayUnits().
    Set(*rows, Tbl::Statopr::TimeOutTimer, terugBelTijd * 10 + TimeOfDayUnits());
    int sysNr = 0;
    auto *alarm = m_links.data.tbCommAlarm;
    Open(alarm);
    if (alarm->findKey({call.lokatiecode, call.alarmcode}))
        sysNr = Int(*alarm, Tbl::Alarm::AlarmSysNr);
    // The logbook entry is queued before the row is posted, using the call's own log number and
    // the alarm's system number (0 if none).
    LogEntry(call.logboekVolgnummer, sysNr, serviceman, LogbookKind::kCallAnswered, text, QString(), call.oiText);
    rows->post();
    return true;
}

void tQX2::MasterInfo(int alarmNumber, int &logNr, int &sysNr)
{
    TTableOf<Tbl::Statopr> *rows = nullptr;
    // The master row is the one with serviceman 0; if it is missing, the outputs are left as the
    // caller set them.
    if (!FindCallRow(alarmNumber, 0, rows))
        return;
    const TStatoprRow master = TStatoprRow::Read(*rows);
    logNr = master.logboekVolgnummer;
    auto *alarm = m_links.data.tbCommAlarm;
    Open(alarm);
    if (alarm->findKey({master.lokatiecode, master.alarmcode}))
        sysNr = Int(*alarm, Tbl::Alarm::AlarmSysNr);
}

void tQX2::EndDelivery()
{
    auto *jobs = m_links.data.tbCommStatComm;
    Open(jobs);
    // The job is found again by the index TakeJob stored; one deleted meanwhile is only logged.
    if (!jobs->locate(Tbl::Statcomm::Index, {m_jobIndex})) {
        Log(QStringLiteral("job gone: ") + QString::number(m_jobIndex));
        return;
    }
    if (m_delivered)
        Delivered(jobs);
    else
        NotDelivered(jobs);
}

void tQX2::Delivered(TTableOf<Tbl::Statcomm> *jobs)
{
    // The thread runs at high priority while delivery is settled, and highest afterwards.
    SetPriority(QThread::HighPriority);
    const TStatcommRow job = TStatcommRow::Read(*jobs);
    const int number = job.alarmVolgnummer;
    const int serviceman = job.servicemanNummer;
    const bool call = job.rustMelding < 1;
    auto *man = m_links.data.tbCommServMan;
    Open(man);
    const bool manFound = man->findKey({serviceman});
    const TServmanRow row = manFound ? TServmanRow::Read(*man) : TServmanRow();
    const QString name = row.naam;
    const int terugBelTijd = row.terugBelTijd;
    // A restore job's number is a logbook number: it names no call row and holds no output.
    if (call && MarkCalled(number, serviceman, terugBelTijd, TaalTekst(kTextCallDelivered) + QLatin1Char(' ') + name))
        m_links.alarm.ReleaseAlarmOutput(number);
    // Read again: marking the call may have marked this job for cancellation.
    const TStatcommRow after = TStatcommRow::Read(*jobs);
    // A delivered call that was marked for cancellation also closes the alarm, logging against the
    // master row.
    const bool marked = after.markedForCancelation == 1;
    if (marked && call) {
        // The call-out was to end with this call: delivered or not, it ends now.
        int logNr = 0, sysNr = 0;
        MasterInfo(number, logNr, sysNr);
        LogEntry(logNr, sysNr, serviceman, LogbookKind::kEndedWithoutCallOut, TaalTekst(TextNr::kCallOutClosed),
                 QString(), after.oiText);
        m_links.alarm.CloseAlarm(number);
    }
    // The job is located again by index before deleting, so the delete hits this job wherever the
    // cursor stands.
    if (jobs->locate(Tbl::Statcomm::Index, {m_jobIndex}))
        jobs->deleteRecord();
    SetPriority(QThread::HighestPriority);
}

void tQX2::NotDelivered(TTableOf<Tbl::Statcomm> *jobs)
{
    // Three outcomes: a cancellation-marked call closes the alarm; another call is returned to its
    // call row for a retry; a restore job counts down its remaining attempts.
    const TStatcommRow job = TStatcommRow::Read(*jobs);
    const int number = job.alarmVolgnummer;
    const int serviceman = job.servicemanNummer;
    const int rust = job.rustMelding;
    const QString oiText = job.oiText;
    auto *man = m_links.data.tbCommServMan;
    Open(man);
    const bool manFound = man->findKey({serviceman});
    const TServmanRow row = manFound ? TServmanRow::Read(*man) : TServmanRow();
    const QString name = row.naam;
    const int terugBelTijd = row.terugBelTijd;
    const bool speech = m_reporterId == kSpeechReporterPstn || m_reporterId == kSpeechReporterGsm;
    const bool speechRetry = m_links.hub.SpeechRetry();
    // The failure is logged only when the serviceman exists; the closing entry is always logged.
    if (job.markedForCancelation == 1 && rust < 1) {
        int logNr = 0, sysNr = 0;
        MasterInfo(number, logNr, sysNr);
        if (manFound)
            LogEntry(logNr, sysNr, serviceman, LogbookKind::kNotDelivered, name + TaalTekst(TextNr::kCallFailed),
                     QString(), oiText);
        LogEntry(logNr, sysNr, serviceman, LogbookKind::kEndedWithoutCallOut, TaalTekst(TextNr::kCallOutClosed),
                 QString(), oiText);
        m_links.alarm.CloseAlarm(number);
        if (jobs->locate(Tbl::Statcomm::Index, {m_jobIndex}))
            jobs->deleteRecord();
        return;
    }
    if (rust < 1) {
        TTableOf<Tbl::Statopr> *rows = nullptr;
        // Clearing Gebeld and raising retryCounter makes the row eligible again until the counter
        // reaches 2. Speech without speech retry sets 2 at once, so MarkCalled and this filter no
        // longer match it.
        const auto queued = [](const TStatoprRow &r) {
            return r.gebeld == 1 && r.retryCounter < 2 && r.oproepState == 10;
        };
        if (FindCallRow(number, serviceman, rows, queued)) {
            rows->edit();
            Set(*rows, Tbl::Statopr::Gebeld, 0);
            Log(QStringLiteral("retry"));
            if (speech && !speechRetry) {
                Log(QStringLiteral("reporterID=") + QString::number(m_reporterId) + QStringLiteral(", no retry"));
                Set(*rows, Tbl::Statopr::RetryCounter, 2);
            } else {
                Set(*rows, Tbl::Statopr::RetryCounter, TStatoprRow::Read(*rows).retryCounter + 1);
            }
            rows->post();
        }
        if (jobs->locate(Tbl::Statcomm::Index, {m_jobIndex}))
            jobs->deleteRecord();
        return;
    }
    Log(QStringLiteral("retry rest"));
    // For a restore job, rustMelding counts the attempts left, e.g. 3 becomes 2 with a new timeout
    // stamp, and 1 becomes 0. Speech without speech retry goes straight to 0, and at 0 the job is
    // deleted.
    jobs->edit();
    int left;
    if (speech && !speechRetry) {
        Log(QStringLiteral("reporterID=") + QString::number(m_reporterId) + QStringLiteral(", no retry"));
        left = 0;
    } else {
        left = rust - 1;
        Set(*jobs, Tbl::Statcomm::TimeOutStamp, UtcNow().addSecs(qint64(terugBelTijd) * 60));
    }
    Set(*jobs, Tbl::Statcomm::RustMelding, left);
    jobs->post();
    if (left == 0) {
        Log(QStringLiteral("too many retries, no retry"));
        if (jobs->locate(Tbl::Statcomm::Index, {m_jobIndex}))
            jobs->deleteRecord();
    }
}

// ---------------------------------------------------------------------------------------------
// The device's own calls

bool tQX2::LateAnswer(const QString &line)
{
    // These are answers to commands, which can still arrive after a device call has cut the
    // command short.
    return line == kOk || line == kError || line == QLatin1String("FAILED") || line.startsWith(QLatin1String("CH ")) ||
        line.startsWith(QLatin1String("VER"));
}

void tQX2::MessageExchange()
{
    // Alarm and acceptance lines go to their handlers, and KUV READY ends the exchange with OK.
    // Late answers are dropped, and anything else ends the exchange as critical.
    TakeReceived();
    if (m_lineAvailable) {
        if (m_work == OiLines::kRcvAlarm) {
            m_messageHandled = true;
            m_mainState = stCheckAlarm;
        } else if (m_work == OiLines::kRcvAccept) {
            m_messageHandled = true;
            m_mainState = stCheckAccept;
        } else if (m_work == kReady) {
            m_messageHandled = true;
            m_incomingCall = false;
            m_mainState = stSendOk;
        } else if (LateAnswer(m_work)) {
            // The answer to the command that the device's call interrupted.
            Log(QStringLiteral("late answer dropped: ") + m_work);
        } else {
            m_critical = true;
            Log(QStringLiteral("received unexpected message: ") + m_work);
            m_mainState = stEndReceive;
        }
        return;
    }
    // Silence is allowed for 120 s before the first message and 60 s after one, counted from
    // m_lastMessage, which each answer renews.
    if (Within(m_lastMessage, m_messageHandled ? 60 : 120)) {
        Sleep(500);
        return;
    }
    Log(QStringLiteral("received nothing"));
    // Silence ends the exchange without forcing a reset.
    m_critical = false;
    m_mainState = stEndReceive;
}

void tQX2::AlarmFromDevice()
{
    Log(QStringLiteral("Received: ") + OiLines::kRcvAlarm);
    // m_argument is the hub's stripped part paired with the alarm line.
    const QString message = m_argument;
    const int answer = m_links.alarm.ProcessAlarm(message);
    // A refused alarm whose message is longer than 4 characters is logged under a new log number.
    if (answer != 1 && message.size() > 4) {
        const int logNr = m_links.alarm.NextLogNumber();
        LogEntry(logNr, 0, 0, LogbookKind::kEngineStarted, TaalTekst(kTextAlarmRefused), message, QString());
    }
    // After answering, the machine goes back to stCheckMessage for further messages in the same
    // call.
    Send(answer == 1 ? kOk : QStringLiteral("NAK"), 1000, false, stCheckMessage);
    m_lastMessage = UtcNow();
}

void tQX2::AcceptanceFromDevice()
{
    Log(QStringLiteral("Received: KUV CHECKACCEPT"));
    // The device's acceptance is passed on with its argument, and answered OK or NAK in the same
    // way as an alarm.
    const bool accepted = m_links.alarm.AcceptCall(m_argument);
    Send(accepted ? kOk : QStringLiteral("NAK"), 1000, false, stCheckMessage);
    m_lastMessage = UtcNow();
}
