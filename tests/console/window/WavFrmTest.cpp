// The recorder window of the recorded messages: five seconds or until stopped, a message replaced
// only by a recording that succeeded, and playback to the end of the file.
#include "WavFrm.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "InstLok.h"
#include "audio/FakeWaveBackend.h"
#include "audio/WavFile.h"
#include "settings/PlatformConfig.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Reads four bytes starting at offset at as a little-endian unsigned value: the bytes 0x10 0x00
// 0x00 0x00 give 16. The caller must make sure at + 3 is inside b, which the header test does by
// asserting at least 44 bytes first.
quint32 U32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
        quint32(quint8(b[at + 3])) << 24;
}
// Reads two bytes as a little-endian value in the same way as U32: 0x01 0x00 gives 1.
quint16 U16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8); }

// Returns an empty array when the file cannot be opened, so a missing file fails the byte
// comparison instead of stopping the test.
QByteArray FileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Test fixture whose ConsoleForms base provides the objects the tests use: dm, site and the
// dialogs whose answers are queued in advance.
class WavFrmTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        // Installs the fake backend as the default and keeps the one it replaced, so TearDown can
        // put that back for the tests that follow.
        previous = SetDefaultWaveBackend(wave);
        AddUsualOperators();
        Open();
        // Creates the message folder so OldMessage can write into it; the tests that check folder
        // creation remove it again first.
        QDir().mkpath(dm->WavFolder());
    }
    void TearDown() override { SetDefaultWaveBackend(previous); }

    std::unique_ptr<TfrmWAV> Form(TfrmWAV::TWavMode mode, const QString &name)
    {
        // Each form is also handed the same fake backend, so the samples and failures a test sets
        // on wave reach that form.
        auto form = std::make_unique<TfrmWAV>(*dm, nullptr, wave);
        form->Prepare(mode, QDir(dm->WavFolder()).filePath(name));
        return form;
    }
    // Runs a tick as its timer would, after checking the timer was set for it.
    static void RecordTick(TfrmWAV &form)
    {
        ASSERT_TRUE(form.RecTimer.isActive());
        // Ten ticks of 500 ms make up the five seconds of a recording that is not stopped.
        ASSERT_EQ(form.RecTimer.interval(), 500);
        form.RecTimerTimer();
    }
    // Writes a valid WAV file holding samples under name, standing for the message that was there
    // before the recording, and returns its path.
    QString OldMessage(const QString &name, const QByteArray &samples)
    {
        const QString path = QDir(dm->WavFolder()).filePath(name);
        EXPECT_TRUE(TWavFile::Write(path, samples));
        return path;
    }

    // One fake backend per test, shared by the fixture and every form it makes.
    std::shared_ptr<TFakeWaveBackend> wave = std::make_shared<TFakeWaveBackend>();
    std::shared_ptr<TWaveBackend> previous;
};

