// The engine's e-mail machine on a real database with a hand-moved clock: the body and command
// files of a report, the responses of the mailer, fetched mails, the fault alarm and the mailer's
// start.
#include "KuvMail.h"
#include "Adata.h"
#include "FakeAlarmProcessing.h"
#include "FakeClock.h"
#include "FakeLogbookQueue.h"
#include "KuvTimeMachine.h"
#include "MailFiles.h"
#include "ModuleList.h"
#include "SchemaTables.h"
#include "Taal.h"
#include "TempKuvEnvironment.h"
#include "TestDatabase.h"
#include "TestSite.h"
#include "logging.h"
#include "sysutils/SysUtils.h"
#include "text/Win1252.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Decodes a file as Windows-1252, the encoding of the mail files. A missing file gives an empty
// string, so a check on its contents fails instead of aborting the test.
QString ReadText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? FromWin1252(f.readAll()) : QString();
}

// Encodes as Windows-1252, as the mailer writes. A failed open ends only this helper through
// ASSERT_TRUE, not the calling test.
void WriteText(const QString &file, const QString &text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToWin1252(text));
}

// Each test gets a fresh database, a mailer folder stored as option 3, and a machine attached to a
// time machine that holds the fifth module line.
class KuvMailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestDatabase(env.DataDir()));
        CreateDiagnosticList();
        data = std::make_unique<TKuvData>(env.DataDir());
        ASSERT_TRUE(data->Open());
        // The language texts come from the opened tables; TearDown clears these sources before the
        // data is released.
        SetTaalSources(data->tbCommTaal, data->tbCommOptie, env.DataDir());
        mailer = env.Root() + "/scheduler/velmora/";
        // Responses come back in the exchange folder; commands refer to it as ..\KUV, relative to
        // the mailer folder.
        exchange = env.Root() + "/scheduler/KUV/";
        QDir().mkpath(mailer);
        option(3, 0, mailer);
        makeMachine();
        // The engine's module lines; the mail machine has the fifth.
        for (const char *name : {"Oproepen", "Logging", "CheckCall", "Sockets", "e-mail"})
            machine.Module = modules.RegisterModule(name);
    }
    void TearDown() override
    {
        // The machine goes first, before the language sources and the data it reads.
        mail.reset();
        SetTaalSources(nullptr, nullptr, QString());
        data.reset();
        FreeDiagnosticList();
    }

    // Builds the machine with a platform that records log lines and program starts instead of
    // running anything. A start returns a process id of 1000 plus the count started so far (1001,
    // 1002, …), or throws while startFails is set.
    void makeMachine()
    {
        TMailPlatform platform;
        platform.log = [this](const QString &m) { logged << m; };
        platform.startProgram = [this](const QString &p, const QStringList &a, const QString &f) {
            // StartMailer must catch and log this exception.
            if (startFails)
                throw std::runtime_error("no more processes");
            started << p + " " + a.join(' ') + " in " + f;
            return qint64(1000 + started.size());
        };
        mail = std::make_unique<TKuvMail>(*data, TMailLinks{alarm, logbook, modules}, platform);
        mail->ResetMailTimers();
        mail->LoadMailSettings();
        // After Attach, each Tick of the time machine runs the mail steps.
        mail->Attach(machine);
    }

    // Adds a row of option 22 for one field. Rows added after SetUp take effect only after the
    // test calls LoadMailSettings again.
    void option(int field, int numeric, const QString &alpha = QString())
    {
        InsertRow<Tbl::Optie>(data->Database(),
                              {{Tbl::Optie::OptieNummer, 22},
                               {Tbl::Optie::VeldNummer, field},
                               {Tbl::Optie::DataVeldNummeriek, numeric},
                               {Tbl::Optie::DataVeldAlpha, alpha}});
    }
    // Inserts a mail profile with the alarm mail and every event kind on, then returns its ID from
    // the last row after a refresh.
    int profile(const TFieldValues<Tbl::mail> &fields)
    {
        using M = Tbl::mail;
        // The test's own fields come last, so they win over these.
        TFieldValues<M> row{{M::Naam, "Dienst"},
                            {M::Voormelding, true},
                            {M::Rep_ontv, true},
                            {M::Rep_mislukt, true},
                            {M::Rep_oproep, true}};
        row.insert(row.end(), fields.begin(), fields.end());
        InsertRow<M>(data->Database(), row);
        data->tblMail->refresh();
        data->tblMail->last();
        return data->tblMail->fieldByName(Tbl::mail::ID).asInteger();
    }
    // Adds one logbook entry for an alarm sequence number, with kind as SysActieNummer. sysNr
    // defaults to the alarm site() made, so the entry joins that alarm's location and description.
    void logRow(int volgNr, int kind, const QString &event, int serviceman = 0, int operatorNr = 0,
                const QString &oiText = QString(), int sysNr = 0)
    {
        InsertRow<Tbl::Logboek>(data->Database(),
                                {{Tbl::Logboek::Datum, QDate(2026, 12, 13)},
                                 {Tbl::Logboek::Tijd, QTime(14, 5, 9)},
                                 {Tbl::Logboek::AlarmVolgnummer, volgNr},
                                 {Tbl::Logboek::AlarmSysNr, sysNr ? sysNr : alarmSysNr},
                                 {Tbl::Logboek::ServicemanNummer, serviceman},
                                 {Tbl::Logboek::OperatorNummer, operatorNr},
                                 {Tbl::Logboek::SysActieNummer, kind},
                                 {Tbl::Logboek::Gebeurtenis, event},
                                 {Tbl::Logboek::OIText, oiText}});
    }
    // Location 12 with markup, quotes and ampersands in its texts, a blank phone number, alarm 3
    // and serviceman 5, so the escaping of every report field can be checked.
    void site()
    {
        TTestSite site(data->Database());
        site.Location(12, "Gemaal <Noord>",
                      {{Tbl::Lokatie::Adres, "Dijk 1 <script>alert(1)</script>"},
                       {Tbl::Lokatie::Plaats, "Zwolle"},
                       {Tbl::Lokatie::TelNumLokatie, "  "},
                       {Tbl::Lokatie::Memo, "Sleutel & code"}});
        site.Alarm(12, 3, {{Tbl::Alarm::Omschrijving, "Hoog & droog"}});
        data->tblMailAlarm->refresh();
        data->tblMailAlarm->last();
        // Logbook rows are tied to this alarm through its system number.
        alarmSysNr = data->tblMailAlarm->fieldByName(Tbl::Alarm::AlarmSysNr).asInteger();
        site.Serviceman(5, {{Tbl::Servman::Naam, "Jan \"de\" <Piet>"}});
    }
    // States of one mail-log row: profile, alarm mail, restore mail and daily report. found is
    // false, with everything else zero, when no row exists.
    struct Job {
        int profiel, voor, na, rapport;
        bool found;
    };
    Job job(int volgNr)
    {
        auto &t = *data->tblOprMailLog;
        t.refresh();
        // The refresh lets rows written by the machine be seen.
        if (!t.findKey({volgNr}))
            return {0, 0, 0, 0, false};
        using M = Tbl::MailLog;
        return {t.fieldByName(M::Profiel).asInteger(), t.fieldByName(M::voormelding).asInteger(),
                t.fieldByName(M::namelding).asInteger(), t.fieldByName(M::rapport).asInteger(), true};
    }
    // Sorted by name so expectations can list files in a fixed order.
    QStringList files(const QString &dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

    // Declared first, so this clock is in place before the rest is built and is destroyed last.
    // Time moves only when a test sets or advances it.
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(13, 0), Qt::UTC), 3600};
    TempKuvEnvironment env;
    std::unique_ptr<TKuvData> data;
    std::unique_ptr<TKuvMail> mail;
    tKuvTimeMachine machine;
    QString mailer, exchange;
    int alarmSysNr = 0;
    // While set, every program start throws.
    bool startFails = false;
    // The parts the machine is joined to: the alarm processing keeps the messages.
    TFakeAlarmProcessing alarm;
    TFakeLogbookQueue logbook;
    TModuleList modules;
    // Aliases the fake processing's list of messages raised by the machine.
    QStringList &alarms = alarm.alarms;
    QStringList logged, started;
};

