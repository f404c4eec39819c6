/*
 * Runs the Dupline field network as a state machine that performs one state per Step. Init closes
 * the driver link, pauses, reopens it and registers every row's channels. Run paces the
 * housekeeping (watchdog line, log check, relink, output forcing, search request) and otherwise
 * hands over to Evaluate, which computes the alarm masks of the chosen rows, and to Report, which
 * sends alarm and rest lines for the channels that changed. Driver events arrive through
 * DuplineDigitalEvent and write channel data and error codes into the module table; values the
 * store refuses wait in m_kept and m_keptMasks until WriteKept writes them. Rows posted by events
 * (m_posted) or due by time (m_waking) make up a pace's pass, and a table change made elsewhere
 * forces a full pass. The search states probe each unknown node, then add missing group rows or
 * mark the rows of absent nodes.
 */
#include "DuplStateMachine.h"

#include "OiLines.h"
#include "tablestore/TableStore.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <tuple>

namespace {

// This channel is registered on each unknown node to learn whether its master answers; by
// ChannelAddress it is group 16, channel 8.
const QString kProbe = QStringLiteral("P8");

// Group 1 gives "A" and group 16 gives "P".
QString Letter(int group) { return QString(QChar(u'A' + group - 1)); }

// For example, ("B", 3) gives "B3".
QString Channel(const QString &letter, int channel) { return letter + QString::number(channel); }

// Whole seconds since this moment fit the 32-bit DD field until 2068.
QDateTime LossBase() { return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC); }

} // namespace

TDuplStateMachine::TDuplStateMachine(INetworkHost &host, TDriverMaker makeDriver)
    : TModuleMachine(host), m_makeDriver(std::move(makeDriver)), m_evaluation(host)
{ }

TDuplStateMachine::~TDuplStateMachine()
{
    // Events that come while the driver goes must not reach a machine that is gone.
    if (m_driver) {
        m_driver->OnDigital = nullptr;
        m_driver->OnLinkLost = nullptr;
    }
}

void TDuplStateMachine::Restart(int state)
{
    // Clearing m_closePause makes Init close the link anew, and the next pace chooses a full pass.
    m_state = state;
    m_closePause = false;
    m_fullPass = true;
    m_passChosen = false;
    Stamp();
}

void TDuplStateMachine::ClosePort()
{
    // Without a driver there is nothing to close, and m_linkOpen is left as it is.
    if (!m_driver)
        return;
    m_linkOpen = false;
    m_driver->Close();
}

// A stamp in the future (the clock was set back) counts as long past: no wait stalls.
int TDuplStateMachine::Remaining(const QDateTime &from, qint64 ms)
{
    const QDateTime now = UtcNow();
    // An invalid stamp means no wait is running, so the wait is over at once.
    if (!from.isValid() || from > now)
        return 0;
    // With ms = 100, a stamp 30 ms old leaves 70; a stamp 250 ms old gives a negative value, which
    // is clamped to 0.
    return int(std::clamp<qint64>(ms - from.msecsTo(now), 0, ms));
}

int TDuplStateMachine::NextDueMs() const
{
    // States with no timed wait of their own are due at once.
    int due = 0;
    switch (m_state) {
    case kInit: due = m_closePause ? Remaining(m_stamp, kClosePauseMs) : 0; break;
    case kRun: due = Remaining(m_stamp, kPaceMs); break;
    case kSearch: due = Remaining(m_stamp, kSearchPassMs); break;
    default: due = 0; break;
    }
    // The sync timers fire on their own time, whatever the state waits for.
    if (m_syncRequestDue.isValid()) {
        const QDateTime now = UtcNow();
        // The time to the request is clamped to 0..kSyncRequestMs. A due time already past gives
        // 0, and one further off than the interval is capped, just as OutputSyncTimers treats it
        // as come.
        due = std::min<int>(due, int(std::clamp<qint64>(now.msecsTo(m_syncRequestDue), 0, kSyncRequestMs)));
    }
    if (m_syncTimeoutFrom.isValid())
        due = std::min(due, Remaining(m_syncTimeoutFrom, kSyncTimeoutMs));
    // The result is the nearest of all the waits: with 40 ms left of the pace and a sync request
    // due in 10 ms, it is 10.
    return due;
}

void TDuplStateMachine::Step()
{
    // The sync timers run before the state and outside the guarded call.
    OutputSyncTimers();
    RunGuarded([this] {
        // Table changes made elsewhere are looked at before the state runs, so the pass this state
        // chooses already covers them.
        NoteOtherChanges();
        RunState();
        NoteOwnChanges();
    });
}

