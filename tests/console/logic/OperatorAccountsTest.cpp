// The deletes of operator accounts: never the anonymous operator nor the one logged in.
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

} // namespace
