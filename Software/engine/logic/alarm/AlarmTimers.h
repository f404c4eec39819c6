#pragma once
// The timers of the alarm form that watch the engine and its surroundings and turn what they find
// into system alarms of location 9999:
//   - Alarm24, every minute: free space on the database's file system (raised once per run), and
//     once a day, at the time of option 15, the 24-hour check of the alarms that must report daily;
//   - tmrSecure, every ten minutes: starts the field interface program when its autostart is on,
//     and re-reads the e-mail settings;
//   - tmrDDEDog, every ten seconds once kicked: the ten open interface watchdogs, which clients
//     kick with "[KUV WD " lines (the open interface server calls KickOIWatchdog).
// The buffer retry, the form's fourth timer, belongs to TAlarm.
//
// Everything runs on the main thread as timer events; time comes from the clock helpers, so tests
// move a FakeClock and fire the timers themselves.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <array>
#include <functional>

class TAlarm;
class TKuvData;
class TLogbookQueue;
class TMailNotification;

// The autostart flag of the field interface program, kept in "KUVLOCAL.INI"; the engine's, which the
// operator may change while it runs.
class TKuvLocalAutostart {
public:
    virtual ~TKuvLocalAutostart() = default;
    virtual bool AutostartKuvLocal() const = 0;
};

// What the timers are joined to; each one must be given.
struct TAlarmTimersLinks {
    // The e-mail notification: its settings re-read, and its fault flag cleared so that its system
    // alarm can be raised again.
    TMailNotification &mail;
    const TKuvLocalAutostart &autostart;
};

// The program folder, and the platform's calls that a test replaces.
struct TAlarmTimersSetup {
    // The program folder that holds the field interface.
    QString programFolder;
    // Starts a program hidden, without waiting: its process id, 0 when it did not start.
    // Default: the platform's process control.
    std::function<qint64(const QString &program)> startProgram;
    // Free bytes of the file system holding the path, -1 when it cannot be asked. Default:
    // TAlarmTimers::DriveFreeBytes.
    std::function<qint64(const QString &path)> freeBytes;
};

// One open interface watchdog: armed by a kick for the minutes the client gives.
struct TOIWatchdog {
    QDateTime deadline; // UTC; invalid: not armed
    QDateTime lastKick; // UTC; invalid: never kicked
    int collisions = 0;
};

class TAlarmTimers : public QObject {
    Q_OBJECT
public:
    static constexpr int kAlarm24Ms = 60000;
    static constexpr int kSecureMs = 600000;
    static constexpr int kSecureFirstMs = 5000;
    static constexpr int kDDEDogMs = 10000;
    static constexpr qint64 kLowDiskBytes = 50000000;
    static constexpr int kWatchdogs = 10;
    static constexpr int kKickPauseSeconds = 35;
    static constexpr int kCollisionLimit = 7;
    static inline const QString kProgramKuvLocal = QStringLiteral("kuvlocal");

    // logbook: where the checks' entries are queued; it and the links outlive the timers.
    TAlarmTimers(TAlarm &alarm, TKuvData &data, TLogbookQueue &logbook, TAlarmTimersLinks links,
                 TAlarmTimersSetup setup, QObject *parent = nullptr);
    ~TAlarmTimers() override;

    // What creating the alarm form does for these timers: the disk check armed, every watchdog
    // cleared, the mail fault flag cleared, Alarm24 running.
    void FormCreate();

    void Alarm24Timer();
    // The main window's first call sets the timer to 5 s; every later one starts the field
    // interface when it should. Every call re-reads the e-mail settings.
    void tmrSecureTimer();
    void tmrDDEDogTimer();
    // A "[KUV WD " kick: minutes 0 or below are ignored; an id outside 0 to 9 counts as 0.
    void KickOIWatchdog(int minutes, int id);

    QTimer &Alarm24() { return m_alarm24; }
    QTimer &tmrSecure() { return m_tmrSecure; }
    QTimer &tmrDDEDog() { return m_tmrDDEDog; }

    bool DiskCheckArmed() const { return m_diskCheckArmed; }
    const TOIWatchdog &Watchdog(int id) const { return m_watchdogs.at(size_t(id)); }
    // The date of the last 24-hour check; invalid before the first.
    QDate LastCheckDate() const { return m_lastCheckDate; }

    // Free bytes of the file system that holds the path; -1 when the query fails.
    static qint64 DriveFreeBytes(const QString &path);
    // The system alarm message of a watchdog.
    static QString WatchdogAlarm(int id);
    // Option 15's text as a time of day in the short time format; invalid when it is none.
    static QTime CheckTimeOf(const QString &text);

private:
    void checkDisk();
    bool checkDue();
    void check24Hour();
    void raise24HourAlarm(int location, int alarmCode);
    void bufferAlarm(int logNr, int location, int alarmCode);
    int alarmSysNr(int location, int alarmCode);
    QTime checkTime();

    TAlarm &m_alarm;
    TKuvData &m_data;
    TLogbookQueue &m_logbook;
    TAlarmTimersLinks m_links;
    TAlarmTimersSetup m_setup;
    QTimer m_alarm24;
    QTimer m_tmrSecure;
    QTimer m_tmrDDEDog;
    bool m_diskCheckArmed = true;
    bool m_secureFirstCall = true;
    std::array<TOIWatchdog, kWatchdogs> m_watchdogs{};
    QDate m_lastCheckDate;
    QDateTime m_checksFrom; // local: check times before this moment were before our start
};
