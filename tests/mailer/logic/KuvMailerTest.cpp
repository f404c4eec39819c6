// kuvmailer against real servers on loopback: an SMTP server (aiosmtpd) that takes the mail, one
// that refuses the login, and an IMAP server (dovecot) of the test's own to fetch from.
#include "KuvMailer.h"
#include "FreePort.h"
#include "SmtpSink.h"
#include "TempKuvEnvironment.h"
#include "text/Win1252.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <pwd.h>
#include <unistd.h>

namespace {

// The same password goes into the password file, the SMTP sink and the dovecot users file; two
// tests check that it never reaches the log or a response.
const QString kPassword = QStringLiteral("Geheim-7x!");

QString ReadText(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened reads as an empty string, so a missing response fails its
    // contains() checks instead of stopping the test.
    return f.open(QIODevice::ReadOnly) ? FromWin1252(f.readAll()) : QString();
}

void WriteBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // An ASSERT in a void helper leaves only this helper on failure; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The folders of one mailer: <root>/scheduler/velmora with the exchange folder KUV beside it.
class MailerWorld {
public:
    explicit MailerWorld(TempKuvEnvironment &env) : m_env(env)
    {
        QDir().mkpath(Folder());
        QDir().mkpath(Exchange());
        // The password file gets a trailing newline; Configure points PasswordFile at it.
        WriteBytes(env.Root() + "/password", kPassword.toUtf8() + "\n");
    }
    QString Folder() const { return m_env.Root() + "/scheduler/velmora"; }
    QString Exchange() const { return m_env.Root() + "/scheduler/KUV"; }