TEST_F(KuvMailTest, AnAlarmMailGetsItsBodyAndCommandWithTwoAddressesEscapedOutsideTextsAndTheOperatorsHeader)
{
    site();
    // Address lines with a trailing space come out trimmed and joined with ';'. The CR LF in the
    // subject becomes two spaces, so the text after it stays inside the onderwerp value.
    const int id = profile({{Tbl::mail::Adressen, "dienst@example.org\r\nwacht@example.org "},
                            {Tbl::mail::Onderwerp, "Storing\r\nadres=evil@example.org"},
                            {Tbl::mail::Koptekst, "Kop <b>vet</b> &amp; \u20ac \u0141\U0001F600"},
                            {Tbl::mail::Loc_Adres, true},
                            {Tbl::mail::Loc_memo, true}});
    logRow(123, 4, "Oproep", 5); // before the arrival: not in the report
    logRow(123, 6, "Alarm ontvangen"); // the report starts here
    logRow(123, 9, "Oproep mislukt", 5);
    logRow(123, 2, "Operator", 0, 1); // event kind not selected by the profile
    logRow(124, 6, "Ander alarm");
    // Registers job 123 as an alarm mail for the profile; the next Tick writes it.
    mail->UpdateMailLog(123, MailLogState::KindAlarm, id);

    machine.Tick();

    // Command and body share the base name: A plus the sequence number.
    EXPECT_EQ(files(mailer), QStringList({"A123.INI", "A123.TXT"}));
    const QStringList command = ReadText(mailer + "A123.INI").split("\r\n");
    // The final empty element comes from the CR LF that ends the last line.
    EXPECT_EQ(command,
              QStringList({"[Opdracht]", "omschrijving=KUV Send log", "van=KUV", "aan=velmora3",
                           "terugmelding=..\\KUV\\A123.INI", "[Items]", "item1=item1", "[Item1]", "opdracht=versturen",
                           "type=HTML", "body=.\\A123.TXT", "adres=dienst@example.org;wacht@example.org",
                           "onderwerp=Storing  adres=evil@example.org", "verwijder=JA", ""}));

    const QString body = ReadText(mailer + "A123.TXT");
    EXPECT_TRUE(body.startsWith("<div style=\"color: #000; font: 14px Verdana, arial, sans-serif; \">\r\n"
                                "Kop <b>vet</b> &amp; \u20ac &#321;&#128512;\r\n</BR>&nbsp</div>\r\n<table style="))
        << body.toStdString();
    // With Loc_Adres and Loc_memo on, the location texts are escaped and each is followed by
    // </BR>. The blank phone number adds no line.
    EXPECT_TRUE(
        body.contains(">Dijk 1 &lt;script&gt;alert(1)&lt;/script&gt;</BR>Zwolle</BR>Sleutel &amp; code</BR></td></tr>"))
        << body.toStdString();
    EXPECT_FALSE(body.contains("<script>"));
    EXPECT_EQ(body.count("<tr><td style="), 2); // the arrival and the failed call
    EXPECT_TRUE(body.contains("Gemaal &lt;Noord&gt; - Hoog &amp; droog"));
    EXPECT_TRUE(body.contains("Jan &quot;de&quot; &lt;Piet&gt;"));
    EXPECT_FALSE(body.contains("Ander alarm"));
    EXPECT_TRUE(body.endsWith("</table>\r\n"));
    const Job j = job(123);
    // Writing both files moves the alarm mail from due to sent.
    EXPECT_EQ(j.voor, MailLogState::AlarmSent);
    EXPECT_TRUE(logged.contains("Send e-mail (123)"));
    // A successful hand-over raises no alarm.
    EXPECT_TRUE(alarms.isEmpty());
}

