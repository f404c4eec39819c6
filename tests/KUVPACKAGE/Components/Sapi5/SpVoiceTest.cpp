/*
 * Tests SpVoice, the voice object that lists voices and audio outputs as tokens, holds rate and
 * volume, and speaks through the shared TSpeechService. The fixture gives the fake backend two
 * outputs, "out-a" and "out-b", installs it before each test and removes it after. Speaking is
 * observed through Status().RunningState() and through the plays the fake records, each with its
 * samples and device id.
 */
#include "SpVoice.h"
#include "CapturedLog.h"
#include "SpeechService.h"
#include "TimerDriver.h"
#include "audio/FakeWaveBackend.h"
#include <QTest>

#include <climits>
#include <gtest/gtest.h>

namespace {

const QString kSpVoiceAlarm = QStringLiteral("Alarm op locatie twaalf. De brandmelder in de keuken is actief.");

class SpVoiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        fake->SetOutputs({{"out-a", QStringLiteral("Speakers")}, {"out-b", QStringLiteral("Line out")}});
        TSpeechService::Instance().SetWaveBackend(fake);
    }
    void TearDown() override { TSpeechService::Instance().SetWaveBackend(nullptr); }

    bool Done(const SpVoice &voice) const { return voice.Status().RunningState() == SpeechRunDone; }
    // Speaks asynchronously and waits for the voice to report done. It returns the newest play's
    // samples, or an empty array if the utterance played nothing.
    QByteArray SpeakAndWait(SpVoice &voice, const QString &text)
    {
        const qsizetype before = fake->Plays().size();
        voice.Speak(text, SpeakAsync);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Done(voice); }, 10000));
        return fake->Plays().size() > before ? fake->Plays().last().samples : QByteArray();
    }

    std::shared_ptr<TFakeWaveBackend> fake = std::make_shared<TFakeWaveBackend>();
};

TEST_F(SpVoiceTest, VoicesAreTokensWithDutchFirst)
{
    SpVoice voice;
    const TSpObjectTokens voices = voice.GetVoices();
    // More than ten voices are listed, with a male Dutch voice first, and a fresh SpVoice starts
    // with that first voice.
    ASSERT_GT(voices.Count(), 10);
    const TSpObjectToken first = voices.Item(0);
    EXPECT_EQ(first.GetAttribute("Language"), "nl");
    EXPECT_FALSE(first.GetAttribute("Name").isEmpty());
    EXPECT_FALSE(first.GetAttribute("Vendor").isEmpty());
    EXPECT_FALSE(first.GetAttribute("Age").isEmpty());
    EXPECT_EQ(first.GetAttribute("Gender"), "Male");
    EXPECT_TRUE(first.GetDescription().contains(first.GetAttribute("Name")));
    EXPECT_EQ(voice.Voice().Id(), first.Id());
    // Item accepts only 0 to Count() - 1; anything else throws ESpeechError.
    EXPECT_THROW(voices.Item(voices.Count()), ESpeechError);
    EXPECT_THROW(voices.Item(-1), ESpeechError);

    const TSpObjectToken other = voices.Item(voices.Count() - 1);
    voice.setVoice(other);
    EXPECT_EQ(voice.Voice().Id(), other.Id());
    // Both an unknown id and a default-built token are refused with ESpeechError.
    EXPECT_THROW(voice.setVoice(TSpObjectToken("no/voice", "Nobody")), ESpeechError);
    EXPECT_THROW(voice.setVoice(TSpObjectToken()), ESpeechError);
}

TEST_F(SpVoiceTest, SpeaksOnTheChosenAudioOutput)
{
    SpVoice voice;
    const TSpObjectTokens outputs = voice.GetAudioOutputs();
    ASSERT_EQ(outputs.Count(), 2);
    // Outputs come in the order given to the fake, with their names as descriptions.
    EXPECT_EQ(outputs.Item(1).GetDescription(), "Line out");
    voice.setAudioOutput(outputs.Item(1));
    // The refused token leaves "out-b" chosen, as the play below confirms.
    EXPECT_THROW(voice.setAudioOutput(TSpObjectToken("out-z", "Gone")), ESpeechError);

    SpeakAndWait(voice, kSpVoiceAlarm);
    ASSERT_EQ(fake->Plays().size(), 1);
    EXPECT_EQ(fake->Plays().at(0).deviceId, QByteArray("out-b"));
}

struct RangeCase {
    bool rate;
    int value;
    bool valid;
};

class SpVoiceRange : public SpVoiceTest, public testing::WithParamInterface<RangeCase> { };

TEST_P(SpVoiceRange, RateAndVolumeOutsideTheirRangeRaise)
{
    const RangeCase c = GetParam();
    SpVoice voice;
    // One lambda serves both setters, and c.rate picks which one.
    auto set = [&] { c.rate ? voice.setRate(c.value) : voice.setVolume(c.value); };
    if (c.valid) {
        EXPECT_NO_THROW(set());
        EXPECT_EQ(c.rate ? voice.Rate() : voice.Volume(), c.value);
    } else {
        EXPECT_THROW(set(), ESpeechError);
        // A refused value leaves the starting value in place: rate 0, volume 100.
        EXPECT_EQ(c.rate ? voice.Rate() : voice.Volume(), c.rate ? 0 : 100);
    }
}

