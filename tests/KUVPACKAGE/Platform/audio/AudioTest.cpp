/*
 * Checks TAudio against a fake wave backend that each test configures and then inspects. The
 * configurable parts are whether devices are present, which samples to deliver and whether
 * recording fails part-way. The inspected parts are what was played and how often it was stopped.
 * TAudio accepts only 8-bit mono at 11025 Hz on the wave mapper or device 0. A recording reaches
 * its target file only when StopRecording succeeds, so an existing message stays whole during and
 * after any failure. TQtWaveBackend is also checked with empty device lists, where every operation
 * fails at once.
 */
#include "audio/Audio.h"
#include "CapturedLog.h"
#include "audio/FakeWaveBackend.h"
#include "audio/QtWaveBackend.h"
#include "audio/WavFile.h"
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One set of constructor arguments, and whether TAudio must throw EAudioError for it.
struct Creation {
    int device, mixer, bits, rate, channels;
    bool throws;
};

class AudioCreation : public testing::TestWithParam<Creation> { };

TEST_P(AudioCreation, AcceptsOnlyTheSystemFormatAndExistingDevices)
{
    const Creation c = GetParam();
    auto fake = std::make_shared<TFakeWaveBackend>();
    auto make = [&] { TAudio audio(c.device, c.mixer, c.bits, c.rate, c.channels, nullptr, fake); };
    if (c.throws)
        EXPECT_THROW(make(), EAudioError);
    else
        EXPECT_NO_THROW(make());
}

// Only the first two sets pass: the wave mapper or device 0, with 8 bits, 11025 Hz and one
// channel. Any other device index, bit depth, rate or channel count throws.
INSTANTIATE_TEST_SUITE_P(Formats, AudioCreation,
                         testing::Values(Creation{TAudio::WaveMapper, 0, 8, 11025, 1, false},
                                         Creation{0, 0, 8, 11025, 1, false}, Creation{1, 0, 8, 11025, 1, true},
                                         Creation{-2, 0, 8, 11025, 1, true},
                                         Creation{TAudio::WaveMapper, 0, 16, 11025, 1, true},
                                         Creation{TAudio::WaveMapper, 0, 8, 22050, 1, true},
                                         Creation{TAudio::WaveMapper, 0, 8, 11025, 2, true}));

class AudioTest : public testing::Test {
protected:
    // Declared before audio so it is constructed first, because members are initialised in
    // declaration order and audio takes this backend. Sharing it lets each test set it up and read
    // back what TAudio asked of it.
    std::shared_ptr<TFakeWaveBackend> fake = std::make_shared<TFakeWaveBackend>();
    QTemporaryDir dir;
    TAudio audio{TAudio::WaveMapper, 0, 8, 11025, 1, nullptr, fake};
};

TEST_F(AudioTest, PlaysAWavFileToTheEnd)
{
    const QByteArray samples("\x80\x90\xa0\x7f\x00\xff", 6);
    const QString name = dir.filePath("SYS_1.WAV");
    ASSERT_TRUE(TWavFile::Write(name, samples));
    // The spy is created before PlayFile, so a finish signalled during or after the call is
    // recorded.
    QSignalSpy finished(&audio, &TAudio::PlayFinished);

    ASSERT_TRUE(audio.PlayFile(name)) << audio.LastError().toStdString();
    EXPECT_TRUE(audio.Playing());
    ASSERT_EQ(fake->Plays().size(), 1);
    EXPECT_EQ(fake->Plays().at(0).samples, samples);
    EXPECT_FALSE(fake->Plays().at(0).loop);

    // The fake ends the play by itself here, so PlayFinished arrives through the event loop within
    // the two seconds.
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_FALSE(audio.Playing());
}

TEST_F(AudioTest, StopEndsPlayingAtOnce)
{
    // Without auto-finish, the one-second buffer of 11025 bytes stays playing, so only Stop() can
    // end it; exactly one backend stop is expected.
    fake->SetAutoFinish(false);
    ASSERT_TRUE(audio.PlaySamples(QByteArray(11025, char(128))));
    audio.Stop();
    EXPECT_FALSE(audio.Playing());
    EXPECT_EQ(fake->StopCount(), 1);
}