TEST_F(KuvMailTest, TableRowsPadTheirValuesAndNameTheOperatorOfAnOperatorRow)
{
    site();
    // Operator 3 lets the operator row name Ria.
    InsertRow<Tbl::Operator>(data->Database(), {{Tbl::Operator::OperatorNummer, 3}, {Tbl::Operator::Naam, "Ria"}});
    const int id = profile({{Tbl::mail::Adressen, "a@example.org"}, {Tbl::mail::Rep_operator, true}});
    // The outside text is trimmed and then padded to 60 characters.
    logRow(7, 6, "Alarm", 0, 0, "  Tekst van buiten  ");
    logRow(7, 2, "Afgemeld", 5, 3);
    mail->UpdateMailLog(7, MailLogState::KindAlarm, id);
    machine.Tick();
    const QString body = ReadText(mailer + "A7.TXT");
    const QString cell = "<td style=\" padding: 4px; border-right: 1px solid #01487E;\">";
    // The sequence number is padded to 4 ("7   "), the operator name to 20, and the event, in the
    // row's last cell, to 30.
    EXPECT_TRUE(body.contains(cell + "7   &nbsp</td>")) << body.toStdString();
    EXPECT_TRUE(body.contains(cell + QString("Tekst van buiten").leftJustified(60) + "&nbsp</td>"));
    EXPECT_TRUE(body.contains(cell + QString("Ria").leftJustified(20) + "&nbsp</td>"));
    EXPECT_TRUE(
        body.contains("<td style=\" padding: 4px;\" >" + QString("Afgemeld").leftJustified(30) + "&nbsp</td></tr>"));
}