    void Configure(const QString &lines)
    {
        // Opened WriteOnly, the whole configuration is rewritten on each call, and the caller's
        // lines must end in CRLF themselves. The StartTls test calls it twice, the second time
        // with the same server lines plus CaFile.
        QFile cfg(m_env.ConfigFile());
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(("[Mailer]\r\nAccount=kuv\r\nPasswordFile=" + m_env.Root() + "/password\r\n" +
                   "Sender=meldkamer@example.org\r\n" + lines)
                      .toUtf8());
    }
    // Runs kuvmailer once over the waiting commands, as the engine does at its stop.
    int RunOnce()
    {
        QProcess p;
        p.setWorkingDirectory(Folder());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        // Runs with FORCEAUTO in the mailer's folder, and its output goes to the test's own. A run
        // that outlasts 60 s yields -1, which the callers' ASSERT_EQ against 0 turns into a
        // failure.
        p.start(QStringLiteral(KUV_BUILD_DIR "/bin/kuvmailer"), {QStringLiteral("FORCEAUTO")});
        if (!p.waitForFinished(60000))
            return -1;
        return p.exitCode();
    }
    void Command(const QString &base, const QStringList &item, const QString &fileName = QString(),
                 const QString &response = QString())
    {
        // The response path defaults to ..\KUV\<base>.INI in backslash form, which from Folder()
        // is the Exchange() folder. A caller may give another response path or another command
        // file name; for example, Command("A5", ..., "A5.TMPINI") writes A5.TMPINI whose response
        // is still ..\KUV\A5.INI.
        QStringList lines{"[Opdracht]",
                          "omschrijving=KUV Send log",
                          "van=KUV",
                          "aan=velmora3",
                          "terugmelding=" + (response.isEmpty() ? "..\\KUV\\" + base + ".INI" : response),
                          "[Items]",
                          "item1=item1",
                          "[Item1]"};
        lines += item;
        // Lines are joined with CRLF, a CRLF follows the last one, and the text is stored as
        // Windows-1252.
        WriteBytes(Folder() + "/" + (fileName.isEmpty() ? base + ".INI" : fileName),
                   ToWin1252(lines.join("\r\n") + "\r\n"));
    }
    // Empty when the mailer wrote no response for base.
    QString Response(const QString &base) const { return ReadText(Exchange() + "/" + base + ".INI"); }

private:
    TempKuvEnvironment &m_env;
};

class KuvMailerSmtpTest : public ::testing::Test {
protected:
    // Members are built in this order, so env exists before world keeps its reference to it; they
    // are destroyed in reverse, sink first.
    TempKuvEnvironment env;
    MailerWorld world{env};
    SmtpSink sink;
};

TEST_F(KuvMailerSmtpTest, AMailArrivesWithItsBodyAddressesAndASubjectThatCannotAddHeaders)
{
    QString why;
    // Tests that need the sink skip, giving its reason, when it cannot start.
    if (!sink.Start("kuv", kPassword, why))
        GTEST_SKIP() << why.toStdString();
    world.Configure(QString("SmtpServer=127.0.0.1\r\nSmtpPort=%1\r\nSmtpSecurity=NONE\r\n").arg(sink.Port()));
    // The euro sign makes the expected bytes Windows-1252 rather than plain ASCII; the body is
    // compared byte for byte after base64 decoding.
    const QByteArray body = ToWin1252("<div>Alarm \u20ac 5 &amp; meer</div>\r\n");
    WriteBytes(world.Folder() + "/A123.TXT", body);
    // A lone CR survives an INI line: it must not start a header of its own.
    world.Command("A123",
                  {"opdracht=versturen", "type=HTML", "body=.\\A123.TXT", "adres=dienst@example.org;wacht@example.org",
                   "onderwerp=Storing\rBcc: evil@example.org", "verwijder=JA"});

    ASSERT_EQ(world.RunOnce(), 0);

    ASSERT_EQ(sink.Messages().size(), 1);
    const QByteArray mail = sink.Message(sink.Messages().at(0));
    // The two addresses separated by ';' arrive as one comma-separated envelope list.
    EXPECT_TRUE(mail.contains("X-Envelope-To: dienst@example.org,wacht@example.org\r\n")) << mail.constData();
    EXPECT_TRUE(mail.contains("X-Envelope-From: meldkamer@example.org\r\n"));
    // The CR inside the subject comes out as a space, so the would-be header stays inside the one
    // Subject line.
    EXPECT_TRUE(mail.contains("\r\nSubject: Storing Bcc: evil@example.org\r\n"));
    EXPECT_FALSE(mail.contains("\nBcc:"));
    EXPECT_FALSE(mail.contains("\rBcc:"));
    EXPECT_TRUE(mail.contains("Content-Type: text/html; charset=windows-1252\r\n"));
    // The body starts after the first empty line, which ends the header block.
    const qsizetype at = mail.indexOf("\r\n\r\n");
    EXPECT_EQ(QByteArray::fromBase64(mail.mid(at + 4)), body);

    const QString response = world.Response("A123");
    EXPECT_TRUE(response.contains("OPDRACHT=VERSTUREN\r\n")) << response.toStdString();
    EXPECT_TRUE(response.contains("RESULTAAT=0\r\n"));
    // With verwijder=JA the command and its body are gone, and only the response lies in the
    // exchange folder.
    EXPECT_EQ(QDir(world.Exchange()).entryList(QDir::Files), QStringList({"A123.INI"}));
    EXPECT_FALSE(QFile::exists(world.Folder() + "/A123.INI"));
    EXPECT_FALSE(QFile::exists(world.Folder() + "/A123.TXT"));
}

TEST_F(KuvMailerSmtpTest, ARefusedLoginIsAnsweredWithItsErrorAndTheMailWaitsForTheNextTry)
{
    QString why;
    // The sink expects another password, so the mailer's login is turned down.
    if (!sink.Start("kuv", "een ander wachtwoord", why))
        GTEST_SKIP() << why.toStdString();
    world.Configure(QString("SmtpServer=127.0.0.1\r\nSmtpPort=%1\r\nSmtpSecurity=NONE\r\n").arg(sink.Port()));
    WriteBytes(world.Folder() + "/B9.TXT", "<p>rust</p>");
    world.Command("B9",
                  {"opdracht=versturen", "type=HTML", "body=.\\B9.TXT", "adres=dienst@example.org", "onderwerp=Rust",
                   "verwijder=JA"});

    ASSERT_EQ(world.RunOnce(), 0);

    EXPECT_TRUE(sink.Messages().isEmpty());
    const QString response = world.Response("B9");
    EXPECT_TRUE(response.contains("RESULTAAT=10\r\n")) << response.toStdString();
    EXPECT_TRUE(response.contains("MELDING=Login denied")) << response.toStdString();
    // Unlike with a sent mail, the command and its body stay in place for the next run.
    EXPECT_TRUE(QFile::exists(world.Folder() + "/B9.INI"));
    EXPECT_TRUE(QFile::exists(world.Folder() + "/B9.TXT"));
    EXPECT_FALSE(ReadText(world.Folder() + "/kuvmailer.log").contains(kPassword));
    EXPECT_FALSE(response.contains(kPassword));
}

TEST_F(KuvMailerSmtpTest, CommandsThatCannotBeCarriedOutAreAnsweredAndRemoved)
{
    // No sink is started for this test; each case is expected to be answered and removed on its
    // own contents.
    world.Configure("SmtpServer=127.0.0.1\r\nSmtpPort=1\r\nSmtpSecurity=NONE\r\n");
    WriteBytes(world.Folder() + "/A2.TXT", "x");
    // A1 names a body that was never written, and A2 adds a second address of the form <x>@evil.
    // A3's body path climbs out of the folder to the password file, and A4 asks for the opdracht
    // wissen.
    struct Case {
        const char *base;
        QStringList item;
        const char *result;
    } cases[] = {
        {"A1", {"opdracht=versturen", "body=.\\A1.TXT", "adres=a@example.org"}, "RESULTAAT=2"},
        {"A2", {"opdracht=versturen", "body=.\\A2.TXT", "adres=a@example.org;<x>@evil"}, "RESULTAAT=3"},
        {"A3", {"opdracht=versturen", "body=..\\..\\password", "adres=a@example.org"}, "RESULTAAT=2"},
        {"A4", {"opdracht=wissen"}, "RESULTAAT=1"},
    };
    // All four commands are written before the single run.
    for (const Case &c : cases)
        world.Command(c.base, c.item);
    ASSERT_EQ(world.RunOnce(), 0);
    for (const Case &c : cases) {
        EXPECT_TRUE(world.Response(c.base).contains(QString(c.result) + "\r\n")) << c.base;
        // Each INI is removed from the folder even though none of them was carried out.
        EXPECT_FALSE(QFile::exists(world.Folder() + "/" + c.base + ".INI")) << c.base;
    }
}

TEST_F(KuvMailerSmtpTest, StartedHiddenItStaysAndSendsEachCommandAsItArrivesAndASecondCopyEnds)
{
    QString why;
    if (!sink.Start("kuv", kPassword, why))
        GTEST_SKIP() << why.toStdString();
    world.Configure(QString("SmtpServer=127.0.0.1\r\nSmtpPort=%1\r\nSmtpSecurity=NONE\r\n").arg(sink.Port()));
    QProcess resident;
    resident.setWorkingDirectory(world.Folder());
    resident.setProcessChannelMode(QProcess::ForwardedChannels);
    // HIDDEN, unlike FORCEAUTO, keeps the process running, and the two commands written below are
    // each picked up while it runs.
    resident.start(QStringLiteral(KUV_BUILD_DIR "/bin/kuvmailer"), {QStringLiteral("HIDDEN")});
    ASSERT_TRUE(resident.waitForStarted());
    // Polls done every 50 ms for up to 30 s and stops early if the resident process ends;
    // waitForFinished doubles as the sleep. It returns done()'s last answer.
    auto waitFor = [&](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000 && resident.state() == QProcess::Running)
            resident.waitForFinished(50);
        return done();
    };
    // The engine's way: the body, then the command under a temporary name, renamed.
    WriteBytes(world.Folder() + "/A5.TXT", "<p>vijf</p>");
    world.Command("A5", {"opdracht=versturen", "type=HTML", "body=.\\A5.TXT", "adres=a@example.org", "onderwerp=Vijf"},
                  "A5.TMPINI");
    // Only the rename gives the command its .INI name.
    ASSERT_TRUE(QFile::rename(world.Folder() + "/A5.TMPINI", world.Folder() + "/A5.INI"));
    EXPECT_TRUE(waitFor([&] { return sink.Messages().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(world.Exchange() + "/A5.INI"); }));

