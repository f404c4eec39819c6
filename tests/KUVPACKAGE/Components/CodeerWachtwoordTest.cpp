#include "CodeerWachtwoord.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// The test program hashes cheaply; this puts the cost a program hashes with in place for one test.
class TProductionCost {
public:
    TProductionCost() : m_before(PasswordHashCost()) { SetPasswordHashCost(ProductionPasswordHashCost()); }
    ~TProductionCost() { SetPasswordHashCost(m_before); }
    TProductionCost(const TProductionCost &) = delete;
    TProductionCost &operator=(const TProductionCost &) = delete;

private:
    TPasswordHashCost m_before;
};

TEST(CodeerWachtwoord, AProgramHashesWithTheInteractiveCostOfArgon2id)
{
    const QString cheap = CodeerWachtwoord("geheim12");
    const TProductionCost production;
    const QString real = CodeerWachtwoord("geheim12");
    // 64 MiB and two passes: libsodium's interactive limits, written into the stored text.
    EXPECT_TRUE(real.startsWith("$argon2id$v=19$m=65536,t=2,p=1$")) << real.toStdString();
    EXPECT_EQ(ControleerWachtwoord(real, "jan", "geheim12"), TWachtwoordCheck::Right);
    EXPECT_EQ(ControleerWachtwoord(real, "jan", "geheim13"), TWachtwoordCheck::Wrong);
    // A hash of a lower cost is still checked by its own cost, and asks to be made anew.
    EXPECT_FALSE(cheap.startsWith("$argon2id$v=19$m=65536,t=2,")) << cheap.toStdString();
    EXPECT_EQ(ControleerWachtwoord(cheap, "jan", "geheim12"), TWachtwoordCheck::RightReplace);
    EXPECT_EQ(ControleerWachtwoord(cheap, "jan", "geheim13"), TWachtwoordCheck::Wrong);
}

TEST(CodeerWachtwoord, TheTestProgramHashesAtTheLeastCost)
{
    const QString cheap = CodeerWachtwoord("geheim12");
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(cheap.toLatin1().constData(), crypto_pwhash_OPSLIMIT_MIN,
                                             crypto_pwhash_MEMLIMIT_MIN),
              0)
        << cheap.toStdString();
    EXPECT_EQ(ControleerWachtwoord(cheap, "jan", "geheim12"), TWachtwoordCheck::Right);
}

TEST(CodeerWachtwoord, StoresASaltedHashThatOnlyTheRightPasswordMatches)
{
    const QString a = CodeerWachtwoord("geheim12");
    const QString b = CodeerWachtwoord("geheim12");
    EXPECT_TRUE(IsWachtwoordHash(a));
    EXPECT_FALSE(a.contains("geheim12"));
    EXPECT_NE(a, b); // salted: the same password never gives the same text
    EXPECT_LE(a.size(), 128); // fits Operator.Wachtwoord
    EXPECT_EQ(ControleerWachtwoord(a, "jan", "geheim12"), TWachtwoordCheck::Right);
    EXPECT_EQ(ControleerWachtwoord(b, "anyone", "geheim12"), TWachtwoordCheck::Right);
    EXPECT_EQ(ControleerWachtwoord(a, "jan", "Geheim12"), TWachtwoordCheck::Wrong);
    EXPECT_EQ(ControleerWachtwoord(a, "jan", ""), TWachtwoordCheck::Wrong);
    EXPECT_EQ(ControleerWachtwoord(CodeerWachtwoord(""), "--", ""), TWachtwoordCheck::Right);
}

TEST(CodeerWachtwoord, TheOldScramblingIsItsOwnInverseAndKeepsTheKeyCharacter)
{
    const QStringList names{"jan", "Piet", "--", "x", "Ærø"};
    const QStringList passwords{"abc", "Wacht woord!", "é€z", "", "0123456789abcde"};
    for (const QString &n : names) {
        for (const QString &p : passwords) {
            SCOPED_TRACE((n + "/" + p).toStdString());
            const QString s = OudeWachtwoordCodering(n, p);
            EXPECT_EQ(s.size(), p.size());
            EXPECT_EQ(OudeWachtwoordCodering(n, s), p);
            EXPECT_FALSE(IsWachtwoordHash(s));
        }
    }
    EXPECT_EQ(OudeWachtwoordCodering("jan", ""), "");
    // Every 7-bit key leaves exactly one character unchanged: a password of all 128 characters
    // has one character that comes back in its place (reversed order).
    QString all;
    for (int c = 1; c < 128; ++c)
        all.append(QChar(c));
    const QString s = OudeWachtwoordCodering("jan", all);
    int kept = 0;
    for (int i = 0; i < all.size(); ++i)
        kept += s[all.size() - 1 - i] == all[i] ? 1 : 0;
    EXPECT_LE(kept, 1);
}

TEST(CodeerWachtwoord, AnOldStoredValueIsRightOnceAndAsksToBeReplaced)
{
    const QString old = OudeWachtwoordCodering("Jan", "geheim");
    EXPECT_EQ(ControleerWachtwoord(old, "Jan", "geheim"), TWachtwoordCheck::RightReplace);
    EXPECT_EQ(ControleerWachtwoord(old, "Jan", "GEHEIM"), TWachtwoordCheck::Wrong);
    // The name is part of the key: another name's scrambling does not match.
    ASSERT_NE(OudeWachtwoordCodering("Piet", "geheim"), old);
    EXPECT_EQ(ControleerWachtwoord(old, "Piet", "geheim"), TWachtwoordCheck::Wrong);
    // The anonymous operator's empty value is the old form of the empty password.
    EXPECT_EQ(ControleerWachtwoord("", "--", ""), TWachtwoordCheck::RightReplace);
    EXPECT_EQ(ControleerWachtwoord("", "--", "x"), TWachtwoordCheck::Wrong);
}

} // namespace
