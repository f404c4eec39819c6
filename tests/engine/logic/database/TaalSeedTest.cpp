// The words of the language table: the data file's format, that it holds a fitting Dutch and
// English text for every number the programs ask for, and that a new database gets them.
#include "TaalSeed.h"

#include "KuvSchema.h"
#include "Taal.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "SchemaTables.h"
#include "StoreErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace {

// Every text number that the engine and the console use, as ranges of numbers (first, last).
constexpr std::pair<int, int> kNumbersTheProgramsUse[] = {
    {2, 2},     {4, 4},     {12, 23},   {25, 25},   {27, 30},   {35, 35},   {37, 37},   {39, 54},   {56, 63},
    {65, 89},   {91, 111},  {113, 135}, {137, 149}, {151, 164}, {166, 167}, {169, 170}, {173, 178}, {181, 190},
    {192, 193}, {195, 205}, {207, 208}, {225, 225}, {231, 234}, {238, 242}, {244, 263}, {265, 267}, {269, 269},
    {271, 271}, {290, 294}, {304, 307}, {319, 321}, {324, 330}, {335, 344}, {347, 347}, {350, 352}, {356, 356},
    {364, 366}, {369, 369}, {373, 387}, {390, 392}, {394, 396}, {411, 417}, {419, 422}, {424, 425}, {427, 427},
    {429, 430}, {432, 450}, {453, 462}, {464, 464}, {468, 473}, {475, 480}, {483, 500}, {502, 507}, {509, 514},
    {516, 523}, {525, 534}, {536, 537}, {541, 542}, {545, 585}, {587, 587}, {589, 631}, {633, 668}, {670, 688},
    {690, 706}, {708, 764},
};

QHash<int, TaalText> textsByNumber()
{
    QHash<int, TaalText> byNumber;
    for (const TaalText &t : TaalTexts())
        byNumber.insert(t.number, t);
    return byNumber;
}

// The numbers that the sources pass literally: TaalTekst(n), the "&"-stripping plain(n), and the
// numbers among the entries of a QList<QVariant> of captions (numbers and fixed texts mixed).
QSet<int> numbersAskedForInSources(const QString &root)
{
    static const QRegularExpression call(QStringLiteral(R"(\b(?:TaalTekst|plain)\s*\(\s*(\d+)\s*\))"));
    static const QRegularExpression captionList(QStringLiteral(R"(QList<QVariant>\s*\w*\s*\{([^}]*)\})"));
    static const QRegularExpression stringLiteral(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    static const QRegularExpression bareNumber(QStringLiteral(R"((?<![\w.])(\d+)(?![\w.]))"));
    // The sources name their texts: every constant of the shared text-number headers, and a unit's
    // own text constants (kFormTextWhat), is a number asked for.
    static const QRegularExpression named(QStringLiteral(R"(constexpr\s+int\s+(k\w+)\s*=\s*(\d+)\s*;)"));
    QSet<int> found;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(source); m.hasNext();)
            found.insert(m.next().captured(1).toInt());
        const bool textHeader =
            it.fileName() == QLatin1String("TextNumbers.h") || it.fileName() == QLatin1String("ConsoleTexts.h");
        for (auto m = named.globalMatch(source); m.hasNext();) {
            const QRegularExpressionMatch n = m.next();
            // A unit's own: "kFormTextWhat" and "kTextWhat" (not "kTravelText" nor "kMaxTextNumber").
            static const QRegularExpression unitText(QStringLiteral(R"(^k(?:[A-Z]\w*)?Text[A-Z]\w*$)"));
            if ((textHeader || unitText.match(n.captured(1)).hasMatch()) &&
                !n.captured(1).endsWith(QLatin1String("Number")))
                found.insert(n.captured(2).toInt());
        }
        for (auto m = captionList.globalMatch(source); m.hasNext();) {
            QString entries = m.next().captured(1);
            entries.replace(stringLiteral, QString());
            for (auto n = bareNumber.globalMatch(entries); n.hasNext();)
                found.insert(n.next().captured(1).toInt());
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// The data file

TEST(TaalTexts, ParsesNumbersAndBothTextsSkippingCommentsAndEmptyLines)
{
    const QByteArray file = "# a comment\r\n"
                            "\n"
                            "12\tSysteeminfo\tSystem info\r\n"
                            "247\t personen  \t people\n"
                            "624\tKuvLocal niet starten? \xc3\xa9\tDo not start KuvLocal?\n";
    const QList<TaalText> texts = ParseTaalTexts(file);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0].number, 12);
    EXPECT_EQ(texts[0].dutch, QStringLiteral("Systeeminfo"));
    EXPECT_EQ(texts[0].english, QStringLiteral("System info"));
    // A leading blank joins the text to what stands before it; trailing blanks never count.
    EXPECT_EQ(texts[1].dutch, QStringLiteral(" personen"));
    EXPECT_EQ(texts[1].english, QStringLiteral(" people"));
    EXPECT_EQ(texts[2].number, 624);
    EXPECT_EQ(texts[2].dutch, QString::fromUtf8("KuvLocal niet starten? \xc3\xa9"));
}

