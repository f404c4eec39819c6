#pragma once
// The engine's e-mail machine. The engine speaks no mail protocol: it writes command files into
// the outside mailer's folder (an HTML body and a send command per report, a fetch command now and
// then) and reads the mailer's response files from the exchange folder beside it ("..\KUV").
// MailLog.db records per alarm which mails are due; the profiles of mail.db say who gets what.
// Fetched mails become alarm messages; every failure raises the e-mail system alarm once.
//
// Runs on the main thread as the step of the timer machine "e-mail" (2000 ms). All time comes
// from the clock helpers, so tests drive it with a hand-moved clock.

#include "MailNotification.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

class TAlarmProcessing;
class TKuvData;
class TLogbookQueue;
class TModuleList;
#include "TypedTables.h"
class tKuvTimeMachine;

// States of the machine, with the texts of its module line.
namespace MailState {
constexpr unsigned Run = 1; // sending, fetching and reading responses
constexpr unsigned Stopped = 2; // the engine stops: the mailer was started once more, forced
QString Text(unsigned state);
} // namespace MailState

// The per-alarm states of MailLog.db.
namespace MailLogState {
// voormelding: the alarm mail
constexpr int AlarmNone = 0;
constexpr int AlarmDue = 1;
constexpr int AlarmSent = 2;
constexpr int AlarmClosedByRestore = 3;
// namelding: the restore mail
constexpr int RestoreNone = 0;
constexpr int RestoreDue = 1;
constexpr int RestoreSent = 2;
// rapport: the daily report
constexpr int ReportPending = 0;
constexpr int Reported = 2;
// The kinds of UpdateMailLog.
constexpr int KindAlarm = 1;
constexpr int KindRestore = 2;
constexpr int KindAlarmAndRestore = 3;
} // namespace MailLogState

// What the machine is joined to; each one must be given.
struct TMailLinks {
    // Fetched mails (format "00" or "01") and the fault alarm; 1 handled, 0 refused.
    TAlarmProcessing &alarm;
    // The machine sends nothing while logbook entries wait to be written.
    const TLogbookQueue &logbook;
    // The machine's module line, and the engine's stop flag.
    TModuleList &modules;
};

// Where the machine's lines go and how it starts the mailer: the platform's unless a test gives
// its own.
struct TMailPlatform {
    std::function<void(const QString &message)> log; // default: the diagnostic log, "e-mail"
    // Starts a program in the background (no shell); its process id, 0 on failure.
    std::function<qint64(const QString &program, const QStringList &args, const QString &folder)> startProgram;
};

class TKuvMail : public QObject, public TMailNotification {
    Q_OBJECT
public:
    // data: the engine's data module, whose mail views the machine uses. Time comes from the clock
    // helpers.
    TKuvMail(TKuvData &data, TMailLinks links, TMailPlatform platform = {}, QObject *parent = nullptr);

    // Makes the timer machine "e-mail" this machine's: its interval, one step per tick, the step.
    void Attach(tKuvTimeMachine &machine);
    static constexpr int kIntervalMs = 2000;

    // The step of the timer machine, and its start-up routine.
    void MailMachineStep(tKuvTimeMachine *machine);
    void ResetMailTimers();

    void LoadMailSettings() override;
    void UpdateMailLog(int volgNr, int kind, int profile) override;
    // volgNr -1: the daily report. Throws EMailError when the files cannot be written.
    void SendMail(int volgNr, int profile, const QString &letter);
    void RequestMailFetch();
    void ReadMailResponses();
    void RaiseMailFault();
    // The mailer named by "computer.ini"; the process ids of the programs started.
    QList<qint64> StartMailer(bool forced);

    QString PersonName(int operatorNr, int servicemanNr);
    QString AlarmDescription(int alarmSysNr, const QString &interfaceText);

    // The mail fault flag: set when the system alarm was raised; the daily check clears it.
    bool MailFault() const { return m_mailFault; }
    void ClearMailFault() override { m_mailFault = false; }

    // The settings as LoadMailSettings read them.
    QTime ReportTime() const { return m_reportTime; }
    int FetchMinutes() const { return m_fetchMinutes; }
    bool ReportOn() const { return m_reportOn; }
    int ReportProfile() const { return m_reportProfile; }
    QString MailerFolder() const { return m_mailerFolder; } // ends in '/'
    QString ExchangeFolder() const { return m_exchangeFolder; } // ends in '/'

    // The mailer folder of option 22 field 3 as a path here: the built-in Windows default maps to
    // the platform configuration's role, '\' becomes '/', and a '/' ends it.
    static QString MapMailerFolder(const QString &optionText);

private:
    struct Job {
        int id, volgNr, profile;
    };
    QList<Job> JobsWhere(const TTableField<Tbl::MailLog> &field, int value);
    void SendDueMails();
    void SendDue(const TTableField<Tbl::MailLog> &dueField, int dueValue, const QString &letter,
                 const std::function<void(TTableOf<Tbl::MailLog> &)> &markSent);
    bool EditJob(int id);
    void FetchWhenDue();
    void CheckResponses();
    void DailyReportWhenDue();
    void Shutdown(tKuvTimeMachine *machine);
    void Fail(const QString &message);
    void LogTimes(const QString &message);
    QString BuildBody(int volgNr, TTableOf<Tbl::mail> &profile, QList<int> &reported);
    QString AlarmSection(int volgNr, TTableOf<Tbl::mail> &profile);
    void ReadResponse(const QString &file);
    void Log(const QString &message);

    TKuvData &m_data;
    TMailLinks m_links;
    TMailPlatform m_platform;

    // Settings (option 22).
    QTime m_reportTime{0, 0};
    int m_fetchMinutes = 0;
    QString m_mailerFolder;
    QString m_exchangeFolder;
    bool m_reportOn = false;
    int m_reportProfile = -1;

    // Machine state.
    QDateTime m_lastMailerStart;
    QDate m_lastReportDate;
    QDateTime m_lastFetch;
    QDateTime m_lastResponseCheck;
    QDateTime m_time1; // last response found
    QDateTime m_time2; // last command written
    bool m_notRespondingReported = false;
    bool m_mailFault = false;
    QSet<QString> m_undeletable; // responses read that could not be deleted
};
