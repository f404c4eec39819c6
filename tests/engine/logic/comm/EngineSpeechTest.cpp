// The engine's speech path of the channel machines: a message's text is spoken by the chosen
// speech engine into the sound output, and the machine learns when it has been spoken.
#include "EngineSpeech.h"
#include "SchemaTables.h"
#include "SpeechService.h"
#include "Spraak.h"
#include "audio/FakeWaveBackend.h"
#include "tablestore/TableStore.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test has a fake wave backend installed on the speech service and a temporary database
// holding the option and speech tables, which are given to spraak as its sources.
class EngineSpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSpeechService::Instance().SetWaveBackend(fake);
        db.setDirectory(dir.path());
        db.open();
        CreateSchemaTables(db, {Tbl::Optie::Table, Tbl::Speech::Table});
        optie.setDatabase(&db);
        words.setDatabase(&db);
        optie.open();
        spraak.SetSources(&optie, &words);
    }
    // The backend lives on a process-wide instance, so clearing it here keeps later tests from
    // playing into this fixture's fake.
    void TearDown() override { TSpeechService::Instance().SetWaveBackend(nullptr); }
    // Chooses the speech engine by posting a row for option 18, field 3, with the engine number as
    // its numeric value.
    void Engine(int engine)
    {
        optie.insert();
        optie.setValue(Tbl::Optie::OptieNummer, 18);
        optie.setValue(Tbl::Optie::VeldNummer, 3);
        optie.setValue(Tbl::Optie::DataVeldNummeriek, engine);
        optie.post();
    }

    std::shared_ptr<TFakeWaveBackend> fake = std::make_shared<TFakeWaveBackend>();
    QTemporaryDir dir;
    TDatabase db;
    TTableOf<Tbl::Optie> optie;
    TTableOf<Tbl::Speech> words;
    TSpraak spraak;
};

TEST_F(EngineSpeechTest, TheSpeechInterfaceSpeaksTheMessageIntoTheSoundOutput)
{
    Engine(2);
    TEngineSpeech speech(nullptr, spraak);
    ASSERT_TRUE(speech.Sapi());
    speech.Speak(QStringLiteral("Alarm op locatie twaalf"));
    // Speaking finishes asynchronously, so the test polls SpeechDone for up to ten seconds before
    // checking what reached the backend.
    EXPECT_TRUE(QTest::qWaitFor([&] { return speech.SpeechDone(); }, 10000));
    ASSERT_EQ(fake->Plays().size(), 1);
    EXPECT_FALSE(fake->Plays().at(0).samples.isEmpty());
}

TEST_F(EngineSpeechTest, WithoutASoundOutputNothingIsPlayed)
{
    // No Engine row is posted here, and the test expects no sound output.
    TEngineSpeech speech(nullptr, spraak);
    EXPECT_FALSE(speech.SoundOutput());
    EXPECT_FALSE(speech.PlayFile(QStringLiteral("SYS_1.WAV")));
    EXPECT_FALSE(speech.Playing());
    speech.StopPlayer(); // harmless without a player
}

} // namespace