TEST_F(AudioTest, MissingFileFailsAndIsLogged)
{
    CapturedLog log("kuv.audio");
    EXPECT_FALSE(audio.PlayFile(dir.filePath("LOK99.WAV")));
    EXPECT_TRUE(audio.LastError().contains("LOK99.WAV"));
    EXPECT_EQ(log.Count("LOK99.WAV"), 1);
    EXPECT_TRUE(fake->Plays().isEmpty());
}

TEST_F(AudioTest, WithoutOutputDevicePlayingFailsCleanly)
{
    fake->SetOutputPresent(false);
    CapturedLog log("kuv.audio");
    EXPECT_FALSE(audio.OutputPresent());
    EXPECT_FALSE(audio.PlaySamples(QByteArray(100, char(128))));
    EXPECT_FALSE(audio.Playing());
    EXPECT_FALSE(audio.LastError().isEmpty());
    // Exactly one log line is written for the refused play.
    EXPECT_EQ(log.Lines().size(), 1);
}

TEST_F(AudioTest, RecordingWritesWhatTheDeviceDelivered)
{
    const QByteArray old(1000, char(100));
    // 22050 bytes at 11025 one-byte samples per second give the 2000 ms checked below.
    const QByteArray recorded(22050, char(140));
    fake->SetRecordSamples(recorded);
    const QString name = dir.filePath("AL345.WAV");
    ASSERT_TRUE(TWavFile::Write(name, old));

    ASSERT_TRUE(audio.RecordToFile(name));
    EXPECT_TRUE(audio.Recording());
    // While the recording runs, a reader (the engine playing the message) finds the old message
    // whole, and nothing else in the folder that could pass for it.
    const std::optional<TWavData> during = TWavFile::Read(name);
    ASSERT_TRUE(during);
    EXPECT_EQ(during->samples, old);
    // Hidden files are listed too, so a temporary file kept beside the target would show here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"AL345.WAV"});

    ASSERT_TRUE(audio.StopRecording());
    EXPECT_FALSE(audio.Recording());
    const std::optional<TWavData> after = TWavFile::Read(name);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->samples, recorded);
    EXPECT_EQ(after->DurationMs(), 2000);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"AL345.WAV"});
}

TEST_F(AudioTest, WithoutInputDeviceRecordingKeepsTheOldMessage)
{
    fake->SetInputPresent(false);
    const QByteArray old(500, char(90));
    const QString name = dir.filePath("LOK1.WAV");
    ASSERT_TRUE(TWavFile::Write(name, old));
    CapturedLog log("kuv.audio");
    EXPECT_FALSE(audio.RecordToFile(name));
    EXPECT_FALSE(audio.Recording());
    // With no recording started, stopping also fails and must not touch the old file.
    EXPECT_FALSE(audio.StopRecording());
    const std::optional<TWavData> wav = TWavFile::Read(name);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, old);
    EXPECT_EQ(log.Lines().size(), 1);
    EXPECT_FALSE(audio.LastError().isEmpty());
}

TEST_F(AudioTest, WithoutInputDeviceNoFileIsMade)
{
    fake->SetInputPresent(false);
    CapturedLog log("kuv.audio");
    EXPECT_FALSE(audio.RecordToFile(dir.filePath("LOK2.WAV")));
    // No file at all is left behind, not even an empty one, when recording cannot start.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AudioTest, ARecordingThatDeliveredNothingKeepsTheOldMessage)
{
    const QByteArray old(700, char(60));
    const QString name = dir.filePath("SYS_3.WAV");
    ASSERT_TRUE(TWavFile::Write(name, old));
    fake->SetRecordSamples(QByteArray());
    CapturedLog log("kuv.audio");
    ASSERT_TRUE(audio.RecordToFile(name));
    // An empty delivery counts as a failure: StopRecording returns false and names the file in
    // LastError.
    EXPECT_FALSE(audio.StopRecording());
    EXPECT_TRUE(audio.LastError().contains("SYS_3.WAV"));
    const std::optional<TWavData> wav = TWavFile::Read(name);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->samples, old);
}