TEST_F(WavFrmTest, ARecordingNotStoppedLastsTenTicksAndGivesAPcmMonoEightBitFile)
{
    // The sample count is odd, so the data chunk needs the pad byte that the last check expects.
    const QByteArray recorded(55125, char(0x83)); // five seconds at 11025 samples per second
    wave->SetRecordSamples(recorded);
    auto form = Form(TfrmWAV::wmRecord, "LOK12.WAV");
    EXPECT_EQ(form->windowTitle(), dm->Taal().TaalTekst(545));
    form->show();
    EXPECT_EQ(form->ProgressBalk->maximum(), 100);
    // Ticks 1 to 9 move the bar 10 each, from 10 to 90, and the file must still not exist after
    // each of them.
    for (int tick = 1; tick <= 9; ++tick) {
        RecordTick(*form);
        EXPECT_EQ(form->ProgressBalk->value(), tick * 10);
        EXPECT_FALSE(QFile::exists(form->FileName())) << "tick " << tick;
    }
    // The tenth tick brings the bar to 100, ends the recording and accepts the dialog.
    RecordTick(*form);
    EXPECT_FALSE(form->RecTimer.isActive());
    EXPECT_TRUE(form->Recorded());
    EXPECT_TRUE(form->Failure().isEmpty());
    // The window only disappears once pending events have been processed, so they are run before
    // its visibility is checked.
    QTest::qWait(0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);

    const QByteArray bytes = FileBytes(form->FileName());
    ASSERT_GE(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), "RIFF");
    // The RIFF size counts every byte after the first eight, which are the tag and the size field
    // itself.
    EXPECT_EQ(U32(bytes, 4), quint32(bytes.size() - 8));
    EXPECT_EQ(bytes.mid(8, 4), "WAVE");
    EXPECT_EQ(bytes.mid(12, 4), "fmt ");
    EXPECT_EQ(U32(bytes, 16), 16u);
    EXPECT_EQ(U16(bytes, 20), 1); // uncompressed PCM
    EXPECT_EQ(U16(bytes, 22), 1); // one channel
    EXPECT_EQ(U32(bytes, 24), 11025u); // samples per second
    EXPECT_EQ(U32(bytes, 28), 11025u); // bytes per second
    EXPECT_EQ(U16(bytes, 32), 1); // bytes per sample
    EXPECT_EQ(U16(bytes, 34), 8); // bits per sample
    // The search starts after the 16-byte fmt chunk, which ends at offset 36, so the data chunk is
    // found even if other chunks come before it.
    const int data = bytes.indexOf("data", 36);
    ASSERT_GT(data, 0);
    EXPECT_EQ(U32(bytes, data + 4), 55125u);
    EXPECT_EQ(bytes.mid(data + 8, 55125), recorded);
    // 55125 is odd, so one pad byte follows the data and the file ends there.
    EXPECT_EQ(bytes.size(), data + 8 + 55125 + 1); // the pad byte after an odd data chunk
}

TEST_F(WavFrmTest, StopEndsTheRecordingAtOnce)
{
    // 22050 samples are two seconds at 11025 per second, which matches the four ticks of 500 ms
    // before Stop.
    const QByteArray recorded(22050, char(0x70));
    wave->SetRecordSamples(recorded);
    auto form = Form(TfrmWAV::wmRecord, "AL345.WAV");
    form->show();
    RecordTick(*form);
    RecordTick(*form);
    RecordTick(*form);
    RecordTick(*form);
    // Stop after four ticks ends the recording at once, with no further tick needed.
    form->sbtnStopAl->click();
    EXPECT_FALSE(form->RecTimer.isActive());
    EXPECT_TRUE(form->Recorded());
    const std::optional<TWavData> wav = TWavFile::Read(form->FileName());
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, recorded);
    // 22050 samples / 11025 per second = 2 s = 2000 ms.
    EXPECT_EQ(wav->DurationMs(), 2000);
}