void TDuplStateMachine::RunState()
{
    switch (m_state) {
    case kInit: Init(); break;
    case kRun: Run(); break;
    case kEvaluate: Evaluate(); break;
    case kReport: Report(); break;
    case kSearchStart: SearchStart(); break;
    case kSearch: SearchPass(); break;
    case kSearchEnd: SearchEnd(); break;
    default:
        m_host.Log(QStringLiteral("Panic: State %1 not implemented").arg(m_state));
        // An unknown state logs and falls back to Init, which starts the link over.
        m_state = kInit;
        break;
    }
}

// ---- the output sync timers (DuplineSyncTimer, DuplineSyncTimeoutTimer) ----------------------

void TDuplStateMachine::OutputSyncTimers()
{
    // The engine's "OK" ended the sync: the time-out stops.
    if (m_syncTimeoutFrom.isValid() && !m_host.OutputSyncRunning())
        m_syncTimeoutFrom = QDateTime();
    if (m_syncTimeoutFrom.isValid() && Passed(m_syncTimeoutFrom, kSyncTimeoutMs)) {
        // The flag stays set; the next request follows a second later.
        m_syncTimeoutFrom = QDateTime();
        m_host.LogPlain(QStringLiteral("KUV SYNCDB TIMEOUT"));
        m_host.ShowDebug(QStringLiteral("KUV SYNCDB TIMEOUT"));
    }
    // A new request is scheduled only when none is due and no time-out is running, so at most one
    // request is outstanding at a time.
    if (!m_syncRequestDue.isValid() && !m_syncTimeoutFrom.isValid())
        m_syncRequestDue = UtcNow().addMSecs(kSyncRequestMs);
    const QDateTime now = UtcNow();
    // A due time further ahead than the timer's interval (the clock was set back) counts as come.
    if (m_syncRequestDue.isValid() && (m_syncRequestDue <= now || now.msecsTo(m_syncRequestDue) > kSyncRequestMs)) {
        m_syncRequestDue = QDateTime();
        // The time-out is measured from the moment the request goes out.
        m_syncTimeoutFrom = now;
        m_host.RequestOutputSync();
    }
}

// ---- states --------------------------------------------------------------------------------

bool TDuplStateMachine::MakeDriver()
{
    // The driver is made only once. Without a maker this returns false every time, and no
    // cannot-start notice is given.
    if (m_driver || !m_makeDriver)
        return m_driver != nullptr;
    QString why;
    m_driver = m_makeDriver(why);
    if (!m_driver) {
        // Said once: the state comes back at every search and every end of hold mode.
        if (!m_noDriverSaid)
            m_host.NetworkCannotStart(QStringLiteral("Dupline network cannot start: ") + why);
        m_noDriverSaid = true;
        return false;
    }
    // The driver's events call back into this machine; the destructor clears both callbacks.
    m_driver->OnDigital = [this](qint16 valid, quint8 node, const QString &addr, qint16 state) {
        DuplineDigitalEvent(valid, node, addr, state);
    };
    m_driver->OnLinkLost = [this](const QString &lost) { DuplineLinkLost(lost); };
    return true;
}

bool TDuplStateMachine::OpenLink(QString &why)
{
    // The flag is cleared first, so a throw from SetBaudRate or Open leaves the link closed, and
    // the exception's text becomes the reason.
    m_linkOpen = false;
    try {
        m_driver->SetBaudRate(PortNumber(), kBaudRate);
        m_driver->Open(PortNumber());
        m_linkOpen = true;
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
    }
    return m_linkOpen;
}

void TDuplStateMachine::Init()
{
    // This branch is the second entry into Init, which waits out the pause that follows a close.
    if (m_closePause) {
        if (Remaining(m_stamp, kClosePauseMs) > 0)
            return;
        m_closePause = false;
    } else {
        // An invalid watchdog stamp makes the first pace send the watchdog line whether or not the
        // link opened.
        m_watchdogStamp = QDateTime();
        if (MakeDriver()) {
            m_linkOpen = false;
            bool closed = true;
            try {
                m_driver->Close();
            } catch (const std::exception &) {
                // Shown where the machine's state is; the link is armed again below all the same.
                m_host.SetStatusPanel(1, QStringLiteral("dupline error closing driver"));
                closed = false;
            }
            // Only a close that worked is followed by the kClosePauseMs pause; a throwing close
            // goes on to open the port at once.
            if (closed) {
                Stamp();
                m_closePause = true;
                return;
            }
        }
    }
    // Every node counts as unknown again, so the next search probes all of them.
    m_nodes.fill(kNodeUnknown);
    RecallFailureStamp();
    const QString port = QString::number(PortNumber());
    m_linkOpen = false;
    QString why;
    // Without a driver nothing is opened, and the port error below is shown; Run calls Relink only
    // when a driver exists.
    if (m_driver && !OpenLink(why))
        m_host.Log(why);
    // Stamped even when the open fails, so the first relink comes kRelinkMs later.
    m_relinkStamp = UtcNow();
    m_host.SetStatusPanel(
        0, (m_linkOpen ? QStringLiteral("Opened port: com") : QStringLiteral("Error opening port: com")) + port);
    if (!m_linkOpen)
        m_host.Log(QStringLiteral("Error opening port: com") + port);
    if (m_linkOpen)
        RegisterDuplineChannels();
    m_fullPass = true;
    m_passChosen = false;
    Stamp();
    m_state = kRun;
}

