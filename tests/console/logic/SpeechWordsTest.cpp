// The pronunciation list: rows stored only with a word, texts cut to their fields, and a refused
// write that leaves the list as it was.
#include "SpeechWords.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"

#include <gtest/gtest.h>

namespace {

using Sp = Tbl::Speech;
using Col = TSpeechWords::TColumn;

class SpeechWordsTest : public ::testing::Test {
protected:
    void SetUp() override { words.open(); }
    // "word=pronunciation" of every row, in table order.
    QStringList Rows()
    {
        site.Db().checkForChanges();
        TSpeechTable t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << t.value(Sp::Word).toString() + QLatin1Char('=') + t.value(Sp::Pronunciation).toString();
        return rows;
    }

    ConsoleSite site;
    TSpeechTable words{&site.Db()};
};

TEST_F(SpeechWordsTest, ARowIsAddedChangedAndRemovedByItsBookmark)
{
    const auto pomp = TSpeechWords::Add(words, QStringLiteral("pomp"), QStringLiteral("pom p"));
    const auto kelder = TSpeechWords::Add(words, QStringLiteral("kelder"), QString());
    ASSERT_TRUE(pomp && kelder);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("pomp=pom p"), QStringLiteral("kelder=")}));

    EXPECT_TRUE(TSpeechWords::Change(words, *kelder, Col::Pronunciation, QStringLiteral("kel der")));
    EXPECT_TRUE(TSpeechWords::Change(words, *pomp, Col::Word, QStringLiteral("gemaal")));
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("gemaal=pom p"), QStringLiteral("kelder=kel der")}));
    EXPECT_EQ(TSpeechWords::Stored(words, *kelder, Col::Pronunciation), QStringLiteral("kel der"));

    TSpeechWords::Remove(words, *pomp);
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("kelder=kel der")});
}

TEST_F(SpeechWordsTest, NoRowIsStoredWithoutAWord)
{
    const auto kelder = TSpeechWords::Add(words, QStringLiteral("kelder"), QStringLiteral("kel der"));
    ASSERT_TRUE(kelder);
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        EXPECT_FALSE(TSpeechWords::Add(words, blank, QStringLiteral("niets")));
        EXPECT_FALSE(TSpeechWords::Change(words, *kelder, Col::Word, blank));
    }
    // An empty pronunciation is a change like any other.
    EXPECT_TRUE(TSpeechWords::Change(words, *kelder, Col::Pronunciation, QString()));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("kelder=")});
}

TEST_F(SpeechWordsTest, ATextLongerThanItsFieldIsStoredCut)
{
    const QString longWord(Sp::Word.size + 5, u'w');
    const QString longSaid(Sp::Pronunciation.size + 1, u'p');
    EXPECT_EQ(TSpeechWords::FieldLength(Col::Word), Sp::Word.size);
    EXPECT_EQ(TSpeechWords::Fitted(Col::Pronunciation, longSaid), longSaid.left(Sp::Pronunciation.size));
    const auto row = TSpeechWords::Add(words, longWord, longSaid);
    ASSERT_TRUE(row);
    EXPECT_EQ(Rows(),
              QStringList{longWord.left(Sp::Word.size) + QLatin1Char('=') + longSaid.left(Sp::Pronunciation.size)});
}

TEST_F(SpeechWordsTest, ARefusedWriteLeavesTheListAsItWasAndTheTableReady)
{
    const auto kelder = TSpeechWords::Add(words, QStringLiteral("kelder"), QStringLiteral("kel der"));
    ASSERT_TRUE(kelder);
    for (const char *operation : {"UPDATE", "INSERT"}) {
        InjectedFault fault(site.Db(), Sp::Table.FileName(), QString::fromLatin1(operation), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        if (QLatin1String(operation) == QLatin1String("UPDATE"))
            EXPECT_THROW(TSpeechWords::Change(words, *kelder, Col::Word, QStringLiteral("zolder")), EDBEngineError);
        else
            EXPECT_THROW(TSpeechWords::Add(words, QStringLiteral("zolder"), QString()), EDBEngineError);
        EXPECT_EQ(fault.Hits(), 1) << operation;
        EXPECT_EQ(words.state(), DataSetState::Browse) << operation;
    }
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("kelder=kel der")});
    EXPECT_TRUE(TSpeechWords::Change(words, *kelder, Col::Word, QStringLiteral("zolder")));
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("zolder=kel der")});
}

} // namespace
