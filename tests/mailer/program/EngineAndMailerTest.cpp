// The engine's e-mail machine and kuvmailer together: the command the engine writes is the one the
// mailer carries out, and the mailer's response is the one the engine understands.
#include "Adata.h"
#include "FakeAlarmProcessing.h"
#include "FakeLogbookQueue.h"
#include "KuvMail.h"
#include "KuvTimeMachine.h"
#include "ModuleList.h"
#include "SchemaTables.h"
#include "SmtpSink.h"
#include "TempKuvEnvironment.h"
#include "frmDataForms.h"
#include "logging.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Opens the file for writing only, which truncates any earlier content before the bytes are
// written; a failed open ends this helper alone, since a fatal gtest assertion in a void helper
// returns from the helper and not from the test.
void WriteFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(EngineAndMailer, AnAlarmMailGoesOutAndItsAnswerRaisesNothingWhileARefusedOneRaisesTheAlarm)
{
    TempKuvEnvironment env;
    SmtpSink sink;
    QString why;
    // The sink takes logins for account "kuv" with password "pw-1", the same words written into
    // the config and password file below; if it cannot start, the test is skipped with the reason
    // it gave.
    if (!sink.Start("kuv", "pw-1", why))
        GTEST_SKIP() << why.toStdString();
    // The folder is stored in option row 22, field 3, and the engine's A31.INI command appears in
    // it after the first tick.
    const QString folder = env.Root() + "/scheduler/velmora";
    QDir().mkpath(folder);
    WriteFile(env.Root() + "/password", "pw-1\n");
    // The mailer config points at the sink's loopback port with no transport security, so the
    // login is checked by the sink itself.
    WriteFile(env.ConfigFile(),
              QString("[Mailer]\r\nSmtpServer=127.0.0.1\r\nSmtpPort=%1\r\nSmtpSecurity=NONE\r\n"
                      "Account=kuv\r\nPasswordFile=%2/password\r\n")
                  .arg(sink.Port())
                  .arg(env.Root())
                  .toUtf8());
    // The data directory has to be rebuilt completely before TKuvData can open it.
    ASSERT_TRUE(RunRebuild(env.DataDir(), 1).completed);
    CreateDiagnosticList();
    TKuvData data(env.DataDir());
    ASSERT_TRUE(data.Open());
    InsertRow<Tbl::Optie>(
        data.Database(),
        {{Tbl::Optie::OptieNummer, 22}, {Tbl::Optie::VeldNummer, 3}, {Tbl::Optie::DataVeldAlpha, folder}});
    InsertRow<Tbl::mail>(data.Database(),
                         {{Tbl::mail::Naam, "Dienst"},
                          {Tbl::mail::Adressen, "dienst@example.org"},
                          {Tbl::mail::Onderwerp, "Alarm"},
                          {Tbl::mail::Voormelding, true},
                          {Tbl::mail::Rep_ontv, true}});
    // Alarm number 31 here is the one passed to UpdateMailLog below, and it names the command file
    // A31.INI.
    InsertRow<Tbl::Logboek>(
        data.Database(),
        {{Tbl::Logboek::AlarmVolgnummer, 31}, {Tbl::Logboek::SysActieNummer, 6}, {Tbl::Logboek::Gebeurtenis, "Alarm"}});
    // Refreshed so the mail table sees the row inserted directly into the database before first()
    // is called.
    data.tblMail->refresh();

    TFakeAlarmProcessing alarm;
    const QStringList &alarms = alarm.alarms;
    TFakeLogbookQueue logbook;
    TModuleList modules;
    TMailPlatform platform;
    platform.log = [](const QString &) {};
    // Starting a program is stubbed to do nothing and return 0, so the engine never launches the
    // mailer itself; runMailer below does it.
    platform.startProgram = [](const QString &, const QStringList &, const QString &) { return qint64(0); };
    TKuvMail mail(data, TMailLinks{alarm, logbook, modules}, platform);
    mail.ResetMailTimers();
    mail.LoadMailSettings();
    tKuvTimeMachine machine;
    machine.SetState(MailState::Run);
    // Each Tick of the machine in the Run state runs one step of the engine's mail machine.
    machine.DoState = [&](tKuvTimeMachine *m) { mail.MailMachineStep(m); };
    data.tblMail->first();
    mail.UpdateMailLog(31, MailLogState::KindAlarm, data.tblMail->fieldByName(Tbl::mail::ID).asInteger());
    // One step is enough for the queued alarm mail to be written out as its command file.
    machine.Tick();
    ASSERT_TRUE(QFile::exists(folder + "/A31.INI"));

    // Runs kuvmailer with FORCEAUTO in the exchange folder; it counts as success only if it ends
    // within 60 seconds with exit code 0.
    auto runMailer = [&] {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral(KUV_BUILD_DIR "/bin/kuvmailer"), {QStringLiteral("FORCEAUTO")});
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    ASSERT_TRUE(runMailer());
    ASSERT_EQ(sink.Messages().size(), 1);
    EXPECT_TRUE(sink.Message(sink.Messages().at(0)).contains("\r\nSubject: Alarm\r\n"));
    // With the mail accepted, reading the response raises no alarm and clears every file out of
    // the exchange folder.
    mail.ReadMailResponses();
    EXPECT_TRUE(alarms.isEmpty());
    EXPECT_TRUE(QDir(mail.ExchangeFolder()).entryList(QDir::Files).isEmpty());

    // The same with a wrong password: the mailer answers with its error and the engine raises
    // the e-mail system alarm.
    WriteFile(env.Root() + "/password", "fout\n");
    InsertRow<Tbl::Logboek>(
        data.Database(),
        {{Tbl::Logboek::AlarmVolgnummer, 32}, {Tbl::Logboek::SysActieNummer, 6}, {Tbl::Logboek::Gebeurtenis, "Alarm"}});
    mail.UpdateMailLog(32, MailLogState::KindAlarm, data.tblMail->fieldByName(Tbl::mail::ID).asInteger());
    // The second mail is handed over with SendMail directly instead of through a machine tick.
    mail.SendMail(32, data.tblMail->fieldByName(Tbl::mail::ID).asInteger(), "A");
    ASSERT_TRUE(runMailer());
    mail.ReadMailResponses();
    // The refused login must raise exactly this one alarm, and no second message reaches the sink.
    EXPECT_EQ(alarms, QStringList({"00,9999071"}));
    EXPECT_EQ(sink.Messages().size(), 1);
    FreeDiagnosticList();
}

} // namespace