// Quietly while it fails: the loss, or the failed opening in state 0, was said once.
void TDuplStateMachine::Relink()
{
    // Stamped before the attempt, so a failing open is retried only every kRelinkMs.
    m_relinkStamp = UtcNow();
    QString why;
    if (!OpenLink(why)) {
        m_host.SetStatusPanel(0, QStringLiteral("Error opening port: com") + QString::number(PortNumber()));
        return;
    }
    const QString port = QString::number(PortNumber());
    m_host.SetStatusPanel(0, QStringLiteral("Opened port: com") + port);
    const QString text = QStringLiteral("Dupline driver answers again: port com") + port +
        QStringLiteral(" opened, channels registered");
    m_host.Log(text);
    m_host.ShowDebug(text);
    // The registration brings every channel's state as it is now: what changed meanwhile is
    // reported by the next pace, which looks at every row.
    RegisterDuplineChannels();
    m_fullPass = true;
}

void TDuplStateMachine::DuplineLinkLost(const QString &why)
{
    // Only the first loss of an open link is reported; further losses are ignored until Relink
    // opens the link again.
    if (!m_linkOpen)
        return;
    m_linkOpen = false;
    m_relinkStamp = UtcNow();
    const QString text =
        QStringLiteral("Dupline driver link lost (%1): opened again every %2 s").arg(why).arg(kRelinkMs / 1000);
    m_host.Log(text);
    m_host.ShowDebug(text);
    m_host.SetStatusPanel(0, QStringLiteral("Dupline driver link lost"));
    // The task is woken so that it does not rest through the loss.
    m_host.WakeNetwork();
}

qint64 TDuplStateMachine::LossSeconds(const QDateTime &utc)
{
    const qint64 ms = LossBase().msecsTo(utc);
    // The result is rounded up: 1500 ms after the base gives 2 s, so a recalled loss is never
    // earlier than the real one. A time at or before the base gives 0, which LossTime reads as
    // "not kept".
    return ms <= 0 ? 0 : (ms + 999) / 1000;
}

QDateTime TDuplStateMachine::LossTime(qint64 seconds)
{
    return seconds <= 0 ? QDateTime() : LossBase().addSecs(seconds);
}

void TDuplStateMachine::RecallFailureStamp()
{
    bool waiting = false;
    QDateTime latest;
    auto &t = Modules();
    for (t.first(); !t.eof(); t.next()) {
        const TNdModRow row = TNdModRow::Read(t);
        // Only group A rows marked as waiting for the failure delay are looked at.
        if (row.matrix != QLatin1String("A") || row.error.value_or(0) != kAbsentWaiting)
            continue;
        waiting = true;
        const QDateTime lost = LossTime(row.dd.value_or(0));
        if (lost.isValid() && (!latest.isValid() || lost > latest))
            latest = lost;
    }
    // The stamp only moves forward: a later loss read from the table replaces an earlier one in
    // memory.
    if (latest.isValid() && (!m_failureStamp.isValid() || latest > m_failureStamp))
        m_failureStamp = latest;
    // A wait whose loss was not kept counts from now: late rather than early.
    if (waiting && !m_failureStamp.isValid())
        m_failureStamp = UtcNow();
}

void TDuplStateMachine::Run()
{
    if (Remaining(m_stamp, kPaceMs) > 0)
        return;
    Stamp();
    // Each pace does at most one housekeeping job, in this order, and goes on to evaluation only
    // when none of them is due.
    if (Passed(m_watchdogStamp, kWatchdogMs)) {
        // The watchdog line is sent only while the link is open or on the first pace after Init;
        // the stamp moves on either way.
        if (m_linkOpen || !m_watchdogStamp.isValid())
            m_host.SendLine(m_host.WatchdogLine());
        m_watchdogStamp = UtcNow();
        return;
    }
    if (Passed(m_logCheckStamp, kLogCheckMs)) {
        m_logCheckStamp = UtcNow();
        m_host.RotateLogIfLarge();
        return;
    }
    if (!m_linkOpen && m_driver && Passed(m_relinkStamp, kRelinkMs)) {
        Relink();
        return;
    }
    if (Passed(m_outputSyncStamp, kOutputSyncMs)) {
        m_outputSyncStamp = UtcNow();
        SyncDuplineOutputs();
        return;
    }
    // A search request is taken before evaluation, and m_searchStart starts the kSearchLimitMs
    // limit.
    if (m_host.SearchRequested()) {
        m_searchStart = UtcNow();
        m_state = kSearchStart;
        return;
    }
    m_state = kEvaluate;
}