TEST_F(KuvMailTest, WithTheAlarmMailOffNothingIsWrittenButTheJobCountsAsSent)
{
    site();
    const int id = profile({{Tbl::mail::Adressen, "a@example.org"}, {Tbl::mail::Voormelding, false}});
    logRow(123, 6, "Alarm");
    mail->UpdateMailLog(123, MailLogState::KindAlarm, id);
    mail->UpdateMailLog(55, MailLogState::KindAlarm, 999); // a profile that does not exist
    // Both the job whose profile has the alarm mail off and the job with no profile leave the due
    // state without any file being written.
    machine.Tick();
    EXPECT_TRUE(files(mailer).isEmpty());
    EXPECT_EQ(job(123).voor, MailLogState::AlarmSent);
    EXPECT_EQ(job(55).voor, MailLogState::AlarmSent);
}

TEST_F(KuvMailTest, TheRestoreMailClosesTheAlarmMail)
{
    site();
    const int id = profile({{Tbl::mail::Adressen, "a@example.org"}, {Tbl::mail::Rep_herst, true}});
    logRow(40, 6, "Alarm");
    logRow(40, 7, "Rust");
    // KindAlarmAndRestore marks the alarm mail sent at once (checked before the tick), so only the
    // restore mail B40 is written.
    mail->UpdateMailLog(40, MailLogState::KindAlarmAndRestore, id);
    EXPECT_EQ(job(40).voor, MailLogState::AlarmSent);
    machine.Tick();
    EXPECT_TRUE(QFile::exists(mailer + "B40.INI"));
    EXPECT_FALSE(QFile::exists(mailer + "A40.INI"));
    const Job j = job(40);
    EXPECT_EQ(j.na, MailLogState::RestoreSent);
    // Once the restore mail is sent, the alarm state becomes AlarmClosedByRestore.
    EXPECT_EQ(j.voor, MailLogState::AlarmClosedByRestore);
}

TEST_F(KuvMailTest, TheDailyReportIsNamedByTheDateAndMarksItsAlarmsReported)
{
    site();
    const int id = profile({{Tbl::mail::Adressen, "a@example.org"}});
    // Options 1, 4 and 5 hold the report time, the value 1 and the report's profile;
    // LoadMailSettings picks them up.
    option(1, 0, "07:30:00");
    option(4, 1);
    option(5, id);
    mail->LoadMailSettings();
    // Twenty seconds into the report minute. The timers are reset after the clock jumps.
    clock.setLocal(QDateTime(QDate(2026, 12, 5), QTime(7, 30, 20), Qt::UTC));
    mail->ResetMailTimers();
    machine.Tick();
    // The base name is DAGRAP plus year, month and day without leading zeros: 2026, 12 and 5 give
    // DAGRAP2026125.
    ASSERT_TRUE(QFile::exists(mailer + "DAGRAP2026125.INI"));
    EXPECT_TRUE(ReadText(mailer + "DAGRAP2026125.INI").contains("omschrijving=KUV Send report\r\n"));
    // With nothing to report, the body holds language text 623.
    EXPECT_TRUE(ReadText(mailer + "DAGRAP2026125.TXT").contains(TaalTekst(623)));

    // Once a day: a later step of the same minute sends nothing more; the next day's report holds
    // the alarms not reported yet and marks them.
    QFile::remove(mailer + "DAGRAP2026125.INI");
    clock.advanceSeconds(15);
    machine.Tick();
    EXPECT_FALSE(QFile::exists(mailer + "DAGRAP2026125.INI"));

    // Job 9 gets its restore state set to sent by hand before the next day's report.
    logRow(9, 6, "Nacht alarm");
    mail->UpdateMailLog(9, MailLogState::KindAlarmAndRestore, id);
    data->tblOprMailLog->findKey({9});
    data->tblOprMailLog->edit();
    data->tblOprMailLog->fieldByName(Tbl::MailLog::namelding).setValue(MailLogState::RestoreSent);
    data->tblOprMailLog->post();
    clock.setLocal(QDateTime(QDate(2026, 12, 6), QTime(7, 30, 5), Qt::UTC));
    machine.Tick();
    const QString body = ReadText(mailer + "DAGRAP2026126.TXT");
    EXPECT_TRUE(body.contains("Nacht alarm"));
    EXPECT_FALSE(body.contains(TaalTekst(623)));
    // The report marks the job it listed as Reported.
    EXPECT_EQ(job(9).rapport, MailLogState::Reported);
}

