// The engine's speech helpers: settings with their defaults, pronunciations and prompt texts.
#include "Spraak.h"
#include "SchemaTables.h"
#include "Taal.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary database. TaalTekst reads the sources set here, so TearDown
// clears them before the tables are destroyed.
class SpraakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.setDirectory(dir.path());
        db.open();
        CreateSchemaTables(db, {Tbl::Optie::Table, Tbl::Speech::Table, Tbl::Taal::Table});
        optie.setDatabase(&db);
        words.setDatabase(&db);
        taal.setDatabase(&db);
        taal.setIndexFieldNames(Tbl::Taal::TextNummer);
        optie.open();
        taal.open();
        speech.SetSources(&optie, &words);
        SetTaalSources(&taal, &optie, dir.path());
    }
    void TearDown() override { SetTaalSources(nullptr, nullptr, QString()); }
    // Adds one option row; without an alpha argument that field is a null QVariant.
    void option(int nr, int field, QVariant numeric, QVariant alpha = {})
    {
        optie.insert();
        optie.setValue(Tbl::Optie::OptieNummer, nr);
        optie.setValue(Tbl::Optie::VeldNummer, field);
        optie.setValue(Tbl::Optie::DataVeldNummeriek, numeric);
        optie.setValue(Tbl::Optie::DataVeldAlpha, alpha);
        optie.post();
    }
    void text(int nr, const QString &dutch)
    {
        taal.insert();
        taal.setValue(Tbl::Taal::TextNummer, nr);
        taal.setValue(Tbl::Taal::Dutch, dutch);
        // The English text is the Dutch one plus " (en)", so a test can tell which column was
        // read.
        taal.setValue(Tbl::Taal::English, dutch + " (en)");
        taal.post();
    }

    QTemporaryDir dir;
    TDatabase db;
    TTableOf<Tbl::Optie> optie;
    TTableOf<Tbl::Speech> words;
    TTableOf<Tbl::Taal> taal;
    TSpraak speech;
};

TEST_F(SpraakTest, SettingsHaveTheirDefaultsForMissingRows)
{
    EXPECT_EQ(speech.SpeechVoice(), 0);
    EXPECT_EQ(speech.SpeechEngine(), 0);
    EXPECT_EQ(speech.SpeechRate(), 0);
    EXPECT_EQ(speech.SpeechVolume(), 100);
    EXPECT_EQ(speech.SpeechOutput(), 0);
    // Option 18 field 5 holds the volume and field 3 the engine; rows added later are read at
    // once.
    option(18, 5, 40);
    option(18, 3, 2);
    EXPECT_EQ(speech.SpeechVolume(), 40);
    EXPECT_EQ(speech.SpeechEngine(), 2);
}

TEST_F(SpraakTest, APronunciationReplacesTheWordWhateverItsCase)
{
    TTableOf<Tbl::Speech> w(&db);
    w.open();
    // "alarm" has two rows; the test expects the first one, "aa-larm", to be used.
    for (auto [word, said] :
         {std::pair{"alarm", "aa-larm"}, std::pair{"Gemaal", "ge-maal"}, std::pair{"alarm", "second"}}) {
        w.insert();
        w.setValue(Tbl::Speech::Word, word);
        w.setValue(Tbl::Speech::Pronunciation, said);
        w.post();
    }
    w.close();
    // Matching ignores case: "ALARM" and "gemaal" are replaced too.
    EXPECT_EQ(speech.PronouncedText("Alarm bij ALARM gemaal"), "aa-larm bij aa-larm ge-maal");
    EXPECT_EQ(speech.PronouncedText("geen"), "geen");
}

// A prompt with no usable option falls back to text 677 plus its number: prompt 4 gives 681 and
// prompt 0 gives 677.
TEST_F(SpraakTest, PromptTextsComeFromTheOptionOrTheLanguageTable)
{
    for (int n = 677; n <= 684; ++n)
        text(n, QString("prompt %1").arg(n));
    option(18, 10, 684, ""); // prompt 3: a number in range and no text
    option(18, 11, 12, ""); // prompt 4: a number out of range
    option(18, 12, 0, "Eigen tekst"); // prompt 5: its own text
    EXPECT_EQ(speech.SpeechPromptText(3), "prompt 684");
    EXPECT_EQ(speech.SpeechPromptText(4), "prompt 681");
    EXPECT_EQ(speech.SpeechPromptText(5), "Eigen tekst");
    EXPECT_EQ(speech.SpeechPromptText(0), "prompt 677"); // no row
}

TEST_F(SpraakTest, TextsFollowTheChosenLanguageAndItsSignalFile)
{
    text(41, "Datum");
    text(42, "   ");
    EXPECT_EQ(TaalTekst(41), "Datum");
    // A text of only spaces is reported as missing, in the same form as a number with no row.
    EXPECT_EQ(TaalTekst(42), "42 not found"); // a blank text reads as missing
    EXPECT_EQ(TaalTekst(999), "999 not found");
    option(18, 1, 1); // English, but the cached choice holds until the console signals
    EXPECT_EQ(TaalTekst(41), "Datum");
    const QString signal = dir.filePath("OptieCha.nge");
    auto writeSignal = [&](const QByteArray &content) {
        QFile f(signal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // Only the exact words "Language Change" count as a signal; any other content leaves the file
    // in place.
    writeSignal("language change\r\n"); // other words: left alone
    EXPECT_EQ(TaalTekst(41), "Datum");
    EXPECT_TRUE(QFile::exists(signal));
    writeSignal("Language Change\r\n");
    // A matching signal switches to English and deletes the file.
    EXPECT_EQ(TaalTekst(41), "Datum (en)");
    EXPECT_FALSE(QFile::exists(signal));
    // A signal that cannot be read counts as no signal.
    ASSERT_TRUE(QDir(dir.path()).mkdir("OptieCha.nge"));
    EXPECT_EQ(TaalTekst(41), "Datum (en)");
    taal.close();
    // With the language table closed, the text is empty.
    EXPECT_EQ(TaalTekst(41), "");
}

} // namespace