void TDuplStateMachine::Evaluate()
{
    // Values the store refused earlier are written first, so the evaluation reads rows that hold
    // them.
    WriteKept();
    const QDateTime now = Now();
    // A pace cut short by an error runs again with the rows it chose, so that each is reported.
    if (!m_passChosen) {
        if (m_lastPass.isValid() && now < m_lastPass)
            m_fullPass = true; // a repeat measured from a moment now ahead is due at once
        ChoosePassRows(now);
        // The choice survives a throw, so the repeated pace keeps the same rows; Report clears the
        // flag.
        m_passChosen = true;
    }
    auto &t = Modules();
    for (const qint64 row : m_pass) {
        // A row deleted since it was chosen is skipped and forgotten by m_waking.
        if (!t.bookmarkValid(row)) {
            m_waking.remove(row);
            continue;
        }
        t.gotoBookmark(row);
        EvaluateRow(now);
    }
    m_lastPass = now;
    m_state = kReport;
}

void TDuplStateMachine::ChoosePassRows(const QDateTime &now)
{
    auto &t = Modules();
    m_pass.clear();
    // A full pass takes every row in table order, which covers the posted rows as well, so
    // m_posted is emptied.
    if (m_fullPass) {
        for (t.first(); !t.eof(); t.next())
            m_pass.push_back(t.bookmark());
        m_fullPass = false;
        m_posted.clear();
        return;
    }
    // Otherwise the pass is the rows posted by events plus the waking rows that are due. For
    // example, with b1 posted and b2 due at 10:00, a pace at 10:01 evaluates both.
    QSet<qint64> due = m_posted;
    for (auto it = m_waking.cbegin(); it != m_waking.cend(); ++it)
        if (it.value() <= now)
            due.insert(it.key());
    struct TRow {
        int address;
        QString matrix;
        qint64 bookmark;
    };
    std::vector<TRow> rows;
    rows.reserve(size_t(due.size()));
    for (const qint64 row : std::as_const(due)) {
        if (!t.bookmarkValid(row)) {
            m_waking.remove(row);
            continue;
        }
        t.gotoBookmark(row);
        const TNdModRow module = TNdModRow::Read(t);
        rows.push_back({module.address, module.matrix, row});
    }
    // The chosen rows are sorted by address, group letter and then bookmark, which gives a fixed
    // order of reporting.
    std::sort(rows.begin(), rows.end(), [](const TRow &a, const TRow &b) {
        return std::tie(a.address, a.matrix, a.bookmark) < std::tie(b.address, b.matrix, b.bookmark);
    });
    for (const TRow &row : rows)
        m_pass.push_back(row.bookmark);
    m_posted.clear();
}

void TDuplStateMachine::EvaluateRow(const QDateTime &now)
{
    auto &t = Modules();
    const qint64 row = t.bookmark();
    QDateTime wake;
    TNdModRow module = TNdModRow::Read(t);
    const int address = module.address;
    qint64 repeating = 0;
    // Only rows with a module address have inputs to evaluate; the others keep their stored repeat
    // mask.
    if (address > 0) {
        quint32 repeat = 0;
        const quint32 mask = m_evaluation.EvaluateInputs(address, module.model.value_or(0), repeat);
        TMasks masks = Masks(module);
        // The row is written only when the evaluation gives a different alarm mask or repeat mask.
        if (qint64(mask) != masks.ldd || qint64(repeat) != masks.repeat) {
            masks.ldd = mask;
            masks.repeat = repeat;
            PostMasks(address, masks);
            // The post wrote what the row's events could not store yet as well.
            module = TNdModRow::Read(t);
        }
        repeating = masks.repeat;
        // An invalid next-change time takes the row out of m_waking below.
        wake = m_evaluation.NextChange(address, now);
    } else {
        repeating = Masks(module).repeat;
    }
    // A repeat is reported once: the next pace's evaluation clears it.
    if (repeating != 0)
        wake = now;
    if (module.matrix == QLatin1String("A")) {
        int error = module.error.value_or(0);
        // On the first sight of an absence the stamp restarts and the row is marked as waiting. DD
        // keeps the loss in seconds, so that RecallFailureStamp finds it after a restart.
        if (error == kAbsent) {
            // The stamp is shared by all masters: if a second master is lost 20 s after the first,
            // both failure alarms wait kFailureDelayMs from the second loss.
            m_failureStamp = UtcNow();
            t.edit();
            t.setValue(Tbl::ND_Mod::Error, kAbsentWaiting);
            t.setValue(Tbl::ND_Mod::DD, LossSeconds(m_failureStamp));
            t.post();
            error = kAbsentWaiting;
        } else if (error == kAbsentWaiting && Passed(m_failureStamp, kFailureDelayMs)) {
            // Marked first: a failure alarm that goes out once, never again on the next round.
            t.edit();
            t.setValue(Tbl::ND_Mod::Error, kFailureReported);
            t.post();
            error = kFailureReported;
            SendAlarm(OiLines::FieldAlarmLine(
                          {QString::number(module.locationcode), QStringLiteral("99"), QStringLiteral("A")}),
                      QStringLiteral("Send IP SysteemAlarm "));
        }
        // The shared failure stamp moves with every master lost: looked at on every pace.
        if (error == kAbsentWaiting)
            wake = now;
    }
    // m_waking holds only rows that have a due time.
    if (wake.isValid())
        m_waking.insert(row, wake);
    else
        m_waking.remove(row);
}

