/*
 * Tests the tray icon wrapper where no system tray is available, and how it turns tray activations
 * into its own signals. HandleActivation maps each QSystemTrayIcon reason to a mouseDown signal
 * with a button code, a doubleClicked signal, or nothing, and a parameterized case per reason
 * checks that mapping.
 */
#include "tray/TTrayIcon.h"

#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// With Available false, tooltip and visibility are still stored and read back, and the popup menu
// is never shown.
TEST(TrayIcon, WithoutADesktopTheIconIsInertButKeepsItsSettings)
{
    TTrayIcon tray;
    EXPECT_FALSE(tray.Available());
    tray.SetToolTip(QStringLiteral("KUVmeld (5.2.0.0)"));
    tray.SetVisible(true);
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("KUVmeld (5.2.0.0)"));
    EXPECT_TRUE(tray.Visible());
    QMenu menu;
    TTrayIcon::PopupMenu(&menu);
    EXPECT_FALSE(menu.isVisible());
}

struct ClickCase {
    QSystemTrayIcon::ActivationReason reason;
    int button; // 0: no mouse-down report
    bool doubleClick;
};

// Lets gtest name each parameter case by its reason number in failure output.
void PrintTo(const ClickCase &c, std::ostream *os) { *os << "reason " << int(c.reason); }

class TrayClicks : public ::testing::TestWithParam<ClickCase> { };

TEST_P(TrayClicks, ReportButtonCodesAndDoubleClicks)
{
    TTrayIcon tray;
    QSignalSpy down(&tray, &TTrayIcon::mouseDown);
    QSignalSpy twice(&tray, &TTrayIcon::doubleClicked);
    // Trigger reports button 1 and Context button 2; DoubleClick only emits doubleClicked;
    // MiddleClick emits nothing.
    tray.HandleActivation(GetParam().reason);
    if (GetParam().button) {
        ASSERT_EQ(down.count(), 1);
        EXPECT_EQ(down.at(0).at(0).toInt(), GetParam().button);
    } else {
        EXPECT_EQ(down.count(), 0);
    }
    EXPECT_EQ(twice.count(), GetParam().doubleClick ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayClicks,
                         ::testing::Values(ClickCase{QSystemTrayIcon::Trigger, 1, false},
                                           ClickCase{QSystemTrayIcon::Context, 2, false},
                                           ClickCase{QSystemTrayIcon::DoubleClick, 0, true},
                                           ClickCase{QSystemTrayIcon::MiddleClick, 0, false}));

} // namespace
