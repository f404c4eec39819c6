// What each program reads from the settings table: its defaults for missing rows, stored values
// that read as defaults, and time texts.
#include "OptionCatalogue.h"
#include "TempKuvEnvironment.h"
#include "tablestore/TableStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using OC = OptionCatalogue;

// Each test gets a fresh database in a temporary folder with one table, Optie, which is empty
// until a test stores rows.
class OptionCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.setDirectory(dir.path());
        db.open();
        TTableDef d;
        d.name = QStringLiteral("Optie");
        d.fields = {Tbl::Optie::OptieNummer.Def(), Tbl::Optie::VeldNummer.Def(), Tbl::Optie::DataVeldNummeriek.Def(),
                    Tbl::Optie::DataVeldAlpha.Def()};
        // An index over option number and field number, which the view opened below uses.
        d.indexes = {TIndexDef{QStringLiteral("tblOptieIndex1"),
                               {Tbl::Optie::OptieNummer.Name(), Tbl::Optie::VeldNummer.Name()},
                               true,
                               true,
                               false,
                               false}};
        db.createTable(d);
        optie = std::make_unique<TTableOf<Tbl::Optie>>(&db);
        optie->open();
    }

    // Inserts one row; the text column is left as an invalid QVariant unless a value is given.
    void store(int option, int field, const QVariant &numeric, const QVariant &alpha = {})
    {
        optie->insert();
        optie->setValue(Tbl::Optie::OptieNummer, option);
        optie->setValue(Tbl::Optie::VeldNummer, field);
        optie->setValue(Tbl::Optie::DataVeldNummeriek, numeric);
        optie->setValue(Tbl::Optie::DataVeldAlpha, alpha);
        optie->post();
    }

    QTemporaryDir dir;
    TDatabase db;
    std::unique_ptr<TTableOf<Tbl::Optie>> optie;
};

// The default each program must read for one option and field when no row exists.
struct NumericDefault {
    int option, field;
    int engine, console;
};

TEST_F(OptionCatalogueTest, MissingRowsReadAsEachProgramsDefault)
{
    // The table is empty, so every read is a default. Only the ChannelSlot1 and ChannelSlot3 rows
    // differ between the two programs (0 against -1).
    const NumericDefault cases[] = {
        {1, OC::ChannelMode, 4, 4},
        {10, OC::ChannelMode, 4, 4},
        {5, OC::ChannelRings, 0, 0},
        {5, OC::ChannelSlot0, 0, 0},
        {5, OC::ChannelSlot1, 0, -1},
        {7, OC::ChannelSlot3, 0, -1},
        {5, OC::ChannelLineType, 1, 1},
        {11, 1, 0x0000FF, 0x0000FF},
        {12, 2, 0x9FCFFF, 0x9FCFFF},
        {13, 2, 0xA00000, 0xA00000},
        {17, 1, 0xF4FFFE, 0xF4FFFE},
        {16, OC::PrinterOn, 0, 0},
        {16, OC::PrinterPerPage, 0, 0},
        {18, OC::SpeechLanguage, 0, 0},
        {18, OC::SpeechVolume, 100, 100},
        {18, 7, 677, 677},
        {18, 14, 684, 684},
        {18, OC::SpeechUps, 0, 0},
        {21, OC::SpeechRetryOn, 0, 0},
        {22, OC::MailInterval, 0, 0},
        {22, OC::MailProfile, -1, -1},
        {25, OC::IdleOn, 0, 0},
        {25, OC::IdleMinutes, 0, 0},
        {25, OC::IdleResetPanels, 1, 1},
    };
    for (const NumericDefault &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.option).arg(c.field).toStdString());
        EXPECT_EQ(OC::ReadNumeric(*optie, c.option, c.field, OC::Engine), c.engine);
        EXPECT_EQ(OC::ReadNumeric(*optie, c.option, c.field, OC::Console), c.console);
        // FindNumeric reports a missing row as no value rather than a default.
        EXPECT_FALSE(OC::FindNumeric(*optie, c.option, c.field, OC::Engine).has_value());
    }
    // Local is a third reader with its own defaults.
    EXPECT_EQ(OC::ReadNumeric(*optie, 24, OC::RecoverOn, OC::Local), 0);
    EXPECT_EQ(OC::ReadNumeric(*optie, 24, OC::RecoverSeconds, OC::Local), 2);
    EXPECT_EQ(OC::ReadAlpha(*optie, 22, OC::MailFolder, OC::Engine),
              QStringLiteral("C:\\pellix32\\scheduler\\velmora"));
    EXPECT_EQ(OC::ReadAlpha(*optie, 22, OC::MailFolder, OC::Console),
              QStringLiteral("c:\\pellix32\\scheduler\\velmora\\"));
    EXPECT_EQ(OC::ReadAlpha(*optie, 4, OC::ChannelText, OC::Engine), QString());
    EXPECT_EQ(OC::ReadAlpha(*optie, 16, OC::PrinterOn, OC::Engine), QString());
}

