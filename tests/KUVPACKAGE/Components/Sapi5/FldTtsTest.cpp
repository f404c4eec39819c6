/*
 * Drives the FLD_ functions from outside. FLD_Say hands text to the shared TSpeechService, which
 * plays it through a fake wave backend and reports back to a target object as TFluencyMessage
 * events. The fixture points the lexicon at a fresh temporary file and calls FLD_Init. Afterwards
 * it closes and puts voice, tempo, pitch and volume back to 1, 5, 5 and 5, because these settings
 * are global and would otherwise leak into the next test. Tests wait on the Qt event loop with
 * qWaitFor because every message arrives asynchronously.
 */
#include "FldTts.h"
#include "CapturedLog.h"
#include "SpeechService.h"
#include "TimerDriver.h"
#include "audio/FakeWaveBackend.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kFldTtsAlarm = QStringLiteral("Alarm op locatie twaalf. De brandmelder in de keuken is actief.");

// Stands in for the hub's window: notes the Fluency messages it receives.
class Receiver : public QObject {
public:
    struct Message {
        int msg;
        qintptr lParam;
    };
    std::vector<Message> messages;

    // Takes only Fluency messages, storing their id and lParam and marking them handled; any other
    // event goes on to QObject as usual.
    bool event(QEvent *e) override
    {
        if (const TFluencyMessage *m = TFluencyMessage::From(e)) {
            messages.push_back({m->Msg(), m->LParam()});
            return true;
        }
        return QObject::event(e);
    }
    bool Got(int msg) const
    {
        return std::any_of(messages.begin(), messages.end(), [msg](const Message &m) { return m.msg == msg; });
    }
    int Count(int msg) const
    {
        return int(std::count_if(messages.begin(), messages.end(), [msg](const Message &m) { return m.msg == msg; }));
    }
};

class FldTtsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The fake backend is installed before FLD_Init, so nothing in these tests reaches a real
        // sound device.
        TSpeechService::Instance().SetWaveBackend(fake);
        FLD_SetLexiconFile(dir.filePath("dutch.lex"));
        FLD_Init();
    }
    void TearDown() override
    {
        FLD_Close();
        FLD_SetVoice(1);
        FLD_SetTempo(5);
        FLD_SetPitch(5);
        FLD_SetVolume(5);
        FLD_SetLexiconFile({});
        TSpeechService::Instance().SetWaveBackend(nullptr);
    }
    // The fake keeps its open outputs in order, so the last one is the stream of the current
    // utterance; returns null when none is open.
    TFakeWaveOut *Output() const { return fake->OpenOutputs().isEmpty() ? nullptr : fake->OpenOutputs().last(); }

    // Shared because the speech service holds the same backend until TearDown sets it back to
    // nullptr.
    std::shared_ptr<TFakeWaveBackend> fake = std::make_shared<TFakeWaveBackend>();
    QTemporaryDir dir;
};

TEST_F(FldTtsTest, TargetGetsStartedPositionsAndFinished)
{
    Receiver hub;
    FLD_Say(&hub, kFldTtsAlarm);
    EXPECT_TRUE(hub.messages.empty()) << "FLD_Say returns before any message";
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.Got(WM_TTS_FINISHED); }, 10000));

    // The alarm text has eleven words, so eleven position messages sit between the start and the
    // finish.
    ASSERT_EQ(hub.messages.size(), 13u); // started, 11 words, finished
    EXPECT_EQ(hub.messages.front().msg, WM_TTS_STARTED);
    EXPECT_EQ(hub.messages.back().msg, WM_TTS_FINISHED);
    qintptr last = 0;
    for (size_t i = 1; i + 1 < hub.messages.size(); ++i) {
        EXPECT_EQ(hub.messages[i].msg, WM_TTS_POSITION);
        // lParam carries each word's text position, so it must grow with every message; the first
        // one reported is 1.
        EXPECT_GT(hub.messages[i].lParam, last);
        last = hub.messages[i].lParam;
    }
    EXPECT_EQ(hub.messages[1].lParam, 1);
    EXPECT_EQ(fake->Plays().size(), 1);
}

TEST_F(FldTtsTest, NullTargetSpeaksWithoutMessages)
{
    Receiver bystander;
    FLD_Say(nullptr, kFldTtsAlarm);
    // With no target the only sign of the end is the fake itself: one play recorded and its output
    // closed again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->Plays().size() == 1 && fake->OpenOutputs().isEmpty(); }, 10000));
    Settle(); // whatever was still to come has come
    EXPECT_TRUE(bystander.messages.empty());
    // More than 11025 bytes of samples shows the text was rendered into sound rather than skipped.
    EXPECT_GT(fake->Plays().at(0).samples.size(), 11025);
}

