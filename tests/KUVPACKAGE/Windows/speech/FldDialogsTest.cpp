/*
 * Tests the speech settings and lexicon dialogs without showing them. FLD_SetDialogRunner swaps
 * the modal run for a callback that gets the dialog, casts it to its form, reads what the form was
 * filled with, changes it and answers Accepted or Rejected. That answer decides whether the form's
 * values reach the stored settings or the lexicon file. The fixture points speech at a fake wave
 * backend and a lexicon file in a temporary folder, and restores the settings, runner and backend
 * after each test so no state leaks into the next one.
 */
#include "speech/FldDialogs.h"
#include "FldLexicon.h"
#include "FldTts.h"
#include "SpeechService.h"
#include "audio/FakeWaveBackend.h"
#include "speech/FldLexiconForm.h"
#include "speech/FldSettingsForm.h"
#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The Fluency dialogs on a silent sound device and a lexicon file of the test's own.
class FldDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The backend and lexicon file are set before FLD_Init so the init sees them, not the real
        // sound device or file.
        TSpeechService::Instance().SetWaveBackend(fake);
        FLD_SetLexiconFile(dir.filePath("dutch.lex"));
        FLD_Init();
    }
    void TearDown() override
    {
        // Voice 1 and 5 for tempo, pitch and volume are restored here, so a test's stored settings
        // cannot leak into the next test.
        FLD_Close();
        FLD_SetVoice(1);
        FLD_SetTempo(5);
        FLD_SetPitch(5);
        FLD_SetVolume(5);
        FLD_SetDialogRunner({});
        FLD_SetLexiconFile({});
        TSpeechService::Instance().SetWaveBackend(nullptr);
    }

    std::shared_ptr<TFakeWaveBackend> fake = std::make_shared<TFakeWaveBackend>();
    QTemporaryDir dir;
};

TEST_F(FldDialogsTest, SettingsDialogShowsAndStoresTheSettings)
{
    FLD_SetVoice(2);
    FLD_SetTempo(3);
    TFldSettings shown;
    // The runner replaces the dialog's modal loop; the cast fails with std::bad_cast if
    // FLD_Settings shows some other dialog.
    FLD_SetDialogRunner([&](QDialog &d) {
        auto &form = dynamic_cast<TFldSettingsForm &>(d);
        shown = form.Settings();
        form.SetSettings({0, 8, 6, 4});
        return int(QDialog::Accepted);
    });
    FLD_Settings(nullptr);
    // Fields go voice, tempo, pitch, volume: the form opens with the two values set above and
    // pitch and volume at 5.
    EXPECT_EQ(shown, (TFldSettings{2, 3, 5, 5}));
    TFldSettings got;
    FLD_GetSettings(got.voice, got.tempo, got.pitch, got.volume);
    EXPECT_EQ(got, (TFldSettings{0, 8, 6, 4}));

    // A rejected dialog must leave the stored settings as the accepted run left them, whatever the
    // form was changed to.
    FLD_SetDialogRunner([](QDialog &d) {
        dynamic_cast<TFldSettingsForm &>(d).SetSettings({3, 1, 1, 1});
        return int(QDialog::Rejected);
    });
    FLD_Settings(nullptr);
    FLD_GetSettings(got.voice, got.tempo, got.pitch, got.volume);
    EXPECT_EQ(got, (TFldSettings{0, 8, 6, 4}));
}

TEST_F(FldDialogsTest, LexiconDialogEditsTheLexiconFile)
{
    const QList<TFldLexicon::TEntry> entries{{"KUV", "kaa uu vee"}, {"Alarm", "aa larm"}};
    FLD_SetDialogRunner([&](QDialog &d) {
        auto &form = dynamic_cast<TFldLexiconForm &>(d);
        // The lexicon file starts absent in the fresh folder, so the form opens empty.
        EXPECT_TRUE(form.Entries().isEmpty());
        form.SetEntries(entries);
        return int(QDialog::Accepted);
    });
    FLD_Lexicon(nullptr);
    TFldLexicon saved;
    ASSERT_TRUE(saved.Load(dir.filePath("dutch.lex")));
    EXPECT_EQ(saved.Entries(), entries);

    QList<TFldLexicon::TEntry> shown;
    FLD_SetDialogRunner([&](QDialog &d) {
        auto &form = dynamic_cast<TFldLexiconForm &>(d);
        shown = form.Entries();
        // Emptying the list and rejecting must not overwrite the file: the reload below still
        // finds both entries.
        form.SetEntries({});
        return int(QDialog::Rejected);
    });
    FLD_Lexicon(nullptr);
    EXPECT_EQ(shown, entries);
    ASSERT_TRUE(saved.Load(dir.filePath("dutch.lex")));
    EXPECT_EQ(saved.Entries(), entries);
}

} // namespace