void TDuplStateMachine::Report()
{
    auto &t = Modules();
    for (const qint64 row : m_pass) {
        if (!t.bookmarkValid(row))
            continue;
        t.gotoBookmark(row);
        const TNdModRow module = TNdModRow::Read(t);
        const int address = module.address;
        TMasks masks = Masks(module);
        const quint32 lastData = quint32(masks.lastData);
        const quint32 alarms = quint32(masks.ldd);
        const quint32 repeat = quint32(masks.repeat);
        const int location = module.locationcode;
        for (int c = 1; c <= kChannels; ++c) {
            // Channel c maps to bit c-1, so channel 3 is 0x4.
            const quint32 bit = 1u << (c - 1);
            const auto line = [location, c](const char *state) {
                return OiLines::FieldAlarmLine({QString::number(location), QString::number(c), QLatin1String(state)});
            };
            // A channel whose bit is newly set in the alarm mask, or set and repeating, sends an
            // alarm; one whose bit was set and is now clear sends a rest. With lastData 0b01 and
            // ldd 0b10, channel 1 rests and channel 2 alarms.
            if ((!(lastData & bit) && (alarms & bit)) || ((repeat & bit) && (alarms & bit)))
                SendAlarm(line("A"), QStringLiteral("SendIP Alarm"));
            else if ((lastData & bit) && !(alarms & bit))
                SendAlarm(line("R"), QStringLiteral("SendIP rust "));
        }
        // lastData takes the alarm mask and the repeat mask is cleared, so unchanged channels send
        // nothing on the next pace.
        if (alarms != lastData) {
            masks.lastData = alarms;
            masks.repeat = 0;
            PostMasks(address, masks);
        }
    }
    // The next pace chooses its rows afresh.
    m_passChosen = false;
    m_state = kRun;
}

void TDuplStateMachine::SearchStart()
{
    m_host.EndSearch();
    m_host.SetStatusPanel(0, QStringLiteral("searching for master modules ... "));
    m_host.SetSearchEnabled(false);
    // Only nodes still unknown are probed; Init resets every node to unknown.
    ProbeDuplineMasters();
    Stamp();
    m_state = kSearch;
}

// One pass every 100 ms over the node table: a node that answered gets its group rows when it has
// none, one that answered absent has its rows marked; done once a pass finds nothing new.
void TDuplStateMachine::SearchPass()
{
    if (Remaining(m_stamp, kSearchPassMs) > 0)
        return;
    Stamp();
    bool done = true;
    auto &t = Modules();
    for (int n = 1; n <= kNodes; ++n) {
        int &value = m_nodes[size_t(n)];
        if (value == kNodeAnswered) {
            value = kNodeSearched;
            done = false;
            // A node that has its group A row has its rows; one without gets the groups it lacks.
            if (t.findKey({n * 100 + 1, Letter(1)})) {
                done = true;
                continue;
            }
            // Only the groups the node lacks are created, and CreateGroupRow may refuse one whose
            // location code is taken.
            for (int g = 1; g <= kGroups; ++g)
                if (!t.findKey({n * 100 + g, Letter(g)}))
                    CreateGroupRow(n, g);
        } else if (value == kNodeAbsent) {
            value = kNodeSearched;
            done = false;
            // Each existing group row of an absent node is marked kAbsent; EvaluateRow later turns
            // this into a wait and then a failure alarm.
            for (int g = 1; g <= kGroups; ++g) {
                if (!t.findKey({n * 100 + g, Letter(g)}))
                    continue;
                t.edit();
                t.setValue(Tbl::ND_Mod::Error, kAbsent);
                t.post();
                done = true;
            }
        } else if (value == kNodeUnknown) {
            done = false;
        }
    }
    if (done) {
        m_host.SetSearchEnabled(true);
        m_state = kSearchEnd;
        return;
    }
    // When the search takes too long it gives up and goes back to Init without SearchEnd, so no
    // failing rows are removed.
    if (Passed(m_searchStart, kSearchLimitMs)) {
        m_host.Log(QStringLiteral("No response from dupline network"));
        m_host.SetSearchEnabled(true);
        m_state = kInit;
    }
}