// Where a program acts only when the row exists, it has no default to read.
TEST_F(OptionCatalogueTest, FieldsWithoutADefaultAreReadOnlyWhenPresent)
{
    // The Fluency fields have no engine default, so ReadNumeric throws, while the console reads
    // defaults such as 5 for FluencyPitch.
    for (int f = OC::FluencyVoice; f <= OC::FluencyVolume; ++f) {
        EXPECT_THROW(OC::ReadNumeric(*optie, OC::Fluency, f, OC::Engine), std::logic_error);
        EXPECT_FALSE(OC::FindNumeric(*optie, OC::Fluency, f, OC::Engine).has_value());
    }
    EXPECT_EQ(OC::ReadNumeric(*optie, OC::Fluency, OC::FluencyVoice, OC::Console), 0);
    EXPECT_EQ(OC::ReadNumeric(*optie, OC::Fluency, OC::FluencyPitch, OC::Console), 5);
    EXPECT_THROW(OC::ReadNumeric(*optie, OC::SpeechOn, OC::SpeechOnFlag, OC::Engine), std::logic_error);
    EXPECT_THROW(OC::ReadNumeric(*optie, OC::SpeechOn, OC::SpeechOnFlag, OC::Console), std::logic_error);
    // Reading an option that is not catalogued, or a text field as a number, also throws
    // logic_error.
    EXPECT_THROW(OC::ReadNumeric(*optie, 19, 1, OC::Engine), std::logic_error); // not catalogued
    EXPECT_THROW(OC::ReadNumeric(*optie, 22, OC::MailFolder, OC::Engine), std::logic_error); // a text
    store(OC::SpeechOn, OC::SpeechOnFlag, 0);
    // Once the row exists, FindNumeric gives its stored 0 even where ReadNumeric has no default.
    EXPECT_EQ(OC::FindNumeric(*optie, OC::SpeechOn, OC::SpeechOnFlag, OC::Console), 0);
}

struct StoredCase {
    int option, field;
    QVariant stored;
    std::optional<int> engine, console;
};

TEST_F(OptionCatalogueTest, StoredValuesAsEachProgramReadsThem)
{
    // Stored values are mapped on reading: FluencyVoice -1 becomes 1 for the engine and 0 for the
    // console, FluencyPitch 0 and FluencyTempo -2 become 5, and MailInterval -3 becomes 0.
    // SpeechRate -10 is kept as it is. An empty ChannelSlot1 reads 0, not the console's -1 for a
    // missing row.
    const StoredCase cases[] = {
        {20, OC::FluencyVoice, -1, 1, 0},
        {20, OC::FluencyVoice, 0, 0, 0},
        {20, OC::FluencyVoice, 3, 3, 3},
        {20, OC::FluencyPitch, 0, 5, 5},
        {20, OC::FluencyTempo, -2, 5, 5},
        {20, OC::FluencyVolume, 1, 1, 1},
        {20, OC::FluencyTempo, QVariant(), 5, 5}, // an empty number reads as 0
        {22, OC::MailInterval, -3, 0, 0},
        {22, OC::MailInterval, 15, 15, 15},
        {22, OC::MailProfile, 4, 4, 4},
        {3, OC::ChannelSlot1, QVariant(), 0, 0},
        {2, OC::ChannelMode, 3, 3, 3},
        {18, OC::SpeechRate, -10, -10, -10},
    };
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2 = %3").arg(c.option).arg(c.field).arg(c.stored.toString()).toStdString());
        // Emptying the table leaves exactly one row per case.
        optie->emptyTable();
        store(c.option, c.field, c.stored);
        EXPECT_EQ(OC::FindNumeric(*optie, c.option, c.field, OC::Engine), c.engine);
        EXPECT_EQ(OC::FindNumeric(*optie, c.option, c.field, OC::Console), c.console);
        // Every case gives a console value, so the dereference is valid, and ReadNumeric must
        // agree with FindNumeric when the row exists.
        EXPECT_EQ(OC::ReadNumeric(*optie, c.option, c.field, OC::Console), *c.console);
    }
}