TEST(TaalTexts, RefusesALineThatDoesNotFollowTheFormat)
{
    const char *bad[] = {
        "12\tOnly one text", "12\tDrie\tThree\tExtra", "x\tNaam\tName", "0\tNaam\tName",
        "32768\tNaam\tName", "12\t  \tName",           "12\tNaam\t",    "12\tNaam\tName\n12\tAnder\tOther",
    };
    for (const char *text : bad)
        EXPECT_THROW(ParseTaalTexts(QByteArray(text)), std::runtime_error) << text;
}

TEST(TaalTexts, EveryTextFitsTheTableAndTheDutchTextsAreDistinct)
{
    const QList<TaalText> &texts = TaalTexts();
    ASSERT_FALSE(texts.isEmpty());
    QHash<QString, int> dutchSeen;
    for (const TaalText &t : texts) {
        EXPECT_FALSE(t.dutch.trimmed().isEmpty()) << t.number;
        EXPECT_FALSE(t.english.trimmed().isEmpty()) << t.number;
        EXPECT_LE(t.dutch.size(), 80) << t.number;
        EXPECT_LE(t.english.size(), 80) << t.number;
        // Dutch is the table's key; kept distinct even without regard to case.
        const QString key = t.dutch.toCaseFolded();
        EXPECT_FALSE(dutchSeen.contains(key)) << t.number << " repeats the Dutch text of " << dutchSeen.value(key);
        dutchSeen.insert(key, t.number);
    }
}

TEST(TaalTexts, HoldsEveryNumberTheProgramsUse)
{
    const QHash<int, TaalText> byNumber = textsByNumber();
    int count = 0;
    for (const auto &[first, last] : kNumbersTheProgramsUse) {
        for (int n = first; n <= last; ++n, ++count)
            EXPECT_TRUE(byNumber.contains(n)) << "no text for number " << n;
    }
    EXPECT_GE(byNumber.size(), count);
}

TEST(TaalTexts, HoldsEveryNumberTheSourcesAskFor)
{
    const QString root = QStringLiteral(KUV_SOURCE_DIR "/Software");
    ASSERT_TRUE(QDir(root).exists());
    const QSet<int> asked = numbersAskedForInSources(root);
    // A scan that finds nothing would pass for the wrong reason.
    ASSERT_GE(asked.size(), 10);
    const QHash<int, TaalText> byNumber = textsByNumber();
    for (int n : asked)
        EXPECT_TRUE(byNumber.contains(n)) << "the sources ask for text " << n << ", which has no words";
}

// ---------------------------------------------------------------------------------------------
// Seeding a new database

class TaalSeedTest : public ::testing::Test {
protected:
    void SetUp() override { db.createTable(TKuvSchema::Def(Tbl::Taal::Table)); }

    void TearDown() override { SetTaalSources(nullptr, nullptr, QString()); }

    // Every row of Taal.DB by its number.
    QHash<int, TRowValues<Tbl::Taal>> rows()
    {
        TTableOf<Tbl::Taal> taal(&db);
        taal.open();
        QHash<int, TRowValues<Tbl::Taal>> out;
        for (taal.first(); !taal.eof(); taal.next()) {
            QVariantMap row;
            for (const QString &f : taal.fieldNames())
                row.insert(f, taal.Untyped().fieldByName(f).value());
            out.insert(taal.fieldByName(Tbl::Taal::TextNummer).asInteger(), TRowValues<Tbl::Taal>(row));
        }
        return out;
    }

    TempDatabase temp{TempDatabase::NoTables};
    TDatabase &db = temp.Db();
};