TEST_F(KuvMailTest, AFailingResponseRaisesTheSystemAlarmOnce)
{
    // RESULTAAT=0 counts as success: no alarm is raised and the response is removed after reading.
    WriteText(exchange + "A1.INI", "[Terugmelding]\r\nOPDRACHT=VERSTUREN\r\nRESULTAAT=0\r\nMELDING=ok\r\n");
    machine.Tick();
    EXPECT_TRUE(alarms.isEmpty());
    EXPECT_FALSE(QFile::exists(exchange + "A1.INI"));

    // The lower-case .ini file is read and removed as well.
    for (const char *name : {"A2.INI", "A3.ini"})
        WriteText(exchange + name, "OPDRACHT=VERSTUREN\r\nRESULTAAT=5\r\nMELDING=Login denied\r\n");
    clock.advanceSeconds(10);
    machine.Tick();
    // Two failures raise one system alarm, and each is logged.
    EXPECT_EQ(alarms, QStringList({"00,9999071"}));
    EXPECT_EQ(logged.count("E-mail error: Login denied"), 2);
    EXPECT_TRUE(files(exchange).isEmpty());
    EXPECT_TRUE(mail->MailFault());

    // The daily check clears the flag: the next failure raises the alarm again.
    mail->ClearMailFault();
    // A response without RESULTAAT also counts as a failure.
    WriteText(exchange + "A4.INI", "OPDRACHT=VERSTUREN\r\nMELDING=geen resultaat\r\n");
    clock.advanceSeconds(10);
    machine.Tick();
    EXPECT_EQ(alarms.size(), 2);
}

TEST_F(KuvMailTest, FetchedMailsBecomeAlarmMessages)
{
    // RESULTAAT=32 on a fetch sets no fault. Each BESTAND line with "KUV E-MAIL <", a Re: reply
    // included, becomes "01," plus the text after "KUV E-MAIL ". The line without it is skipped.
    WriteText(exchange + "101500.INI",
              "[Terugmelding]\r\nOPDRACHT=OPHALEN\r\nRESULTAAT=32\r\nMELDING=niets\r\n"
              "BESTAND1=[KUV E-MAIL <0012><03><T>\"Hoog water\"]\r\n"
              "BESTAND2=[Re: KUV E-MAIL <0012><04><A>]\r\n"
              "BESTAND3=[geen alarm]\r\n");
    machine.Tick();
    EXPECT_EQ(alarms, QStringList({"01,<0012><03><T>\"Hoog water\"]", "01,<0012><04><A>]"}));
    EXPECT_FALSE(mail->MailFault());
}