struct TimeCase {
    int option;
    QVariant stored; // invalid: no row
    std::optional<QTime> engine, console;
};

TEST_F(OptionCatalogueTest, TimeTexts)
{
    const QTime midnight(0, 0);
    // For option 22, a missing, unreadable or impossible time ("25:00:00") gives midnight to both
    // programs. For option 15 the engine gets no value in those cases while the console still gets
    // midnight. "7:05" without seconds is accepted.
    const TimeCase cases[] = {
        {22, QVariant(), midnight, midnight},   {22, "07:30:00", QTime(7, 30), QTime(7, 30)},
        {22, "7:05", QTime(7, 5), QTime(7, 5)}, {22, "geen tijd", midnight, midnight},
        {22, "25:00:00", midnight, midnight},   {15, QVariant(), std::nullopt, midnight},
        {15, "", std::nullopt, midnight},       {15, "02:00:00", QTime(2, 0), QTime(2, 0)},
        {15, "x", std::nullopt, midnight},
    };
    for (const TimeCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(c.option).arg(c.stored.toString()).toStdString());
        optie->emptyTable();
        if (c.stored.isValid())
            store(c.option, 1, QVariant(), c.stored);
        EXPECT_EQ(OC::ReadTime(*optie, c.option, 1, OC::Engine), c.engine);
        EXPECT_EQ(OC::ReadTime(*optie, c.option, 1, OC::Console), c.console);
    }
}

TEST_F(OptionCatalogueTest, LookupsDoNotDependOnTheViewsOrder)
{
    store(18, 5, 40, "x");
    store(3, 4, 7);
    // Rows are stored out of key order, so a reader that relied on order would find the wrong one.
    store(18, 2, 1, "Voice");
    TTableOf<Tbl::Optie> unordered(&db); // no index, closed: opened by the reader
    EXPECT_EQ(OC::ReadNumeric(unordered, 18, OC::SpeechVolume, OC::Engine), 40);
    EXPECT_EQ(OC::ReadAlpha(unordered, 18, OC::SpeechVoice, OC::Console), QStringLiteral("Voice"));
    EXPECT_EQ(OC::ReadNumeric(unordered, 3, OC::ChannelSlot0, OC::Engine), 7);
    // Only 3/4 exists, read above as ChannelSlot0; ChannelSlot1 has no row and reads the console
    // default -1.
    EXPECT_EQ(OC::ReadNumeric(unordered, 3, OC::ChannelSlot1, OC::Console), -1);
}