// A device that stops by itself part-way, or delivers too little, leaves the old message whole and
// says why; the next recording works again.
TEST_F(AudioTest, ARecordingThatFailsPartWayKeepsTheOldMessage)
{
    const QByteArray old(30100, char(60));
    const QString name = dir.filePath("LOK4.WAV");
    ASSERT_TRUE(TWavFile::Write(name, old));
    CapturedLog log("kuv.audio");
    struct Case {
        const char *what;
        QString failure; // the device's error part-way; empty: none
        qint64 minimum;
        bool replaced;
    };
    // In the first case, a device error makes Recording() false at once and the stop fails. In the
    // second, a minimum of 27563 is above the 19144 bytes delivered, so the stop fails. In the
    // third, a minimum equal to the delivery is met and the file is replaced.
    const Case cases[] = {
        {"device gone", QStringLiteral("sound server gone"), 0, false},
        {"too little sound", QString(), 27563, false},
        {"enough sound", QString(), 19144, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass delivers 19144 bytes into a new recording of the same file, so a pass after a
        // failure shows that recording works again.
        fake->SetRecordSamples(QByteArray(19144, char(140)));
        ASSERT_TRUE(audio.RecordToFile(name));
        fake->FailRecording(c.failure);
        EXPECT_EQ(audio.Recording(), c.failure.isEmpty());
        EXPECT_EQ(audio.StopRecording(c.minimum), c.replaced);
        // Cleared before the next pass so the failure does not carry over.
        fake->FailRecording(QString());
        const std::optional<TWavData> wav = TWavFile::Read(name);
        ASSERT_TRUE(wav);
        EXPECT_EQ(wav->samples, c.replaced ? QByteArray(19144, char(140)) : old);
        if (!c.replaced) {
            EXPECT_TRUE(audio.LastError().contains("LOK4.WAV"));
            if (!c.failure.isEmpty()) {
                EXPECT_TRUE(audio.LastError().contains(c.failure));
            }
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"LOK4.WAV"});
    }
}

TEST_F(AudioTest, AFileThatCannotBeCreatedRaises)
{
    // A missing folder raises instead of returning false, and no recording is left running.
    EXPECT_THROW(audio.RecordToFile(dir.filePath("missing/LOK1.WAV")), EAudioError);
    EXPECT_FALSE(audio.Recording());
}

TEST(QtWaveBackend, NoDeviceMakesEveryOperationFailAtOnce)
{
    // Both device lists come from these functions, so the backend sees no output and no input.
    auto none = [] { return QList<QAudioDevice>(); };
    auto qt = std::make_shared<TQtWaveBackend>(none, none);
    EXPECT_TRUE(qt->Outputs().isEmpty());
    EXPECT_TRUE(qt->Inputs().isEmpty());

    // OpenOutput still returns an object, but its Play fails with a reason, and Stop() can still
    // be called on it.
    std::unique_ptr<TWaveOut> out = qt->OpenOutput();
    EXPECT_FALSE(out->Play(QByteArray(1000, char(128))));
    EXPECT_FALSE(out->Playing());
    EXPECT_FALSE(out->ErrorString().isEmpty());
    out->Stop();

    std::unique_ptr<TWaveIn> in = qt->OpenInput();
    EXPECT_FALSE(in->Start());
    EXPECT_FALSE(in->Recording());
    // Stopping a recording that never started yields no samples.
    EXPECT_TRUE(in->Stop().isEmpty());

    CapturedLog log("kuv.audio");
    TAudio audio(TAudio::WaveMapper, 0, 8, 11025, 1, nullptr, qt);
    EXPECT_FALSE(audio.PlaySamples(QByteArray(10, char(128))));
    QTemporaryDir dir;
    EXPECT_FALSE(audio.RecordToFile(dir.filePath("x.wav")));
    // One log line each for the failed play and the failed recording.
    EXPECT_EQ(log.Lines().size(), 2);
    // Device 0 needs a real device, whereas the wave mapper above was accepted with none.
    EXPECT_THROW(TAudio(0, 0, 8, 11025, 1, nullptr, qt), EAudioError);
}

TEST(QtWaveBackend, ChoosingFromNoDevicesGivesNone)
{
    // Choosing from no devices gives a null device, whether or not an id is asked for.
    EXPECT_TRUE(TQtWaveBackend::Choose({}, {}).isNull());
    EXPECT_TRUE(TQtWaveBackend::Choose({}, "some-id").isNull());
    const QAudioFormat f = TQtWaveBackend::SystemFormat();
    EXPECT_EQ(f.sampleRate(), 11025);
    EXPECT_EQ(f.channelCount(), 1);
    EXPECT_EQ(f.sampleFormat(), QAudioFormat::UInt8);
}

} // namespace
