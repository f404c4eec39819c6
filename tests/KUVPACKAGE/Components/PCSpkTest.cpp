#include "PCSpk.h"
#include "CapturedLog.h"
#include "audio/FakeWaveBackend.h"
#include <gtest/gtest.h>

namespace {

// The frequency of a square wave in the system format, from its rising edges.
double MeasuredFrequency(const QByteArray &wave)
{
    int rising = 0;
    for (qsizetype i = 1; i < wave.size(); ++i)
        rising += quint8(wave[i - 1]) < 128 && quint8(wave[i]) >= 128 ? 1 : 0;
    // A looped block starts high, so the wrap from its end to its start is a rising edge too.
    rising += quint8(wave.back()) < 128 && quint8(wave.front()) >= 128 ? 1 : 0;
    return rising * 11025.0 / double(wave.size());
}

struct DivisorCase {
    int frequency;
    bool sounds;
    int divisor;
};

class PCSpeakerDivisor : public testing::TestWithParam<DivisorCase> { };

TEST_P(PCSpeakerDivisor, KeepsTheTimerDivisor)
{
    const DivisorCase c = GetParam();
    auto fake = std::make_shared<TFakeWaveBackend>();
    TPCSpeaker speaker(nullptr, fake);
    speaker.SoundOn(c.frequency);
    EXPECT_EQ(speaker.LastDivisor(), c.divisor);
    EXPECT_EQ(speaker.GateOpen(), c.sounds);
    ASSERT_EQ(fake->Plays().size(), c.sounds ? 1 : 0);
    if (c.sounds) {
        EXPECT_TRUE(fake->Plays().at(0).loop);
    }
}

INSTANTIATE_TEST_SUITE_P(Frequencies, PCSpeakerDivisor,
                         testing::Values(DivisorCase{18, false, 0}, DivisorCase{0, false, 0},
                                         DivisorCase{-600, false, 0}, DivisorCase{19, true, 62799},
                                         DivisorCase{600, true, 1988}, DivisorCase{1000, true, 1193},
                                         DivisorCase{1193181, true, 1}, DivisorCase{2000000, true, 0}));

TEST(PCSpeaker, SoundsASquareWaveOfTheDivisorsFrequency)
{
    for (const int frequency : {600, 1000, 2500}) {
        auto fake = std::make_shared<TFakeWaveBackend>();
        TPCSpeaker speaker(nullptr, fake);
        speaker.SoundOn(frequency);
        ASSERT_EQ(fake->Plays().size(), 1);
        const QByteArray wave = fake->Plays().at(0).samples;
        const double expected = 1193181.0 / (1193181 / frequency);
        EXPECT_NEAR(MeasuredFrequency(wave), expected, expected * 0.01) << frequency;
    }
    // A divisor of 0 is 65536 on the chip: an 18 Hz tone, not a division by zero.
    EXPECT_NEAR(TPCSpeaker::ToneFrequency(0), 18.2, 0.05);
}

TEST(PCSpeaker, GateAndToneFollowTheCalls)
{
    auto fake = std::make_shared<TFakeWaveBackend>();
    TPCSpeaker speaker(nullptr, fake);
    speaker.SoundOff(); // harmless before any sound
    EXPECT_FALSE(speaker.GateOpen());

    speaker.SoundOn(1000);
    speaker.SoundOn(1000); // same tone: keeps sounding, no restart
    ASSERT_EQ(fake->Plays().size(), 1);
    speaker.SoundOn(18); // ignored: the tone goes on
    EXPECT_EQ(speaker.LastDivisor(), 1193);
    ASSERT_EQ(fake->OpenOutputs().size(), 1);
    EXPECT_TRUE(fake->OpenOutputs().at(0)->Playing());

    speaker.SoundOn(2000);
    ASSERT_EQ(fake->Plays().size(), 2);
    EXPECT_EQ(speaker.LastDivisor(), 596);
    EXPECT_NEAR(MeasuredFrequency(fake->Plays().at(1).samples), 2001.98, 20.0);

    speaker.SoundOff();
    EXPECT_FALSE(speaker.GateOpen());
    EXPECT_FALSE(fake->OpenOutputs().at(0)->Playing());
    EXPECT_EQ(speaker.LastDivisor(), 596);

    speaker.SoundOn(2000); // gate closed, so the same divisor sounds again
    EXPECT_EQ(fake->Plays().size(), 3);
    EXPECT_TRUE(fake->OpenOutputs().at(0)->Playing());
}

TEST(PCSpeaker, WithoutDeviceStaysSilentAndLogsOnce)
{
    auto fake = std::make_shared<TFakeWaveBackend>();
    fake->SetOutputPresent(false);
    CapturedLog log("kuv.audio");
    TPCSpeaker speaker(nullptr, fake);
    for (int i = 0; i < 3; ++i) {
        speaker.SoundOn(600);
        EXPECT_TRUE(speaker.GateOpen());
        EXPECT_EQ(speaker.LastDivisor(), 1988);
        speaker.SoundOff();
    }
    EXPECT_TRUE(fake->Plays().isEmpty());
    EXPECT_EQ(log.Lines().size(), 1);
}

} // namespace
