// Queues 1,000 alarm mails over ten report profiles and sends them through the engine's e-mail
// machine and kuvmailer into a local SMTP server. Prints the mails per second end to end (from the
// first step of the machine until the server holds every mail) and the engine's own CPU time per
// mail (queueing, writing the bodies and commands, reading the responses). Targets: at least 50
// mails per second; the engine under 2 ms per mail.
#include "Adata.h"
#include "AlarmProcessing.h"
#include "FakeLogbookQueue.h"
#include "KuvMail.h"
#include "KuvTimeMachine.h"
#include "ModuleList.h"
#include "SchemaTables.h"
#include "SmtpSink.h"
#include "TempKuvEnvironment.h"
#include "TestDatabase.h"
#include "logging.h"
#include "process/ProcessControl.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {

// The alarm processing as the mail machine sees it: only its fault alarms come here.
class TCountedFaults : public TAlarmProcessing {
public:
    // Counts each fault alarm the mail machine raises and answers 1; the comma expression
    // increments first, then yields 1, and the total is printed as "fault alarms" at the end.
    int ProcessAlarm(const QString &) override { return ++count, 1; }
    int LastLogNumber() const override { return 0; }
    int NextLogNumber() override { return 0; }
    bool AcceptCall(const QString &) override { return false; }
    void CloseAlarm(int) override { }
    void ReleaseAlarmOutput(int) override { }
    int count = 0;
};

// Mail n goes to profile (n - 1) % kProfiles + 1, so with 1,000 mails and 10 profiles each profile
// gets 100: mail 1 to profile 1, mail 10 to profile 10, mail 11 to profile 1 again.
constexpr int kMails = 1000;
constexpr int kProfiles = 10;

