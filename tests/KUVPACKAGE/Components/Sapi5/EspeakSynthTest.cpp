/*
 * Checks that TEspeakSynth turns Dutch alarm text into 8-bit samples at 11025 per second, centred
 * on 128, with one word mark per word. Speaking rate and volume apply to the one call they are
 * passed to. A cancel flag stops synthesis early, and an unknown voice fails with a reason and no
 * sound. Voices lists only the voices the synthesiser can speak with, optionally filtered by
 * language. Each call is independent, taking the text and a TSpeechParams and returning a
 * TSpeechAudio.
 */
#include "EspeakSynth.h"
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QString AlarmText = QStringLiteral("Alarm op locatie twaalf. De brandmelder in de keuken is actief.");

// The samples are unsigned with 128 as silence, so the peak is the largest distance from 128, from
// 0 to 128.
int Peak(const QByteArray &samples)
{
    int peak = 0;
    for (const char c : samples)
        peak = std::max(peak, std::abs(int(quint8(c)) - 128));
    return peak;
}

TEST(EspeakSynth, DutchTextGivesPlausibleSoundAndWordMarks)
{
    const TSpeechAudio audio = TEspeakSynth::Synthesise(AlarmText, TSpeechParams());
    ASSERT_TRUE(audio.ok) << audio.error.toStdString();
    EXPECT_FALSE(audio.cancelled);
    // One byte per sample at 11025 samples per second gives the length in seconds.
    const double seconds = audio.samples.size() / 11025.0;
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 10.0);
    EXPECT_GT(Peak(audio.samples), 40);

    // The text has eleven words. Text positions count from 1, so "op", at index 6, is marked at 7.
    ASSERT_EQ(audio.marks.size(), 11); // one per word
    EXPECT_EQ(audio.marks.first().textPosition, 1);
    EXPECT_EQ(audio.marks.at(1).textPosition, AlarmText.indexOf("op") + 1);
    // Both the sample offsets and the text positions rise strictly from word to word.
    for (qsizetype i = 1; i < audio.marks.size(); ++i) {
        EXPECT_GT(audio.marks[i].sample, audio.marks[i - 1].sample);
        EXPECT_GT(audio.marks[i].textPosition, audio.marks[i - 1].textPosition);
    }
    EXPECT_LT(audio.marks.last().sample, audio.samples.size());
}

TEST(EspeakSynth, ParametersApplyToEachUtterance)
{
    TSpeechParams slow;
    slow.rate = 80;
    TSpeechParams fast;
    fast.rate = 450;
    TSpeechParams silent;
    silent.volume = 0;
    const TSpeechAudio a = TEspeakSynth::Synthesise(AlarmText, slow);
    const TSpeechAudio b = TEspeakSynth::Synthesise(AlarmText, fast);
    const TSpeechAudio c = TEspeakSynth::Synthesise(AlarmText, silent);
    const TSpeechAudio d = TEspeakSynth::Synthesise(AlarmText, TSpeechParams());
    ASSERT_TRUE(a.ok && b.ok && c.ok && d.ok);
    // At rate 80 the text takes more than twice as many samples as at 450.
    EXPECT_GT(a.samples.size(), 2 * b.samples.size());
    EXPECT_LE(Peak(c.samples), 1);
    // The default call after the silent one is loud again, so the zero volume did not carry over.
    EXPECT_GT(Peak(d.samples), 40); // the silent utterance left nothing behind
}

TEST(EspeakSynth, CancelEndsSynthesisEarly)
{
    QString longText;
    for (int i = 0; i < 50; ++i)
        longText += AlarmText + QLatin1Char(' ');
    // The flag is already set when the call starts, so synthesis stops at once on a text of 50
    // repeats.
    std::atomic_bool cancel{true};
    const TSpeechAudio audio = TEspeakSynth::Synthesise(longText, TSpeechParams(), &cancel);
    EXPECT_TRUE(audio.cancelled);
    EXPECT_LT(audio.samples.size(), 11025); // well under a second of the minutes the text takes
}

TEST(EspeakSynth, UnknownVoiceFailsWithAReason)
{
    TSpeechParams params;
    // An unknown voice gives ok false, a non-empty error and no samples.
    params.voice = "no/such-voice";
    const TSpeechAudio audio = TEspeakSynth::Synthesise(AlarmText, params);
    EXPECT_FALSE(audio.ok);
    EXPECT_FALSE(audio.error.isEmpty());
    EXPECT_TRUE(audio.samples.isEmpty());
}

TEST(EspeakSynth, ListsOnlyVoicesItCanSpeakWith)
{
    EXPECT_TRUE(TEspeakSynth::HasVoice("nl"));
    EXPECT_FALSE(TEspeakSynth::HasVoice("xx"));
    const QList<TSpeechVoiceInfo> voices = TEspeakSynth::Voices();
    EXPECT_GT(voices.size(), 10);
    for (const TSpeechVoiceInfo &v : voices)
        EXPECT_FALSE(v.id.startsWith("mb/")) << v.id.constData();
    // The language filter keeps "nl" itself and every "nl-" variant.
    const QList<TSpeechVoiceInfo> dutch = TEspeakSynth::Voices("nl");
    ASSERT_FALSE(dutch.isEmpty());
    for (const TSpeechVoiceInfo &v : dutch)
        EXPECT_TRUE(v.language == "nl" || v.language.startsWith("nl-")) << v.language.toStdString();
}

} // namespace
