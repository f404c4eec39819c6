// An alarm the real engine is calling out, disabled from the console's status list (the console's
// own code, in this process, on the engine's database): the engine ends that call-out and calls
// nobody more.
#include "DemoSite.h"
#include "EngineRig.h"
#include "KUV_DM.h"
#include "OiLines.h"
#include "OperatorAccounts.h"
#include "ScriptedDialogs.h"
#include "TimerDriver.h"
#include "frmDisable.h"
#include "frmStatAlrm.h"
#include "menufrm.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// How many times faster than the wall clock the engine's clock runs once the alarm is disabled: the
// gap after an unanswered call (when the next serviceman would be called) passes in seconds. Before,
// from the first call on, it runs at a tenth of the wall clock's pace, so the second call cannot come
// before the disabling.
constexpr int kEngineClockFactor = 8;
constexpr double kEngineClockWhileTheConsoleWorks = 0.1;

class StatusListDisable : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>(QStringList{QStringLiteral("--ready-ms"), QStringLiteral("50")});
        ASSERT_TRUE(rig->MakeDatabase());
        ASSERT_TRUE(rig->UseEngineClock()) << "libfaketime is missing";
        {
            TDatabase db(rig->DataDir());
            db.open();
            // No time to accept: an unanswered call passes on to the next serviceman at once.
            ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(-1), 0));
            OperatorAccounts::CreateOperator(db, QStringLiteral("Beheer"), QStringLiteral("Geheim1"),
                                             OperatorRights::kAll);
            db.close();
        }
        ASSERT_TRUE(rig->Start()) << rig->EngineOutput().toStdString();
        ASSERT_TRUE(rig->WaitUntil([&] { return rig->EngineLog().contains(QStringLiteral("init ready")); }, 40000))
            << Trace();
    }

    std::string Trace()
    {
        return (rig->SimLines().join('\n') + QStringLiteral("\n--- KUVMELD.LOG\n") + rig->EngineLog().right(6000))
            .toStdString();
    }

    // What the console told the operator, as a failure's first clue.
    static std::string Asked(const ScriptedDialogs &dialogs)
    {
        QString asked;
        for (const TDlgRequest &r : dialogs.Asked())
            asked += r.title + QStringLiteral(": ") + r.text + u'\n';
        return asked.toStdString();
    }

    int LineOf(const TfrmStatAlarm &list)
    {
        for (size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i].locatie == DemoSite::Location && list.Rows()[i].alarm == DemoSite::NormalAlarm)
                return int(i);
        return -1;
    }

    std::unique_ptr<EngineRig> rig;
};

TEST_F(StatusListDisable, TheEngineCallsNobodyMoreOnceTheAlarmIsDisabled)
{
    const int before = int(rig->SimLines().size());
    ASSERT_EQ(rig->SendOi(OiLines::FieldAlarmLine(
                  {QString::number(DemoSite::Location), QString::number(DemoSite::NormalAlarm), QStringLiteral("A")})),
              QStringLiteral("OK"));
    const int first = rig->WaitForSimLine(QStringLiteral("< QX REP "), before);
    ASSERT_GE(first, 0) << Trace();
    EXPECT_TRUE(rig->SimLines()[first].contains(QStringLiteral("0612345671"))) << Trace();
    // The console's part below may take seconds on a busy machine (or under the sanitizers); the engine
    // waits at a tenth of the pace meanwhile, so its gap before the next serviceman cannot run out first.
    ASSERT_TRUE(rig->SetEngineClockSpeed(kEngineClockWhileTheConsoleWorks));

    // The console: the alarm shows in the status list, and the operator disables it from there.
    ScriptedDialogs dialogs;
    TdmKuv dm({QStringLiteral("kuv")});
    ASSERT_FALSE(dm.CouldNotOpen()) << dm.OpenError().toStdString();
    TfrmMenu menu(dm);
    menu.SetOperatorNumber(2);
    menu.NieuweOperator(QStringLiteral("Beheer"));
    TfrmStatAlarm list(dm, menu);
    list.FormShow();
    ASSERT_TRUE(rig->WaitUntil(
        [&] {
            FireTimer(*list.tmrRefresh);
            return LineOf(list) >= 0;
        },
        20000))
        << Trace();
    bool disabled = false;
    dialogs.AnswerDialog([&disabled](QDialog *d) {
        auto *form = qobject_cast<TfrmDisableAlarm *>(d);
        if (!form)
            return int(QDialog::Rejected);
        form->btnUitschakelenClick();
        disabled = form->ShowsDisabled();
        return int(QDialog::Accepted);
    });
    const int disabledAt = int(rig->SimLines().size());
    list.DisableLine(LineOf(list));
    ASSERT_TRUE(disabled) << Asked(dialogs) << Trace();
    ASSERT_TRUE(rig->SetEngineClockSpeed(kEngineClockFactor));

    // The second serviceman, whom the walk would call after the first's unanswered call, is never
    // called: no page at all within several of the engine's gaps between calls.
    EXPECT_LT(rig->WaitForSimLine(QStringLiteral("< QX REP "), disabledAt, 8000), 0) << Trace();
    // The list follows the engine: the call-out of the line has ended.
    FireTimer(*list.tmrRefresh);
    const int line = LineOf(list);
    ASSERT_GE(line, 0);
    EXPECT_GE(list.Rows()[size_t(line)].statMeld, 2) << Trace();
}

} // namespace
