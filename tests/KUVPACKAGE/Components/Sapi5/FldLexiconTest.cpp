/*
 * Checks the word lexicon. SetEntries cleans the list it is given, Apply swaps whole words for
 * their spoken form regardless of case, and Save and Load carry the list through a file. Each test
 * builds its own TFldLexicon, so no state passes between tests.
 */
#include "FldLexicon.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ApplyCase {
    const char *text;
    const char *spoken;
};

class FldLexiconApply : public testing::TestWithParam<ApplyCase> { };

// The replacement goes in exactly as stored, so "ALARM" becomes lowercase "aa larm". "alarmen" and
// "brandalarm" stay because only whole words match, while a hyphen ends a word, so "kuv" in
// "kuv-systeem" is swapped; "ÉÉN" shows case is ignored beyond ASCII too.
TEST_P(FldLexiconApply, ReplacesWholeWordsWithoutRegardToCase)
{
    TFldLexicon lexicon;
    lexicon.SetEntries({{"alarm", "aa larm"}, {"KUV", "kaa uu vee"}, {"één", "een"}});
    EXPECT_EQ(lexicon.Apply(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().spoken));
}

INSTANTIATE_TEST_SUITE_P(Texts, FldLexiconApply,
                         testing::Values(ApplyCase{"Alarm op ALARM.", "aa larm op aa larm."},
                                         ApplyCase{"alarmen en brandalarm", "alarmen en brandalarm"},
                                         ApplyCase{"kuv-systeem", "kaa uu vee-systeem"},
                                         ApplyCase{"ÉÉN melding", "een melding"}, ApplyCase{"", ""},
                                         ApplyCase{"  geen  ", "  geen  "}));

TEST(FldLexicon, SkipsBlankAndRepeatedWords)
{
    TFldLexicon lexicon;
    // Words are trimmed and a blank word is dropped. "deur" is dropped as a repeat of "Deur"
    // ignoring case, so the first entry's spoken form is the one kept.
    lexicon.SetEntries({{" ", "x"}, {"Deur", "deur open"}, {"deur", "anders"}, {" raam ", "raam"}});
    const QList<TFldLexicon::TEntry> expected{{"Deur", "deur open"}, {"raam", "raam"}};
    EXPECT_EQ(lexicon.Entries(), expected);
}

TEST(FldLexicon, SavesAndLoadsTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("sub/dutch.lex");
    TFldLexicon lexicon;
    EXPECT_TRUE(lexicon.Load(name)); // missing: empty
    EXPECT_TRUE(lexicon.Entries().isEmpty());
    lexicon.SetEntries({{"Zoë", "zo e"}, {"KUV", "kaa uu vee"}});
    // Save succeeds although the "sub" folder did not exist yet, and the round trip keeps the
    // non-ASCII "Zoë".
    ASSERT_TRUE(lexicon.Save(name));

    TFldLexicon back;
    ASSERT_TRUE(back.Load(name));
    EXPECT_EQ(back.Entries(), lexicon.Entries());
}

} // namespace