TEST_F(KuvMailTest, UpdateMailLogSetsTheStatesOfEachKind)
{
    // Each case gives the kind, whether a row already exists, and the row expected after
    // UpdateMailLog with profile 4.
    struct Case {
        int kind;
        bool existing;
        Job expected;
    } cases[] = {
        {MailLogState::KindAlarm, false, {4, MailLogState::AlarmDue, MailLogState::RestoreNone, 0, true}},
        {MailLogState::KindAlarmAndRestore, false, {4, MailLogState::AlarmSent, MailLogState::RestoreDue, 0, true}},
        {MailLogState::KindRestore, true, {8, MailLogState::AlarmSent, MailLogState::RestoreDue, 2, true}},
        {MailLogState::KindAlarm, true, {4, MailLogState::AlarmDue, MailLogState::RestoreNone, 0, true}},
    };
    int volgNr = 200;
    // A new KindAlarm row gets profile 4 and a due alarm mail. KindAlarmAndRestore starts with the
    // alarm sent and the restore due. KindRestore on an existing row keeps profile 8 and report 2
    // and sets only the restore due. KindAlarm on an existing row resets it fully to profile 4.
    for (const Case &c : cases) {
        ++volgNr;
        if (c.existing)
            InsertRow<Tbl::MailLog>(data->Database(),
                                    {{Tbl::MailLog::VolgNr, volgNr},
                                     {Tbl::MailLog::Profiel, 8},
                                     {Tbl::MailLog::voormelding, 2},
                                     {Tbl::MailLog::namelding, 2},
                                     {Tbl::MailLog::rapport, 2}});
        // Refreshed so that the row just inserted is visible to the machine's table.
        data->tblOprMailLog->refresh();
        mail->UpdateMailLog(volgNr, c.kind, 4);
        const Job j = job(volgNr);
        EXPECT_EQ(j.profiel, c.expected.profiel) << volgNr;
        EXPECT_EQ(j.voor, c.expected.voor) << volgNr;
        EXPECT_EQ(j.na, c.expected.na) << volgNr;
        EXPECT_EQ(j.rapport, c.expected.rapport) << volgNr;
        // The filter checks that UpdateMailLog changed the existing row rather than adding a
        // second one for the same number.
        data->tblMailLog->setFilter(Tbl::Eq(Tbl::MailLog::VolgNr, volgNr));
        data->tblMailLog->setFiltered(true);
        EXPECT_EQ(data->tblMailLog->recordCount(), 1) << volgNr;
        data->tblMailLog->setFiltered(false);
    }
}

TEST_F(KuvMailTest, AResponseIsReadOnlyOnceItIsComplete)
{
    // A file still named .part is left alone: nothing is logged or raised, and the file stays.
    WriteText(exchange + "A8.INI.part", "OPDRACHT=VERSTUREN\r\nRESULTAAT=");
    machine.Tick();
    EXPECT_TRUE(QFile::exists(exchange + "A8.INI.part"));
    EXPECT_TRUE(alarms.isEmpty());
    EXPECT_TRUE(logged.filter("E-mail error").isEmpty());

    WriteText(exchange + "A8.INI.part", "OPDRACHT=VERSTUREN\r\nRESULTAAT=7\r\nMELDING=weg\r\n");
    // Once renamed to .INI, the response is read, logged and removed.
    ASSERT_TRUE(QFile::rename(exchange + "A8.INI.part", exchange + "A8.INI"));
    clock.advanceSeconds(10);
    machine.Tick();
    EXPECT_TRUE(logged.contains("E-mail error: weg"));
    EXPECT_TRUE(files(exchange).isEmpty());
}

TEST_F(KuvMailTest, AMailThatCannotBeHandedOverStaysDueAndSurvivesAStop)
{
    site();
    const int id = profile({{Tbl::mail::Adressen, "a@example.org"}});
    logRow(77, 6, "Alarm");
    // With the mailer folder gone, the command cannot be written.
    ASSERT_TRUE(QDir(mailer).removeRecursively());
    mail->UpdateMailLog(77, MailLogState::KindAlarm, id);
    // Two ticks two seconds apart give two attempts. The job stays due, and the system alarm is
    // raised once.
    machine.Tick();
    clock.advanceSeconds(2);
    machine.Tick();
    EXPECT_EQ(job(77).voor, MailLogState::AlarmDue);
    EXPECT_EQ(logged.count("Problem creating e-mail command"), 2);
    EXPECT_EQ(alarms, QStringList({"00,9999071"}));

    // The engine stops and starts again: the job is still due and goes out once it can.
    modules.SetStopping(true);
    machine.Tick();
    EXPECT_EQ(modules.Lines(), QStringList({"Oproepen", "Logging", "CheckCall", "Sockets", ""}));
    mail.reset();
    modules.SetStopping(false);
    QDir().mkpath(mailer);
    // A new machine on the same database finds the job still due and writes it once the folder
    // exists again.
    makeMachine();
    machine.Tick();
    EXPECT_TRUE(QFile::exists(mailer + "A77.INI"));
    EXPECT_EQ(job(77).voor, MailLogState::AlarmSent);
}