void TDuplStateMachine::SearchEnd()
{
    if (m_host.RemoveFailingModules()) {
        auto &t = Modules();
        bool removed = false;
        t.first();
        // A deleted row is not followed by next(); the loop advances only past rows it keeps.
        while (!t.eof()) {
            const TNdModRow module = TNdModRow::Read(t);
            if (module.error.value_or(0) >= kAbsent) {
                const int address = module.address;
                t.deleteRecord();
                // The row's kept values and its inputs go with it.
                m_kept.remove(address);
                m_keptMasks.remove(address);
                DeleteInputs(address);
                removed = true;
            } else {
                t.next();
            }
        }
        if (removed)
            m_host.RefreshModuleViews();
    }
    m_host.SetStatusPanel(0, QString());
    // Init reopens the link and registers the channels of any new rows.
    m_state = kInit;
}

// ---- the driver ----------------------------------------------------------------------------

void TDuplStateMachine::Call(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        // A channel the master does not take stops neither the others nor the machine.
        m_host.Log(QString::fromUtf8(e.what()));
    }
}

void TDuplStateMachine::ForEachRowChannel(const std::function<void(int node, const QString &channel)> &call)
{
    auto &t = Modules();
    for (t.first(); !t.eof(); t.next()) {
        const TNdModRow module = TNdModRow::Read(t);
        const int address = module.address;
        const QString &letter = module.matrix;
        // Rows with no address or group letter are skipped. Otherwise the node is address/100, so
        // row 302 "B" calls node 3 with channels "B1" to "B8".
        if (address <= 0 || letter.isEmpty())
            continue;
        for (int c = 1; c <= kChannels; ++c)
            Call([&] { call(address / 100, Channel(letter, c)); });
    }
}

void TDuplStateMachine::RegisterDuplineChannels()
{
    // Everything is removed first, the probe channels included, so that after a search only the
    // rows' channels stay registered.
    UnregisterDuplineChannels();
    ForEachRowChannel([this](int node, const QString &channel) { m_driver->AddDigital(node, channel); });
}

void TDuplStateMachine::UnregisterDuplineChannels()
{
    for (int n = 1; n <= kNodes; ++n)
        Call([&] { m_driver->RemoveDigital(n, kProbe); });
    ForEachRowChannel([this](int node, const QString &channel) { m_driver->RemoveDigital(node, channel); });
}

void TDuplStateMachine::ProbeDuplineMasters()
{
    if (!m_driver || !m_linkOpen)
        return;
    for (int n = 1; n <= kNodes; ++n)
        if (m_nodes[size_t(n)] == kNodeUnknown)
            Call([&] { m_driver->AddDigital(n, kProbe); });
}

// "A1" .. "P8": the group 1..16 and the channel 1..8.
bool TDuplStateMachine::ChannelAddress(const QString &addr, int &group, int &channel)
{
    if (addr.size() != 2)
        return false;
    // The letter is taken case-insensitively: "c3" gives group 3, channel 3, while "Q1", "A9" and
    // "A10" are refused.
    const QChar letter = addr.at(0).toUpper();
    const QChar digit = addr.at(1);
    if (letter < QLatin1Char('A') || letter > QLatin1Char('P') || digit < QLatin1Char('1') || digit > QLatin1Char('8'))
        return false;
    group = letter.unicode() - u'A' + 1;
    channel = digit.unicode() - u'0';
    return true;
}

