/*
 * Runs the e-mail time machine. At each step, once the logbook queue is empty, it turns due
 * mail-log jobs into body and command files in the mailer's folder, asks for new mail at the set
 * interval, reads the mailer's response files from the exchange folder, sends the daily report and
 * starts the mailer again every 300 seconds. Jobs move through the mail-log table: UpdateMailLog
 * marks an alarm or a restore due, SendDue writes its mail and marks it sent, and the daily report
 * marks the rows it listed as reported. m_time1 (last response seen) and m_time2 (last command
 * written) together tell when the mailer stopped answering. Failures are logged and raise the
 * mail-fault alarm through the alarm link.
 */
#include "KuvMail.h"

#include "Adata.h"
#include "AlarmProcessing.h"
#include "ConvInt.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "LogboekRow.h"
#include "LogbookQueue.h"
#include "LokatieRow.h"
#include "MailFiles.h"
#include "ModuleList.h"
#include "OperatorRow.h"
#include "OptionCatalogue.h"
#include "ServmanRow.h"
#include "Taal.h"
#include "logging.h"
#include "process/ProcessControl.h"
#include "settings/PlatformConfig.h"
#include "sysutils/SysUtils.h"
#include "text/Win1252.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>
#include <vector>

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextNoAlarms = 623;

const QString kCategory = QStringLiteral("e-mail");
const QString kMailerKey = QStringLiteral("DRIVE+MAP VELMORA.EXE=");
const QString kMailerProgram = QStringLiteral("kuvmailer");
const QString kMailWord = QStringLiteral("KUV E-MAIL");
const QString kMailFaultMessage = QStringLiteral("00,9999071");

// In seconds: responses are looked for every 10 s and the mailer is started every 300 s. The
// mailer counts as silent after 600 s with a command older than 300 s. The daily report goes out
// within 60 s of its time, and a fetch command is given 15 minutes.
constexpr int kResponseCheckSeconds = 10;
constexpr int kMailerStartSeconds = 300;
constexpr int kNoResponseSeconds = 600;
constexpr int kCommandAgeSeconds = 300;
constexpr int kReportWindowSeconds = 60;
constexpr int kFetchLimitMinutes = 15;

using OC = OptionCatalogue;

// Seconds from t to now; a time never set lies infinitely long ago.
qint64 SecondsSince(const QDateTime &t)
{
    // An invalid time gives the largest qint64, so each "due since" test passes at once. With
    // m_lastFetch unset and a 5-minute interval, the first step already fetches.
    return t.isValid() ? t.secsTo(UtcNow()) : std::numeric_limits<qint64>::max();
}

// A UTC stamp as the local time of day, for the log.
QString LocalTimeText(const QDateTime &utc)
{
    // The offset comes from the current clocks: 3600 s ahead turns 10:00 UTC into 11:00.
    const qint64 offset = UtcNow().secsTo(Now());
    return TimeToStr(utc.addSecs(offset).time());
}

// Adds '/' only when missing, so 'C:/mail' and 'C:/mail/' both give 'C:/mail/'.
QString WithSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

QStringList TextLines(const QByteArray &bytes)
{
    // Bytes are decoded as Windows-1252 and split on CRLF, CR or LF, so a CRLF makes one break and
    // no empty line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return FromWin1252(bytes).split(breaks);
}

// Which profile field selects a logbook event kind for the report; none: never reported.
std::optional<TTableField<Tbl::mail>> SelectingField(int kind)
{
    // A kind with no field gives nullopt, and AlarmSection leaves such rows out whatever the
    // profile says.
    switch (kind) {
    case 6:
    case 22: return Tbl::mail::Rep_ontv;
    case 7: return Tbl::mail::Rep_herst;
    case 2: return Tbl::mail::Rep_operator;
    case 1: return Tbl::mail::Rep_op_bev;
    case 23:
    case 25:
    case 26: return Tbl::mail::Rep_proces;
    case 4: return Tbl::mail::Rep_oproep;
    case 5: return Tbl::mail::Rep_sm_bev;
    case 9:
    case 10:
    case 12:
    case 24: return Tbl::mail::Rep_mislukt;
    case 11: return Tbl::mail::Rep_opr_einde;
    default: return std::nullopt;
    }
}