TEST_F(KuvMailTest, TheMailerIsStartedHiddenEveryFiveMinutesAndForcedAtTheStop)
{
    const QString a = env.Root() + "/mailer-a", b = env.Root() + "/mailer-b";
    for (const QString &d : {a, b}) {
        QDir().mkpath(d);
        WriteText(d + "/kuvmailer", "#!/bin/sh\n");
        QFile(d + "/kuvmailer").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString ini = env.Root() + "/pellix32/computer.ini";
    QDir().mkpath(env.Root() + "/pellix32");
    // Keys equal to DRIVE+MAP VELMORA.EXE in either case are used. The OTHER.EXE key and the
    // folder without a program are skipped.
    WriteText(ini,
              "[Computer]\r\nDRIVE+MAP VELMORA.EXE=" + a + "\r\ndrive+map velmora.exe=" + b +
                  "\r\nDRIVE+MAP OTHER.EXE=" + a + "\r\nDRIVE+MAP VELMORA.EXE=" + env.Root() + "/nothing\r\n");
    {
        QFile cfg(env.ConfigFile());
        ASSERT_TRUE(cfg.open(QIODevice::Append));
        // The Paths section of the config points the machine at this ini file.
        cfg.write(("\r\n[Paths]\r\nMailerComputerIni=" + ini + "\r\n").toUtf8());
    }
    machine.Tick();
    // The first tick starts each mailer with HIDDEN, in its own folder.
    EXPECT_EQ(started, QStringList({a + "/kuvmailer HIDDEN in " + a, b + "/kuvmailer HIDDEN in " + b}));
    // After 298 seconds nothing is started; at 300 seconds both mailers start again.
    clock.advanceSeconds(298);
    machine.Tick();
    EXPECT_EQ(started.size(), 2);
    clock.advanceSeconds(2);
    machine.Tick();
    EXPECT_EQ(started.size(), 4);

    // At the stop, two ticks start both mailers with FORCEAUTO and leave the machine Stopped.
    modules.SetStopping(true);
    machine.Tick();
    machine.Tick();
    EXPECT_EQ(started.mid(4), QStringList({a + "/kuvmailer FORCEAUTO in " + a, b + "/kuvmailer FORCEAUTO in " + b}));
    EXPECT_EQ(machine.State(), MailState::Stopped);
}

TEST_F(KuvMailTest, AMailerThatCannotBeStartedIsLogged)
{
    const QString a = env.Root() + "/mailer-a";
    QDir().mkpath(a);
    WriteText(a + "/kuvmailer", "#!/bin/sh\n");
    QFile(a + "/kuvmailer").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString ini = env.Root() + "/pellix32/computer.ini";
    QDir().mkpath(env.Root() + "/pellix32");
    WriteText(ini, "[Computer]\r\nDRIVE+MAP VELMORA.EXE=" + a + "\r\n");
    {
        QFile cfg(env.ConfigFile());
        ASSERT_TRUE(cfg.open(QIODevice::Append));
        cfg.write(("\r\n[Paths]\r\nMailerComputerIni=" + ini + "\r\n").toUtf8());
    }
    startFails = true;
    // StartMailer catches the start's exception, returns an empty result and logs the message.
    EXPECT_TRUE(mail->StartMailer(false).isEmpty());
    EXPECT_TRUE(logged.contains("Problem starting the mailer: no more processes")) << logged.join('\n').toStdString();
}

TEST_F(KuvMailTest, AFetchIsRequestedByTheIntervalAndASilentMailerIsReportedOnce)
{
    // Option 2 is 10: fetches come at 9:05:07, 9:15:07 and 9:25:07 within the 20 minutes the loop
    // covers, three in all.
    option(2, 10);
    mail->LoadMailSettings();
    clock.setLocal(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7), Qt::UTC));
    mail->ResetMailTimers();
    machine.Tick();
    // The base name is the time without separators: 9:05:07 gives 90507.
    const QString base = MailFiles::FetchBaseName(TimeToStr(QTime(9, 5, 7)));
    const QString command = ReadText(mailer + base + ".INI");
    EXPECT_TRUE(command.contains("omschrijving=KUV Get mail\r\n"));
    // limiet is 9:20:07 on the same day, 15 minutes after the fetch, written as year, month, day,
    // hours, minutes and seconds.
    EXPECT_TRUE(command.contains("limiet=20261213092007\r\n"));
    EXPECT_TRUE(command.contains("terugmelding=..\\KUV\\" + base + ".INI\r\n"));
    EXPECT_TRUE(command.endsWith("opdracht=ophalen\r\nactie=ONDERWERP\r\nlocatie=..\\KUV\r\nverwijder=JA\r\n"));
    EXPECT_TRUE(logged.contains("check for new e-mails"));

    // No response ever comes: ten minutes after the last response and five after the next
    // command, the silence is reported, once.
    for (int i = 1; i <= 40; ++i) {
        clock.advanceSeconds(30);
        machine.Tick();
        if (i == 30) {
            EXPECT_EQ(logged.count("Velmora is not responding / response too late"), 0);
        }
    }
    EXPECT_EQ(logged.count("check for new e-mails"), 3);
    EXPECT_EQ(logged.count("Velmora is not responding / response too late"), 1);
    EXPECT_EQ(alarms, QStringList({"00,9999071"}));
}

