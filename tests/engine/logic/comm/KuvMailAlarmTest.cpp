// The e-mail machine wired to the engine's alarm processing: a fetched mail becomes an alarm, and
// a failing mailer raises the e-mail system alarm.
#include "../alarm/AlarmFixture.h"
#include "FakeLogbookQueue.h"
#include "KuvMail.h"
#include "ModuleList.h"

#include <QDir>
#include <QFile>

namespace {

// Runs the mail machine against the fixture's alarm processing, so fetched mails and mailer
// failures end as rows that statusRows reads back.
class KuvMailAlarmTest : public AlarmFixture {
protected:
    void SetUp() override
    {
        AlarmFixture::SetUp();
        // Option 22 field 3 holds the mailer folder; the row is written before LoadMailSettings
        // reads the settings.
        mailer = env.Root() + "/scheduler/velmora/";
        QDir().mkpath(mailer);
        InsertRow<Tbl::Optie>(
            db(), {{Tbl::Optie::OptieNummer, 22}, {Tbl::Optie::VeldNummer, 3}, {Tbl::Optie::DataVeldAlpha, mailer}});
        mail = std::make_unique<TKuvMail>(*data, TMailLinks{*alarm, noLogbookWaits, modules});
        mail->ResetMailTimers();
        mail->LoadMailSettings();
    }
    void TearDown() override
    {
        // The machine is dropped before the fixture tears down, since it holds the fixture's data
        // and alarm processing.
        mail.reset();
        AlarmFixture::TearDown();
    }
    // Writes a mailer response straight into the machine's exchange folder, where
    // ReadMailResponses looks for it.
    void respond(const QString &name, const QByteArray &text)
    {
        QFile f(mail->ExchangeFolder() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString mailer;
    TFakeLogbookQueue noLogbookWaits; // the alarm form's entries do not hold the mail back here
    TModuleList modules;
    std::unique_ptr<TKuvMail> mail;
};

TEST_F(KuvMailAlarmTest, AFetchedMailBecomesAnAlarm)
{
    addLocation(1234, "Gemaal");
    addAlarm(1234, 5, 2);
    respond("101500.INI", "OPDRACHT=OPHALEN\r\nRESULTAAT=0\r\nBESTAND1=[KUV E-MAIL <1234><5><T>\"Hoog water\"]\r\n");
    mail->ReadMailResponses();
    const QList<StatusRow> rows = statusRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].location, 1234);
    EXPECT_EQ(rows[0].alarmCode, 5);
    EXPECT_EQ(rows[0].oiText, "Hoog water");
    EXPECT_FALSE(mail->MailFault());
}

// Two failing responses in one read give one status row: the fault flag set by the first keeps the
// second from raising the alarm again.
TEST_F(KuvMailAlarmTest, AFailingResponseRaisesTheEmailSystemAlarmOnce)
{
    respond("A1.INI", "OPDRACHT=VERSTUREN\r\nRESULTAAT=10\r\nMELDING=Login denied\r\n");
    respond("A2.INI", "OPDRACHT=VERSTUREN\r\nRESULTAAT=10\r\nMELDING=Login denied\r\n");
    mail->ReadMailResponses();
    const QList<StatusRow> rows = statusRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].location, 9999);
    EXPECT_EQ(rows[0].alarmCode, 7);
    EXPECT_TRUE(mail->MailFault());
}

} // namespace