bool StartsAlarmSection(int kind) { return kind == 6 || kind == 7 || kind == 22; }

} // namespace

// Status text for the module list; an unknown state shows as its number.
QString MailState::Text(unsigned state)
{
    switch (state) {
    case Run: return QStringLiteral("1 e-mail");
    case Stopped: return QStringLiteral("2 stopped");
    default: return QString::number(state);
    }
}

TKuvMail::TKuvMail(TKuvData &data, TMailLinks links, TMailPlatform platform, QObject *parent)
    : QObject(parent), m_data(data), m_links(links), m_platform(std::move(platform))
{
    // A platform given without callbacks gets the engine's own logging and hidden process start,
    // so callers may pass only the ones they replace.
    if (!m_platform.log)
        m_platform.log = [](const QString &m) { LogDebug(m, 0, kCategory); };
    if (!m_platform.startProgram)
        m_platform.startProgram = [](const QString &p, const QStringList &a, const QString &f) {
            return ProcessControl::StartHidden(p, a, f);
        };
}

void TKuvMail::Log(const QString &message) { m_platform.log(message); }

// ---------------------------------------------------------------------------------------------
// Settings and the table of jobs

QString TKuvMail::MapMailerFolder(const QString &optionText) { return WithSlash(OC::MailerFolder(optionText)); }

void TKuvMail::LoadMailSettings()
{
    // Any exception while reading options or making the folder becomes one logged failure and the
    // mail-fault alarm. Fields read before the exception keep their new values.
    try {
        auto &optie = *m_data.tbCommOptie;
        // A missing report time means midnight.
        m_reportTime = OC::ReadTime(optie, OC::Mail, OC::MailReportTime, OC::Engine).value_or(QTime(0, 0));
        m_fetchMinutes = OC::ReadNumeric(optie, OC::Mail, OC::MailInterval, OC::Engine);
        m_mailerFolder = MapMailerFolder(OC::ReadAlpha(optie, OC::Mail, OC::MailFolder, OC::Engine));
        m_reportOn = OC::ReadNumeric(optie, OC::Mail, OC::MailReportOn, OC::Engine) == 1;
        m_reportProfile = OC::ReadNumeric(optie, OC::Mail, OC::MailProfile, OC::Engine);
        // The exchange folder is a sibling "KUV" of the mailer folder: 'C:/mail/out/' gives
        // 'C:/mail/KUV/'.
        m_exchangeFolder = WithSlash(QDir::cleanPath(m_mailerFolder + QStringLiteral("../KUV")));
        if (!QDir(m_exchangeFolder).exists() && !QDir().mkpath(m_exchangeFolder))
            Fail(QStringLiteral("Problem creating folder ") + m_exchangeFolder);
    } catch (const std::exception &e) {
        Fail(QStringLiteral("Problem reading e-mail settings: ") + QString::fromUtf8(e.what()));
    }
}

// Keeps one row per alarm sequence number and creates it on first use. An alarm makes the alarm
// mail due and the row pending for the daily report. A restore only makes the restore mail due.
// Both at once mark the alarm as already sent, so SendDueMails mails only the restore ('B'). Any
// other kind only refreshes the status date.
void TKuvMail::UpdateMailLog(int volgNr, int kind, int profile)
{
    using namespace MailLogState;
    auto &t = *m_data.tblOprMailLog;
    if (t.findKey({volgNr})) {
        t.edit();
    } else {
        t.insert();
        t.fieldByName(Tbl::MailLog::VolgNr).setValue(volgNr);
    }
    switch (kind) {
    case KindAlarm:
        t.fieldByName(Tbl::MailLog::Profiel).setValue(profile);
        t.fieldByName(Tbl::MailLog::voormelding).setValue(AlarmDue);
        t.fieldByName(Tbl::MailLog::namelding).setValue(RestoreNone);
        t.fieldByName(Tbl::MailLog::rapport).setValue(ReportPending);
        break;
    case KindRestore: t.fieldByName(Tbl::MailLog::namelding).setValue(RestoreDue); break;
    case KindAlarmAndRestore:
        t.fieldByName(Tbl::MailLog::Profiel).setValue(profile);
        t.fieldByName(Tbl::MailLog::voormelding).setValue(AlarmSent);
        t.fieldByName(Tbl::MailLog::namelding).setValue(RestoreDue);
        t.fieldByName(Tbl::MailLog::rapport).setValue(ReportPending);
        break;
    default: break;
    }
    t.fieldByName(Tbl::MailLog::Status_Datum).setValue(Now());
    t.post();
}

