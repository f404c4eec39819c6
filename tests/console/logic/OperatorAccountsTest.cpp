// The changes of operator accounts by number from what was shown, and the deletes: never the
// anonymous operator nor the one logged in, never an operator another program changed meanwhile.
#include "OperatorAccounts.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "StoreErrors.h"

#include <QSqlQuery>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Op = Tbl::Operator;

// Fixture holding three operators that the tests address by number, and two connections to one
// data directory: the site's, used to seed rows and to read them back as another program would,
// and db, used for the calls under test.
class OperatorAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is pre-incremented, so the anonymous operator is number 1, Beheer 2 and Jan
        // 3; the Shown and Stored calls below depend on these numbers.
        int number = 0;
        for (const QString &name : {OperatorAccounts::Anonymous(), QStringLiteral("Beheer"), QStringLiteral("Jan")})
            site.Insert<Op>({{Op::OperatorNummer, ++number}, {Op::Naam, name}, {Op::Bevoegdheden, 0}});
        db.open();
    }
    // Reads every operator's Naam in the order the table returns, after checkForChanges on the
    // site's connection; order matters because the tests compare whole lists.
    QStringList Names()
    {
        site.Db().checkForChanges();
        TTableOf<Op> t(&site.Db());
        t.open();
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            names << t.value(Op::Naam).toString();
        return names;
    }
    // Returns one column of one operator, or an invalid QVariant when findKey finds no row with
    // that number, so a test can compare a deleted row's value with the one read before.
    QVariant Stored(int number, TTableField<Op> field)
    {
        site.Db().checkForChanges();
        TTableOf<Op> t(&site.Db());
        t.open();
        return t.findKey({number}) ? t.value(field) : QVariant();
    }
    // Reads the operator as the console shows it over db. A failed Find marks the test failed but
    // still returns the first of All, so the test goes on instead of dereferencing an empty
    // result.
    TOperatorShown Shown(int number)
    {
        const auto op = TOperatorShown::Find(db, {number});
        EXPECT_TRUE(op) << number;
        return op ? *op : TOperatorShown::All(db).front();
    }
    // Stands for another program writing through the site's connection; the result of exec is not
    // checked.
    void OtherProgram(const QString &sql) { QSqlQuery(site.Db().connection()).exec(sql); }

    ConsoleSite site;
    TDatabase db{site.DataDir()}; // the console's own connection
};

TEST_F(OperatorAccountsTest, NeitherTheAnonymousOperatorNorTheOneLoggedInMayBeDeleted)
{
    // Each case is the operator to delete, the name logged in and the expected answer. Beheer
    // against BEHEER is refused, so the comparison ignores case; an empty login or "--" still lets
    // Jan go.
    const struct {
        const char *name, *loggedIn;
        bool may;
    } cases[] = {{"--", "Beheer", false}, {"Beheer", "Beheer", false}, {"Beheer", "BEHEER", false},
                 {"Jan", "Beheer", true}, {"Jan", "", true},           {"Jan", "--", true}};
    for (const auto &c : cases)
        EXPECT_EQ(OperatorAccounts::MayDelete(QString::fromLatin1(c.name), QString::fromLatin1(c.loggedIn)), c.may)
            << c.name << " by " << c.loggedIn;
}

// Operator 1 is the anonymous one and operator 2 is Beheer deleting himself under a lower-case
// login: both come back Refused and all three rows stay. Jan, number 3, is then deleted, leaving
// the first two in order.
TEST_F(OperatorAccountsTest, ADeleteGoesByNumberAndIsRefusedWhereItMayNotBeMade)
{
    using D = OperatorAccounts::TDelete;
    EXPECT_EQ(OperatorAccounts::DeleteOperator(db, Shown(1), QStringLiteral("Beheer")), D::Refused);
    EXPECT_EQ(OperatorAccounts::DeleteOperator(db, Shown(2), QStringLiteral("beheer")), D::Refused);
    EXPECT_EQ(Names().size(), 3);
    EXPECT_EQ(OperatorAccounts::DeleteOperator(db, Shown(3), QStringLiteral("Beheer")), D::Deleted);
    EXPECT_EQ(Names(), (QStringList{OperatorAccounts::Anonymous(), QStringLiteral("Beheer")}));
}

TEST_F(OperatorAccountsTest, AnOperatorIsRenamedAndGivenRightsByNumber)
{
    // Three operators exist, so the new one is expected to take number 4.
    const int number = OperatorAccounts::CreateOperator(db, QStringLiteral("Piet"), QStringLiteral("Oud1"), 0);
    EXPECT_EQ(number, 4);
    auto piet = OperatorAccounts::SetRights(db, Shown(number), OperatorRights::kLogboek | OperatorRights::kMail);
    // An empty password keeps the one he has; each change starts from the one before it.
    piet = OperatorAccounts::ChangeOperator(db, piet, QStringLiteral("Pieter"), QString());
    EXPECT_FALSE(OperatorAccounts::CheckLogin(db, QStringLiteral("Pieter"), QStringLiteral("Nieuw")).loggedIn);
    EXPECT_TRUE(OperatorAccounts::CheckLogin(db, QStringLiteral("Pieter"), QStringLiteral("Oud1")).loggedIn);
    // The returned row is not kept, since no change follows this second rename.
    OperatorAccounts::ChangeOperator(db, piet, QStringLiteral("Pieter"), QStringLiteral("Nieuw"));
    // The lower-case name logs in, so CheckLogin matches names without regard to case.
    EXPECT_TRUE(OperatorAccounts::CheckLogin(db, QStringLiteral("pieter"), QStringLiteral("Nieuw")).loggedIn);
    // The rights given before the two renames are still stored after both of them.
    EXPECT_EQ(Stored(number, Op::Bevoegdheden).toUInt(), OperatorRights::kLogboek | OperatorRights::kMail);
    EXPECT_EQ(Names().size(), 4);
    // Named also ignores case, finds the renamed operator under his original number, and no longer
    // finds the old name.
    ASSERT_TRUE(OperatorAccounts::Named(db, QStringLiteral("PIETER")));
    EXPECT_EQ(OperatorAccounts::Named(db, QStringLiteral("PIETER"))->Int(Op::OperatorNummer), number);
    EXPECT_FALSE(OperatorAccounts::Named(db, QStringLiteral("Piet")));
}

