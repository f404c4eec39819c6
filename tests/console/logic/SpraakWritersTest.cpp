// The console's writers of the speech settings in option 18: each finds its row by the full key,
// adds it when missing, and never touches another row.
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"
#include "OptionCatalogue.h"
#include "Spraak.h"
#include "WavMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace {

using Rows = std::map<std::pair<int, int>, std::pair<int, QString>>;

// Fixture: one site database seen through an option view and a speech-words view, both handed to
// spraak as its sources, plus helpers that add option rows behind spraak's back and read every
// option row back.
class SpraakWritersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        optie.open();
        words.open();
        spraak.SetSources(&optie, &words);
    }
    // Adds an option row straight through the site, not through spraak, so a test can set up
    // neighbours and existing rows before any writer runs; the text defaults to empty.
    void Put(int option, int field, int number, const QString &text = {})
    {
        site.Insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, option},
                                 {Tbl::Optie::VeldNummer, field},
                                 {Tbl::Optie::DataVeldNummeriek, number},
                                 {Tbl::Optie::DataVeldAlpha, text}});
    }
    // A fresh view reads every option row into a map keyed by (option, field), so the tests
    // compare whole tables, and a row a writer touched by mistake shows up as a changed or extra
    // entry.
    Rows All()
    {
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        Rows rows;
        for (t.first(); !t.eof(); t.next())
            rows[{t.fieldByName(Tbl::Optie::OptieNummer).asInteger(),
                  t.fieldByName(Tbl::Optie::VeldNummer).asInteger()}] = {
                t.fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger(),
                t.fieldByName(Tbl::Optie::DataVeldAlpha).asString()};
        return rows;
    }

    ConsoleSite site;
    TTableOf<Tbl::Optie> optie{&site.Db()};
    TTableOf<Tbl::Speech> words{&site.Db()};
    TSpraak spraak;
};

// One writer under test: the option-18 field it must land in, the call that writes it, and the
// number and text that row must hold afterwards; name becomes the parameter's part of the test
// name.
struct WriterCase {
    const char *name;
    int field;
    std::function<void(TSpraak &)> write;
    int number;
    QString text;
};

class SpraakWriter : public SpraakWritersTest, public ::testing::WithParamInterface<WriterCase> { };

TEST_P(SpraakWriter, AddsTheMissingRowAndLeavesTheOthers)
{
    const WriterCase c = GetParam();
    // Neighbours in key order on both sides, so a writer that took "the next row" would hit one.
    Put(17, 9, 1);
    Put(18, 1, 1);
    Put(18, 15, 15);
    Put(19, 1, 19);
    // Taken after the neighbours are in, so the only difference a correct writer may leave is its
    // own row.
    Rows expected = All();
    c.write(spraak);
    // For the "volume" case this sets key {18, 5} to {35, ""}: SetSpeechVolume(35) must leave
    // exactly that row.
    expected[{18, c.field}] = {c.number, c.text};
    EXPECT_EQ(All(), expected);
    // Written again over the existing row: still one row.
    c.write(spraak);
    EXPECT_EQ(All(), expected);
}

// Each case runs as its own test, named by its name field, for example
// Fields/SpraakWriter.AddsTheMissingRowAndLeavesTheOthers/volume.
INSTANTIATE_TEST_SUITE_P(
    Fields, SpraakWriter,
    ::testing::Values(
        WriterCase{"voice", 2, [](TSpraak &s) { s.SetSpeechVoice(3, QStringLiteral("nl")); }, 3, QStringLiteral("nl")},
        WriterCase{"engine", 3, [](TSpraak &s) { s.SetSpeechEngine(2); }, 2, {}},
        WriterCase{"rateLowest", 4, [](TSpraak &s) { s.SetSpeechRate(-10); }, -10, {}},
        WriterCase{"volume", 5, [](TSpraak &s) { s.SetSpeechVolume(35); }, 35, {}},
        WriterCase{"output", 6, [](TSpraak &s) { s.SetSpeechOutput(1); }, 1, {}},
        WriterCase{"promptThree", 10, [](TSpraak &s) { s.SetSpeechPromptText(3, QStringLiteral("Bevestigd")); }, 680,
                   QStringLiteral("Bevestigd")}),
    [](const ::testing::TestParamInfo<WriterCase> &i) { return std::string(i.param.name); });