QList<TKuvMail::Job> TKuvMail::JobsWhere(const TTableField<Tbl::MailLog> &field, int value)
{
    // Reads through tblMailLog, while edits go through tblOprMailLog by ID. The whole list is
    // built and the filter lifted before any caller changes a row.
    auto &t = *m_data.tblMailLog;
    QList<Job> jobs;
    t.setFilter(Tbl::Eq(field, value));
    t.setFiltered(true);
    try {
        for (t.first(); !t.eof(); t.next())
            jobs.append({t.fieldByName(Tbl::MailLog::ID).asInteger(), t.fieldByName(Tbl::MailLog::VolgNr).asInteger(),
                         t.fieldByName(Tbl::MailLog::Profiel).asInteger()});
    } catch (...) {
        // The filter is lifted on failure too, so later users of the table see it unfiltered; the
        // error goes on to the caller.
        t.setFiltered(false);
        throw;
    }
    t.setFiltered(false);
    return jobs;
}

bool TKuvMail::EditJob(int id)
{
    auto &t = *m_data.tblOprMailLog;
    // False when the ID is gone, for example a row deleted after JobsWhere listed it; callers then
    // skip their update.
    if (!t.locate(Tbl::MailLog::ID, {id}))
        return false;
    t.edit();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The machine

void TKuvMail::Attach(tKuvTimeMachine &machine)
{
    // From here each tick runs MailMachineStep on this object, which must therefore outlive the
    // machine.
    machine.SetInterval(kIntervalMs);
    machine.SetLoopCount(0);
    machine.SetState(MailState::Run);
    machine.DoState = [this](tKuvTimeMachine *m) { MailMachineStep(m); };
}

void TKuvMail::ResetMailTimers()
{
    // The mailer starts at the next step, because its last start is set a day back, and today's
    // report may still go out. time1 equals time2, so the not-responding test, which needs time1 <
    // time2, stays quiet until a command is written.
    const QDateTime now = UtcNow();
    m_lastMailerStart = now.addDays(-1);
    m_lastReportDate = Date().addDays(-1);
    m_time1 = m_time2 = now;
}

void TKuvMail::MailMachineStep(tKuvTimeMachine *machine)
{
    // Once stopped, ticks do nothing.
    if (machine->State() == MailState::Stopped)
        return;
    // A stopping module list ends the machine here, before any more mail is written.
    if (m_links.modules.Stopping()) {
        Shutdown(machine);
        return;
    }
    if (machine->State() != MailState::Run) {
        machine->SetState(MailState::Run);
        // Any state other than Run or Stopped is set back to Run, and shown in the module list
        // when the machine has a module line.
        if (machine->Module > 0)
            m_links.modules.SetModuleStatus(machine->Module, MailState::Text(MailState::Run));
    }
    // The step waits while logbook entries are still queued; mail bodies are built from the
    // logbook table.
    if (m_links.logbook.LogbookQueueLength() != 0)
        return;
    // Without its folders the machine would write into and clear whatever folder it runs in.
    if (m_mailerFolder.isEmpty())
        LoadMailSettings();
    // Still empty when reading the settings failed before the folder was set; the step then waits
    // for the next tick.
    if (m_mailerFolder.isEmpty())
        return;
    SendDueMails();
    FetchWhenDue();
    CheckResponses();
    // Every 300 s the settings are read again before the mailer starts, so changed options apply
    // without restarting the engine.
    if (SecondsSince(m_lastMailerStart) >= kMailerStartSeconds) {
        LoadMailSettings();
        StartMailer(false);
        m_lastMailerStart = UtcNow();
    }
}

void TKuvMail::Shutdown(tKuvTimeMachine *machine)
{
    // With a module line, the mailer is started once more with FORCEAUTO and the line is given up;
    // Module -1 keeps this from happening twice.
    if (machine->Module > 0) {
        StartMailer(true);
        m_links.modules.UnregisterModule(machine->Module);
        machine->Module = -1;
    }
    // Disabled and Stopped, so MailMachineStep returns at once if it is still called.
    machine->SetState(MailState::Stopped);
    machine->SetEnabled(false);
}

void TKuvMail::SendDueMails()
{
    using namespace MailLogState;
    // Restores go first: each marks its alarm as closed by the restore, so the alarm pass below no
    // longer finds an alarm whose restore was already mailed.
    SendDue(Tbl::MailLog::namelding, RestoreDue, QStringLiteral("B"), [](auto &t) {
        t.fieldByName(Tbl::MailLog::namelding).setValue(RestoreSent);
        t.fieldByName(Tbl::MailLog::voormelding).setValue(AlarmClosedByRestore);
    });
    SendDue(Tbl::MailLog::voormelding, AlarmDue, QStringLiteral("A"),
            [](auto &t) { t.fieldByName(Tbl::MailLog::voormelding).setValue(AlarmSent); });
}

// A job whose mail cannot be handed over keeps its state, so a later step (or the next start of
// the engine) sends it; only a job handed over is marked sent.
void TKuvMail::SendDue(const TTableField<Tbl::MailLog> &dueField, int dueValue, const QString &letter,
                       const std::function<void(TTableOf<Tbl::MailLog> &)> &markSent)
{
    // Failing to list the jobs ends the run with the fault alarm; nothing has been changed yet.
    QList<Job> jobs;
    try {
        jobs = JobsWhere(dueField, dueValue);
    } catch (const std::exception &) {
        Fail(QStringLiteral("Problem creating e-mail command"));
        return;
    }
    // The state changes of a run reach the disk together; a run cut short by a crash leaves its
    // jobs due, so they are sent again rather than lost.
    TDatabase &db = m_data.Database();
    // A single job, or a transaction the caller already opened, needs no batch of its own.
    const bool batch = jobs.size() > 1 && !db.inTransaction();
    if (batch)
        db.beginTransaction();
    for (const Job &job : jobs) {
        try {
            // SendMail returns without writing for an unknown profile or for an alarm mail the
            // profile does not want; the job is still marked sent.
            SendMail(job.volgNr, job.profile, letter);
            if (EditJob(job.id)) {
                auto &t = *m_data.tblOprMailLog;
                markSent(t);
                t.fieldByName(Tbl::MailLog::Status_Datum).setValue(Now());
                t.post();
            }
        } catch (const std::exception &e) {
            // A failing job is logged and raises the fault. It keeps its due state, and the loop
            // goes on with the next job.
            Log(QStringLiteral("Problem creating e-mail command"));
            Log(QString::fromUtf8(e.what()));
            RaiseMailFault();
        }
    }
    if (batch) {
        try {
            db.commit();
        } catch (const std::exception &) {
            // A failed commit rolls back every state change of the run, so all its jobs stay due
            // and are mailed at a later step.
            db.rollback();
            Fail(QStringLiteral("Problem creating e-mail command"));
        }
    }
}

void TKuvMail::FetchWhenDue()
{
    // An interval of 0 or less turns fetching off. With 5 minutes, a fetch is asked for once 300 s
    // have passed since the last successful one. m_lastFetch moves only on success, so a failed
    // request is tried again at the next step.
    if (m_fetchMinutes <= 0 || SecondsSince(m_lastFetch) < qint64(m_fetchMinutes) * 60)
        return;
    try {
        Log(QStringLiteral("check for new e-mails"));
        RequestMailFetch();
        m_lastFetch = UtcNow();
    } catch (const std::exception &) {
        Fail(QStringLiteral("Problem creating e-mail command"));
    }
}

void TKuvMail::CheckResponses()
{
    // Responses are read at most every 10 s. The stamp moves before the read, so a failing read is
    // not tried again sooner.
    if (SecondsSince(m_lastResponseCheck) < kResponseCheckSeconds)
        return;
    m_lastResponseCheck = UtcNow();
    try {
        ReadMailResponses();
        // Not responding needs all of these: no response for over 600 s, a command written after
        // the last response, that command older than 300 s, and no report of it yet. Example:
        // response at 10:00, command at 10:02, checked at 10:11 gives 660 s and 540 s, so it is
        // reported once. The next response clears the flag.
        if (SecondsSince(m_time1) > kNoResponseSeconds && m_time1 < m_time2 &&
            SecondsSince(m_time2) > kCommandAgeSeconds && !m_notRespondingReported) {
            m_notRespondingReported = true;
            LogTimes(QStringLiteral("Velmora is not responding / response too late"));
            RaiseMailFault();
        }
    } catch (const std::exception &) {
        LogTimes(QStringLiteral("Velmora is not responding / error reading response"));
        RaiseMailFault();
    }
    // The daily report is checked only here, so at most once per 10-second response check.
    DailyReportWhenDue();
}

void TKuvMail::LogTimes(const QString &message)
{
    Log(message);
    Log(QStringLiteral("time1 = ") + LocalTimeText(m_time1) + QStringLiteral(" time2 = ") + LocalTimeText(m_time2) +
        QStringLiteral(" now = ") + TimeToStr(Time()));
}

void TKuvMail::DailyReportWhenDue()
{
    if (!m_reportOn)
        return;
    // after is the seconds past the report time. With 07:00 and now 07:00:25 it is 25, inside the
    // window; at 07:00:00 it is 0 and at 07:01:00 it is 60, both outside. m_lastReportDate is set
    // only once the report was written, which limits it to one per date.
    const int after = m_reportTime.secsTo(Time());
    if (after <= 0 || after >= kReportWindowSeconds || m_lastReportDate == Date())
        return;
    try {
        Log(QStringLiteral("send daily e-mail report"));
        SendMail(-1, m_reportProfile, QStringLiteral("D"));
        m_lastReportDate = Date();
    } catch (const std::exception &) {
        Fail(QStringLiteral("Problem creating e-mail command"));
    }
}

void TKuvMail::Fail(const QString &message)
{
    Log(message);
    RaiseMailFault();
}

void TKuvMail::RaiseMailFault()
{
    // Latched: while m_mailFault is set, further failures are only logged.
    if (m_mailFault)
        return;
    m_mailFault = true;
    m_links.alarm.ProcessAlarm(kMailFaultMessage);
}

// ---------------------------------------------------------------------------------------------
// Sending

void TKuvMail::SendMail(int volgNr, int profile, const QString &letter)
{
    // Callers turn this exception into the fault alarm.
    if (m_mailerFolder.isEmpty())
        throw EMailError(QStringLiteral("the mailer's folder is not known"));
    auto &mail = *m_data.tblMail;
    // An unknown profile sends nothing and is not an error.
    if (!mail.findKey({profile}))
        return;
    // 'A' is the alarm mail; a profile with Voormelding off skips it.
    if (letter == QLatin1String("A") && !mail.fieldByName(Tbl::mail::Voormelding).asBoolean())
        return;
    if (volgNr >= 0)
        Log(QStringLiteral("Send e-mail (%1)").arg(volgNr));
    // volgNr -1 is the daily report, named by date. Any other number is an alarm ('A') or restore
    // ('B') mail, named by letter and sequence number.
    const QString base = volgNr == -1 ? MailFiles::ReportBaseName(Date()) : MailFiles::AlarmBaseName(letter, volgNr);
    const QString stem = m_mailerFolder + base;
    // Old body and command files under the same name are removed first.
    for (const char *ext : {".TXT", ".TMPINI", ".INI"})
        QFile::remove(stem + QLatin1String(ext));
    const QString addresses = MailFiles::Addresses(mail.fieldByName(Tbl::mail::Adressen).asString());
    const QString subject = mail.fieldByName(Tbl::mail::Onderwerp).asString();

    QList<int> reported;
    const QString body = BuildBody(volgNr, mail, reported);
    MailFiles::WriteWhole(stem + QStringLiteral(".TXT"), stem + QStringLiteral(".TMPTXT"), ToWin1252(body));
    // The .INI command is written only once the body file exists; otherwise the mail fails before
    // any command is written.
    if (!QFile::exists(stem + QStringLiteral(".TXT")))
        throw EMailError(QStringLiteral("body file missing: ") + base);
    MailFiles::WriteWhole(stem + QStringLiteral(".INI"), stem + QStringLiteral(".TMPINI"),
                          MailFiles::CommandBytes(MailFiles::SendCommand(base, volgNr == -1, addresses, subject)));
    // Marks a command as written, for the not-responding test in CheckResponses.
    m_time2 = UtcNow();

    // Rows count as reported only once their report is in the mailer's hands.
    for (int id : reported) {
        // Rows gone since they were listed are skipped.
        if (EditJob(id)) {
            m_data.tblOprMailLog->fieldByName(Tbl::MailLog::rapport).setValue(MailLogState::Reported);
            m_data.tblOprMailLog->post();
        }
    }
}

QString TKuvMail::BuildBody(int volgNr, TTableOf<Tbl::mail> &profile, QList<int> &reported)
{
    QString body = MailFiles::HeaderLines(profile.fieldByName(Tbl::mail::Koptekst).asString());
    QList<Job> pending;
    if (volgNr == -1) {
        // Pending rows are listed before the table is built. Each one's ID goes into reported even
        // when its section comes out empty.
        pending = JobsWhere(Tbl::MailLog::rapport, MailLogState::ReportPending);
        if (pending.isEmpty())
            body += MailFiles::NoAlarmsLines(TaalTekst(kTextNoAlarms));
    }
    body += MailFiles::TableStart();
    if (volgNr == -1) {
        for (const Job &job : pending) {
            body += AlarmSection(job.volgNr, profile);
            reported.append(job.id);
        }
    } else {
        body += AlarmSection(volgNr, profile);
    }
    body += MailFiles::TableEnd();
    return body;
}

QString TKuvMail::AlarmSection(int volgNr, TTableOf<Tbl::mail> &profile)
{
    auto &log = *m_data.tblLogboek_Mail;
    std::vector<TLogboekRow> rows;
    log.setFilter(Tbl::Eq(Tbl::Logboek::AlarmVolgnummer, volgNr));
    log.setFiltered(true);
    try {
        for (log.first(); !log.eof(); log.next())
            rows.push_back(TLogboekRow::Read(log));
    } catch (...) {
        // The logbook filter is lifted on failure as well, and then the error goes on.
        log.setFiltered(false);
        throw;
    }
    log.setFiltered(false);
    if (rows.empty())
        return QString();

    // The report starts at the last arrival or restore of the alarm.
    size_t start = rows.size() - 1;
    // Steps back from the last row to the last arrival (6 or 22) or restore (7). With none, start
    // stays 0 and all rows are used. Example: kinds 6, 2, 7, 5 give start 2, so the restore and
    // the row after it are reported.
    while (start > 0 && !StartsAlarmSection(rows[start].sysActieNummer))
        --start;

    QString out;
    const bool adres = profile.fieldByName(Tbl::mail::Loc_Adres).asBoolean();
    const bool telefoon = profile.fieldByName(Tbl::mail::Loc_telefoon).asBoolean();
    const bool memo = profile.fieldByName(Tbl::mail::Loc_memo).asBoolean();
    // With any location option on, one location line is written even when no detail is filled. The
    // details come from the alarm of the section's first row.
    if (adres || telefoon || memo) {
        QStringList details;
        auto &alarm = *m_data.tblMailAlarm;
        auto &loc = *m_data.tblMailLocatie;
        if (alarm.findKey({rows[start].alarmSysNr}) &&
            loc.findKey({alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger()})) {
            const TLokatieRow location = TLokatieRow::Read(loc);
            // Only options that are on and values that are not blank are added, in the order
            // address, place, phone, memo.
            auto add = [&](bool on, const QString &v) {
                if (on && !v.trimmed().isEmpty())
                    details << v;
            };
            add(adres, location.adres);
            add(adres, location.plaats);
            add(telefoon, location.telNumLokatie);
            add(memo, location.memo);
        }
        out += MailFiles::LocationLine(details);
    }
    for (size_t i = start; i < rows.size(); ++i) {
        const TLogboekRow &r = rows[i];
        // A row is shown only when its kind has a selecting field and the profile has that field
        // on.
        const std::optional<TTableField<Tbl::mail>> field = SelectingField(r.sysActieNummer);
        if (!field || !profile.fieldByName(*field).asBoolean())
            continue;
        out += MailFiles::TableRow({DateToStr(r.datum), TimeToStr(r.tijd), QString::number(r.alarmVolgnummer),
                                    PersonName(r.operatorNummer, r.servicemanNummer),
                                    AlarmDescription(r.alarmSysNr, r.oiText), r.gebeurtenis});
    }
    return out;
}

QString TKuvMail::PersonName(int operatorNr, int servicemanNr)
{
    // A row of an operator's action names the operator; the serviceman column would be empty.
    if (operatorNr != 0) {
        auto &op = *m_data.tblMailOperator;
        // An unknown person gives an empty name.
        return op.findKey({operatorNr}) ? TOperatorRow::Read(op).naam : QString();
    }
    auto &sm = *m_data.tblMailServMan;
    return sm.findKey({servicemanNr}) ? TServmanRow::Read(sm).naam : QString();
}

QString TKuvMail::AlarmDescription(int alarmSysNr, const QString &interfaceText)
{
    // The interface's own text wins. Otherwise the result is "location - description", or just the
    // description when the location is unknown, and empty for an unknown alarm.
    const QString oi = interfaceText.trimmed();
    if (!oi.isEmpty())
        return oi;
    auto &alarm = *m_data.tblMailAlarm;
    if (!alarm.findKey({alarmSysNr}))
        return QString();
    QString text;
    auto &loc = *m_data.tblMailLocatie;
    if (loc.findKey({alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger()}))
        text = TLokatieRow::Read(loc).naam + QStringLiteral(" - ");
    return text + alarm.fieldByName(Tbl::Alarm::Omschrijving).asString();
}

// ---------------------------------------------------------------------------------------------
// Fetching and the responses

void TKuvMail::RequestMailFetch()
{
    if (m_mailerFolder.isEmpty())
        throw EMailError(QStringLiteral("the mailer's folder is not known"));
    // The name comes from the time of day; older command files with that name are removed first.
    const QString base = MailFiles::FetchBaseName(TimeToStr(Time()));
    const QString stem = m_mailerFolder + base;
    QFile::remove(stem + QStringLiteral(".TMPINI"));
    QFile::remove(stem + QStringLiteral(".INI"));
    // The command carries a limit of now plus 15 minutes.
    MailFiles::WriteWhole(
        stem + QStringLiteral(".INI"), stem + QStringLiteral(".TMPINI"),
        MailFiles::CommandBytes(MailFiles::FetchCommand(base, Now().addSecs(kFetchLimitMinutes * 60))));
    // Counts as a command written, for the not-responding test.
    m_time2 = UtcNow();
}

void TKuvMail::ReadMailResponses()
{
    // Without settings there is no folder to read.
    if (m_exchangeFolder.isEmpty())
        return;
    // Only whole responses: the mailer writes each under another name and renames it when done.
    const QDir dir(m_exchangeFolder);
    // Sorted by name, so responses are handled in name order.
    const QStringList files = dir.entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return;
    // Any response is a sign of life: time1 moves and a later silence can be reported again.
    m_time1 = UtcNow();
    m_notRespondingReported = false;
    // Files that could not be deleted are skipped. A read failure throws out of the loop and
    // leaves later files for the next check.
    for (const QString &name : files)
        if (!m_undeletable.contains(dir.filePath(name)))
            ReadResponse(dir.filePath(name));
}

void TKuvMail::ReadResponse(const QString &file)
{
    QFile f(file);
    // An unreadable file throws; CheckResponses logs it and raises the fault.
    if (!f.open(QIODevice::ReadOnly))
        throw EMailError(QStringLiteral("cannot read ") + file);
    const QStringList lines = TextLines(f.readAll());
    f.close();

    bool fetch = false, send = false;
    QStringList mails;
    QString message;
    int result = -1;
    // Keys are matched at the start of a line, ignoring case. A later MELDING or RESULTAAT line
    // replaces an earlier one, and a missing RESULTAAT leaves -1.
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("OPDRACHT=OPHALEN"), Qt::CaseInsensitive))
            fetch = true;
        else if (line.startsWith(QLatin1String("OPDRACHT=VERSTUREN"), Qt::CaseInsensitive))
            send = true;
        else if (line.startsWith(QLatin1String("BESTAND"), Qt::CaseInsensitive)) {
            const qsizetype at = line.indexOf(QLatin1Char('['));
            // Only the part from '[' on is kept.
            if (at >= 0)
                mails << line.mid(at);
        } else if (line.startsWith(QLatin1String("MELDING="), Qt::CaseInsensitive))
            message = line.mid(8);
        else if (line.startsWith(QLatin1String("RESULTAAT="), Qt::CaseInsensitive))
            result = ConvertToInt(line.mid(10).trimmed());
    }
    if (fetch) {
        for (const QString &mail : mails) {
            // Mails without the marker word are ignored.
            const qsizetype at = mail.indexOf(kMailWord, 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            // The text after the word and one separator becomes the alarm: '[1] KUV E-MAIL 0123'
            // gives '01,0123'.
            const QString alarm = QStringLiteral("01,") + mail.mid(at + kMailWord.size() + 1);
            m_links.alarm.ProcessAlarm(alarm);
        }
        // For a fetch, results 0 and 32 both count as success, while a send needs 0. A missing
        // result (-1) is a failure in both cases.
        if (result != 0 && result != 32) {
            Log(QStringLiteral("E-mail error: ") + message);
            RaiseMailFault();
        }
    } else if (send && result != 0) {
        Log(QStringLiteral("E-mail error: ") + message);
        RaiseMailFault();
    }
    // A response that stays behind would turn its mails into alarms again at every reading.
    if (!QFile::remove(file) && QFile::exists(file))
        m_undeletable.insert(file);
}