TEST_F(OperatorAccountsTest, ANameAnotherHasIsRefusedAndTheRowStaysAsItWas)
{
    // A name of spaces alone is invalid.
    EXPECT_FALSE(OperatorAccounts::NameValid(QStringLiteral("  ")));
    EXPECT_TRUE(OperatorAccounts::NameValid(QStringLiteral("Jan")));
    // The names are unique without regard to case, for a new operator and a renamed one.
    EXPECT_TRUE(RaisesStoreError([&] { OperatorAccounts::ChangeOperator(db, Shown(3), QStringLiteral("beheer"), {}); },
                                 DbErr::keyViolation));
    // JAN clashes with the stored Jan and is refused with the same key violation.
    EXPECT_TRUE(RaisesStoreError([&] { OperatorAccounts::CreateOperator(db, QStringLiteral("JAN"), {}, 0); },
                                 DbErr::keyViolation));
    EXPECT_EQ(Names(), (QStringList{OperatorAccounts::Anonymous(), QStringLiteral("Beheer"), QStringLiteral("Jan")}));
    // Nothing was left half made: the next operator takes the next number.
    EXPECT_EQ(OperatorAccounts::CreateOperator(db, QStringLiteral("Kees"), {}, 0), 4);
}

// Another console deleted or changed the operator shown: the change is refused, nothing is written,
// and no other operator is touched.
TEST_F(OperatorAccountsTest, AnOperatorAnotherProgramDeletedOrChangedIsRefused)
{
    // gone marks the case where the row was deleted and ERowGone is the expected refusal; the two
    // updates expect ERowChanged.
    struct Case {
        const char *what;
        QString sql;
        bool gone;
    } cases[] = {
        {"deleted", QStringLiteral("delete from Operator where OperatorNummer = 3"), true},
        {"given rights", QStringLiteral("update Operator set Bevoegdheden = 2048 where OperatorNummer = 3"), false},
        {"renamed", QStringLiteral("update Operator set Naam = 'Johan' where OperatorNummer = 3"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round first puts Jan back as number 3 with rights 0, deleting whatever the previous
        // round left, so the three cases do not depend on each other's order.
        OtherProgram(QStringLiteral("delete from Operator where OperatorNummer = 3"));
        site.Insert<Op>({{Op::OperatorNummer, 3}, {Op::Naam, QStringLiteral("Jan")}, {Op::Bevoegdheden, 0}});
        // Read before the other program acts, so jan holds the values the changes will be checked
        // against.
        const TOperatorShown jan = Shown(3);
        OtherProgram(c.sql);
        // What the other program left, kept to show that the refused calls wrote nothing.
        const QVariant rights = Stored(3, Op::Bevoegdheden);
        const QVariant name = Stored(3, Op::Naam);
        // Returns true only when change throws the kind that fits the case; a call that succeeds
        // or throws the other kind gives false, and any other exception escapes and fails the
        // test.
        const auto refused = [&](const std::function<void()> &change) {
            try {
                change();
            } catch (const ERowGone &) {
                return c.gone;
            } catch (const ERowChanged &) {
                return !c.gone;
            }
            return false;
        };
        EXPECT_TRUE(refused([&] { OperatorAccounts::SetRights(db, jan, OperatorRights::kAll); }));
        EXPECT_TRUE(refused([&] { OperatorAccounts::ChangeOperator(db, jan, QStringLiteral("Jaap"), {}); }));
        EXPECT_TRUE(refused([&] { OperatorAccounts::DeleteOperator(db, jan, QStringLiteral("Beheer")); }));
        EXPECT_EQ(Stored(3, Op::Bevoegdheden), rights);
        EXPECT_EQ(Stored(3, Op::Naam), name);
        // Beheer, number 2, keeps rights 0 and his name, so no refused change landed on another
        // row.
        EXPECT_EQ(Stored(2, Op::Bevoegdheden).toInt(), 0);
        EXPECT_EQ(Stored(2, Op::Naam).toString(), QStringLiteral("Beheer"));
    }
}

TEST_F(OperatorAccountsTest, AChangeUnderAnotherProgramsLockFailsAndWritesNothing)
{
    const TOperatorShown jan = Shown(3);
    // With no busy wait, the calls fail at once on the held lock instead of waiting for it.
    db.setBusyTimeout(0);
    {
        // The lock is released when this block ends, before the checks below read.
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        EXPECT_THROW(OperatorAccounts::SetRights(db, jan, OperatorRights::kAll), EDBEngineError);
        // A create under the lock fails the same way and takes no number.
        EXPECT_THROW(OperatorAccounts::CreateOperator(db, QStringLiteral("Kees"), {}, 0), EDBEngineError);
    }
    EXPECT_EQ(Stored(3, Op::Bevoegdheden).toInt(), 0);
    EXPECT_EQ(Names().size(), 3);
    // Free again, the same change goes through from what was shown.
    OperatorAccounts::SetRights(db, jan, OperatorRights::kAll);
    // The same jan read before the lock is accepted once the lock is gone, since nobody changed
    // the row meanwhile.
    EXPECT_EQ(Stored(3, Op::Bevoegdheden).toUInt(), OperatorRights::kAll);
}

} // namespace