// User plus system CPU time of this process, in ms; children such as kuvmailer are not in
// RUSAGE_SELF. Example: 1 s user and 250,000 µs system give 1000 + 250 = 1250 ms.
double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Opening for writing truncates the file; when it cannot be opened nothing is written and nothing
// is reported.
void Write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempKuvEnvironment env;
    SmtpSink sink;
    QString why;
    // The account and password given here must match the Account and the password file written
    // below, or the mailer's login to the sink fails.
    if (!sink.Start(QStringLiteral("kuv"), QStringLiteral("bench-pw"), why)) {
        std::printf("no SMTP server: %s\n", qPrintable(why));
        return 1;
    }
    const QString folder = env.Root() + QStringLiteral("/scheduler/velmora");
    QDir().mkpath(folder);
    // kuvmailer is reached through a link in this folder; the same folder is named in computer.ini
    // and in option 22, field 3.
    QFile::link(QStringLiteral(KUV_BUILD_DIR "/bin/kuvmailer"), folder + QStringLiteral("/kuvmailer"));
    Write(env.Root() + QStringLiteral("/password"), "bench-pw\n");
    Write(env.Root() + QStringLiteral("/computer.ini"), ("DRIVE+MAP VELMORA.EXE=" + folder + "\r\n").toUtf8());
    // %1 is the environment's root, %2 the sink's port; SmtpSecurity=NONE, as the sink is plain
    // SMTP on the loopback address.
    Write(env.ConfigFile(),
          QStringLiteral("[Paths]\r\nMailerComputerIni=%1/computer.ini\r\n"
                         "[Mailer]\r\nSmtpServer=127.0.0.1\r\nSmtpPort=%2\r\nSmtpSecurity=NONE\r\n"
                         "Account=kuv\r\nPasswordFile=%1/password\r\nSender=kuv@example.org\r\n")
              .arg(env.Root())
              .arg(sink.Port())
              .toUtf8());

    if (!MakeTestDatabase(env.DataDir())) {
        std::printf("the database could not be made\n");
        return 1;
    }
    CreateDiagnosticList();
    TKuvData data(env.DataDir());
    if (!data.Open())
        return 1;
    TDatabase &db = data.Database();
    InsertRow<Tbl::Optie>(
        db, {{Tbl::Optie::OptieNummer, 22}, {Tbl::Optie::VeldNummer, 3}, {Tbl::Optie::DataVeldAlpha, folder}});
    InsertRow<Tbl::Lokatie>(
        db, {{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}, {Tbl::Lokatie::Adres, "Dijk 1"}});
    InsertRow<Tbl::Alarm>(
        db, {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 3}, {Tbl::Alarm::Omschrijving, "Hoog water"}});
    // After the refresh, the last row's AlarmSysNr is taken as the number of the alarm just
    // inserted; the logbook rows below point at it.
    data.tblMailAlarm->refresh();
    data.tblMailAlarm->last();
    const int sysNr = data.tblMailAlarm->fieldByName(Tbl::Alarm::AlarmSysNr).asInteger();
    // One transaction for the ten profiles and the 1,000 logbook rows, committed before the mail
    // table is refreshed.
    db.beginTransaction();
    for (int p = 1; p <= kProfiles; ++p)
        InsertRow<Tbl::mail>(
            db,
            {{Tbl::mail::Naam, QStringLiteral("Profiel %1").arg(p)},
             {Tbl::mail::Adressen, QStringLiteral("dienst%1@example.org\r\nwacht%1@example.org").arg(p)},
             {Tbl::mail::Onderwerp, "Alarm"},
             {Tbl::mail::Koptekst, "Storing"},
             {Tbl::mail::Voormelding, true},
             {Tbl::mail::Rep_ontv, true},
             {Tbl::mail::Loc_Adres, true}});
    // Logbook rows with AlarmVolgnummer 1 to 1,000, the same numbers that UpdateMailLog is given
    // below.
    for (int n = 1; n <= kMails; ++n)
        InsertRow<Tbl::Logboek>(db,
                                {{Tbl::Logboek::Datum, QDate::currentDate()},
                                 {Tbl::Logboek::Tijd, QTime::currentTime()},
                                 {Tbl::Logboek::AlarmVolgnummer, n},
                                 {Tbl::Logboek::AlarmSysNr, sysNr},
                                 {Tbl::Logboek::SysActieNummer, 6},
                                 {Tbl::Logboek::Gebeurtenis, "Alarm ontvangen"}});
    db.commit();
    data.tblMail->refresh();

    TCountedFaults faults;
    TFakeLogbookQueue logbook; // no entries wait
    TModuleList modules;
    TMailPlatform platform;
    platform.log = [](const QString &) {};
    QList<qint64> mailers;
    // Each mailer's process id is kept so that it can be terminated at the end; the machine itself
    // does not end it.
    platform.startProgram = [&](const QString &program, const QStringList &args, const QString &dir) {
        const qint64 pid = ProcessControl::StartHidden(program, args, dir);
        mailers << pid;
        return pid;
    };
    TKuvMail mail(data, TMailLinks{faults, logbook, modules}, platform);
    tKuvTimeMachine machine;
    machine.SetState(MailState::Run);
    machine.DoState = [&](tKuvTimeMachine *m) { mail.MailMachineStep(m); };
    mail.ResetMailTimers();
    mail.LoadMailSettings();

    double cpu = 0;
    QElapsedTimer wall;
    wall.start();
    // The figure per mail queued covers UpdateMailLog alone; cpu adds the first Tick and, later,
    // ReadMailResponses, but none of the waiting in between.
    double before = CpuMs();
    for (int n = 1; n <= kMails; ++n)
        mail.UpdateMailLog(n, MailLogState::KindAlarm, (n - 1) % kProfiles + 1);
    const double queued = CpuMs();
    machine.Tick(); // writes every due mail and starts the mailer
    cpu += CpuMs() - before;
    std::printf("engine cpu ms per mail queued: %.3f\n", (queued - before) / kMails);

    const QString exchange = mail.ExchangeFolder();
    // Waits at most 300 s of wall time in 20 ms naps; seconds is taken here, so the rate runs from
    // the queueing up to the last mail in the sink, or to the timeout.
    while (sink.Messages().size() < kMails && wall.elapsed() < 300000)
        QThread::msleep(20);
    const double seconds = wall.elapsed() / 1000.0;
    const int arrived = int(sink.Messages().size());
    // A further wait of at most 10 s, until the exchange folder holds one .ini file per mail,
    // before the responses are read.
    while (QDir(exchange).entryList({QStringLiteral("*.ini")}, QDir::Files).size() < kMails && wall.elapsed() < 310000)
        QThread::msleep(20);
    before = CpuMs();
    mail.ReadMailResponses();
    cpu += CpuMs() - before;

    std::printf("mails arrived: %d of %d\n", arrived, kMails);
    std::printf("mails per second: %.0f\n", arrived / seconds);
    std::printf("engine cpu ms per mail: %.3f\n", cpu / kMails);
    std::printf("fault alarms: %d\n", faults.count);
    // The resident mailer was started here; end it.
    for (qint64 pid : mailers)
        ProcessControl::Terminate(pid);
    // Exit code 0 only when every queued mail reached the sink.
    return arrived == kMails ? 0 : 1;
}