TEST_F(TaalSeedTest, AnEmptyTableGetsEveryTextWithItsLength)
{
    const QList<TaalText> &texts = TaalTexts();
    ASSERT_EQ(SeedTaal(db), texts.size());

    const QHash<int, TRowValues<Tbl::Taal>> stored = rows();
    ASSERT_EQ(stored.size(), texts.size());
    for (const TaalText &t : texts) {
        const TRowValues<Tbl::Taal> row = stored.value(t.number);
        EXPECT_EQ(row[Tbl::Taal::Dutch].toString(), t.dutch) << t.number;
        EXPECT_EQ(row[Tbl::Taal::English].toString(), t.english) << t.number;
        EXPECT_EQ(row[Tbl::Taal::Lengte].toInt(), t.dutch.size()) << t.number;
        EXPECT_EQ(row[Tbl::Taal::Type].toInt(), 0) << t.number;
    }
}

// A site made by an older program keeps every row it has, its own words too, and gets the texts of
// the numbers it lacks; a new text whose words one of its own rows holds stays out, and the rest
// still arrive. A second seed finds nothing to do.
TEST_F(TaalSeedTest, ATableThatHoldsRowsKeepsThemAndGetsTheNumbersItLacks)
{
    const QList<TaalText> texts{{1, QStringLiteral("Eerste"), QStringLiteral("First")},
                                {2, QStringLiteral("Tweede"), QStringLiteral("Second")},
                                {3, QStringLiteral("Derde"), QStringLiteral("Third")},
                                {4, QStringLiteral("Vierde"), QStringLiteral("Fourth")}};
    {
        TTableOf<Tbl::Taal> taal(&db);
        taal.open();
        for (const auto &[number, dutch] : {std::pair{2, "Eigen tekst"}, std::pair{7, "Derde"}}) {
            taal.insert();
            taal.fieldByName(Tbl::Taal::TextNummer).setValue(number);
            taal.fieldByName(Tbl::Taal::Dutch).setValue(QString::fromLatin1(dutch));
            taal.post();
        }
    }
    TTableOf<Tbl::Taal> taal(&db);
    EXPECT_EQ(SeedTaal(taal, texts), 2);
    EXPECT_FALSE(taal.active()); // left closed, as it was found

    QHash<int, TRowValues<Tbl::Taal>> stored = rows();
    EXPECT_EQ(QSet<int>(stored.keyBegin(), stored.keyEnd()), (QSet<int>{1, 2, 4, 7}));
    EXPECT_EQ(stored.value(2)[Tbl::Taal::Dutch].toString(), QStringLiteral("Eigen tekst"));
    EXPECT_EQ(stored.value(7)[Tbl::Taal::Dutch].toString(), QStringLiteral("Derde"));
    EXPECT_EQ(stored.value(4)[Tbl::Taal::English].toString(), QStringLiteral("Fourth"));
    EXPECT_EQ(SeedTaal(taal, texts), 0);
    EXPECT_EQ(rows().size(), 4);
}

TEST_F(TaalSeedTest, ARefusedRowLeavesTheTableEmpty)
{
    // The second text repeats the first one's Dutch words, which the table's key refuses.
    const QList<TaalText> texts{{1, QStringLiteral("Eerste"), QStringLiteral("First")},
                                {2, QStringLiteral("Tweede"), QStringLiteral("Second")},
                                {3, QStringLiteral("Eerste"), QStringLiteral("Third")}};
    TTableOf<Tbl::Taal> taal(&db);
    taal.open();
    EXPECT_TRUE(RaisesStoreError([&] { SeedTaal(taal, texts); }, DbErr::keyViolation))
        << "the repeated Dutch text was stored";
    EXPECT_TRUE(taal.active());
    EXPECT_TRUE(taal.isEmpty());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(TaalSeedTest, TheEngineLooksUpTheSeededWordsInBothLanguages)
{
    db.createTable(TKuvSchema::Def(Tbl::Optie::Table));
    TTableOf<Tbl::Taal> taal(&db);
    taal.setIndexFieldNames(Tbl::Taal::TextNummer);
    taal.open();
    ASSERT_GT(SeedTaal(taal), 0);
    EXPECT_TRUE(taal.active());
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    SetTaalSources(&taal, &optie, temp.Path());

    const QHash<int, TaalText> byNumber = textsByNumber();
    const int numbers[] = {233, 247, 624}; // a caption, a text joined behind a count, a question
    for (int n : numbers)
        EXPECT_EQ(TaalTekst(n), byNumber.value(n).dutch) << n;

    optie.insert();
    optie.fieldByName(Tbl::Optie::OptieNummer).setValue(18);
    optie.fieldByName(Tbl::Optie::VeldNummer).setValue(1);
    optie.fieldByName(Tbl::Optie::DataVeldNummeriek).setValue(1);
    optie.post();
    ResetLanguageCache();
    for (int n : numbers)
        EXPECT_EQ(TaalTekst(n), byNumber.value(n).english) << n;
}

} // namespace