void TDuplStateMachine::DuplineDigitalEvent(qint16 valid, quint8 node, const QString &addr, qint16 state)
{
    int group = 0;
    int channel = 0;
    // The node must be 1..kNodes and the channel must parse; the logged address is cut to 8
    // characters.
    if (node < 1 || node > kNodes || !ChannelAddress(addr, group, channel)) {
        // No master or channel of this network: nothing of the table is touched.
        const QString text = QStringLiteral("Rcv D : no such channel: node %1, Addr: %2").arg(node).arg(addr.left(8));
        m_host.Log(text);
        m_host.Monitor(text);
        return;
    }
    // Node 3 with channel "B5" gives address 302.
    const int address = node * 100 + group;
    QString text;
    try {
        NoteOtherChanges();
        auto &t = Modules();
        const bool found = t.findKey({address, Letter(group)});
        // What the row holds: what an event could not store yet, else the row's own fields.
        const TKept was = !found ? TKept{} : m_kept.value(address, Kept(TNdModRow::Read(t)));
        const bool unstored = m_kept.contains(address);
        if (valid != 0) {
            text = QStringLiteral("Rcv D node: %1, Addr: %2, St: %3").arg(node).arg(addr).arg(state);
            m_nodes[node] = kNodeAnswered;
            // Channel 5 is bit 0x10; state 1 sets the bit and any other state clears it.
            const qint64 bit = qint64(1) << (channel - 1);
            const qint64 data = state == 1 ? was.data | bit : was.data & ~bit;
            // A post happens only when the data or the present state changes, or when values of
            // the row still wait to be stored.
            if (found && (data != was.data || was.error != kPresent || unstored))
                PostChannels(address, data, kPresent);
        } else {
            text = QStringLiteral("Rcv D : No such node: %1").arg(node);
            m_nodes[node] = kNodeAbsent;
            // A failure already marked, waiting or reported stays as it is: one absence, one
            // failure alarm, however often the master's channels tell of it.
            if (found && (was.error == kPresent || unstored))
                PostChannels(address, was.data, was.error == kPresent ? kAbsent : was.error);
        }
        NoteOwnChanges();
    } catch (const std::exception &e) {
        // A throw cancels the open edit, and the next pace looks at every row.
        CancelModuleEdit();
        m_fullPass = true; // what of the rows was written is not known
        m_host.Log(QStringLiteral("Rcv D node: %1, Addr: %2: %3").arg(node).arg(addr, QString::fromUtf8(e.what())));
    }
    m_host.Log(text);
    m_host.Monitor(text);
}

void TDuplStateMachine::SyncDuplineOutputs()
{
    // A link that is not open switches nothing: the outputs are forced as they stand once it is.
    if (!m_linkOpen || !m_driver)
        return;
    TTableOf<Tbl::Loc_Out> outputs(m_host.Database());
    outputs.open();
    // The first two digits are the node, then a group letter and a channel digit, each after one
    // character of any kind: "03.b.5" gives node 3 and channel "B5".
    static const QRegularExpression address(QStringLiteral("^(\\d\\d).([A-Pa-p]).([1-8])"));
    const QDateTime now = Now();
    for (outputs.first(); !outputs.eof(); outputs.next()) {
        const int type = outputs.fieldByName(Tbl::Loc_Out::Type).asInteger();
        // Only output types 1 to 3 are forced.
        if (type < 1 || type > 3)
            continue;
        const QString text = outputs.fieldByName(Tbl::Loc_Out::Address).asString();
        const QRegularExpressionMatch m = address.match(text);
        const int node = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (node < 1 || node > kNodes) {
            // An address that names no channel of this network is forced nowhere.
            m_host.Log(QStringLiteral("Output address %1 is no Dupline channel").arg(text));
            continue;
        }
        const QString channel = m.captured(2).toUpper() + m.captured(3);
        int state = outputs.fieldByName(Tbl::Loc_Out::State).asInteger();
        // A type 1 output is a pulse. Once its TimeStamp plus PulseDelay seconds has passed, or it
        // has no stamp, it is set back to 0 in the table and forced off. Written at 10:00:00 with
        // a delay of 5, it goes off on the first sync at or after 10:00:05.
        if (type == 1 && state > 0) {
            const QDateTime written = outputs.fieldByName(Tbl::Loc_Out::TimeStamp).asDateTime();
            const qint64 delay = outputs.fieldByName(Tbl::Loc_Out::PulseDelay).asInteger();
            if (!written.isValid() || written.addSecs(delay) <= now) {
                state = 0;
                outputs.edit();
                outputs.setValue(Tbl::Loc_Out::State, 0);
                outputs.post();
            }
        }
        // A state of 1 or more forces the channel on, and 0 forces it off.
        Call([&] { m_driver->ForceDigital(node, channel, state >= 1); });
    }
}

// ---- group rows ----------------------------------------------------------------------------

bool TDuplStateMachine::PostRow(int address)
{
    auto &t = Modules();
    // When the post is refused, the row's current fields are kept under its address for WriteKept;
    // when it works, any kept entry is dropped.
    const bool posted = PostOrKeep([&] { m_kept[address] = Kept(TNdModRow::Read(t)); });
    if (posted)
        m_kept.remove(address);
    return posted;
}

TDuplStateMachine::TMasks TDuplStateMachine::Masks(const TNdModRow &row)
{
    // Masks not yet stored take the place of the row's own fields.
    if (const auto kept = m_keptMasks.constFind(row.address); kept != m_keptMasks.cend())
        return kept.value();
    return TMasks{row.ldd.value_or(0), row.repeat.value_or(0), row.lastData.value_or(0)};
}