    QProcess second;
    second.setWorkingDirectory(world.Folder());
    second.start(QStringLiteral(KUV_BUILD_DIR "/bin/kuvmailer"), {QStringLiteral("HIDDEN")});
    // The second HIDDEN copy must end by itself with code 0 while the first keeps running.
    EXPECT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(resident.state(), QProcess::Running);

    WriteBytes(world.Folder() + "/A6.TXT", "<p>zes</p>");
    // This time the command is written straight under its final name.
    world.Command("A6", {"opdracht=versturen", "type=HTML", "body=.\\A6.TXT", "adres=b@example.org", "onderwerp=Zes"});
    EXPECT_TRUE(waitFor([&] { return sink.Messages().size() == 2; }));
    // The resident copy does not end by itself, so it is killed.
    resident.kill();
    resident.waitForFinished(10000);
}

TEST_F(KuvMailerSmtpTest, StartTlsCarriesTheLoginAndTheServerMustProveItsName)
{
    const QString cert = env.Root() + "/cert.pem", key = env.Root() + "/key.pem";
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key, "-out", cert, "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl cannot make a test certificate here";
    QString why;
    if (!sink.Start("kuv", kPassword, why, cert, key))
        GTEST_SKIP() << why.toStdString();
    const QString server = QString("SmtpServer=127.0.0.1\r\nSmtpPort=%1\r\nSmtpSecurity=STARTTLS\r\n").arg(sink.Port());
    WriteBytes(world.Folder() + "/A1.TXT", "<p>een</p>");
    const QStringList item{"opdracht=versturen", "type=HTML", "body=.\\A1.TXT", "adres=a@example.org", "onderwerp=Een"};

    // A certificate nobody vouches for: nothing is sent, the answer says why.
    world.Configure(server);
    world.Command("A1", item);
    ASSERT_EQ(world.RunOnce(), 0);
    EXPECT_TRUE(sink.Messages().isEmpty());
    EXPECT_TRUE(world.Response("A1").contains("RESULTAAT=10\r\n")) << world.Response("A1").toStdString();

    // With the site's authority configured the same command goes out over the encrypted session.
    world.Configure(server + "CaFile=" + cert + "\r\n");
    // No new command is written: the A1 command from the failed run is still in the folder and is
    // carried out now.
    ASSERT_EQ(world.RunOnce(), 0);
    EXPECT_EQ(sink.Messages().size(), 1);
    EXPECT_TRUE(world.Response("A1").contains("RESULTAAT=0\r\n")) << world.Response("A1").toStdString();
}