TEST_F(SpraakWritersTest, WrittenValuesAreWhatTheReadersSeeAtOnce)
{
    // With no rows in the table the readers give their defaults: volume 100 and an empty voice
    // name.
    EXPECT_EQ(spraak.SpeechVolume(), 100);
    EXPECT_EQ(spraak.SpeechVoiceName(), QString());
    spraak.SetSpeechVolume(40);
    spraak.SetSpeechRate(-10);
    spraak.SetSpeechVoice(1, QStringLiteral("Anna"));
    spraak.SetSpeechPromptText(0, QStringLiteral("Hallo"));
    EXPECT_EQ(spraak.SpeechVolume(), 40);
    EXPECT_EQ(spraak.SpeechRate(), -10);
    EXPECT_EQ(spraak.SpeechVoice(), 1);
    EXPECT_EQ(spraak.SpeechVoiceName(), QStringLiteral("Anna"));
    EXPECT_EQ(spraak.SpeechPromptText(0), QStringLiteral("Hallo"));
    // Another program's view of the same table sees it too: nothing is cached.
    TTableOf<Tbl::Optie> other(&site.Db());
    // A separate view reading option 18, field 5 gets 40.
    EXPECT_EQ(OptionCatalogue::ReadNumeric(other, 18, 5, OptionCatalogue::Engine), 40);
}

TEST_F(SpraakWritersTest, AChangedRateOverwritesTheExistingRowOnly)
{
    // The row already exists with text "x"; the rate write replaces only its number, so the text
    // survives.
    Put(18, 4, 5, QStringLiteral("x"));
    spraak.SetSpeechRate(-3);
    EXPECT_EQ(All().at({18, 4}), std::make_pair(-3, QStringLiteral("x")));
}

TEST_F(SpraakWritersTest, AWriteTheStoreRefusesLeavesNeitherTheAddedRowNorItsValue)
{
    Put(18, 15, 1);
    const Rows before = All();
    {
        // The row is added, then its value refused: neither stays.
        InjectedFault fault(site.Db(), Tbl::Optie::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(spraak.SetSpeechRate(-3), EDBEngineError);
    }
    EXPECT_EQ(All(), before);
    // A zero busy timeout makes the write that meets the held lock fail at once instead of
    // waiting.
    site.Db().setBusyTimeout(0);
    {
        HeldWriteLock lock(site.DataDir());
        ASSERT_TRUE(lock.Held());
        EXPECT_THROW(spraak.SetSpeechVolume(30), EDBEngineError);
    }
    EXPECT_EQ(All(), before);
    // The view was left ready: the next write goes through.
    spraak.SetSpeechRate(-3);
    EXPECT_EQ(All().at({18, 4}).first, -3);
}

TEST_F(SpraakWritersTest, APromptNumberOutsideTheEightWritesNothing)
{
    // The table is not empty, so the comparison would catch a stray row added by either call.
    Put(18, 15, 1);
    const Rows before = All();
    // Prompt numbers 0 to 7 are taken (0 and 3 are written elsewhere); 8 and -1 fall outside and
    // are dropped.
    spraak.SetSpeechPromptText(8, QStringLiteral("x"));
    spraak.SetSpeechPromptText(-1, QStringLiteral("x"));
    EXPECT_EQ(All(), before);
}

TEST(SpraakWithoutTables, WritersDoNothingAndReadersGiveDefaults)
{
    // SetSources is never called: the rate write is dropped and the rate reads as 0.
    TSpraak spraak;
    spraak.SetSpeechRate(5);
    EXPECT_EQ(spraak.SpeechRate(), 0);
    EXPECT_EQ(spraak.SpeechVoiceName(), QString());
}

TEST(WavMessages, NamesAndTheirLookupWithoutRegardToCase)
{
    // The names follow the patterns LOK<n>.WAV, AL<n>.WAV and SYS_<n>.WAV, in upper case.
    EXPECT_EQ(WavMessages::LocationFile(12), QStringLiteral("LOK12.WAV"));
    EXPECT_EQ(WavMessages::AlarmFile(345), QStringLiteral("AL345.WAV"));
    EXPECT_EQ(WavMessages::SystemPromptFile(8), QStringLiteral("SYS_8.WAV"));
    QTemporaryDir dir;
    QFile lower(dir.filePath("al345.wav"));
    ASSERT_TRUE(lower.open(QIODevice::WriteOnly));
    lower.close();
    // Path gives the name the file really has on disk when only its case differs; with no file at
    // all it gives the asked name in that folder.
    EXPECT_EQ(WavMessages::Path(dir.path(), QStringLiteral("AL345.WAV")), dir.filePath("al345.wav"));
    EXPECT_EQ(WavMessages::Path(dir.path(), QStringLiteral("LOK1.WAV")), dir.filePath("LOK1.WAV"));
}

} // namespace