TEST_F(FldTtsTest, StopEndsWithFinishedAndNoPositionAfterIt)
{
    // With auto-finish off the fake keeps playing until told, so the test controls how far
    // playback gets.
    fake->SetAutoFinish(false);
    Receiver hub;
    FLD_Say(&hub, kFldTtsAlarm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Output() && Output()->Playing(); }, 10000));
    // Stop right as the first position has been posted but not yet delivered: it must not arrive.
    bool stopped = false;
    // Stopping inside the service's Position signal, before the hub has its message, checks that
    // FLD_Stop also withholds a position already on its way.
    const auto c = QObject::connect(&TSpeechService::Instance(), &TSpeechService::Position, [&] {
        if (!stopped) {
            stopped = true;
            FLD_Stop();
        }
    });
    // Moving the fake's play cursor forward makes the service emit positions for the words passed,
    // which fires the handler above.
    Output()->SetPlayedSamples(11025 * 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.Got(WM_TTS_FINISHED); }, 5000));
    // The connection has no context object, so it must be undone before the captured locals go out
    // of scope.
    QObject::disconnect(c);
    Settle(); // whatever was still to come has come
    ASSERT_EQ(hub.messages.size(), 2u);
    EXPECT_EQ(hub.messages[0].msg, WM_TTS_STARTED);
    EXPECT_EQ(hub.messages[1].msg, WM_TTS_FINISHED);
    // After the stop the output is either closed or no longer playing.
    EXPECT_TRUE(fake->OpenOutputs().isEmpty() || !Output()->Playing());
}

TEST_F(FldTtsTest, StopAndCloseAreHarmlessWhenNothingRunsAndSayNeedsInit)
{
    // Closing twice and stopping with nothing started must not fail, and the Close leaves the
    // module uninitialised for the FLD_Say below.
    FLD_Close();
    FLD_Stop();
    FLD_Close();
    CapturedLog log("kuv.speech");
    Receiver hub;
    FLD_Say(&hub, kFldTtsAlarm);
    Settle(); // whatever was still to come has come
    EXPECT_TRUE(hub.messages.empty());
    EXPECT_TRUE(fake->Plays().isEmpty());
    // The refused FLD_Say writes exactly one line to the "kuv.speech" log, sends no message and
    // plays nothing.
    EXPECT_EQ(log.Lines().size(), 1);
}

struct SettingsCase {
    TFldSettings set;
    TFldSettings got;
};

// Reuses the fixture, so each case starts initialised and TearDown restores the settings.
class FldTtsSettings : public FldTtsTest, public testing::WithParamInterface<SettingsCase> { };

TEST_P(FldTtsSettings, AreKeptWithinTheirRanges)
{
    const SettingsCase c = GetParam();
    FLD_SetVoice(c.set.voice);
    FLD_SetTempo(c.set.tempo);
    FLD_SetPitch(c.set.pitch);
    FLD_SetVolume(c.set.volume);
    TFldSettings got;
    FLD_GetSettings(got.voice, got.tempo, got.pitch, got.volume);
    EXPECT_EQ(got, c.got);
}

// Voice is held to 0..3, and tempo, pitch and volume to 1..10. For example, volume -5 becomes 1
// and voice 99 becomes 3, while in-range values pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Values, FldTtsSettings,
                         testing::Values(SettingsCase{{2, 7, 3, 9}, {2, 7, 3, 9}},
                                         SettingsCase{{0, 1, 10, 1}, {0, 1, 10, 1}},
                                         SettingsCase{{-1, 0, 11, -5}, {0, 1, 10, 1}},
                                         SettingsCase{{99, 100, -1, 50}, {3, 10, 1, 10}}));

TEST_F(FldTtsTest, TempoAndVolumeApplyToLaterUtterances)
{
    // Returns the samples of the newest play once its output has closed, so each call measures one
    // complete utterance.
    auto speak = [&] {
        const qsizetype before = fake->Plays().size();
        FLD_Say(nullptr, kFldTtsAlarm);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return fake->Plays().size() > before && fake->OpenOutputs().isEmpty(); }, 10000));
        return fake->Plays().last().samples;
    };
    // Samples are read as unsigned bytes around 128, so the peak is the largest distance from that
    // middle value.
    auto peak = [](const QByteArray &s) {
        int p = 0;
        for (const char c : s)
            p = std::max(p, std::abs(int(quint8(c)) - 128));
        return p;
    };
    FLD_SetTempo(1);
    const QByteArray slow = speak();
    FLD_SetTempo(10);
    const QByteArray fast = speak();
    EXPECT_GT(slow.size(), 2 * fast.size());

    // Tempo goes back to 5 so a change in speed does not skew the volume comparison.
    FLD_SetTempo(5);
    FLD_SetVolume(1);
    const QByteArray soft = speak();
    FLD_SetVolume(10);
    const QByteArray loud = speak();
    EXPECT_GT(peak(loud), 2 * peak(soft));
}

TEST_F(FldTtsTest, TheLexiconChangesWhatIsSpoken)
{
    TFldLexicon lexicon;
    lexicon.SetEntries({{"twaalf", "een twee drie vier"}});
    // Writes to the same file that SetUp gave FLD_SetLexiconFile, so the second FLD_Init picks it
    // up.
    ASSERT_TRUE(lexicon.Save(dir.filePath("dutch.lex")));
    FLD_Init(); // reads the lexicon
    Receiver hub;
    FLD_Say(&hub, kFldTtsAlarm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub.Got(WM_TTS_FINISHED); }, 10000));
    // "twaalf" becomes four words, so 11 - 1 + 4 = 14 positions.
    EXPECT_EQ(hub.Count(WM_TTS_POSITION), 14); // one word became four
}

TEST(FluencyEngine, AvailableWhenSwitchedOnAndADutchVoiceExists)
{
    // With the switch off it is never available; switched on, the test expects an engine to be
    // available.
    EXPECT_FALSE(FluencyEngineAvailable(false));
    EXPECT_TRUE(FluencyEngineAvailable(true));
}

} // namespace
