/*
 * Runs the engine's three periodic checks and turns what they find into alarm messages for
 * TAlarm::ProcessAlarm. Alarm24 ticks once FormCreate starts it and checks the free space where
 * the database lies. Once a day at the check time from the option table, it also raises an alarm
 * for each 24-hour row that has not reported since the last check. tmrSecure reloads the mail
 * settings each round, may start the local field program and rearms itself after each run.
 * tmrDDEDog watches the deadlines that KickOIWatchdog sets and raises the watchdog alarm of each
 * one that passes.
 */
#include "AlarmTimers.h"

#include "Adata.h"
#include "Alarm.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "LogbookKinds.h"
#include "MailNotification.h"
#include "OptieRow.h"
#include "Taal.h"
#include "logging.h"
#include "process/ProcessControl.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>

#include <exception>

namespace {

// Key of the option row whose alpha field holds the daily check time.
constexpr int kOptionCheckTime = 15;
constexpr int kText24Hour = 260;
constexpr int kAlarmType24Hour = 2;
const QString kLowDiskAlarm = QStringLiteral("00,9999041");

void OpenIfClosed(TTable &t)
{
    if (!t.active())
        t.open();
}

QString What(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

TAlarmTimers::TAlarmTimers(TAlarm &alarm, TKuvData &data, TLogbookQueue &logbook, TAlarmTimersLinks links,
                           TAlarmTimersSetup setup, QObject *parent)
    : QObject(parent), m_alarm(alarm), m_data(data), m_logbook(logbook), m_links(links), m_setup(std::move(setup)),
      m_checksFrom(Now().addSecs(-60))
{
    // Hooks left empty in the setup get the real implementations, so a test can replace either
    // one.
    if (!m_setup.startProgram)
        m_setup.startProgram = [](const QString &program) { return ProcessControl::StartHidden(program, {}); };
    if (!m_setup.freeBytes)
        m_setup.freeBytes = &DriveFreeBytes;
    m_alarm24.setInterval(kAlarm24Ms);
    m_tmrSecure.setInterval(kSecureMs);
    m_tmrDDEDog.setInterval(kDDEDogMs);
    connect(&m_alarm24, &QTimer::timeout, this, &TAlarmTimers::Alarm24Timer);
    connect(&m_tmrSecure, &QTimer::timeout, this, &TAlarmTimers::tmrSecureTimer);
    connect(&m_tmrDDEDog, &QTimer::timeout, this, &TAlarmTimers::tmrDDEDogTimer);
}

TAlarmTimers::~TAlarmTimers() = default;

void TAlarmTimers::FormCreate()
{
    // Rearms the one-shot low-disk alarm and forgets all watchdog deadlines and collision counts
    // from before.
    m_diskCheckArmed = true;
    m_watchdogs.fill(TOIWatchdog());
    // A check time that passed within the minute before the start still gets its check, as it
    // would have at the first minute tick; earlier ones were before this run.
    m_checksFrom = Now().addSecs(-60);
    m_links.mail.ClearMailFault();
    m_alarm24.start();
}

// ---------------------------------------------------------------------------------------------
// Alarm24: disk space and the daily 24-hour check

qint64 TAlarmTimers::DriveFreeBytes(const QString &path)
{
    // -1 means unknown (an empty path or a volume that cannot be read), which checkDisk never
    // treats as low.
    if (path.isEmpty())
        return -1;
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return -1;
    return info.bytesFree();
}

void TAlarmTimers::Alarm24Timer()
{
    // The timer is stopped while the checks run and restarted by the guard on every way out, an
    // exception included, so a long check never overlaps the next tick.
    m_alarm24.stop();
    const auto restart = qScopeGuard([this] { m_alarm24.start(kAlarm24Ms); });
    checkDisk();
    // Only the 24-hour part is caught and logged. checkDue has already recorded the date by then,
    // so a check that fails part way is not repeated for that date.
    try {
        if (checkDue())
            check24Hour();
    } catch (const std::exception &e) {
        LogDebug(QStringLiteral("24-uurs check: ") + What(e));
    }
}

// Measured on the file system that holds the database, whatever its path looks like.
void TAlarmTimers::checkDisk()
{
    // The low-disk alarm is raised once per run; after it, nothing is measured until FormCreate
    // rearms the check.
    if (!m_diskCheckArmed)
        return;
    const qint64 free = m_setup.freeBytes(m_data.DataDirectory());
    if (free >= 0 && free < kLowDiskBytes) {
        m_diskCheckArmed = false;
        m_alarm.ProcessAlarm(kLowDiskAlarm);
    }
}

QTime TAlarmTimers::CheckTimeOf(const QString &text)
{
    // The text must have two or three integer parts split at the locale's time separator: "6:30"
    // gives 06:30:00, and "6:30:15" keeps its seconds. A part that is not a number gives an
    // invalid time, as does an out-of-range value such as "25:00", and checkDue then never fires.
    const QStringList parts = Trim(text).split(FormatSettings().TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return QTime();
    int hms[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        hms[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return QTime();
    }
    return QTime(hms[0], hms[1], hms[2]);
}

QTime TAlarmTimers::checkTime()
{
    auto &opt = *m_data.tbCommOptie;
    OpenIfClosed(opt);
    // Without the option row there is no daily check.
    if (!opt.findKey({kOptionCheckTime}))
        return QTime();
    return CheckTimeOf(TOptieRow::Read(opt).dataVeldAlpha);
}

// Due once per date, at the first tick at or after the check time: a tick that comes late (even
// past midnight) still runs the check it was due for, and a date is never checked twice.
bool TAlarmTimers::checkDue()
{
    const QTime at = checkTime();
    if (!at.isValid())
        return false;
    const QDateTime now = Now();
    // With a check time of 06:00, a tick at 00:30 makes the due time 06:00 of the day before, so a
    // check missed before midnight still runs.
    QDateTime due(now.date(), at, Qt::UTC);
    if (now < due)
        due = due.addDays(-1);
    // A due time earlier than a minute before the start belongs to an earlier run: starting at
    // 10:00 with a check time of 06:00 skips that day's check.
    if (due < m_checksFrom)
        return false;
    if (m_lastCheckDate.isValid() && due.date() <= m_lastCheckDate)
        return false;
    m_lastCheckDate = due.date();
    return true;
}

void TAlarmTimers::check24Hour()
{
    LogDebug(QStringLiteral("start check 24-uurs meldingen"));
    auto &t = *m_data.tbComm24uur;
    OpenIfClosed(t);
    for (t.first(); !t.eof(); t.next()) {
        const int location = t.fieldByName(Tbl::Stat24u::Lokatiecode).asInteger();
        const int alarmCode = t.fieldByName(Tbl::Stat24u::AlarmCode).asInteger();
        try {
            // A row that has not reported since the last check raises its alarm. A row that has
            // reported gets its flag cleared, so it must report again before the next check.
            if (!t.fieldByName(Tbl::Stat24u::Ok24uur).asBoolean()) {
                raise24HourAlarm(location, alarmCode);
            } else {
                t.edit();
                t.fieldByName(Tbl::Stat24u::Ok24uur).setValue(false);
                t.post();
            }
        } catch (const std::exception &e) {
            // One row that cannot be handled does not keep the others from their check.
            if (t.state() == DataSetState::Edit || t.state() == DataSetState::Insert)
                t.cancel();
            LogDebug(QStringLiteral("24-uurs check %1,%2: ").arg(location).arg(alarmCode) + What(e));
        }
    }
    LogDebug(QStringLiteral("einde check 24-uurs meldingen"));
    m_links.mail.ClearMailFault();
}

void TAlarmTimers::raise24HourAlarm(int location, int alarmCode)
{
    // The logbook number is drawn first because it seeds the alarm number. The logbook entry is
    // queued under it whether the alarm got a number or went to the buffer.
    const int logNr = m_alarm.NextLogNumber();
    const int number = m_alarm.NextAlarmNumber(logNr);
    if (number >= 0) {
        m_alarm.insertMaster(number, location, alarmCode, kAlarmType24Hour, logNr, QString());
    } else {
        // With all 99 numbers in use, the alarm waits in Meld_Buf.DB, and tmrBuffer is started so
        // the buffer gives it a number once one comes free.
        bufferAlarm(logNr, location, alarmCode);
        m_alarm.tmrBuffer().start();
    }
    const QDateTime now = Now();
    m_logbook.QueueLogbookEntry(logNr, alarmSysNr(location, alarmCode), 0, now, now, 0, LogbookKind::k24HourCheck,
                                TaalTekst(kText24Hour), QString(), QString());
}

void TAlarmTimers::bufferAlarm(int logNr, int location, int alarmCode)
{
    auto &buf = *m_data.tblMeldBuf;
    OpenIfClosed(buf);
    // A sequence number that is already buffered is not buffered twice.
    if (buf.findKey({logNr}))
        return;
    auto &instel = *m_data.tbInstel;
    OpenIfClosed(instel);
    instel.first();
    // The alarm sequence counter comes from the first Instel row, or is 0 when that table is
    // empty; location, code and type are stored as text.
    const int counter = instel.eof() ? 0 : instel.fieldByName(Tbl::Instel::AlarmVolgnummer).asInteger();
    buf.insert();
    buf.fieldByName(Tbl::Meld_Buf::VolgNummer).setValue(logNr);
    buf.fieldByName(Tbl::Meld_Buf::Lokatiecode).setValue(QString::number(location));
    buf.fieldByName(Tbl::Meld_Buf::Alarmcode).setValue(QString::number(alarmCode));
    buf.fieldByName(Tbl::Meld_Buf::Alarmtype).setValue(QString::number(kAlarmType24Hour));
    buf.fieldByName(Tbl::Meld_Buf::Waarde).setValue(QStringLiteral("1"));
    buf.fieldByName(Tbl::Meld_Buf::AlarmVolg).setValue(counter);
    buf.post();
    LogDebug(QStringLiteral("Buffered: [%1,%2,%3]").arg(location).arg(alarmCode).arg(logNr));
}

int TAlarmTimers::alarmSysNr(int location, int alarmCode)
{
    auto &alarm = *m_data.tbAlarm;
    OpenIfClosed(alarm);
    // 0 when the alarm has no definition.
    return alarm.findKey({location, alarmCode}) ? alarm.fieldByName(Tbl::Alarm::AlarmSysNr).asInteger() : 0;
}

// ---------------------------------------------------------------------------------------------
// tmrSecure: the field interface program and the e-mail settings

void TAlarmTimers::tmrSecureTimer()
{
    // The first run only loads the mail settings and schedules the next run after kSecureFirstMs.
    // Every later run waits kSecureMs and may start the local program.
    m_tmrSecure.stop();
    m_tmrSecure.setInterval(kSecureMs);
    if (m_secureFirstCall) {
        m_secureFirstCall = false;
        m_tmrSecure.setInterval(kSecureFirstMs);
    } else if (m_links.autostart.AutostartKuvLocal()) {
        const QFileInfo program(QDir(m_setup.programFolder), kProgramKuvLocal);
        // A second copy ends at once by itself, so starting it every round is harmless.
        if (!m_setup.programFolder.isEmpty() && program.isFile())
            m_setup.startProgram(program.absoluteFilePath());
    }
    m_links.mail.LoadMailSettings();
    m_tmrSecure.start();
}

// ---------------------------------------------------------------------------------------------
// tmrDDEDog: the open interface watchdogs

QString TAlarmTimers::WatchdogAlarm(int id)
{
    // Watchdog 0 has a text of its own; every other id is placed into the text, followed by a '1'.
    if (id == 0)
        return QStringLiteral("00,9999051");
    return QStringLiteral("00,99991%1").arg(id) + QLatin1Char('1');
}

void TAlarmTimers::KickOIWatchdog(int minutes, int id)
{
    // A kick of zero or fewer minutes sets no deadline and counts no collision.
    if (minutes <= 0)
        return;
    // An id out of range is taken as watchdog 0.
    if (id < 0 || id >= kWatchdogs)
        id = 0;
    m_tmrDDEDog.stop();
    const QDateTime now = UtcNow();
    TOIWatchdog &w = m_watchdogs.at(size_t(id));
    // A kick at least kKickPauseSeconds after the previous one lowers the count by 1, not below 0;
    // a quicker kick raises it by 2. Above kCollisionLimit, each further quick kick raises the
    // alarm. Kicks that come too close together therefore climb: three quick kicks after a first
    // one give 6.
    if (!w.lastKick.isValid() || now.addSecs(-kKickPauseSeconds) >= w.lastKick) {
        w.collisions = qMax(0, w.collisions - 1);
    } else {
        w.collisions += 2;
        if (w.collisions > kCollisionLimit) {
            LogDebug(QStringLiteral("OI watchdog collision, id:%1").arg(id));
            m_alarm.ProcessAlarm(WatchdogAlarm(id));
        }
    }
    w.lastKick = now;
    // Each kick moves the deadline to the given minutes from now and restarts the timer from this
    // kick.
    w.deadline = now.addSecs(qint64(minutes) * 60);
    m_tmrDDEDog.start(kDDEDogMs);
}

void TAlarmTimers::tmrDDEDogTimer()
{
    m_tmrDDEDog.stop();
    const QDateTime now = UtcNow();
    for (int id = 0; id < kWatchdogs; ++id) {
        TOIWatchdog &w = m_watchdogs.at(size_t(id));
        if (!w.deadline.isValid() || w.deadline >= now)
            continue;
        LogDebug(QStringLiteral("OI watchdog timeout, id:%1").arg(id), 0, QStringLiteral("tmrDDEDog"));
        // The deadline is cleared after its alarm, so one missed kick raises one alarm until the
        // next kick sets a new deadline.
        w.deadline = QDateTime();
        m_alarm.ProcessAlarm(WatchdogAlarm(id));
    }
    // The timer keeps running even when no deadline is left.
    m_tmrDDEDog.start(kDDEDogMs);
}
