/*
 * Runs the call-out of each alarm as a state machine over the call table. An alarm has a master
 * row (serviceman 0) holding its state and counters, plus one call row per serviceman called. Each
 * tick, OproepTick visits the next row of the table and runs one Step for that row's alarm inside
 * one write transaction. A Step reads the master into m and the definition into d and runs the
 * current state's handler. It then checks the local-alarm timer, makes any operator report and
 * writes m back. The call rows it creates are queued as jobs by the check-call machine.
 */
#include "tmOproep.h"

#include "Adata.h"
#include "Alarm.h"
#include "AlarmRow.h"
#include "BuiltinRows.h"
#include "CommHubLink.h"
#include "ConvInt.h"
#include "DnstDagRow.h"
#include "DnstKalRow.h"
#include "FieldAccess.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "LogbookKinds.h"
#include "MailNotification.h"
#include "ModuleList.h"
#include "OproepTimes.h"
#include "ServmanRow.h"
#include "StatcommRow.h"
#include "StatoprRow.h"
#include "Taal.h"
#include "TextNumbers.h"
#include "logging.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

#include <algorithm>
#include <utility>

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextNoCallOut = 245;
constexpr int kTextPeople = 247;
constexpr int kTextPerson = 248;
constexpr int kTextNoResponse = 249;
constexpr int kTextAccepted = 250;
constexpr int kTextGivenUpNoResponse = 252;
constexpr int kTextTooFewAvailable = 253;
constexpr int kTextTooFewOnDuty = 254;
constexpr int kTextCallOutEnd = 255;
constexpr int kTextOperatorNotified = 256;
constexpr int kTextWithoutAlarmData = 350;

using namespace FieldAccess;

const QString kSource = QStringLiteral("tmOproep");
// Time of day in 6-second units runs from 0 to 14399, 10 units a minute; the local-alarm timer
// adds this to bridge midnight.
constexpr int kUnitsPerDay = 14400;
// At the system location this code marks the forward-impossible alarm's own call-out, which is
// urgent and whose second line is everyone not on first-line duty.
constexpr int kForwardImpossibleAlarm = 6;
const QString kForwardImpossibleMessage = QStringLiteral("00,9999061");
const QString kMaxTimeMessage = QStringLiteral("00,9999101");

// The local-alarm delay in 6-second units by the definition's LokaalAlarm.
int LocalAlarmDelay(int lokaalAlarm)
{
    // Example: LokaalAlarm 4 gives 50 units, five minutes after the call-out started. Values
    // outside 2 to 5 give 0.
    switch (lokaalAlarm) {
    case 2: return 1;
    case 3: return 10;
    case 4: return 50;
    case 5: return 300;
    default: return 0;
    }
}

} // namespace

// The state line's text: the state number, padded, then its name. A value outside the known states
// shows as "-".
QString OproepState::Text(int state)
{
    switch (state) {
    case Initialize: return QStringLiteral("1   initialize");
    case DelayStart: return QStringLiteral("2   delay start");
    case DelayedActive: return QStringLiteral("3   delayed active");
    case Alarm: return QStringLiteral("10  alarm");
    case Oproep: return QStringLiteral("11  oproep");
    case WachtResponse: return QStringLiteral("12  wacht response");
    case Volgende: return QStringLiteral("13  volgende");
    case Urgent: return QStringLiteral("20  urgent");
    case TweedeLijn: return QStringLiteral("21  tweede lijn");
    case WachtRespUrgent: return QStringLiteral("22  wacht resp. urgent");
    case VolgendeUrgent: return QStringLiteral("23  volgende urgent");
    case VolgendeTweedeLn: return QStringLiteral("24  volgende tweede ln");
    case OproepBeschikbaar: return QStringLiteral("30  oproep beschikbaar");
    case WachtOperator: return QStringLiteral("254 wacht operator");
    case EindeOproep: return QStringLiteral("255 einde oproep");
    default: return QStringLiteral("-");
    }
}

// The alarm definition's call-out settings.
struct TOproep::Definition : TAlarmRow {
    // Set only when the definition row for the master's location and code was found; without it,
    // Initialize ends the call-out and no alarm status is written.
    bool exists = false;
};

// One step of one alarm, with its working values.
class TOproep::Step {
public:
    // A Step lives for one call of OproepStep; whatever must last between ticks goes through the
    // master row.
    Step(TOproep &engine, int alarmNumber) : e(engine), m_number(alarmNumber) { }

    QString Run();

private:
    bool FindMaster();
    bool ReadMaster();
    void ReadDefinition();
    void SetState(int state);
    void WriteBack();
    void Log(int kind, const QString &text, int serviceman = 0);
    void Trace(const QString &marker) { m_trace += marker; }
    void Diag(const QString &text) { LogDebug(text, m_number, kSource); }
    void Refresh() { m_time = Now(); }

    bool OnDuty(int serviceman, int line) { return ServicemanOnDuty(e.m_duty, serviceman, line); }
    int CountOnDuty(TGroupWalk &walk, int g, bool firstOrSecond);
    bool AlreadyCalled(int serviceman);
    bool Served(int serviceman);
    void MakeCall(int serviceman, const QString &diagnostic);
    bool IsForwardImpossibleAlarm() const
    {
        return m.lokatiecode == BuiltinRows::SystemLocation && m.alarmcode == kForwardImpossibleAlarm;
    }
    int GroupOrder();

    void Initialize();
    void DelayStart();
    void DelayedActive();
    void AlarmWait();
    void CallRound();
    void WaitResponses(bool urgent);
    void NextNotUrgent();
    void UrgentFirstLine();
    void UrgentSecondLine();
    void NextUrgentFirst();
    void NextUrgentSecond();
    void CallWhenAvailable();
    void WaitOperator();
    void End();

    TOproep &e;
    int m_number;
    TStatoprRow m; // the master row's fields: read at the start of a step, changed here, written at its end
    Definition d;
    QDateTime m_time;
    // Calls counted for the current round. Run starts it at the calls made so far (m.gebeld), the
    // round handlers reset it, and MakeCall and AlreadyCalled hits raise it.
    int c = 0;
    int m_accepted = 0;
    // Set by a state handler. Run then adds the operator station's row for this alarm and logs
    // that the operator was notified.
    bool m_operatorReport = false;
    QString m_trace;
    // Set by End once it has deleted the alarm's rows, so that Run does not write the master back.
    bool m_ended = false;
};