bool TDuplStateMachine::PostMasks(int address, const TMasks &masks)
{
    auto &t = Modules();
    t.edit();
    // The row holds what its events could not store yet as well: its inputs follow it either way.
    const auto kept = m_kept.constFind(address);
    const bool withChannels = kept != m_kept.cend();
    // Channel values that wait to be stored go into the same post as the masks.
    if (withChannels) {
        t.setValue(Tbl::ND_Mod::Data, kept->data);
        t.setValue(Tbl::ND_Mod::Error, kept->error);
    }
    t.setValue(Tbl::ND_Mod::LDD, masks.ldd);
    t.setValue(Tbl::ND_Mod::Repeat, masks.repeat);
    t.setValue(Tbl::ND_Mod::LastData, masks.lastData);
    // When the post is refused, the masks are kept for WriteKept.
    const bool posted = PostOrKeep([&] { m_keptMasks.insert(address, masks); });
    if (posted) {
        m_keptMasks.remove(address);
        if (withChannels)
            m_kept.remove(address);
    }
    return posted;
}

// What events could not store is written before the rows are evaluated.
void TDuplStateMachine::WriteKept()
{
    auto &t = Modules();
    for (const int address : m_keptMasks.keys()) {
        // The group is the address's last two digits: 302 gives 2. An entry whose group is out of
        // range, or whose row is gone, is dropped.
        const int group = address % 100;
        if (group < 1 || group > kGroups || !t.findKey({address, Letter(group)})) {
            m_keptMasks.remove(address);
            continue;
        }
        if (!PostMasks(address, m_keptMasks.value(address)))
            break; // the store still refuses: the next pace tries again
    }
    for (const int address : m_kept.keys()) {
        const TKept kept = m_kept.value(address);
        const int group = address % 100;
        if (group < 1 || group > kGroups || !t.findKey({address, Letter(group)})) {
            m_kept.remove(address);
            continue;
        }
        // PostChannels goes through PostRow, which drops the entry once it is stored; the loop
        // walks a copy of the keys.
        PostChannels(address, kept.data, kept.error);
    }
}

void TDuplStateMachine::PostChannels(int address, qint64 data, int error)
{
    auto &t = Modules();
    t.edit();
    t.setValue(Tbl::ND_Mod::Data, data);
    t.setValue(Tbl::ND_Mod::Error, error);
    // The row joins m_posted, so the next pass that is not full evaluates it.
    m_posted.insert(t.bookmark());
    PostRow(address);
}

qint64 TDuplStateMachine::TablesVersion()
{
    TDatabase *db = m_host.Database();
    // The stored table names are looked up once and then cached.
    if (m_modStored.isEmpty())
        m_modStored = db->storedTableName(Tbl::ND_Mod::Table);
    if (m_inputStored.isEmpty())
        m_inputStored = db->storedTableName(Tbl::ND_Input::Table);
    // The two tables' versions are summed into one value, which NoteOtherChanges compares with
    // m_seenVersion.
    return db->TableVersion(m_modStored) + db->TableVersion(m_inputStored);
}

void TDuplStateMachine::NoteOtherChanges()
{
    if (TablesVersion() != m_seenVersion)
        m_fullPass = true;
}

bool TDuplStateMachine::CreateGroupRow(int node, int group)
{
    const int address = node * 100 + group;
    if (LocationCodeInUse(address)) {
        // The location code is the table's key: a row of another module holds it.
        m_host.ReportAddressClash(
            address,
            QStringLiteral("New Dupline group at address %1: location code %1 is in use by another module, "
                           "group not added")
                .arg(address));
        return false;
    }
    auto &t = Modules();
    t.insert();
    t.setValue(Tbl::ND_Mod::Address, address);
    // The location code equals the address, 302 for node 3, group 2; LocationCodeInUse checked it
    // above.
    t.setValue(Tbl::ND_Mod::Locationcode, address);
    t.setValue(Tbl::ND_Mod::Matrix, Letter(group));
    t.setValue(Tbl::ND_Mod::Model, kModel);
    // All counters and masks start at 0, so the new row reads as present with no data.
    for (const TTableField<Tbl::ND_Mod> &field :
         {Tbl::ND_Mod::Error, Tbl::ND_Mod::Data, Tbl::ND_Mod::LastData, Tbl::ND_Mod::ND, Tbl::ND_Mod::LND,
          Tbl::ND_Mod::C, Tbl::ND_Mod::LDD, Tbl::ND_Mod::Repeat})
        t.setValue(field, 0);
    t.post();
    return true;
}

void TDuplStateMachine::SendAlarm(const QString &message, const QString &logText)
{
    m_host.SendLine(message);
    // The log line is the given prefix followed by the line as sent.
    m_host.LogPlain(logText + message);
}
