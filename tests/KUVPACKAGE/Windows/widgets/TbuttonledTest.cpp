/*
 * Tests TmButton, a checkable button that draws an LED in one corner, and LedRect, the pure
 * function that places that LED. The LED takes TrueColor or FalseColor according to State, while
 * the rest of the face is painted in Color. The tests check the defaults, the caption that follows
 * the object name, LED placement for each TLocation, painted pixels, toggling on click and double
 * click, the pressed look while the pointer moves, and what the accessibility layer reports.
 */
#include "widgets/Tbuttonled.h"

#include <QAccessible>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct LedCase {
    const char *name;
    TLocation position;
    QRect expected;
};

void PrintTo(const LedCase &c, std::ostream *os) { *os << c.name; }

class LedPlace : public testing::TestWithParam<LedCase> { };

TEST_P(LedPlace, StandsFromBorderFromItsCorner)
{
    // The LED sits FromBorder pixels in from its corner; for example, top right in a 40 x 30
    // button gives x 40 - 5 - 10 = 25, and bottom gives y 30 - 5 - 10 = 15.
    EXPECT_EQ(LedRect({40, 30}, GetParam().position, 5, 10), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LedPlace,
                         testing::Values(LedCase{"top left", poTopLeft, {5, 5, 10, 10}},
                                         LedCase{"top right", poTopRight, {25, 5, 10, 10}},
                                         LedCase{"bottom right", poBottonRight, {25, 15, 10, 10}},
                                         LedCase{"bottom left", poBottomLeft, {5, 15, 10, 10}}));

TEST(TmButton, DefaultsAndCaptionFollowingTheName)
{
    TmButton led;
    EXPECT_FALSE(led.State());
    EXPECT_EQ(led.TrueColor(), QColor(Qt::red));
    EXPECT_EQ(led.FalseColor(), QColor(Qt::black));
    EXPECT_EQ(led.LedRadius(), 10);
    EXPECT_EQ(led.FromBorder(), 5);
    EXPECT_EQ(led.Position(), poTopLeft);
    led.setObjectName(QStringLiteral("mButton1"));
    // With no caption set, the caption shows the object name.
    EXPECT_EQ(led.Caption(), QStringLiteral("mButton1"));
    led.SetCaption(QString());
    led.setObjectName(QStringLiteral("led3"));
    // Once the caption has been set explicitly, even to an empty string, a later change of object
    // name no longer replaces it.
    EXPECT_TRUE(led.Caption().isEmpty());
}

TEST(TmButton, PaintsTheLedInTheColourOfItsState)
{
    TmButton led;
    led.SetCaption(QString());
    led.resize(15, 15);
    // With a 15 x 15 button and a border of 1, a 10-pixel LED at top left covers 1 to 10 on both
    // axes, so pixel (12, 12) lies on the face.
    led.SetFromBorder(1);
    led.SetTrueColor(Qt::red);
    // Every colour is distinct, so each pixel shows exactly which of the three colours was painted
    // there.
    led.SetFalseColor(Qt::green);
    led.SetColor(Qt::blue);
    const QPoint centre = LedRect(led.size(), poTopLeft, 1, 10).center();
    EXPECT_EQ(led.grab().toImage().pixelColor(centre), QColor(Qt::green));
    led.SetState(true);
    QImage image = led.grab().toImage();
    EXPECT_EQ(image.pixelColor(centre), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::blue)); // the face outside the LED
    led.SetPosition(poBottonRight);
    image = led.grab().toImage();
    EXPECT_EQ(image.pixelColor(LedRect(led.size(), poBottonRight, 1, 10).center()), QColor(Qt::red));
    // At bottom right the LED starts at 15 - 1 - 10 = 4, which leaves pixel (3, 3) on the face.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::blue));
}

TEST(TmButton, ClickAndDoubleClickToggleBeforeTheirSignal)
{
    TmButton led;
    led.resize(40, 30);
    led.show();
    bool stateAtClick = false;
    // The handler records the state when clicked is emitted, which proves the toggle happens
    // before the signal.
    QObject::connect(&led, &QAbstractButton::clicked, [&] { stateAtClick = led.State(); });
    QSignalSpy doubles(&led, &TmButton::DblClicked);
    QTest::mouseClick(&led, Qt::LeftButton);
    EXPECT_TRUE(led.State());
    EXPECT_TRUE(stateAtClick);
    QTest::mouseDClick(&led, Qt::LeftButton);
    // The test expects one DblClicked emission and the state back at false afterwards.
    EXPECT_EQ(doubles.count(), 1);
    EXPECT_FALSE(led.State());
}

TEST(TmButton, PressedLookFollowsThePointerAndNeverWhenDisabled)
{
    TmButton led;
    led.resize(40, 30);
    led.show();
    QTest::mousePress(&led, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(led.LooksPressed());
    // The mouse move carries the left button as held, so it reads as a drag out of the button
    // while the button is still pressed.
    QMouseEvent outside(QEvent::MouseMove, QPointF(100, 100), led.mapToGlobal(QPointF(100, 100)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&led, &outside);
    EXPECT_FALSE(led.LooksPressed());
    QMouseEvent inside(QEvent::MouseMove, QPointF(20, 15), led.mapToGlobal(QPointF(20, 15)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&led, &inside);
    EXPECT_TRUE(led.LooksPressed());
    led.setEnabled(false);
    // Disabling the button must drop the pressed look even though the mouse button is still down.
    EXPECT_FALSE(led.LooksPressed());
    led.setEnabled(true);
    QTest::mouseRelease(&led, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_FALSE(led.LooksPressed());
}

TEST(TmButton, ScreenReaderHearsCaptionAndState)
{
    TmButton led;
    led.SetCaption(QStringLiteral("Input 3"));
    led.SetState(true);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&led);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Input 3"));
    // A screen reader learns from these flags that the button is a toggle and that it is currently
    // on.
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_TRUE(iface->state().checked);
}

} // namespace
