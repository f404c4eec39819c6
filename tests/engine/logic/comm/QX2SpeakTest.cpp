// Spoken messages recorded into the device: the system prompts at start, the message of a
// speech reporter's call, one channel at a time, and the recording limits.
#include "QX2Fixture.h"

#include "Adata.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

class QX2Speak : public QX2Fixture {
protected:
    void SetUp() override
    {
        QX2Fixture::SetUp();
        QDir().mkpath(data->WavFolder());
    }
    void Wav(const QString &name)
    {
        QFile f(QDir(data->WavFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    void Prompts()
    {
        for (int n = 1; n <= 8; ++n)
            Wav(QStringLiteral("SYS_%1.WAV").arg(n));
    }
    tQX2 *Started(int channel = 1)
    {
        soundOutput = true;
        tQX2 *m = Machine(channel);
        EXPECT_TRUE(RunUntil([m] { return m->InitComplete(); }));
        return m;
    }
    QStringList Recordings() { return Commands("QX VOICE_"); }
};

TEST_F(QX2Speak, RecordsTheSevenSystemPromptsAtStart)
{
    Prompts();
    Started();
    EXPECT_EQ(played,
              (QStringList{"SYS_1.WAV", "SYS_2.WAV", "SYS_3.WAV", "SYS_4.WAV", "SYS_5.WAV", "SYS_6.WAV", "SYS_7.WAV"}));
    QStringList expected;
    for (int slot = 0; slot < 7; ++slot)
        expected << QStringLiteral("QX VOICE_REC %1").arg(slot) << "QX VOICE_END";
    EXPECT_EQ(Recordings(), expected);
    EXPECT_FALSE(speechBusy.Busy());
    // The prompts come before the pickup programming.
    EXPECT_LT(Commands().lastIndexOf("QX VOICE_END"), Commands().indexOf(QRegularExpression("^QX PROG 41,01.*")));
}

TEST_F(QX2Speak, APromptWithoutItsFileIsSkippedAndSapiSpeaksTheTexts)
{
    Prompts();
    QFile::remove(QDir(data->WavFolder()).filePath("SYS_3.WAV"));
    sapi = true;
    Started();
    EXPECT_FALSE(Recordings().contains("QX VOICE_REC 2"));
    EXPECT_TRUE(Recordings().contains("QX VOICE_REC 6"));
    EXPECT_EQ(spoken.size(), 6);
    EXPECT_EQ(spoken.first(), "prompt 0");
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(QX2Speak, ASpeechReporterRestoreRecordsItsFilesIntoSlotSixBeforeTheCall)
{
    Prompts();
    Site().Serviceman(6, {{Tbl::Servman::ReporterID, 10}, {Tbl::Servman::TerugBelTijd, 3}});
    int sysNr = 0;
    for (const auto &r : Rows<Tbl::Alarm>())
        if (r[Tbl::Alarm::Lokatiecode].toInt() == 5 && r[Tbl::Alarm::Alarmcode].toInt() == 9)
            sysNr = r[Tbl::Alarm::AlarmSysNr].toInt();
    Wav("LOK5.WAV");
    Wav(QStringLiteral("al%1.wav").arg(sysNr)); // found whatever the case of its name
    tQX2 *m = Started();
    played.clear();
    sent.clear();
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 1},
                           {Tbl::Statcomm::AlarmVolgnummer, 4711},
                           {Tbl::Statcomm::ServicemanNummer, 6},
                           {Tbl::Statcomm::Lokatiecode, 5},
                           {Tbl::Statcomm::Alarmcode, 9},
                           {Tbl::Statcomm::State, 0},
                           {Tbl::Statcomm::RustMelding, 3}});
    ASSERT_TRUE(RunUntil([this] { return !Commands("QX REP ").isEmpty(); }, 60000));
    EXPECT_EQ(played, (QStringList{"SYS_8.WAV", "LOK5.WAV", QStringLiteral("al%1.wav").arg(sysNr)}));
    EXPECT_EQ(Recordings(), (QStringList{"QX VOICE_REC 6", "QX VOICE_END"}));
    EXPECT_LT(Commands().indexOf("QX VOICE_END"), Commands().indexOf(QRegularExpression("^QX REP .*")));
    // A speech reporter's job waits the call-back time before it is delivered again.
    const QDateTime stamp = Rows<Tbl::Statcomm>().value(0)[Tbl::Statcomm::TimeOutStamp].toDateTime();
    EXPECT_NEAR(double(UtcNow().secsTo(stamp)), 180.0, 60.0);
    EXPECT_EQ(m->Channel(), 1);
}

TEST_F(QX2Speak, OnlyOneChannelRecordsAtATime)
{
    Prompts();
    playMs = 14000;
    soundOutput = true;
    tQX2 *one = Machine(1);
    Run(6000); // the first channel is recording its first prompt
    ASSERT_TRUE(speechBusy.Busy());
    tQX2 *two = Machine(2);
    Run(10000);
    // The second channel waited for the speech path; recordings never overlap.
    int open = 0, most = 0;
    for (const QString &c : Recordings()) {
        open += c.startsWith("QX VOICE_REC") ? 1 : -1;
        most = qMax(most, open);
    }
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(RunUntil([one, two] { return one->InitComplete() && two->InitComplete(); }, 20 * 60000));
    EXPECT_FALSE(speechBusy.Busy());
}

TEST_F(QX2Speak, RecordingLimitsEndOrCutTheMessage)
{
    Prompts();
    // A device of variant "46" has room for 14.5 s: after 12 s of play the end is still sent.
    playMs = 12000;
    Started();
    EXPECT_EQ(Recordings().count("QX VOICE_END"), 7);
    EXPECT_FALSE(stopped);
}

TEST_F(QX2Speak, AnOlderDeviceEndsAFullRecordingItself)
{
    Prompts();
    device.Variant.clear(); // variant "00": its slot is full after 9.5 s
    playMs = 12000;
    Started();
    EXPECT_EQ(Recordings().count("QX VOICE_END"), 0);
    EXPECT_EQ(Recordings().filter("QX VOICE_REC").size(), 7);
}

TEST_F(QX2Speak, PlayingLongerThanFifteenSecondsIsCutOff)
{
    Prompts();
    playMs = 60000;
    Started();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Recordings().count("QX VOICE_END"), 0);
    EXPECT_EQ(Recordings().filter("QX VOICE_REC").size(), 7);
}

} // namespace