// Rate accepts -10..10 and volume 0..100, and each case sits on an edge or just past it.
INSTANTIATE_TEST_SUITE_P(Values, SpVoiceRange,
                         testing::Values(RangeCase{true, -11, false}, RangeCase{true, -10, true},
                                         RangeCase{true, 10, true}, RangeCase{true, 11, false},
                                         RangeCase{false, -1, false}, RangeCase{false, 0, true},
                                         RangeCase{false, 100, true}, RangeCase{false, 101, false}));

TEST_F(SpVoiceTest, RateAndVolumeApplyToTheNextUtterance)
{
    SpVoice voice;
    voice.setRate(-10);
    const QByteArray slow = SpeakAndWait(voice, kSpVoiceAlarm);
    voice.setRate(10);
    const QByteArray fast = SpeakAndWait(voice, kSpVoiceAlarm);
    // Rate -10 gives more than twice as many samples as rate 10 for the same text.
    EXPECT_GT(slow.size(), 2 * fast.size());

    voice.setRate(0);
    voice.setVolume(0);
    const QByteArray silent = SpeakAndWait(voice, kSpVoiceAlarm);
    ASSERT_FALSE(silent.isEmpty());
    // Volume 0 still yields samples, all within 1 of the middle value 128, so the utterance plays
    // but is silent.
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](char c) { return std::abs(int(quint8(c)) - 128) <= 1; }));
}

TEST_F(SpVoiceTest, AsynchronousSpeakRunsUntilTheUtteranceEnds)
{
    fake->SetAutoFinish(false);
    SpVoice voice;
    EXPECT_EQ(voice.Status().RunningState(), SpeechRunDone);
    voice.Speak(kSpVoiceAlarm, SpeakAsync);
    // The state is speaking at once, before any audio output has opened.
    EXPECT_EQ(voice.Status().RunningState(), SpeechRunSpeaking) << "speaking from the moment Speak returns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake->OpenOutputs().isEmpty() && fake->OpenOutputs().last()->Playing(); },
                                10000));
    EXPECT_EQ(voice.Status().RunningState(), SpeechRunSpeaking);
    fake->OpenOutputs().last()->FinishPlayback();
    // FinishPlayback ends the utterance without an event-loop turn, so the state is done on the
    // very next line.
    EXPECT_EQ(voice.Status().RunningState(), SpeechRunDone);
}

TEST_F(SpVoiceTest, SynchronousSpeakReturnsWhenDone)
{
    SpVoice voice;
    // SpeakDefault blocks until the utterance is over, so no wait is needed.
    voice.Speak(QStringLiteral("Test."), SpeakDefault);
    EXPECT_EQ(voice.Status().RunningState(), SpeechRunDone);
    EXPECT_EQ(fake->Plays().size(), 1);
}

TEST_F(SpVoiceTest, SkipDropsWhatIsBeingSpoken)
{
    fake->SetAutoFinish(false);
    SpVoice voice;
    SpVoice other;
    // voice queues two utterances and other queues one; voice's first plays while the rest wait.
    voice.Speak(kSpVoiceAlarm, SpeakAsync);
    voice.Speak(kSpVoiceAlarm, SpeakAsync);
    other.Speak(QStringLiteral("Andere stem."), SpeakAsync);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake->OpenOutputs().isEmpty() && fake->OpenOutputs().last()->Playing(); },
                                10000));

    // A count of INT_MAX sentences drops everything voice has playing or queued, but nothing of
    // other's.
    voice.Skip(QStringLiteral("Sentence"), INT_MAX);
    EXPECT_EQ(voice.Status().RunningState(), SpeechRunDone);
    EXPECT_EQ(other.Status().RunningState(), SpeechRunSpeaking) << "another voice object keeps its utterance";
    // The other voice's utterance comes next; the skipped second one never plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->Plays().size() == 2; }, 10000));
    // Play 1 is other's short text, not voice's second alarm, which would be about as long as play
    // 0.
    EXPECT_LT(fake->Plays().at(1).samples.size(), fake->Plays().at(0).samples.size() / 2);

    // Only "Sentence" is accepted as a unit; a count of 0 does nothing and does not throw.
    EXPECT_THROW(voice.Skip(QStringLiteral("Word"), 1), ESpeechError);
    voice.Skip(QStringLiteral("Sentence"), 0); // nothing to do
}

TEST_F(SpVoiceTest, WithoutAudioOutputSpeakRaises)
{
    fake->SetOutputPresent(false);
    CapturedLog log("kuv.speech");
    SpVoice voice;
    EXPECT_EQ(voice.GetAudioOutputs().Count(), 0);
    // With no output present, Speak throws at once, leaves the voice done, logs one line, and
    // nothing plays later.
    EXPECT_THROW(voice.Speak(kSpVoiceAlarm, SpeakAsync), ESpeechError);
    EXPECT_EQ(voice.Status().RunningState(), SpeechRunDone);
    EXPECT_EQ(log.Lines().size(), 1);
    Settle(); // whatever was still to come has come
    EXPECT_TRUE(fake->Plays().isEmpty());
}

} // namespace