TEST_F(KuvMailTest, AMachineStartedWithoutItsSettingsReadsThemBeforeItWritesAnything)
{
    site();
    const int id = profile({{Tbl::mail::Adressen, "a@example.org"}});
    logRow(3, 6, "Alarm");
    mail->UpdateMailLog(3, MailLogState::KindAlarm, id);
    TMailPlatform platform;
    platform.log = [](const QString &) {};
    // This machine never had LoadMailSettings called. Its first step in the Run state reads the
    // settings, so the folder comes from option 3 and the command lands there.
    TKuvMail fresh(*data, TMailLinks{alarm, logbook, modules}, platform);
    fresh.ResetMailTimers();
    tKuvTimeMachine m;
    m.SetState(MailState::Run);
    fresh.MailMachineStep(&m);
    EXPECT_EQ(fresh.MailerFolder(), mailer);
    EXPECT_TRUE(QFile::exists(mailer + "A3.INI"));
}

TEST(MailFolder, TheBuiltInWindowsFolderMapsToThePlatformRole)
{
    // The configured MailerFolder stands in for the built-in Windows path, matched regardless of
    // case, surrounding spaces or a trailing backslash. Other paths get forward slashes and a
    // trailing slash.
    TempKuvEnvironment env("[Paths]\r\nMailerFolder=" + QString("/srv/mail/velmora") + "\r\n");
    EXPECT_EQ(TKuvMail::MapMailerFolder("C:\\pellix32\\scheduler\\velmora"), "/srv/mail/velmora/");
    EXPECT_EQ(TKuvMail::MapMailerFolder(" c:\\pellix32\\scheduler\\velmora\\ "), "/srv/mail/velmora/");
    EXPECT_EQ(TKuvMail::MapMailerFolder("/opt/mailer"), "/opt/mailer/");
    EXPECT_EQ(TKuvMail::MapMailerFolder("D:\\mail\\velmora"), "D:/mail/velmora/");

    // With no folder configured, an empty path falls back to a folder under the home directory's
    // .local/share.
    TempKuvEnvironment bare;
    EXPECT_EQ(TKuvMail::MapMailerFolder(""), bare.HomeDir() + "/.local/share/pellix32/scheduler/velmora/");
}

TEST(MailFiles, EscapingAndCommandValues)
{
    // Characters outside Windows-1252 become numeric references (中 as 20013) while € stays.
    // IniValue turns CR and LF each into a space and a tab into a space. Addresses splits on CR,
    // LF or both and trims each address.
    EXPECT_EQ(MailFiles::HtmlEscape("a<b>&\"c' \u20ac \u4e2d"), "a&lt;b&gt;&amp;&quot;c&#39; \u20ac &#20013;");
    EXPECT_EQ(MailFiles::IniValue("x\r\ny\tz"), "x  y z");
    EXPECT_EQ(MailFiles::Addresses("a@x.nl\r\nb@y.nl \rc@z.nl\n"), "a@x.nl;b@y.nl;c@z.nl;");
    EXPECT_EQ(MailFiles::ReportBaseName(QDate(2026, 12, 5)), "DAGRAP2026125");
    EXPECT_EQ(MailFiles::FetchBaseName("9:05:07"), "90507");
}

} // namespace