// Starts every mailer named in the platform's mailer ini and returns the process IDs started, with
// FORCEAUTO at shutdown and HIDDEN otherwise. A missing or unreadable ini starts nothing, and a
// std::exception is only logged.
QList<qint64> TKuvMail::StartMailer(bool forced)
{
    QList<qint64> started;
    try {
        QFile ini(PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathMailerComputerIni)));
        if (!ini.exists() || !ini.open(QIODevice::ReadOnly))
            return started;
        for (const QString &line : TextLines(ini.readAll())) {
            // The key is found by upper-casing the line, so its case does not matter.
            const qsizetype at = line.toUpper().indexOf(kMailerKey);
            if (at < 0)
                continue;
            // Paths keep their case here: upper-casing would name another folder.
            QString folder = line.mid(at + kMailerKey.size()).trimmed();
            // Backslashes become '/': 'C:\Mail' gives 'C:/Mail'.
            folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString program = QDir(folder).filePath(kMailerProgram);
            // Lines naming a folder without an executable mailer are skipped.
            if (!QFileInfo(program).isExecutable())
                continue;
            // The folder goes along with the program and its single argument; only positive
            // process IDs are kept.
            const qint64 pid = m_platform.startProgram(
                program, {forced ? QStringLiteral("FORCEAUTO") : QStringLiteral("HIDDEN")}, folder);
            if (pid > 0)
                started << pid;
        }
    } catch (const std::exception &e) {
        Log(QStringLiteral("Problem starting the mailer: ") + QString::fromUtf8(e.what()));
    }
    return started;
}