// A missing row means the same to the engine and the console, but for the fields named here, whose
// two readings differ on purpose. A new difference shows up here until it is named.
TEST_F(OptionCatalogueTest, TheEngineAndTheConsoleReadTheSameDefaultForAMissingRow)
{
    // The option and field pairs whose engine and console defaults are expected to differ; every
    // other catalogued pair must agree.
    QSet<QPair<int, int>> differ;
    for (int n = OC::ChannelFirst; n <= OC::ChannelLast; ++n)
        for (int f : {OC::ChannelSlot1, OC::ChannelSlot2, OC::ChannelSlot3})
            differ.insert({n, f}); // 0 and -1, both no serviceman
    differ.insert({OC::DailyCheck, OC::DailyCheckTime}); // the engine runs no check; the console shows midnight
    for (int f = OC::FluencyVoice; f <= OC::FluencyVolume; ++f)
        differ.insert({OC::Fluency, f}); // the engine keeps its voice's own settings
    differ.insert({OC::Mail, OC::MailFolder}); // the console's ends in a separator
    int compared = 0;
    for (const OC::Entry &e : OC::Entries()) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(e.option).arg(e.field).toStdString());
        const OC::Reading &engine = e.reading[OC::Engine];
        const OC::Reading &console = e.reading[OC::Console];
        // Two readings agree when both have a default or both lack one, and, if they have one,
        // when number and text are equal.
        const bool same = engine.hasDefault == console.hasDefault &&
            (!engine.hasDefault || (engine.numeric == console.numeric && engine.alpha == console.alpha));
        EXPECT_EQ(same, !differ.contains({e.option, e.field}));
        // Only entries with one shared default go on to be read from the empty table.
        if (!same || !engine.hasDefault)
            continue;
        ++compared;
        // An entry whose column is neither Alpha nor Numeric is read both ways.
        if (e.column != OC::Alpha) {
            EXPECT_EQ(OC::ReadNumeric(*optie, e.option, e.field, OC::Engine),
                      OC::ReadNumeric(*optie, e.option, e.field, OC::Console));
        }
        if (e.column != OC::Numeric) {
            EXPECT_EQ(OC::ReadAlpha(*optie, e.option, e.field, OC::Engine),
                      OC::ReadAlpha(*optie, e.option, e.field, OC::Console));
        }
    }
    // Requiring more than 100 comparisons keeps the test from passing on a catalogue that is empty
    // or mostly skipped.
    EXPECT_GT(compared, 100);
    EXPECT_EQ(OC::ReadNumeric(*optie, OC::Mail, OC::MailProfile, OC::Engine), -1);
    EXPECT_EQ(OC::ReadNumeric(*optie, OC::Mail, OC::MailProfile, OC::Console), -1);
}

TEST_F(OptionCatalogueTest, EveryEntryIsDocumentedOnce)
{
    QSet<QPair<int, int>> keys;
    // Each entry must carry a meaning and appear only once under its option and field.
    for (const OC::Entry &e : OC::Entries()) {
        EXPECT_FALSE(e.meaning.isEmpty()) << e.option << "/" << e.field;
        EXPECT_FALSE(keys.contains({e.option, e.field})) << e.option << "/" << e.field;
        keys.insert({e.option, e.field});
    }
    // Options 1 to 10 must each have fields 1 to 10 catalogued, while 19/1 and 11/3 must not be.
    for (int n = 1; n <= 10; ++n)
        for (int f = 1; f <= 10; ++f)
            EXPECT_TRUE(OC::Has(n, f)) << n << "/" << f;
    EXPECT_FALSE(OC::Has(19, 1));
    EXPECT_FALSE(OC::Has(11, 3));
}

} // namespace

namespace {

// The mailer's folder that option 22/3 names, as the engine fetches from it and the console shows
// it: not set, or the Windows folder it came with, is the platform's mailer folder.
TEST(MailerFolder, TheUnsetAndTheWindowsFolderAreThePlatformsMailerFolder)
{
    // The environment's INI gives /srv/mail/velmora as the platform's mailer folder.
    TempKuvEnvironment env("[Paths]\r\nMailerFolder=/srv/mail/velmora\r\n");
    // Blank text and the Windows folder, with or without its trailing backslash, give the platform
    // folder. A Unix path is kept as it is; any other Windows path keeps its drive, has its
    // backslashes turned into slashes and keeps its trailing separator.
    const std::pair<QString, QString> cases[] = {
        {"", "/srv/mail/velmora"},
        {"  ", "/srv/mail/velmora"},
        {"C:\\pellix32\\scheduler\\velmora", "/srv/mail/velmora"},
        {"c:\\pellix32\\scheduler\\velmora\\", "/srv/mail/velmora"},
        {"/opt/mailer", "/opt/mailer"},
        {"D:\\mail\\velmora\\", "D:/mail/velmora/"},
    };
    for (const auto &[text, folder] : cases)
        EXPECT_EQ(OptionCatalogue::MailerFolder(text), folder) << text.toStdString();
}

} // namespace