// The tick's walk and the step's lookups use two views of the call table, so a step's key searches
// do not move the row the walk stands on.
TOproep::TOproep(TKuvData &data, TLogbookQueue &logbook, TOproepLinks links)
    : m_data(data), m_logbook(logbook), m_links(links), m_walk(*data.tbStatOpr), m_rows(*data.tblStatOpr4)
{
    m_duty.servKrs = data.tbServKrs;
    m_duty.servMan = data.tbServMan;
    m_duty.dnstKal = data.tbDnstKal;
    m_duty.dnstDag = data.tbDnstDag;
    m_status.statAlarm = data.tblStatAlarm1;
    m_status.alarm = data.tblAlarmOpt;
}

// The number of rounds defaults to 4. An argument holding "/r:" (any case) sets it from the two
// characters after it, so "/r:6" gives 6, and the last such argument wins. Rows without an alarm
// number are cleared before the first tick.
void TOproep::OproepInit(const QStringList &arguments)
{
    m_rounds = 4;
    for (const QString &a : arguments) {
        const int at = a.indexOf(QLatin1String("/r:"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            m_rounds = ConvertToInt(a.mid(at + 3, 2));
    }
    DeleteRowsWithoutNumber();
}

void TOproep::DeleteRowsWithoutNumber()
{
    m_rows.first();
    // deleteRecord moves the cursor onto the following row, so the view steps on only when the row
    // is kept.
    while (!m_rows.eof()) {
        if (m_rows.fieldByName(Tbl::Statopr::AlarmVolgNummer).isNull())
            m_rows.deleteRecord();
        else
            m_rows.next();
    }
}

// A step that failed leaves no view half-edited behind it: its rows are rolled back.
void TOproep::CancelEdits()
{
    // All views the step may edit are rolled back in one list; null table pointers among them are
    // passed over.
    for (TTable *t :
         std::initializer_list<TTable *>{&m_walk, &m_rows, m_data.tbCommStatComm2, m_data.tbStatLok, m_data.tbAlarm,
                                         m_data.tblOutputs, m_data.tbServKrs, m_data.tblStatAlarm1})
        if (t && (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert))
            t->cancel();
}

void TOproep::DetachJobs(int alarmNumber)
{
    auto &c = *m_data.tbCommStatComm2;
    // The alarm's jobs stay in the queue but get alarm number -1, so the check-call machine's
    // duplicate test no longer ties them to this alarm.
    for (c.first(); !c.eof(); c.next()) {
        if (TStatcommRow::Read(c).alarmVolgnummer == alarmNumber) {
            c.edit();
            Set(c, Tbl::Statcomm::AlarmVolgnummer, -1);
            c.post();
        }
    }
}

// The seven-day limit, on the row the walk stands on; true when it ended the alarm.
bool TOproep::EnforceAgeLimit()
{
    if (m_walk.fieldByName(Tbl::Statopr::Datum).isNull()) // an empty date reads as a day long past
        return false;
    const TStatoprRow row = TStatoprRow::Read(m_walk);
    if (!row.datum.isValid())
        return false;
    // Example, with the 7-day limit: a call-out started on a Monday at 08:00 is left alone until
    // the first tick after the next Monday at 08:00.
    const QDateTime started(row.datum, row.tijd);
    if (started.addDays(kMaxCallOutDays) >= Now())
        return false;
    const int number = row.alarmVolgNummer;
    LogDebug(QStringLiteral("Alarm active for more than 7 days: deleted (") + QString::number(row.logboekVolgnummer) +
             QLatin1Char(')'));
    RaiseSystemAlarm(kMaxTimeMessage);
    m_walk.edit();
    // The state goes on the row the walk stands on. When that row is the master, the step that
    // follows in the same tick runs End and removes the alarm's rows.
    Set(m_walk, Tbl::Statopr::OproepState, OproepState::EindeOproep);
    m_walk.post();
    DetachJobs(number);
    return true;
}

// A system alarm that neither an alarm number nor the buffer can keep is reported and let go: the
// step goes on, for a failed step would be tried again at every visit and this alarm would wait
// for the buffer to empty.
void TOproep::RaiseSystemAlarm(const QString &message)
{
    // Only a full buffer is caught here. Any other failure of ProcessAlarm reaches the tick, which
    // cancels the step's edits and passes the error on.
    try {
        m_links.alarm.ProcessAlarm(message);
    } catch (const EAlarmBufferFull &full) {
        LogDebug(QString::fromStdString(full.what()));
    }
}

void TOproep::OproepTick(tKuvTimeMachine *machine)
{
    // On stop, the machine disables itself and gives up its module line, leaving every row as it
    // is.
    if (m_links.modules.Stopping()) {
        machine->SetEnabled(false);
        m_links.modules.UnregisterModule(machine->Module);
        machine->Module = -1;
        return;
    }
    // The heartbeat is refreshed before any early return below, so the channel machines see the
    // call-out alive even while the table stays empty.
    m_links.hub.RefreshHeartbeat();

    // An empty table fills only by a change to the database, so while the database is as it was
    // at the look that found it empty there is nothing to read. A table with rows is read every
    // tick: its alarms wait for the clock as well (time-outs, delays, duty rosters, the age limit).
    const qint64 version = m_data.Database().DataVersion();
    // Example: the table was found empty at version 41. Ticks return here until a change makes the
    // database report another version.
    if (m_emptyAtVersion >= 0 && version == m_emptyAtVersion)
        return;
    m_emptyAtVersion = -1;

    // The walk goes on from the row visited last, found again by its key: rows that other code
    // added or deleted meanwhile neither stop the walk nor make it skip a row.
    if (!m_walk.active())
        m_walk.open();
    m_walk.refresh();
    // The row's alarm number and record number tell whether the refreshed walk still stands on the
    // row visited last, which it then steps past. Otherwise the row it stands on is taken as it
    // is.
    if (m_haveLast && !m_walk.eof()) {
        const TStatoprRow last = TStatoprRow::Read(m_walk);
        if (last.alarmVolgNummer == m_lastNumber && last.recNr == m_lastRecNr)
            m_walk.next();
    }
    // The walk stood past its end and the table is still empty: nothing to delete and nothing to
    // step, so an idle engine reads the table once a tick instead of four times.
    if (!m_haveLast && m_walk.eof()) {
        m_emptyAtVersion = version;
        return;
    }
    // Past the last row one lap is done: rows without a number are cleared, and the walk starts
    // again from the first row.
    if (m_walk.eof()) {
        m_haveLast = false;
        DeleteRowsWithoutNumber();
        const qint64 looked = m_data.Database().DataVersion(); // taken before the look, after the deletes
        m_walk.refresh();
        m_walk.first();
        if (m_walk.eof()) {
            m_emptyAtVersion = looked;
            return;
        }
    }

    // The row is remembered before anything can delete it, so the next tick can find its place
    // again.
    const TStatoprRow row = TStatoprRow::Read(m_walk);
    m_lastNumber = row.alarmVolgNummer;
    m_lastRecNr = row.recNr;
    m_haveLast = true;
    // A row without an alarm number is removed and gets no step.
    if (m_walk.fieldByName(Tbl::Statopr::AlarmVolgNummer).isNull()) {
        m_walk.deleteRecord();
        return;
    }
    // One step, one commit: its rows change together and cost one disk sync.
    TWriteTransaction transaction(m_data.Database());
    try {
        // The age limit runs in the step's transaction, so its state change, the detached jobs and
        // the step's own writes are committed together.
        EnforceAgeLimit();
    } catch (...) {
        CancelEdits();
        throw;
    }
    QString name;
    try {
        // The step works on the whole alarm, whichever of its rows the walk stands on. An alarm
        // with a master and three call rows therefore gets four steps in each lap of the walk.
        name = OproepStep(m_lastNumber);
        transaction.commit();
    } catch (...) {
        CancelEdits();
        throw;
    }
    // The machine's state text changes only when the name does. A step that found no master
    // returns an empty name and leaves the text as it was.
    if (!name.isEmpty() && name != m_lastStateName) {
        m_lastStateName = name;
        machine->SetStateText(QStringLiteral("Oproepen ") + name);
    }
}

QString TOproep::OproepStep(int alarmNumber)
{
    Step step(*this, alarmNumber);
    return step.Run();
}

// ---- one step ----

// Puts the alarm's rows view on its master row, the first of the alarm's rows; false when the
// alarm has none.
bool TOproep::Step::FindMaster()
{
    auto &r = e.m_rows;
    // The key search lands on the alarm's first row in index order. That row counts as the master
    // only when its serviceman is 0; otherwise the alarm is treated as having no master.
    return r.findKey({m_number}) && TStatoprRow::Read(r).servicemanNummer == 0;
}

bool TOproep::Step::ReadMaster()
{
    if (!FindMaster())
        return false;
    m = TStatoprRow::Read(e.m_rows);
    return true;
}

void TOproep::Step::ReadDefinition()
{
    auto &a = *e.m_data.tbAlarm;
    // Cleared first, so a missing definition leaves exists false and every setting at its default.
    d = Definition{};
    if (!a.findKey({m.lokatiecode, m.alarmcode}))
        return;
    d.exists = true;
    // Only the row part is assigned, so exists keeps the true just set.
    static_cast<TAlarmRow &>(d) = TAlarmRow::Read(a);
}

// The state is written where it changes; the other working fields at the end of the step.
void TOproep::Step::SetState(int state)
{
    // m takes the new state even when the master is gone, so the rest of the step and the returned
    // text see it.
    m.oproepState = state;
    if (!FindMaster())
        return;
    auto &r = e.m_rows;
    r.edit();
    Set(r, Tbl::Statopr::OproepState, state);
    r.post();
}

// A row that already holds every value is not written: an alarm that waits (for a reply, the
// operator, a delay) would otherwise cost a disk sync at every visit, many a second.
void TOproep::Step::WriteBack()
{
    auto &r = e.m_rows;
    if (!FindMaster() || m.ProgressStored(r))
        return;
    r.edit();
    m.WriteProgress(r);
    r.post();
}

void TOproep::Step::Log(int kind, const QString &text, int serviceman)
{
    // m_time moves 10 ms on after every entry, so each entry of a step gets its own time and the
    // entries keep the order they were written in.
    e.m_logbook.QueueLogbookEntry(m.logboekVolgnummer, d.alarmSysNr, serviceman, m_time, m_time, 0, kind, text,
                                  QString(), m.oiText);
    m_time = m_time.addMSecs(10);
}

int TOproep::Step::GroupOrder()
{
    auto &g = *e.m_data.tbServgrp;
    // The group's call order: 1 makes the call-out cyclic, and 0 is used when the group row is
    // missing.
    return g.findKey({d.servicegroepNummer}) ? Int(g, Tbl::Servgrp::OproepVolgorde) : 0;
}

// Walks g members from the group's front, wrapping as Next does. It counts those on first-line
// duty, or on either line when firstOrSecond is set, then puts the walk back on the first member.
int TOproep::Step::CountOnDuty(TGroupWalk &walk, int g, bool firstOrSecond)
{
    int n = 0;
    if (!walk.First())
        return 0;
    for (int i = 0; i < g; ++i) {
        const int sm = walk.Serviceman();
        if (firstOrSecond) {
            Trace(QStringLiteral("1-"));
            if (OnDuty(sm, DutyLine::Second) || OnDuty(sm, DutyLine::First)) {
                Trace(QStringLiteral("4-"));
                ++n;
            }
        } else if (OnDuty(sm, DutyLine::First)) {
            ++n;
        }
        walk.Next();
    }
    walk.First();
    return n;
}

// The alarm's call rows, in order, each with its values as read; f returns true to stop.
template <typename Fn>
static void ForCallRows(TTableOf<Tbl::Statopr> &r, int number, Fn f)
{
    // The key search lands on the alarm's first row. The master (serviceman 0) is skipped, and the
    // loop ends at the first row of another alarm. f gets the view standing on the row, so it may
    // edit the row in place.
    if (!r.findKey({number}))
        return;
    for (; !r.eof(); r.next()) {
        const TStatoprRow call = TStatoprRow::Read(r);
        if (call.alarmVolgNummer != number)
            return;
        if (call.servicemanNummer == 0)
            continue;
        if (f(r, call))
            return;
    }
}

bool TOproep::Step::AlreadyCalled(int serviceman)
{
    bool called = false;
    ForCallRows(e.m_rows, m_number, [&](auto &, const TStatoprRow &call) {
        if (call.servicemanNummer != serviceman)
            return false;
        const int state = call.oproepState;
        const int retry = call.retryCounter;
        // A serviceman counts as called by a waiting or finished call under 2 retries, or by a
        // delivered call not marked as unanswered. Example: a call finished after its delivery
        // failed with retry counter 2 does not count, so a new round may call him again.
        called = (state == CallState::ToCall && retry < 2) || (state == CallState::Finished && retry < 2) ||
            (state == CallState::Called && retry != kNotAnsweredMark);
        return called;
    });
    return called;
}

bool TOproep::Step::Served(int serviceman)
{
    bool served = false;
    ForCallRows(e.m_rows, m_number, [&](auto &, const TStatoprRow &call) {
        // Served means a finished call that was also delivered (Gebeld 1); the scan stops at the
        // serviceman's first such row.
        served = call.servicemanNummer == serviceman && call.oproepState == CallState::Finished && call.gebeld == 1;
        return served;
    });
    return served;
}

void TOproep::Step::MakeCall(int serviceman, const QString &diagnostic)
{
    auto &man = *e.m_data.tbServMan;
    const int callBackMinutes = man.findKey({serviceman}) ? TServmanRow::Read(man).terugBelTijd : 0;
    TStatoprRow call;
    call.alarmVolgNummer = m_number;
    call.datum = m_time.date();
    call.tijd = m_time.time();
    call.oproepState = CallState::ToCall;
    call.servicemanNummer = serviceman;
    call.lokatiecode = m.lokatiecode;
    call.alarmcode = m.alarmcode;
    call.alarmType = 0;
    call.logboekVolgnummer = m.logboekVolgnummer;
    // The row's time-out is the serviceman's call-back time in 6-second units past now. Example: 5
    // minutes give 50 units more than TimeOfDayUnits().
    call.timeOutTimer = callBackMinutes * 10 + TimeOfDayUnits();
    // -1 marks a first attempt: the check-call machine adds its speech-retry delay only to rows at
    // 0 or above.
    call.retryCounter = -1;
    call.gebeld = 0;
    call.oiText = m.oiText;
    auto &r = e.m_rows;
    r.insert();
    call.WriteNew(r);
    r.post();
    Diag(diagnostic + QString::number(serviceman));
    // gebeld counts every call made for the alarm across rounds; c counts only this round's.
    ++m.gebeld;
    ++c;
}

QString TOproep::Step::Run()
{
    m_time = Now();
    if (!ReadMaster()) {
        // Call rows left without their master (or no row at all): reported once, and removed so
        // that they are not reported again at every visit.
        const int logNumber = e.m_links.alarm.NextLogNumber();
        e.m_logbook.QueueLogbookEntry(logNumber, 0, 0, m_time, m_time, 0, LogbookKind::kCallOutEnded,
                                      TaalTekst(kTextWithoutAlarmData) + QString::number(m_number), QString(),
                                      QString());
        auto &r = e.m_rows;
        // Every row still under the number goes, call rows included.
        while (r.findKey({m_number}))
            r.deleteRecord();
        return QString();
    }
    ReadDefinition();
    c = m.gebeld;
    const int stateBefore = m.oproepState;

    switch (m.oproepState) {
    case OproepState::Initialize: Initialize(); break;
    case OproepState::DelayStart: DelayStart(); break;
    case OproepState::DelayedActive: DelayedActive(); break;
    case OproepState::Alarm: AlarmWait(); break;
    case OproepState::Oproep: CallRound(); break;
    case OproepState::WachtResponse: WaitResponses(false); break;
    case OproepState::Volgende: NextNotUrgent(); break;
    case OproepState::Urgent: UrgentFirstLine(); break;
    case OproepState::TweedeLijn: UrgentSecondLine(); break;
    case OproepState::WachtRespUrgent: WaitResponses(true); break;
    case OproepState::VolgendeUrgent: NextUrgentFirst(); break;
    case OproepState::VolgendeTweedeLn: NextUrgentSecond(); break;
    case OproepState::OproepBeschikbaar: CallWhenAvailable(); break;
    case OproepState::WachtOperator: WaitOperator(); break;
    case OproepState::EindeOproep: End(); break;
    default: break;
    }

    // A running timer (0 or more) is checked on every step, whatever the state. Example: started
    // at 14390 and checked at 5 after midnight, 5 - 14390 + 14400 gives 15 units elapsed. That
    // exceeds the 10 of LokaalAlarm 3, so the local alarm is raised once and the timer stops at
    // -1.
    if (m.lokATimer >= 0) {
        int elapsed = TimeOfDayUnits() - m.lokATimer;
        if (elapsed < 0)
            elapsed += kUnitsPerDay;
        if (elapsed > LocalAlarmDelay(d.lokaalAlarm)) {
            if (e.raiseLocalAlarm)
                e.raiseLocalAlarm();
            m.lokATimer = -1;
        }
    }

    if (m_operatorReport) {
        auto &lok = *e.m_data.tbStatLok;
        // The station keeps one row per alarm: a second report must not insert a duplicate key.
        if (!lok.locate(Tbl::Statlok::AlarmVolgnummer, {m.logboekVolgnummer})) {
            lok.insert();
            Set(lok, Tbl::Statlok::AlarmVolgnummer, m.logboekVolgnummer);
            Set(lok, Tbl::Statlok::Datum, m_time.date());
            Set(lok, Tbl::Statlok::Tijd, m_time.time());
            Set(lok, Tbl::Statlok::AlarmSysNummer, d.alarmSysNr);
            Set(lok, Tbl::Statlok::OIText, m.oiText);
            lok.post();
        }
        Log(LogbookKind::kCallOutFinished, TaalTekst(kTextOperatorNotified));
    }

    // An ended call-out has no rows left, and a call-out set to EindeOproep had its state written
    // by SetState, so neither is written back.
    if (!m_ended && m.oproepState < OproepState::EindeOproep)
        WriteBack();

    // The alarm status is written once, on the step that moves the call-out out of Initialize, and
    // only when the definition exists.
    if (stateBefore == OproepState::Initialize && m.oproepState != OproepState::Initialize && d.exists)
        UpdateAlarmStatus(e.m_status, m.alarmcode, m_number, 1, m.lokatiecode, m.oiText, d.alarmSysNr);

    // The markers gathered by the round handlers reach the debug log as one line per step.
    if (!m_trace.isEmpty())
        Diag(m_trace);
    return OproepState::Text(m.oproepState);
}

// ---- states ----

void TOproep::Step::Initialize()
{
    // The call-out ends at once unless the definition exists and its alarm type is one more than
    // the row's.
    if (!d.exists || d.alarmType != m.alarmType + 1) {
        SetState(OproepState::EindeOproep);
        return;
    }
    // Restore messages still stored for the alarm from an earlier call-out are dropped first.
    e.m_links.restore.DeleteRestoreMessages(d.alarmSysNr);
    m_time = m_time.addMSecs(10);
    // The local-alarm timer starts now only when LokaalAlarm is 2 or more; -1 means there is no
    // local alarm.
    m.lokATimer = d.lokaalAlarm >= 2 ? TimeOfDayUnits() : -1;
    // Operator report setting 2 reports at the start, but here only when the definition has no
    // call delay; DelayStart reports under setting 2 as well.
    if (d.operatormelding == 2 && d.useCallDelay == 0)
        m_operatorReport = true;
    // Kind 1 is the mail pre-report, with the definition's mail profile.
    e.m_links.mail.UpdateMailLog(m.logboekVolgnummer, 1, d.mailId);
    // The forward-impossible alarm's own definition is switched to urgent call-out in the table
    // too.
    if (m.lokatiecode == BuiltinRows::SystemLocation && m.alarmcode == kForwardImpossibleAlarm) {
        auto &a = *e.m_data.tbAlarm;
        try {
            if (a.findKey({m.lokatiecode, m.alarmcode})) {
                a.edit();
                Set(a, Tbl::Alarm::Oproep, 2);
                a.post();
            }
        } catch (const std::exception &) {
            a.cancel(); // the definition keeps its setting; the call-out goes on
        }
        // The definition was read before it was made urgent: this occurrence is urgent too.
        d.oproep = 2;
    }
    auto callOutEntry = [&] {
        QString text = TaalTekst(TextNr::kCallOut) + QLatin1Char(' ') + QString::number(d.aantalMensen);
        text += d.aantalMensen < 2 ? TaalTekst(kTextPerson) : TaalTekst(kTextPeople);
        Log(LogbookKind::kOutputSwitched, text);
    };
    // Oproep 2 to 6 start the urgent first line. 7 starts a call-out that waits for someone on
    // first-line duty, and 8 one that first checks that enough are scheduled today. Each of these
    // logs how many people are sought, with the singular text below 2.
    switch (d.oproep) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        callOutEntry();
        SetState(OproepState::Urgent);
        break;
    case 7:
        callOutEntry();
        SetState(OproepState::Alarm);
        break;
    case 8:
        callOutEntry();
        SetState(OproepState::OproepBeschikbaar);
        break;
    default: // 1 and anything unknown: no call-out
        Log(LogbookKind::kCallOutStarts, TaalTekst(kTextNoCallOut));
        SetState(OproepState::WachtOperator);
        break;
    }
}

void TOproep::Step::DelayStart()
{
    // Under operator report setting 2 the report is made as the delay starts; the next step waits
    // in DelayedActive.
    if (d.operatormelding == 2)
        m_operatorReport = true;
    SetState(OproepState::DelayedActive);
}

void TOproep::Step::DelayedActive()
{
    // Waits until the row's time-out is reached, then clears it in the row; the call-out proper
    // starts from Initialize at the next step.
    if (!TimeReached(m.timeOutTimer))
        return;
    if (FindMaster()) {
        auto &r = e.m_rows;
        r.edit();
        Set(r, Tbl::Statopr::TimeOutTimer, 0);
        r.post();
    }
    SetState(OproepState::Initialize);
}

void TOproep::Step::AlarmWait()
{
    m.groepsGrootte = m.gemeld = m.gestapt1 = m.gestapt2 = 0;
    Refresh();
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int onDuty = CountOnDuty(walk, walk.Count(), false);
    // Moves on once anyone is on first-line duty. When AantalMensen is 0 or below it moves on at
    // once, since 0 on duty already meets it.
    if (onDuty >= 1 || onDuty >= d.aantalMensen)
        SetState(OproepState::Oproep);
}

void TOproep::Step::CallRound()
{
    c = 0;
    m.groepsGrootte = 0;
    m.stepped1 = 1;
    Refresh();
    Diag(QStringLiteral("Oproepen: Groep: ") + QString::number(d.servicegroepNummer));
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int g = walk.Count();
    m.groepsGrootte = CountOnDuty(walk, g, false);
    Diag(QStringLiteral("Oproepen: Groepsgrootte(actief): ") + QString::number(m.groepsGrootte));
    // At most the smaller of the number wanted and the number on first-line duty is called.
    // Example: 2 wanted and 5 on duty in a group of 6 gives n = 2, and the walk stops once two are
    // called or counted, after six members at most.
    const int n = std::min(d.aantalMensen, m.groepsGrootte);
    if (GroupOrder() == 1)
        m.cyclic = true;
    walk.First();
    for (int examined = 0; examined < g && c < n; ++examined) {
        const int sm = walk.Serviceman();
        bool rotated = false;
        // Someone who already has a live call counts toward the round without getting a new call.
        if (OnDuty(sm, DutyLine::First) && c < d.aantalMensen) {
            if (AlreadyCalled(sm)) {
                ++c;
            } else {
                MakeCall(sm, QStringLiteral("Oproepen: Nieuwe oproep (niet urgent): "));
                // gestapt1 keeps the position of the last member called, from which the
                // next-member states go on.
                m.gestapt1 = m.stepped1;
                // In a cyclic group the member just called moves to the group's end and the walk
                // returns to the front. The walk therefore must not step this time, though
                // stepped1 still counts the position.
                if (m.cyclic)
                    rotated = RotateServiceman(walk);
            }
        }
        ++m.stepped1;
        if (!rotated)
            walk.Next();
    }
    SetState(OproepState::WachtResponse);
}

void TOproep::Step::WaitResponses(bool urgent)
{
    m.gemeld = 0;
    bool open = false;
    auto &man = *e.m_data.tbServMan;
    ForCallRows(e.m_rows, m_number, [&](auto &r, const TStatoprRow &call) {
        const int sm = call.servicemanNummer;
        QString name;
        int callBack = 0, reporter = 0;
        if (man.findKey({sm})) {
            const TServmanRow serviceman = TServmanRow::Read(man);
            name = serviceman.naam;
            callBack = serviceman.terugbellen;
            reporter = serviceman.reporterId;
        }
        // Speech reporters never wait for a call-back, so their delivered calls are accepted at
        // once.
        if (IsSpeechReporter(reporter))
            callBack = 0;
        int state = call.oproepState;
        auto setRowState = [&](int s) {
            r.edit();
            Set(r, Tbl::Statopr::OproepState, s);
            r.post();
            state = s;
        };
        // A row still waiting, or delivered but unconfirmed, keeps the call-out waiting. When the
        // pass finds none, the call-out moves on to waiting for the operator.
        if (state == 1 || state == CallState::ToCall || state == CallState::Called)
            open = true;
        if (state == CallState::Called && callBack != 1)
            setRowState(CallState::Accepted); // a delivered call counts as accepted
        if (state == CallState::NotAnswered) {
            setRowState(CallState::Finished);
            Log(LogbookKind::kServicemanCalled, name + TaalTekst(kTextNoResponse), sm);
        } else if (state == CallState::Accepted) {
            setRowState(CallState::Finished);
            ++m_accepted;
            ++m.gemeld;
            const QString accepted = (urgent ? QStringLiteral(" ") : QString()) + TaalTekst(kTextAccepted);
            Log(LogbookKind::kTestCall,
                (reporter == 11 ? QStringLiteral("Test interface: ") : QString()) + name + accepted, sm);
            e.m_links.restore.StoreRestoreMessage(d.alarmSysNr, sm, m.logboekVolgnummer, m.oiText);
        } else if (state >= CallState::Finished) {
            // gemeld was reset at the start, so rows already closed are counted again on each
            // pass.
            ++m.gemeld;
        }
        return false;
    });
    if (!open) {
        SetState(OproepState::WachtOperator);
        return;
    }
    bool hit = false;
    // The second pass changes at most one row per step, the first that qualifies, and then moves
    // to the next-member state of the same kind.
    ForCallRows(e.m_rows, m_number, [&](auto &r, const TStatoprRow &call) {
        const int sm = call.servicemanNummer;
        const int state = call.oproepState;
        // A delivered call still unanswered after its time-out becomes NotAnswered, with a new
        // call-back time-out and the not-answered retry mark. The first pass finishes and logs it
        // on a later step.
        if (state == CallState::Called && TimeReached(call.timeOutTimer)) {
            const int minutes = man.findKey({sm}) ? TServmanRow::Read(man).terugBelTijd : 0;
            r.edit();
            Set(r, Tbl::Statopr::TimeOutTimer, minutes * 10 + TimeOfDayUnits());
            Set(r, Tbl::Statopr::OproepState, CallState::NotAnswered);
            Set(r, Tbl::Statopr::Gebeld, 0);
            Set(r, Tbl::Statopr::RetryCounter, kNotAnsweredMark);
            r.post();
            hit = true;
        } else if (call.retryCounter > 1 && state == CallState::ToCall) {
            // Its delivery failed for the last time.
            const QString name = man.findKey({sm}) ? TServmanRow::Read(man).naam : QString();
            // The check-call machine queues no job for a row whose retry counter is 2 or more, so
            // only this closes such a row.
            Log(LogbookKind::kNotDelivered, name + TaalTekst(TextNr::kCallFailed), sm);
            r.edit();
            Set(r, Tbl::Statopr::OproepState, CallState::Finished);
            r.post();
            hit = true;
        }
        return hit;
    });
    if (hit)
        SetState(urgent ? OproepState::VolgendeUrgent : OproepState::Volgende);
}

void TOproep::Step::NextNotUrgent()
{
    // gemeld as WaitResponses left it decides between a new round and giving up.
    const int storedGemeld = m.gemeld;
    m.stepped1 = m.gestapt1;
    Refresh();
    m.gemeld = m.gebeld;
    // At least 15. Example: 2 wanted of 3 on duty gives n = 15, so calls stop once 15 have been
    // made for the alarm.
    const int n = std::max(15, std::min(d.aantalMensen, m.groepsGrootte));
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int g = walk.Count();
    walk.First();
    // A non-cyclic group resumes just past the last member called, wrapping at the group's end. A
    // cyclic one starts at the front, where rotation put the next in turn.
    if (!m.cyclic)
        for (int i = 0; i < m.gestapt1; ++i)
            walk.Next();
    bool made = false;
    // At most one call per step: it goes to the first member on first-line duty, even one called
    // before.
    for (int examined = 0; examined < g && m.gebeld < n && !made; ++examined) {
        ++m.stepped1;
        const int sm = walk.Serviceman();
        if (OnDuty(sm, DutyLine::First)) {
            MakeCall(sm, QStringLiteral("Oproepen: Volgende oproep (niet urgent): "));
            m.gestapt1 = m.stepped1;
            made = true;
            if (m.cyclic)
                RotateServiceman(walk);
        } else {
            walk.Next();
        }
    }
    // Example: 3 on duty, 4 rounds and n = 15 give a limit of 12. With no one found, a new round
    // starts while fewer than 12 calls are closed; after that the call-out gives up and only waits
    // for replies.
    if (made) {
        SetState(OproepState::WachtResponse);
    } else if (storedGemeld < std::min(m.groepsGrootte * e.m_rounds, n)) {
        SetState(OproepState::Oproep);
    } else {
        Log(LogbookKind::kNextCalled, TaalTekst(kTextGivenUpNoResponse));
        SetState(OproepState::WachtResponse);
        if (d.operatormelding == 3)
            m_operatorReport = true;
    }
}

void TOproep::Step::UrgentFirstLine()
{
    m.groepsGrootte = c = m.gemeld = m.gestapt1 = m.gestapt2 = 0;
    m.stepped1 = 1;
    Refresh();
    Diag(QStringLiteral("Oproepen: Groep: ") + QString::number(d.servicegroepNummer));
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int g = walk.Count();
    // The urgent group size counts members on either line.
    m.groepsGrootte = CountOnDuty(walk, g, true);
    Diag(QStringLiteral("Oproepen: Groepsgrootte(actief): ") + QString::number(m.groepsGrootte));
    // An empty group raises the forward-impossible system alarm. That alarm is itself excluded,
    // since its own call-out would otherwise raise it again.
    if (m.groepsGrootte == 0 && !IsForwardImpossibleAlarm())
        e.RaiseSystemAlarm(kForwardImpossibleMessage);
    const int n = std::min(d.aantalMensen, m.groepsGrootte);
    if (GroupOrder() == 1)
        m.cyclic = true;
    walk.First();
    bool madeAny = false;
    for (int examined = 0; examined < g && c < n; ++examined) {
        Trace(QStringLiteral("5-"));
        const int sm = walk.Serviceman();
        bool rotated = false;
        if (OnDuty(sm, DutyLine::First)) {
            Trace(QStringLiteral("8-"));
            if (AlreadyCalled(sm)) {
                Trace(QStringLiteral("9-"));
                ++c;
            } else {
                Trace(QStringLiteral("10-"));
                MakeCall(sm, QStringLiteral("Oproepen: Nieuwe oproep (Urgent, 1e Lijn): "));
                madeAny = true;
                m.gestapt1 = m.stepped1;
                if (m.cyclic) {
                    rotated = RotateServiceman(walk);
                    Trace(QStringLiteral("11-"));
                }
            }
        }
        // In a cyclic group the position counter starts only with the first call made; otherwise
        // every member examined counts.
        if (!(m.cyclic && !madeAny))
            ++m.stepped1;
        Trace(QStringLiteral("12-"));
        if (!rotated)
            walk.Next();
    }
    Trace(c < d.aantalMensen ? QStringLiteral("13-") : QStringLiteral("14-"));
    SetState(OproepState::TweedeLijn);
}

void TOproep::Step::UrgentSecondLine()
{
    m.stepped2 = 1;
    Refresh();
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int g = walk.Count();
    // The second line fills up to the smaller of the number wanted and the group size, counting
    // all calls already made. Example: 3 wanted, 5 in the group and 1 called on the first line
    // allow at most 2 more here. The forward-impossible alarm always seeks the full number wanted.
    const int n = (d.aantalMensen < m.groepsGrootte || IsForwardImpossibleAlarm()) ? d.aantalMensen : m.groepsGrootte;
    // For the forward-impossible alarm the second line is everyone not on first-line duty, on a
    // second-line shift or not; a sick serviceman is still left out by the duty check.
    const int line = IsForwardImpossibleAlarm() ? DutyLine::NotFirst : DutyLine::Second;
    walk.First();
    bool madeAny = false;
    for (int examined = 0; examined < g && m.gebeld < n; ++examined) {
        Trace(QStringLiteral("15-"));
        const int sm = walk.Serviceman();
        bool rotated = false;
        if (OnDuty(sm, line)) {
            Trace(QStringLiteral("18-"));
            if (AlreadyCalled(sm)) {
                ++c;
            } else {
                Trace(QStringLiteral("19-"));
                MakeCall(sm, QStringLiteral("Oproepen: Nieuwe oproep (2e Lijn): "));
                madeAny = true;
                m.gestapt2 = m.stepped2;
                if (m.cyclic) {
                    rotated = RotateServiceman(walk);
                    Trace(QStringLiteral("20-"));
                }
            }
        }
        if (!(m.cyclic && !madeAny))
            ++m.stepped2;
        Trace(QStringLiteral("21-"));
        if (!rotated)
            walk.Next();
    }
    // Fewer than wanted were called or counted. This is logged and, under setting 3, reported to
    // the operator; the call-out still waits for replies.
    if (c < d.aantalMensen) {
        Trace(QStringLiteral("22-"));
        Log(LogbookKind::kNextCalled, TaalTekst(kTextTooFewAvailable));
        if (d.operatormelding == 3) {
            m_operatorReport = true;
            Trace(QStringLiteral("23-"));
        }
    }
    SetState(OproepState::WachtRespUrgent);
}

void TOproep::Step::NextUrgentFirst()
{
    const int storedGemeld = m.gemeld;
    m.stepped1 = m.gestapt1;
    Refresh();
    c = 0;
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int g = walk.Count();
    int n;
    if (d.aantalMensen < m.groepsGrootte) {
        Trace(QStringLiteral("41-"));
        n = d.aantalMensen;
    } else {
        Trace(QStringLiteral("42-"));
        n = m.groepsGrootte;
    }
    // At least 13 here, while the hand-over to the second line below uses at least 15.
    n = std::max(13, n);

    // Stops at once when more calls have closed than sought. A cyclic group stops after a whole
    // group's worth of positions, and a non-cyclic one when skipping past the last member called
    // wraps to the front.
    bool stop = storedGemeld > n;
    walk.First();
    if (!stop) {
        if (m.cyclic) {
            Trace(QStringLiteral("44-"));
            stop = m.stepped1 >= g;
        } else {
            Trace(QStringLiteral("43-"));
            for (int i = 0; i < m.gestapt1 && !stop; ++i)
                stop = walk.Next();
        }
    }
    bool made = false;
    for (int examined = 0; !stop && examined < g && c < n && !made; ++examined) {
        ++m.stepped1;
        const int sm = walk.Serviceman();
        // Members whose call was delivered and finished are not called again on the urgent lines.
        if (OnDuty(sm, DutyLine::First) && !Served(sm)) {
            Trace(QStringLiteral("45-"));
            MakeCall(sm, QStringLiteral("Volgende Oproep (Urgent, 1e Lijn): "));
            m.gestapt1 = m.stepped1;
            made = true;
            if (m.cyclic) {
                RotateServiceman(walk);
                stop = m.stepped1 >= g;
            }
        } else if (walk.Next()) {
            // Next returned true, so the walk wrapped to the front: the end of the group ends the
            // search.
            stop = true;
        }
    }
    if (made) {
        // gemeld then holds this step's calls, c, which is 1.
        m.gemeld = c;
        SetState(OproepState::WachtRespUrgent);
    } else if (m.gebeld < std::max(15, n)) {
        SetState(OproepState::VolgendeTweedeLn);
    } else {
        Log(LogbookKind::kNextCalled, TaalTekst(kTextGivenUpNoResponse));
        SetState(OproepState::WachtRespUrgent);
        if (d.operatormelding == 3)
            m_operatorReport = true;
    }
}

void TOproep::Step::NextUrgentSecond()
{
    const int storedGemeld = m.gemeld;
    m.stepped2 = m.gestapt2;
    Refresh();
    c = 0;
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int g = walk.Count();
    int n = (d.aantalMensen < m.groepsGrootte || IsForwardImpossibleAlarm()) ? d.aantalMensen : m.groepsGrootte;
    n = std::max(15, n);
    const int line = IsForwardImpossibleAlarm() ? DutyLine::NotFirst : DutyLine::Second;
    // Clearing both lines' positions makes the next searches start again from the group's front.
    auto resetPositions = [&] { m.gestapt1 = m.stepped1 = m.gestapt2 = m.stepped2 = 0; };
    // A cyclic group stops once the second line has passed a whole group; when the first line has
    // done so as well, both start over.
    auto cyclicStop = [&] {
        if (m.stepped2 < g)
            return false;
        if (m.gestapt1 >= g)
            resetPositions();
        return true;
    };

    bool stop = storedGemeld > n;
    walk.First();
    if (!stop) {
        if (m.cyclic) {
            stop = cyclicStop();
        } else {
            for (int i = 0; i < m.gestapt2 && !stop; ++i)
                if (walk.Next()) {
                    stop = true;
                    resetPositions();
                }
        }
    }
    bool made = false;
    for (int examined = 0; !stop && examined < g && c < n && !made; ++examined) {
        ++m.stepped2;
        const int sm = walk.Serviceman();
        if (OnDuty(sm, line) && !Served(sm)) {
            MakeCall(sm, QStringLiteral("Volgende Oproep (2e Lijn): "));
            m.gestapt2 = m.stepped2;
            made = true;
            if (m.cyclic) {
                RotateServiceman(walk);
                stop = cyclicStop();
            }
        } else if (walk.Next()) {
            stop = true;
            resetPositions();
        }
    }
    if (made) {
        m.gemeld = c;
        SetState(OproepState::WachtRespUrgent);
    } else if (m.gebeld < std::max(15, n)) {
        // Back to the first line: the urgent call-out alternates lines until one yields a call or
        // at least 15 calls were made.
        SetState(OproepState::VolgendeUrgent);
    } else {
        Log(LogbookKind::kNextCalled, TaalTekst(kTextGivenUpNoResponse));
        SetState(OproepState::WachtRespUrgent);
        if (d.operatormelding == 3)
            m_operatorReport = true;
    }
}

void TOproep::Step::CallWhenAvailable()
{
    Refresh();
    TGroupWalk walk(*e.m_duty.servKrs, d.servicegroepNummer);
    const int g = walk.Count();
    auto &kal = *e.m_duty.dnstKal;
    auto &dag = *e.m_duty.dnstDag;
    const QDate today = Now().date();
    int available = 0;
    walk.First();
    for (int i = 0; i < g; ++i) {
        const int sm = walk.Serviceman();
        // Available means scheduled today with an active first-line shift and on first-line duty
        // at this moment. Someone on duty only through last night's shift, with no active first
        // line today, does not count.
        if (kal.findKey({today, sm}) && dag.findKey({TDnstKalRow::Read(kal).dagindelingNummer}) &&
            TDnstDagRow::ReadLine(dag, kFirstLine).active && OnDuty(sm, DutyLine::First))
            ++available;
        walk.Next();
    }
    // With too few available, this is logged, reported to the operator under setting 3, and no
    // calls are made. With enough, a normal round starts.
    if (available < d.aantalMensen) {
        if (d.operatormelding == 3)
            m_operatorReport = true;
        Log(LogbookKind::kNextCalled, TaalTekst(kTextTooFewOnDuty));
        SetState(OproepState::WachtOperator);
    } else {
        SetState(OproepState::Oproep);
    }
}

void TOproep::Step::WaitOperator()
{
    // While the local-alarm timer runs, the call-out does not end, so Run can still raise the
    // local alarm first.
    if (m.lokATimer > 0)
        return;
    SetState(OproepState::EindeOproep);
}

void TOproep::Step::End()
{
    // One second on, so the end entry comes after the step's earlier entries.
    m_time = m_time.addSecs(1);
    Log(LogbookKind::kCallOutAvailable, TaalTekst(kTextCallOutEnd));
    UpdateAlarmStatus(e.m_status, m.alarmcode, m_number, AlarmStatusEvent::Ended, m.lokatiecode, m.oiText,
                      d.alarmSysNr);
    // Kind 2 is the mail post-report.
    e.m_links.mail.UpdateMailLog(m.logboekVolgnummer, 2, -1);
    auto &r = e.m_rows;
    // The master and all call rows go. Restore messages stored when servicemen accepted are not
    // touched here.
    while (r.findKey({m_number}))
        r.deleteRecord();
    m_ended = true;
}