TEST_F(WavFrmTest, ARecordingThatDoesNotRunKeepsTheOldMessageAndSaysSo)
{
    const QByteArray old(3000, char(0x60));
    const QString path = OldMessage("LOK7.WAV", old);
    const QByteArray oldBytes = FileBytes(path);
    // With no input device the recording never starts, so no timer is started either.
    wave->SetInputPresent(false);
    // Queues the OK answer for the single message box the failure brings up.
    dialogs.AnswerButton(TDlgButton::OK);
    auto form = Form(TfrmWAV::wmRecord, "LOK7.WAV");
    form->show();
    EXPECT_FALSE(form->RecTimer.isActive());
    EXPECT_FALSE(form->Recorded());
    EXPECT_FALSE(form->Failure().isEmpty());
    ASSERT_EQ(dialogs.Asked().size(), 1);
    // Said in Dutch with the file; the recorder's own (English) reason is in the console's log.
    EXPECT_EQ(dialogs.Asked().first().text,
              QStringLiteral("Het bericht is niet opgenomen; het oude bericht blijft.\n") + form->FileName() +
                  QStringLiteral("\nHet geluidsapparaat kan niet opnemen."));
    QFile log(QDir(site.DataDir()).filePath(QStringLiteral("KUVBEDIEN.LOG")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The form's own failure text must appear in the console's log, while the dialog only gives
    // the Dutch reason.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(form->Failure()));
    QTest::qWait(0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(FileBytes(path), oldBytes);
    // Hidden files are listed too, so a leftover temporary recording beside the old message would
    // also fail the test.
    EXPECT_EQ(QDir(dm->WavFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"LOK7.WAV"});
}

TEST_F(WavFrmTest, ARecordingThatDeliveredNoSoundKeepsTheOldMessage)
{
    const QString path = OldMessage("AL9.WAV", QByteArray(1000, char(0x50)));
    const QByteArray oldBytes = FileBytes(path);
    // The device delivers no samples at all.
    wave->SetRecordSamples(QByteArray());
    dialogs.AnswerButton(TDlgButton::OK);
    auto form = Form(TfrmWAV::wmRecord, "AL9.WAV");
    form->show();
    // Stop is clicked before any tick, so nothing usable was recorded.
    form->sbtnStopAl->click();
    EXPECT_FALSE(form->Recorded());
    EXPECT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(FileBytes(path), oldBytes);
}

// The sound device stops one second into the recording: the recording ends at the next tick, the
// old message stays whole and the operator is told why.
TEST_F(WavFrmTest, ARecordingWhoseDeviceStopsPartWayKeepsTheOldMessageAndSaysWhy)
{
    const QString path = OldMessage("LOK3.WAV", QByteArray(30100, char(0x60)));
    const QByteArray oldBytes = FileBytes(path);
    // 19144 samples are fewer than the 27563 that a full recording would need to count as
    // recorded.
    wave->SetRecordSamples(QByteArray(19144, char(0x90)));
    dialogs.AnswerButton(TDlgButton::OK);
    auto form = Form(TfrmWAV::wmRecord, "LOK3.WAV");
    form->show();
    RecordTick(*form);
    RecordTick(*form);
    // The failure is set after two ticks, one second in, so the third tick is the first to see it.
    wave->FailRecording(QStringLiteral("sound server gone"));
    RecordTick(*form);
    EXPECT_FALSE(form->RecTimer.isActive());
    EXPECT_FALSE(form->Recorded());
    EXPECT_TRUE(form->Failure().contains(QStringLiteral("sound server gone")));
    ASSERT_EQ(dialogs.Asked().size(), 1);
    // Why, in the console's language; the recorder's own words are in the console's log.
    EXPECT_TRUE(
        dialogs.Asked().first().text.endsWith(QStringLiteral("\nHet geluidsapparaat stopte tijdens de opname.")))
        << dialogs.Asked().first().text.toStdString();
    QTest::qWait(0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(FileBytes(path), oldBytes);
    EXPECT_EQ(QDir(dm->WavFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"LOK3.WAV"});
}

// A device that delivers much less sound than the time recorded failed part-way without saying so:
// the old message stays. Less than half of the time counts as failed.
TEST_F(WavFrmTest, ARecordingWithFarLessSoundThanItsTimeKeepsTheOldMessage)
{
    // One recording: how many ticks run before Stop, how many samples the device gives, and
    // whether the message should be replaced.
    struct Case {
        int ticks; // before stop; 10: not stopped
        int samples;
        bool recorded;
    };
    // Traced against half the time: 10 ticks are 5 s, 55125 samples, half 27562.5, so 19144 fails
    // and 27563 passes; 4 ticks are 2 s, 22050 samples, half 11025, so 11024 fails and exactly
    // 11025 passes; 0 ticks have no time, so 100 samples pass.
    const Case cases[] = {{10, 19144, false}, {10, 27563, true}, {4, 11024, false}, {4, 11025, true}, {0, 100, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << " ticks, " << c.samples << " samples");
        // Each case writes the old message again, because a passing earlier case replaced it.
        const QString path = OldMessage("AL5.WAV", QByteArray(3000, char(0x60)));
        const QByteArray oldBytes = FileBytes(path);
        wave->SetRecordSamples(QByteArray(c.samples, char(0x90)));
        // The OK answer is queued only for the cases that are expected to show the failure
        // message.
        if (!c.recorded)
            dialogs.AnswerButton(TDlgButton::OK);
        // The dialogs list keeps growing across cases, so only the requests added by this case are
        // counted.
        const qsizetype asked = dialogs.Asked().size();
        auto form = Form(TfrmWAV::wmRecord, "AL5.WAV");
        form->show();
        for (int t = 0; t < c.ticks; ++t)
            RecordTick(*form);
        if (c.ticks < 10)
            form->sbtnStopAl->click();
        EXPECT_EQ(form->Recorded(), c.recorded);
        EXPECT_EQ(dialogs.Asked().size() - asked, c.recorded ? 0 : 1);
        // The old file must have changed exactly when the recording counted as recorded.
        EXPECT_EQ(FileBytes(path) == oldBytes, !c.recorded);
    }
}

// On a new site the message folder does not exist yet: the recording makes it.
TEST_F(WavFrmTest, ARecordingMakesTheMessageFolderWhenItIsMissing)
{
    // Removing the folder makes the site look new, so the recording itself has to create the
    // folder again.
    ASSERT_TRUE(QDir(dm->WavFolder()).removeRecursively());
    wave->SetRecordSamples(QByteArray(1100, char(0x90)));
    auto form = Form(TfrmWAV::wmRecord, "SYS_1.WAV");
    form->show();
    form->sbtnStopAl->click();
    EXPECT_TRUE(form->Recorded());
    EXPECT_TRUE(TWavFile::Read(form->FileName()).has_value());
    // A recording that succeeds shows no dialog.
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

TEST_F(WavFrmTest, WhileRecordingTheOldMessageIsWholeForAnyReader)
{
    const QByteArray old(2000, char(0x40));
    const QString path = OldMessage("SYS_2.WAV", old);
    wave->SetRecordSamples(QByteArray(4000, char(0x90)));
    auto form = Form(TfrmWAV::wmRecord, "SYS_2.WAV");
    form->show();
    RecordTick(*form);
    // After one tick the path still holds the whole old message: the new sound goes to the file
    // only when the recording ends.
    const std::optional<TWavData> during = TWavFile::Read(path);
    ASSERT_TRUE(during);
    EXPECT_EQ(during->samples, old);
    form->sbtnStopAl->click();
    EXPECT_EQ(TWavFile::Read(path)->samples, QByteArray(4000, char(0x90)));
}

TEST_F(WavFrmTest, PlaybackClosesAtTheFirstTickAfterTheSoundEnded)
{
    // One second of sound at 11025 samples per second.
    const QByteArray second(11025, char(0xa0));
    OldMessage("LOK1.WAV", second);
    // Playback then does not end by itself, so the test decides when the sound ends with
    // FinishPlayback.
    wave->SetAutoFinish(false);
    auto form = Form(TfrmWAV::wmPlay, "LOK1.WAV");
    EXPECT_EQ(form->windowTitle(), dm->Taal().TaalTekst(523));
    form->show();
    ASSERT_EQ(wave->Plays().size(), 1);
    EXPECT_EQ(wave->Plays().first().samples, second);
    EXPECT_EQ(form->ProgressBalk->maximum(), 800);
    ASSERT_TRUE(form->PlayTimer.isActive());
    EXPECT_EQ(form->PlayTimer.interval(), 100);
    // The first tick leaves the timer running and moves the bar by 100.
    form->PlayTimerTimer();
    EXPECT_TRUE(form->PlayTimer.isActive());
    EXPECT_EQ(form->ProgressBalk->value(), 100);
    // The sound ends only now, so it is the next tick that closes the window.
    wave->OpenOutputs().first()->FinishPlayback();
    form->PlayTimerTimer();
    EXPECT_FALSE(form->PlayTimer.isActive());
    QTest::qWait(0);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WavFrmTest, StopDuringPlaybackStopsThePlayerAndTheNextTickCloses)
{
    OldMessage("AL2.WAV", QByteArray(22050, char(0xa0)));
    wave->SetAutoFinish(false);
    auto form = Form(TfrmWAV::wmPlay, "AL2.WAV");
    form->show();
    // Stop stops the player once, but the window stays open until the next play tick.
    form->sbtnStopAl->click();
    EXPECT_EQ(wave->StopCount(), 1);
    ASSERT_TRUE(form->PlayTimer.isActive());
    EXPECT_TRUE(form->isVisible());
    form->PlayTimerTimer();
    QTest::qWait(0);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WavFrmTest, APlaybackThatDoesNotRunClosesAtTheFirstTick)
{
    OldMessage("AL3.WAV", QByteArray(500, char(0xa0)));
    // With no output device playback never starts, yet the play timer still closes the window at
    // its first tick.
    wave->SetOutputPresent(false);
    auto form = Form(TfrmWAV::wmPlay, "AL3.WAV");
    form->show();
    form->PlayTimerTimer();
    QTest::qWait(0);
    EXPECT_FALSE(form->isVisible());
}

// Opens the location window for location 12, whose message file name ends in LOK12.WAV.
class InstLokRecordTest : public WavFrmTest {
protected:
    void SetUp() override
    {
        // The recorded messages, not a speech engine that the build machine may or may not have.
        PlatformConfig().WriteString(QString::fromLatin1(PlatformConfig::kSpeech), QStringLiteral("Fluency"),
                                     QStringLiteral("0"));
        // The location is inserted before WavFrmTest::SetUp, because that SetUp calls Open().
        site.Insert<Tbl::Lokatie>(
            {{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}, {Tbl::Lokatie::InOnderhoud, 0}});
        WavFrmTest::SetUp();
    }
};

TEST_F(InstLokRecordTest, TheRecordButtonOpensTheRecorderForTheLocationsMessage)
{
    // A new site: the message folder is made by the recording itself.
    ASSERT_TRUE(QDir(dm->WavFolder()).removeRecursively());
    TfrmInstLokaties form(*dm);
    form.FormShow();
    ASSERT_FALSE(form.sbtnRecLok->isHidden());
    EXPECT_FALSE(form.sbtnRecLok->isCheckable());
    wave->SetRecordSamples(QByteArray(1100, char(0x90)));
    QString mode, file;
    // Answers the next dialog the console opens: if it is the recorder, it notes the recorder's
    // mode and file, records with Stop, and accepts; any other dialog is rejected.
    dialogs.AnswerDialog([&](QDialog *d) {
        auto *recorder = qobject_cast<TfrmWAV *>(d);
        if (!recorder)
            return int(QDialog::Rejected);
        mode = recorder->Mode() == TfrmWAV::wmRecord ? "record" : "play";
        file = recorder->FileName();
        recorder->show();
        recorder->sbtnStopAl->click();
        return int(QDialog::Accepted);
    });
    // The click opens the recorder through the dialogs object, so the handler above runs inside
    // this call.
    form.sbtnRecLok->click();
    EXPECT_EQ(mode, "record");
    EXPECT_TRUE(file.endsWith("/LOK12.WAV"));
    const std::optional<TWavData> wav = TWavFile::Read(file);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, QByteArray(1100, char(0x90)));
    // After the recording the play button carries the coloured property.
    EXPECT_TRUE(form.sbtnPlayLok->property("coloured").toBool());
}

} // namespace
