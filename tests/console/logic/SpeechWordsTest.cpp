// The pronunciation list: rows stored only with a word, texts cut to their fields, a refused write
// that leaves the list as it was, and a row another program deleted or changed that is refused
// without another row taking its place.
#include "SpeechWords.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using Sp = Tbl::Speech;
using Col = TSpeechWords::TColumn;

class SpeechWordsTest : public ::testing::Test {
protected:
    void SetUp() override { other.open(); }
    // "word=pronunciation" of every row, in table order, as another program reads them.
    QStringList Rows()
    {
        other.checkForChanges();
        TSpeechTable t(&other);
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << t.value(Sp::Word).toString() + QLatin1Char('=') + t.value(Sp::Pronunciation).toString();
        return rows;
    }
    std::optional<TSpeechRow> Add(const QString &word, const QString &said)
    {
        return TSpeechWords::Add(db(), word, said);
    }
    TDatabase &db() { return site.Db(); }

    ConsoleSite site;
    TDatabase other{site.DataDir()};
};

TEST_F(SpeechWordsTest, ARowIsAddedChangedAndRemovedByWhatItHolds)
{
    const auto pomp = Add(QStringLiteral("pomp"), QStringLiteral("pom p"));
    const auto kelder = Add(QStringLiteral("kelder"), QString());
    ASSERT_TRUE(pomp && kelder);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("pomp=pom p"), QStringLiteral("kelder=")}));

    const auto kelder2 = TSpeechWords::Change(db(), *kelder, Col::Pronunciation, QStringLiteral("kel der"));
    const auto gemaal = TSpeechWords::Change(db(), *pomp, Col::Word, QStringLiteral("gemaal"));
    ASSERT_TRUE(kelder2 && gemaal);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("gemaal=pom p"), QStringLiteral("kelder=kel der")}));
    EXPECT_EQ(TSpeechWords::Text(*kelder2, Col::Pronunciation), QStringLiteral("kel der"));
    const std::vector<TSpeechRow> all = TSpeechWords::All(db());
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0], *gemaal);
    EXPECT_EQ(all[1], *kelder2);

    TSpeechWords::Remove(db(), *gemaal);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("kelder=kel der")});
}

TEST_F(SpeechWordsTest, NoRowIsStoredWithoutAWord)
{
    const auto kelder = Add(QStringLiteral("kelder"), QStringLiteral("kel der"));
    ASSERT_TRUE(kelder);
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        EXPECT_FALSE(Add(blank, QStringLiteral("niets")));
        EXPECT_FALSE(TSpeechWords::Change(db(), *kelder, Col::Word, blank));
    }
    // An empty pronunciation is a change like any other.
    EXPECT_TRUE(TSpeechWords::Change(db(), *kelder, Col::Pronunciation, QString()));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("kelder=")});
}

TEST_F(SpeechWordsTest, ATextLongerThanItsFieldIsStoredCut)
{
    const QString longWord(Sp::Word.size + 5, u'w');
    const QString longSaid(Sp::Pronunciation.size + 1, u'p');
    EXPECT_EQ(TSpeechWords::FieldLength(Col::Word), Sp::Word.size);
    EXPECT_EQ(TSpeechWords::Fitted(Col::Pronunciation, longSaid), longSaid.left(Sp::Pronunciation.size));
    const auto row = Add(longWord, longSaid);
    ASSERT_TRUE(row);
    EXPECT_EQ(Rows(),
              QStringList{longWord.left(Sp::Word.size) + QLatin1Char('=') + longSaid.left(Sp::Pronunciation.size)});
}

TEST_F(SpeechWordsTest, ARefusedWriteLeavesTheListAsItWas)
{
    const auto kelder = Add(QStringLiteral("kelder"), QStringLiteral("kel der"));
    ASSERT_TRUE(kelder);
    for (const char *operation : {"UPDATE", "INSERT"}) {
        InjectedFault fault(db(), Sp::Table.FileName(), QString::fromLatin1(operation), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        if (QLatin1String(operation) == QLatin1String("UPDATE"))
            EXPECT_THROW(TSpeechWords::Change(db(), *kelder, Col::Word, QStringLiteral("zolder")), EDBEngineError);
        else
            EXPECT_THROW(Add(QStringLiteral("zolder"), QString()), EDBEngineError);
        EXPECT_EQ(fault.Hits(), 1) << operation;
    }
    db().setBusyTimeout(0);
    {
        HeldWriteLock lock(site.DataDir());
        ASSERT_TRUE(lock.Held());
        EXPECT_THROW(TSpeechWords::Change(db(), *kelder, Col::Word, QStringLiteral("zolder")), EDBEngineError);
        EXPECT_THROW(Add(QStringLiteral("zolder"), QString()), EDBEngineError);
    }
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("kelder=kel der")});
    EXPECT_TRUE(TSpeechWords::Change(db(), *kelder, Col::Word, QStringLiteral("zolder")));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("zolder=kel der")});
}

// A row another program deleted or changed is refused; its neighbours, and a second row with the
// same word, stay as they were. The list has no number of its own: a row found by what it held is
// gone for the form once another program changed it.
TEST_F(SpeechWordsTest, ARowAnotherProgramDeletedOrChangedIsRefusedAndNoOtherTouched)
{
    for (const char *sql : {"DELETE FROM Speech WHERE Pronunciation = 'pom p'",
                            "UPDATE Speech SET Pronunciation = 'poemp' WHERE Pronunciation = 'pom p'"}) {
        QSqlQuery(other.connection()).exec(QStringLiteral("DELETE FROM Speech"));
        Add(QStringLiteral("gemaal"), QStringLiteral("ge maal"));
        const auto pomp = Add(QStringLiteral("pomp"), QStringLiteral("pom p"));
        Add(QStringLiteral("pomp"), QStringLiteral("pompe"));
        ASSERT_TRUE(pomp);
        ASSERT_TRUE(QSqlQuery(other.connection()).exec(QString::fromLatin1(sql))) << sql;
        const QStringList left = Rows();
        EXPECT_THROW(TSpeechWords::Change(db(), *pomp, Col::Word, QStringLiteral("x")), ERowGone) << sql;
        EXPECT_THROW(TSpeechWords::Remove(db(), *pomp), ERowGone) << sql;
        EXPECT_EQ(Rows(), left) << sql;
    }
}

} // namespace