// Every file below a folder with its text (links with their target), to see that nothing changed.
std::string Snapshot(const QString &dir)
{
    QString out;
    // Entries are listed by name. Symbolic links are checked before isDir, so a link to a folder
    // shows its target and is not descended. System also lists entries that are neither plain
    // files nor folders.
    for (const QFileInfo &fi :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (fi.isSymLink())
            out += fi.fileName() + " -> " + fi.symLinkTarget() + "\n";
        else if (fi.isDir())
            out += fi.fileName() + "/ {\n" + QString::fromStdString(Snapshot(fi.filePath())) + "}\n";
        else
            out += fi.fileName() + ": " + ReadText(fi.filePath()) + "\n";
    }
    return out.toStdString();
}

// A failed link ends only this helper; the test goes on without that entry.
void Link(const QString &target, const QString &link) { ASSERT_TRUE(QFile::link(target, link)) << link.toStdString(); }

TEST_F(KuvMailerSmtpTest, PlantedLinksAndFilesAreRefusedAnsweredAndNothingOutsideIsReadOrTouched)
{
    QString why;
    if (!sink.Start("kuv", kPassword, why))
        GTEST_SKIP() << why.toStdString();
    world.Configure(QString("SmtpServer=127.0.0.1\r\nSmtpPort=%1\r\nSmtpSecurity=NONE\r\n").arg(sink.Port()));
    // Everything under outside must stay unchanged; scheduler is the parent of both the mailer's
    // folder and KUV.
    const QString outside = env.Root() + "/outside", scheduler = env.Root() + "/scheduler";
    QDir().mkpath(outside + "/folder");
    WriteBytes(outside + "/secret.txt", "geheim");
    WriteBytes(outside + "/folder/A3.TXT", "geheim");
    const QStringList mail{"opdracht=versturen", "type=HTML", "adres=a@example.org", "onderwerp=X", "verwijder=JA"};
    // Someone else's command outside, whose own body lies in the folder.
    WriteBytes(world.Folder() + "/A1.TXT", "<p>een</p>");
    // A real command is written under a temporary name and moved outside; case A1 then puts a link
    // to it in place of A1.INI.
    world.Command("A1", mail + QStringList{"body=.\\A1.TXT"}, "A1.TMP");
    ASSERT_TRUE(QFile::rename(world.Folder() + "/A1.TMP", outside + "/command.ini"));
    // These files exist already and were not written by the mailer; A6's and A7's responses would
    // land on them.
    WriteBytes(scheduler + "/eigen.ini", "[Eigen]\r\nwaarde=1\r\n");
    WriteBytes(world.Exchange() + "/A7.INI", "[Eigen]\r\nwaarde=7\r\n");
    // A5, A6 and A7 use these address-less commands and differ only in the response path, so the
    // check is about where an answer may be written.
    const QStringList noAddress{"opdracht=versturen", "body=.\\A5.TXT"};
    WriteBytes(world.Folder() + "/A5.TXT", "<p>vijf</p>");
    struct Case {
        const char *base;
        std::function<void()> plant;
        QStringList item;
        QString response; // where the command asks for it ("": the exchange folder)
        const char *answer; // its result in the exchange folder ("": none there)
    } cases[] = {
        {"A1", [&] { Link(outside + "/command.ini", world.Folder() + "/A1.INI"); }, {}, "", "RESULTAAT=1"},
        {"A2", [&] { Link(outside + "/secret.txt", world.Folder() + "/A2.TXT"); }, mail + QStringList{"body=.\\A2.TXT"},
         "", "RESULTAAT=2"},
        {"A3", [&] { Link(outside + "/folder", world.Folder() + "/sub"); }, mail + QStringList{"body=.\\sub\\A3.TXT"},
         "", "RESULTAAT=2"},
        {"A4",
         [&] {
             // This is a hard link, not a symbolic one, so the body has a second name outside the
             // folder. An ASSERT inside the lambda leaves only the lambda.
             ASSERT_EQ(link(QFile::encodeName(outside + "/secret.txt").constData(),
                            QFile::encodeName(world.Folder() + "/A4.TXT").constData()),
                       0);
         },
         mail + QStringList{"body=.\\A4.TXT"}, "", "RESULTAAT=2"},
        {"A5", [&] { Link(outside + "/folder", scheduler + "/elders"); }, noAddress, "..\\elders\\A5.INI", ""},
        {"A6", [] {}, noAddress, "..\\eigen.ini", ""},
        {"A7", [] {}, noAddress, "", ""},
    };
    for (const Case &c : cases) {
        c.plant();
        // A1 gets no Command, because the planted link is its command file.
        if (!c.item.isEmpty())
            world.Command(c.base, c.item, QString(), c.response);
    }
    // Taken after all planting, so it is the state the run must keep.
    const std::string before = Snapshot(outside);

    ASSERT_EQ(world.RunOnce(), 0);

    EXPECT_TRUE(sink.Messages().isEmpty());
    EXPECT_EQ(Snapshot(outside), before);
    // The files planted for A6 and A7 keep their contents.
    EXPECT_EQ(ReadText(scheduler + "/eigen.ini").toStdString(), "[Eigen]\r\nwaarde=1\r\n");
    EXPECT_EQ(ReadText(world.Exchange() + "/A7.INI").toStdString(), "[Eigen]\r\nwaarde=7\r\n");
    const QString log = ReadText(world.Folder() + "/kuvmailer.log");
    for (const Case &c : cases) {
        // Every planted or written command is gone from the folder.
        EXPECT_FALSE(QFileInfo::exists(world.Folder() + "/" + c.base + ".INI")) << c.base;
        // Cases with an empty answer are not looked up in the exchange folder.
        if (*c.answer) {
            const QString response = world.Response(c.base);
            EXPECT_TRUE(response.contains(QString(c.answer) + "\r\n")) << c.base << response.toStdString();
            EXPECT_TRUE(response.contains("refused")) << c.base << response.toStdString();
        }
    }
    // Each refusal names the file that caused it in the mailer's log.
    EXPECT_TRUE(log.contains("A1.INI: refused: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("A2.TXT is a symbolic link; refused")) << log.toStdString();
    EXPECT_TRUE(log.contains("sub is a symbolic link; refused")) << log.toStdString();
    EXPECT_TRUE(log.contains("A4.TXT has a second name")) << log.toStdString();
    EXPECT_TRUE(log.contains("elders is a symbolic link; refused")) << log.toStdString();
    EXPECT_TRUE(log.contains("eigen.ini exists and is no file of the mailer's own")) << log.toStdString();
    EXPECT_TRUE(log.contains("A7.INI exists and is no file of the mailer's own")) << log.toStdString();
}

TEST_F(KuvMailerSmtpTest, AFolderInPlaceOfTheMailersOwnIsRefusedAndNothingIsCarriedOut)
{
    const QString outside = env.Root() + "/outside";
    QDir().mkpath(outside);
    const QString linked = env.Root() + "/scheduler/gelinkt";
    // The configured Folder is a symbolic link to outside, which holds a command of its own.
    Link(outside, linked);
    world.Configure("SmtpServer=127.0.0.1\r\nSmtpPort=1\r\nSmtpSecurity=NONE\r\nFolder=" + linked + "\r\n");
    WriteBytes(outside + "/A1.INI", "[Opdracht]\r\nterugmelding=..\\KUV\\A1.INI\r\n[Items]\r\nitem1=item1\r\n");
    const std::string before = Snapshot(outside);

    ASSERT_EQ(world.RunOnce(), 0);

    EXPECT_EQ(Snapshot(outside), before);
    // No response is written, and outside, command included, stays as it was.
    EXPECT_TRUE(QDir(world.Exchange()).entryList(QDir::Files).isEmpty());
}

TEST(KuvMailerLogin, GoesUnencryptedOnlyToAServerOnThisMachine)
{
    // Unencrypted logins are allowed for 127.x.x.x, for ::1 with or without brackets, and for
    // localhost in any case with spaces and a trailing dot. Names that only begin like these,
    // other addresses and the empty host are refused, while StartTls and Tls allow any host.
    const struct {
        const char *host;
        TMailSecurity security;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", TMailSecurity::None, true},
        {"127.8.9.10", TMailSecurity::None, true},
        {"::1", TMailSecurity::None, true},
        {"[::1]", TMailSecurity::None, true},
        {"localhost", TMailSecurity::None, true},
        {" LocalHost. ", TMailSecurity::None, true},
        {"mail.example.org", TMailSecurity::None, false},
        {"192.0.2.2", TMailSecurity::None, false},
        {"fd00::2", TMailSecurity::None, false},
        {"localhost.example.org", TMailSecurity::None, false},
        {"127.0.0.1.example.org", TMailSecurity::None, false},
        {"", TMailSecurity::None, false},
        {"mail.example.org", TMailSecurity::StartTls, true},
        {"192.0.2.2", TMailSecurity::Tls, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlainLoginAllowed(c.host, c.security), c.allowed) << c.host;
}

TEST(KuvMailerLogin, AnUnencryptedLoginToAnotherMachineIsRefusedAndAnswered)
{
    TempKuvEnvironment env;
    MailerWorld world(env);
    // ".invalid" is never a host: nothing could be reached, so only the refusal answers at once.
    world.Configure("SmtpServer=mail.invalid\r\nSmtpSecurity=NONE\r\nImapServer=mail.invalid\r\nImapSecurity=NONE\r\n");
    WriteBytes(world.Folder() + "/A1.TXT", "<p>een</p>");
    world.Command("A1", {"opdracht=versturen", "body=.\\A1.TXT", "adres=a@example.org", "onderwerp=Een"});
    // A fetch command is refused the same way for ImapServer.
    world.Command("101500", {"opdracht=ophalen", "onderwerp=KUV E-MAIL"});

    ASSERT_EQ(world.RunOnce(), 0);

    for (const char *base : {"A1", "101500"}) {
        const QString response = world.Response(base);
        EXPECT_TRUE(response.contains("RESULTAAT=4\r\n")) << base << response.toStdString();
        EXPECT_TRUE(response.contains("MELDING=login refused: mail.invalid is not on this machine")) << base;
    }
    EXPECT_TRUE(world.Response("101500").contains("OPDRACHT=OPHALEN\r\n"));
    const QString log = ReadText(world.Folder() + "/kuvmailer.log");
    // The log adds which setting, SmtpSecurity or ImapSecurity, caused the refusal.
    EXPECT_TRUE(log.contains("A1.INI: 4 login refused: mail.invalid is not on this machine and SmtpSecurity is NONE"))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains("101500.INI: 4 login refused: mail.invalid is not on this machine and ImapSecurity is NONE"));
}

TEST(KuvMailerMessage, HeaderValuesLoseEveryLineBreak)
{
    // Both the recipient and the subject carry line breaks, and the subject also has a non-ASCII
    // letter.
    const QByteArray m = TKuvMailer::BuildMessage("a@example.org", {"b@example.org\r\nBcc: c@example.org"},
                                                  "x\ny\rz \u00e9", false, "body", QDateTime());
    // The header block, cut at the first empty line and split on LF, must hold no line starting
    // with Bcc.
    const QList<QByteArray> head = m.left(m.indexOf("\r\n\r\n")).split('\n');
    for (const QByteArray &line : head)
        EXPECT_FALSE(line.startsWith("Bcc")) << line.constData();
    // LF and CR each become a space, and the non-ASCII subject is sent as one UTF-8 base64 encoded
    // word: x, LF, y, CR, z, space, é becomes the base64 of "x y z é".
    EXPECT_TRUE(m.contains("Subject: =?UTF-8?B?" + QByteArray("x y z \xc3\xa9").toBase64() + "?=\r\n"));
    EXPECT_FALSE(TKuvMailer::ValidAddress("a@b\r\nc"));
    EXPECT_TRUE(TKuvMailer::ValidAddress("dienst.wacht+1@example.org"));
}

// An IMAP server of the test's own: dovecot with a configuration, users and mail folder in a temp
// folder. Run as root it hands its login and mail processes to "nobody", which it requires.
class DovecotServer {
public:
    ~DovecotServer()
    {
        // When the test has failed, dovecot's own log is printed before the folder goes away.
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "%s\n", ReadText(m_dir.path() + "/dovecot.log").toLocal8Bit().constData());
        if (m_process.state() != QProcess::NotRunning) {
            // Asks for a stop first and kills the process after 10 s.
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Returns false with a reason instead of failing, so the caller can skip on machines without
    // dovecot.
    bool Start(QString &why)
    {
        const QString binary = QStringLiteral("/usr/sbin/dovecot");
        if (!QFile::exists(binary)) {
            why = "dovecot (Debian dovecot-imapd) is not installed";
            return false;
        }
        // Group and others may read and enter the folder, so dovecot's processes running as
        // another user can reach it.
        QFile::setPermissions(m_dir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const bool root = geteuid() == 0;
        const passwd *me = getpwuid(geteuid());
        // As root, the mail processes run as nobody and nogroup; otherwise they run as the current
        // user and effective group id.
        const QString user = root ? "nobody" : QString::fromLocal8Bit(me ? me->pw_name : "");
        const passwd *mailUser = getpwnam(user.toLocal8Bit().constData());
        if (!mailUser) {
            why = "no user for dovecot's processes";
            return false;
        }
        const QString group = root ? "nogroup" : QString::number(getegid());
        QDir().mkpath(Maildir() + "/new");
        QDir().mkpath(Maildir() + "/cur");
        QDir().mkpath(Maildir() + "/tmp");
        // Only as root does the mail tree need handing to that user.
        if (root)
            ChownTree(m_dir.path() + "/mail", mailUser->pw_uid, mailUser->pw_gid);
        QFile users(m_dir.path() + "/users");
        users.open(QIODevice::WriteOnly);
        // A single user, kuv, with its password stored as PLAIN for the passwd-file driver.
        users.write(("kuv:{PLAIN}" + kPassword + "::::::\n").toUtf8());
        users.close();
        m_port = FreePort();
        const QString d = m_dir.path();
        QFile conf(d + "/dovecot.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write(QString("base_dir = %1/run\nstate_dir = %1/state\nlog_path = %1/dovecot.log\n"
                           "protocols = imap\nlisten = 127.0.0.1\nssl = no\ndisable_plaintext_auth = no\n"
                           "auth_mechanisms = plain login\ndefault_internal_user = %2\ndefault_internal_group = %3\n"
                           "default_login_user = %2\nfirst_valid_uid = 0\nmail_location = maildir:%1/mail/%u\n"
                           "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %1/users\n}\n"
                           "userdb {\n  driver = static\n  args = uid=%4 gid=%5 home=%1/mail/%u\n}\n"
                           "service imap-login {\n  inet_listener imap {\n    address = 127.0.0.1\n    port = %6\n  }\n"
                           "  inet_listener imaps {\n    port = 0\n  }\n  chroot =\n}\n"
                           "service anvil {\n  chroot =\n}\n")
                       .arg(d, user, group)
                       .arg(mailUser->pw_uid)
                       .arg(mailUser->pw_gid)
                       .arg(m_port)
                       .toUtf8());
        conf.close();
        QDir().mkpath(d + "/state");
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -F keeps dovecot in the foreground, so QProcess owns it and the destructor can stop it.
        m_process.start(binary, {"-F", "-c", d + "/dovecot.conf"});
        QElapsedTimer t;
        t.start();
        // The server is ready once a connection gets a greeting starting with "* OK". It tries for
        // up to 20 s and stops early when the process ends, giving its output and log as the
        // reason.
        while (t.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
            QTcpSocket s;
            s.connectToHost("127.0.0.1", m_port);
            if (s.waitForConnected(200) && s.waitForReadyRead(2000) && s.readAll().startsWith("* OK"))
                return true;
            m_process.waitForFinished(100);
        }
        why = "dovecot did not start: " + QString::fromLocal8Bit(m_process.readAll()) + ReadText(d + "/dovecot.log");
        return false;
    }
    quint16 Port() const { return m_port; }
    void Deliver(const QString &name, const QByteArray &message)
    {
        // Writing into new/ makes the message unread for the IMAP server.
        const QString file = Maildir() + "/new/" + name;
        WriteBytes(file, message);
        // As root, the file is given to nobody, the user the mail processes run as.
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            if (nobody && chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                ADD_FAILURE() << "cannot hand the message to the mail user";
        }
    }

private:
    QString Maildir() const { return m_dir.path() + "/mail/kuv"; }
    static void ChownTree(const QString &dir, uid_t uid, gid_t gid)
    {
        // Stops at the first chown that fails, leaving the rest of the tree with its owner.
        if (chown(QFile::encodeName(dir).constData(), uid, gid) != 0)
            return;
        for (const QString &e : QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString path = dir + "/" + e;
            if (QFileInfo(path).isDir())
                ChownTree(path, uid, gid);
            else if (chown(QFile::encodeName(path).constData(), uid, gid) != 0)
                return;
        }
    }

    // Outside the test's private folder, which dovecot's unprivileged processes may not enter.
    QTemporaryDir m_dir{QStringLiteral("/tmp/kuv-dovecot-XXXXXX")};
    QProcess m_process;
    quint16 m_port = 0;
};

TEST(KuvMailerImap, UnreadMailsWithTheWordAreFetchedOnceAndMarkedRead)
{
    TempKuvEnvironment env;
    MailerWorld world(env);
    DovecotServer imap;
    QString why;
    if (!imap.Start(why))
        GTEST_SKIP() << why.toStdString();
    // Messages 1, 3 and 4 carry the word in their subject; message 2 does not and must not be
    // listed.
    imap.Deliver("1.M1P1.kuv", "From: a@example.org\r\nSubject: KUV E-MAIL <0012><03><A>\r\n\r\nx\r\n");
    imap.Deliver("2.M2P1.kuv", "From: a@example.org\r\nSubject: Hallo\r\n\r\ny\r\n");
    // The subject is two encoded words folded over two lines; joined, with underscores as spaces,
    // they read "Hoog water".
    imap.Deliver("3.M3P1.kuv",
                 "From: a@example.org\r\nSubject: =?UTF-8?Q?KUV_E-MAIL_<0013><01><T>\"Hoog_w?=\r\n"
                 " =?UTF-8?Q?ater\"?=\r\n\r\nz\r\n");
    // A sender's line break hidden in an encoded subject must not add a line to the response.
    imap.Deliver("4.M4P1.kuv",
                 "From: x@example.org\r\nSubject: =?UTF-8?Q?KUV_E-MAIL_<0014><02><A>=0D=0ARESULTAAT=3D5?=\r\n"
                 "\r\nw\r\n");
    world.Configure(QString("ImapServer=127.0.0.1\r\nImapPort=%1\r\nImapSecurity=NONE\r\n").arg(imap.Port()));
    // Asks for verwijder=JA with locatie ..\KUV; the same list serves both fetches.
    const QStringList fetch{"opdracht=ophalen", "onderwerp=KUV E-MAIL", "opdracht=ophalen",
                            "actie=ONDERWERP",  "locatie=..\\KUV",      "verwijder=JA"};
    world.Command("101500", fetch);
    ASSERT_EQ(world.RunOnce(), 0);
    const QString first = world.Response("101500");
    EXPECT_TRUE(first.contains("OPDRACHT=OPHALEN\r\n")) << first.toStdString();
    EXPECT_TRUE(first.contains("RESULTAAT=0\r\n"));
    EXPECT_TRUE(first.contains("BESTAND1=[KUV E-MAIL <0012><03><A>]\r\n"));
    EXPECT_TRUE(first.contains("BESTAND2=[KUV E-MAIL <0013><01><T>\"Hoog water\"]\r\n"));
    // The encoded CR and LF each became a space, so RESULTAAT=5 stays inside the BESTAND3 value.
    EXPECT_TRUE(first.contains("BESTAND3=[KUV E-MAIL <0014><02><A>  RESULTAAT=5]\r\n"));
    EXPECT_EQ(first.count("RESULTAAT="), 2); // its own line, and the blanked text inside BESTAND3
    EXPECT_FALSE(first.contains("\nRESULTAAT=5"));
    EXPECT_FALSE(first.contains("BESTAND4"));
    EXPECT_FALSE(first.contains("Hallo"));

    // Handed over once: the next fetch finds nothing more.
    world.Command("101600", fetch);
    // The first fetch marked its messages read, so the same request now lists none.
    ASSERT_EQ(world.RunOnce(), 0);
    const QString second = world.Response("101600");
    EXPECT_TRUE(second.contains("RESULTAAT=0\r\n")) << second.toStdString();
    EXPECT_FALSE(second.contains("BESTAND"));
}

} // namespace
