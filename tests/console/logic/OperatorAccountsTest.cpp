// The changes of operator accounts by number, and the deletes: never the anonymous operator nor
// the one logged in.
#include "OperatorAccounts.h"
#include "ConsoleSite.h"

#include <gtest/gtest.h>

namespace {

using Op = Tbl::Operator;

class OperatorAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int number = 0;
        for (const QString &name : {OperatorAccounts::Anonymous(), QStringLiteral("Beheer"), QStringLiteral("Jan")})
            site.Insert<Op>({{Op::OperatorNummer, ++number}, {Op::Naam, name}, {Op::Bevoegdheden, 0}});
        operators.open();
    }
    QStringList Names()
    {
        site.Db().checkForChanges();
        TOperators t(&site.Db());
        t.open();
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            names << t.value(Op::Naam).toString();
        return names;
    }

    ConsoleSite site;
    TOperators operators{&site.Db()};
};

TEST_F(OperatorAccountsTest, NeitherTheAnonymousOperatorNorTheOneLoggedInMayBeDeleted)
{
    const struct {
        const char *name, *loggedIn;
        bool may;
    } cases[] = {{"--", "Beheer", false}, {"Beheer", "Beheer", false}, {"Beheer", "BEHEER", false},
                 {"Jan", "Beheer", true}, {"Jan", "", true},           {"Jan", "--", true}};
    for (const auto &c : cases)
        EXPECT_EQ(OperatorAccounts::MayDelete(QString::fromLatin1(c.name), QString::fromLatin1(c.loggedIn)), c.may)
            << c.name << " by " << c.loggedIn;
}

TEST_F(OperatorAccountsTest, ADeleteGoesByNumberAndIsRefusedWhereItMayNotBeMade)
{
    using D = OperatorAccounts::TDelete;
    EXPECT_EQ(OperatorAccounts::DeleteOperator(operators, 1, QStringLiteral("Beheer")), D::Refused);
    EXPECT_EQ(OperatorAccounts::DeleteOperator(operators, 2, QStringLiteral("beheer")), D::Refused);
    EXPECT_EQ(OperatorAccounts::DeleteOperator(operators, 9, QStringLiteral("Beheer")), D::Gone);
    EXPECT_EQ(OperatorAccounts::DeleteOperator(operators, 0, QStringLiteral("Beheer")), D::Gone);
    EXPECT_EQ(Names().size(), 3);
    EXPECT_EQ(OperatorAccounts::DeleteOperator(operators, 3, QStringLiteral("Beheer")), D::Deleted);
    EXPECT_EQ(Names(), (QStringList{OperatorAccounts::Anonymous(), QStringLiteral("Beheer")}));
}

TEST_F(OperatorAccountsTest, AnOperatorIsRenamedAndGivenRightsByNumber)
{
    const int number = OperatorAccounts::CreateOperator(operators, QStringLiteral("Piet"), QStringLiteral("Oud1"), 0);
    EXPECT_EQ(number, 4);
    EXPECT_TRUE(OperatorAccounts::SetRights(operators, number, OperatorRights::kLogboek | OperatorRights::kMail));
    // An empty password keeps the one he has.
    EXPECT_TRUE(OperatorAccounts::ChangeOperator(operators, number, QStringLiteral("Pieter"), QString()));
    EXPECT_FALSE(OperatorAccounts::CheckLogin(operators, QStringLiteral("Pieter"), QStringLiteral("Nieuw")).loggedIn);
    EXPECT_TRUE(OperatorAccounts::CheckLogin(operators, QStringLiteral("Pieter"), QStringLiteral("Oud1")).loggedIn);
    EXPECT_TRUE(OperatorAccounts::ChangeOperator(operators, number, QStringLiteral("Pieter"), QStringLiteral("Nieuw")));
    EXPECT_TRUE(OperatorAccounts::CheckLogin(operators, QStringLiteral("Pieter"), QStringLiteral("Nieuw")).loggedIn);
    ASSERT_TRUE(operators.findKey({number}));
    EXPECT_EQ(quint32(operators.value(Op::Bevoegdheden).toInt()), OperatorRights::kLogboek | OperatorRights::kMail);
    // Nobody has number 9.
    EXPECT_FALSE(OperatorAccounts::SetRights(operators, 9, OperatorRights::kAll));
    EXPECT_FALSE(OperatorAccounts::ChangeOperator(operators, 9, QStringLiteral("Klaas"), QString()));
    EXPECT_EQ(Names().size(), 4);
}

TEST_F(OperatorAccountsTest, ANameAnotherHasIsRefusedAndTheRowStaysAsItWas)
{
    EXPECT_FALSE(OperatorAccounts::NameValid(QStringLiteral("  ")));
    EXPECT_TRUE(OperatorAccounts::NameValid(QStringLiteral("Jan")));
    // The names are unique without regard to case.
    EXPECT_THROW(OperatorAccounts::ChangeOperator(operators, 3, QStringLiteral("beheer"), QString()), EDBEngineError);
    EXPECT_EQ(operators.state(), DataSetState::Browse);
    EXPECT_EQ(Names(), (QStringList{OperatorAccounts::Anonymous(), QStringLiteral("Beheer"), QStringLiteral("Jan")}));
}

} // namespace
