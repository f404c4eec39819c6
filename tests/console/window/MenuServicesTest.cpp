// The forms reach the main window only through its services: with a double of them, a form runs
// without a main window, and what it asks of the menu shows.
#include "ConsoleForms.h"
#include "FakeMenuServices.h"
#include "InstOper.h"
#include "StatusPrompts.h"

#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace OperatorRights;

class MenuServicesTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        services = std::make_unique<FakeMenuServices>(*dm);
    }
    std::unique_ptr<FakeMenuServices> services;
};

// A missing right offers the login; the rights after it decide, and a right already held asks
// nobody to log in.
TEST_F(MenuServicesTest, AStatusPromptOffersTheLoginOnlyForAMissingRight)
{
    struct Case {
        quint32 before;
        std::optional<quint32> loginGives;
        bool granted;
        int logins;
    } cases[] = {
        {kToonStat | kResetStat, std::nullopt, true, 0},
        {kToonStat, kToonStat | kResetStat, true, 1},
        {kToonStat, kToonStat, false, 1},
        {kToonStat, std::nullopt, false, 1},
    };
    for (const Case &c : cases) {
        dm->Operator().rights = c.before;
        services->loginGives = c.loginGives;
        services->calls.clear();
        TStatusPrompts prompts(*dm, *services);
        EXPECT_EQ(prompts.HasRight(kResetStat), c.granted) << c.before;
        EXPECT_EQ(services->calls.count(QStringLiteral("ShowLogin")), c.logins) << c.before;
    }
}

// The accounts form tells the menu the idle logout's switch and limit as they change (minutes out of
// range are refused, not clamped), and, when it closes, the operator whose rights the menu follows.
TEST_F(MenuServicesTest, TheAccountsFormTellsTheMenuItsIdleSettingsAndTheOperator)
{
    site.SetOption(25, 1, 0);
    site.SetOption(25, 2, 5);
    dm->Database().checkForChanges();
    dm->Operator().name = QStringLiteral("Beheer");
    dm->Operator().number = 2;
    dm->Operator().rights = kAll;
    TfrmInstOperator form(*dm, *services);
    form.FormActivate();
    form.chkbLogout->setChecked(true);
    for (const char *typed : {"2000", "999"}) {
        form.edtLogoutMinutes->selectAll();
        QTest::keyClicks(form.edtLogoutMinutes, QString::fromLatin1(typed));
        QTest::keyClick(form.edtLogoutMinutes, Qt::Key_Return);
    }
    form.chkbLogout->setChecked(false);
    form.FormDeactivate();
    EXPECT_EQ(services->calls,
              (QStringList{QStringLiteral("SetIdleLimit 300"), QStringLiteral("EnableIdleLogout"),
                           QStringLiteral("SetIdleLimit 59940"), QStringLiteral("DisableIdleLogout"),
                           QStringLiteral("NieuweOperator Beheer")}));
}

} // namespace
