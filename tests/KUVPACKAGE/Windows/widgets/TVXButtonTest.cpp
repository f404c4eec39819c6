/*
 * Tests tTVXButton, a push button that draws its own label in a chosen colour beside an optional
 * glyph. TvxButtonGeometry is the pure layout function: it takes the button, text and glyph sizes
 * and a TButtonLayout and returns the rectangles for the glyph and the label. Parameterised cases
 * pin it to exact numbers. The paint tests then grab the widget into an image, find the bounding
 * box of the pixels in each pure test colour with PixelsOf, and check that box against the same
 * geometry. Other tests cover default colour contrast, the minimum size a layout gives, and which
 * setters cause a repaint.
 */
#include "widgets/TVXButton.h"

#include "QtPrinters.h"
#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct GeometryCase {
    const char *name;
    QSize button;
    QSize text;
    QSize glyph;
    TButtonLayout layout;
    QRect expectedGlyph;
    QRect expectedText;
};

// gtest prints only the case name, so failure messages stay readable instead of dumping the raw
// bytes of the struct.
void PrintTo(const GeometryCase &c, std::ostream *os) { *os << c.name; }

class TvxButtonGeometryTest : public testing::TestWithParam<GeometryCase> { };

TEST_P(TvxButtonGeometryTest, PlacesGlyphAndLabel)
{
    const GeometryCase &c = GetParam();
    const TTvxButtonGeometry g = TvxButtonGeometry(c.button, c.text, c.glyph, c.layout);
    EXPECT_EQ(g.glyph, c.expectedGlyph) << c.name;
    EXPECT_EQ(g.text, c.expectedText) << c.name;
}

// Worked check for "centred": (75 - 30) / 2 = 22 and (25 - 13) / 2 = 6, which gives a label at
// (22, 6) when there is no glyph. In "glyph left" the label starts at x 20 = 2 + 16 + 2, and at y
// 3 = 2 + (16 - 13) / 2. In "glyph top" the glyph is at x 42 = (100 - 16) / 2, and the label is at
// y 31 = 18 + (60 - 2 - 18 - 13) / 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, TvxButtonGeometryTest,
    testing::Values(
        GeometryCase{"centred", {75, 25}, {30, 13}, {}, TButtonLayout::blGlyphLeft, {}, {22, 6, 30, 13}},
        GeometryCase{"odd sizes", {76, 26}, {31, 14}, {}, TButtonLayout::blGlyphTop, {}, {22, 6, 31, 14}},
        // (20 - 31) / 2 is -5 (toward zero), not -6; (10 - 14) / 2 is -2.
        GeometryCase{
            "label wider than button", {20, 10}, {31, 14}, {}, TButtonLayout::blGlyphLeft, {}, {-5, -2, 31, 14}},
        GeometryCase{
            "glyph left", {100, 40}, {30, 13}, {16, 16}, TButtonLayout::blGlyphLeft, {2, 2, 16, 16}, {20, 3, 30, 13}},
        GeometryCase{"glyph left, label taller",
                     {100, 40},
                     {30, 13},
                     {16, 10},
                     TButtonLayout::blGlyphLeft,
                     {2, 2, 16, 10},
                     {20, 1, 30, 13}},
        GeometryCase{
            "glyph top", {100, 60}, {30, 13}, {16, 16}, TButtonLayout::blGlyphTop, {42, 2, 16, 16}, {35, 31, 30, 13}},
        GeometryCase{"glyph right is above too",
                     {100, 60},
                     {30, 13},
                     {16, 16},
                     TButtonLayout::blGlyphRight,
                     {42, 2, 16, 16},
                     {35, 31, 30, 13}},
        GeometryCase{"glyph bottom is above too",
                     {101, 61},
                     {30, 13},
                     {17, 17},
                     TButtonLayout::blGlyphBottom,
                     {42, 2, 17, 17},
                     {35, 32, 30, 13}}),
    [](const testing::TestParamInfo<GeometryCase> &info) {
        // gtest test names allow only letters, digits and underscores, so every other character in
        // a case name, such as a space or comma, becomes an underscore.
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);

// The bounding box of the pixels of exactly this colour (empty when there are none).
QRect PixelsOf(const QImage &image, const QColor &color)
{
    QRect box;
    // Only the red, green and blue bits are compared, masking off alpha, so a grabbed pixel
    // matches whatever its alpha byte holds.
    const QRgb wanted = color.rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF))
                box |= QRect(x, y, 1, 1);
    return box;
}

class TVXButtonPaintTest : public testing::Test {
protected:
    void SetUp() override
    {
        QFont font = button_.font();
        font.setPixelSize(18);
        font.setStyleStrategy(QFont::NoAntialias); // label pixels in the pen's exact colour
        button_.setFont(font);
        // At 120 x 50 with an 18-pixel font, the four-letter label fits with room to spare, so the
        // centring checks have a margin on both sides.
        button_.resize(120, 50);
        button_.SetStrLabel(QStringLiteral("HHHH"));
        button_.SetForecolor(kRed);
        button_.SetDisabledforecolor(kBlue);
    }

    // Rendering into an image runs the widget's paint code off screen, so these tests need no
    // visible window.
    QImage Grab() { return button_.grab().toImage(); }

    QRect ExpectedText(QSize glyph = QSize()) const
    {
        const QFontMetrics fm(button_.font());
        // The expected place comes from the same font metrics and geometry function the test
        // assumes the button uses, so a label drawn anywhere else fails the containment check.
        return TvxButtonGeometry(button_.size(), QSize(fm.horizontalAdvance(button_.strLabel()), fm.height()), glyph,
                                 button_.Layout())
            .text;
    }

    tTVXButton button_;
};

TEST_F(TVXButtonPaintTest, EnabledLabelInForecolor)
{
    const QImage image = Grab();
    const QRect red = PixelsOf(image, kRed);
    ASSERT_FALSE(red.isEmpty()) << "label not drawn in forecolor";
    // Blue is the disabled colour, so no blue pixel may appear while the button is enabled.
    EXPECT_TRUE(PixelsOf(image, kBlue).isEmpty());
    EXPECT_TRUE(ExpectedText().contains(red)) << "label outside its place";
    // Centred: as much room left as right, give or take the glyphs' side bearings.
    EXPECT_LE(qAbs(red.left() - (image.width() - 1 - red.right())), 4);
}

TEST_F(TVXButtonPaintTest, DisabledLabelInDisabledForecolor)
{
    button_.setEnabled(false);
    const QImage image = Grab();
    const QRect blue = PixelsOf(image, kBlue);
    ASSERT_FALSE(blue.isEmpty()) << "label not drawn in disabledforecolor";
    EXPECT_TRUE(PixelsOf(image, kRed).isEmpty());
    EXPECT_TRUE(ExpectedText().contains(blue));
}

TEST_F(TVXButtonPaintTest, TheLabelStaysTheTextAndAccessibleNameThroughAPaint)
{
    Grab();
    EXPECT_EQ(button_.strLabel(), QStringLiteral("HHHH"));
    EXPECT_EQ(button_.text(), QStringLiteral("HHHH"));
    EXPECT_EQ(button_.accessibleName(), QStringLiteral("HHHH"));
    // Qt's accessibility layer is asked directly, so this checks what a screen reader receives,
    // not just the widget property.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button_);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("HHHH"));

    // Drawn once: the style does not draw the text a second time beside the label.
    button_.SetForecolor(kRed);
    const QRect red = PixelsOf(Grab(), kRed);
    // If the style also drew the text, its pixels would widen the red box past the expected
    // rectangle.
    EXPECT_TRUE(ExpectedText().contains(red));
}

// Relative luminance and contrast ratio as readability guidelines define them.
double Luminance(const QColor &c)
{
    // Converts a gamma-encoded channel in the range 0 to 1 to linear light; values at or below the
    // threshold use the linear segment.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // For example, white on black gives (1 + 0.05) / (0 + 0.05) = 21, the largest possible ratio,
    // and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TVXButtonColours, ByDefaultTheLabelReadsOnTheButtonsPanelAndDisabledIsGreyer)
{
    tTVXButton button;
    const QColor panel = button.palette().color(QPalette::Active, QPalette::Button);
    // 4.5 is the usual minimum contrast for normal-size text.
    EXPECT_GE(Contrast(button.forecolor(), panel), 4.5) << button.forecolor().name().toStdString();
    // Disabled: still legible, but plainly fainter than enabled.
    const double disabled = Contrast(button.disabledforecolor(), panel);
    EXPECT_GE(disabled, 1.5) << button.disabledforecolor().name().toStdString();
    // The disabled label must contrast with the panel at least 1.5 and still less than the enabled
    // one, so it reads as fainter without vanishing.
    EXPECT_LT(disabled, Contrast(button.forecolor(), panel));
}

TEST(TVXButtonSize, ALayoutGivesTheWholeLabelRoom)
{
    struct Case {
        const char *name;
        QString label;
        QSize glyph;
        TButtonLayout layout;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Reset"), {}, TButtonLayout::blGlyphLeft},
        {"long", QStringLiteral("Lokale status van de alarmen"), {}, TButtonLayout::blGlyphLeft},
        {"glyph left", QStringLiteral("Verbergen"), {16, 16}, TButtonLayout::blGlyphLeft},
        {"glyph top", QStringLiteral("Verbergen"), {16, 16}, TButtonLayout::blGlyphTop},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget panel;
        auto *layout = new QHBoxLayout(&panel);
        auto *button = new tTVXButton(&panel);
        if (!c.glyph.isEmpty()) {
            QPixmap glyph(c.glyph);
            glyph.fill(kGreen);
            button->setIcon(QIcon(glyph));
            button->setIconSize(c.glyph);
        }
        button->SetLayout(c.layout);
        button->SetStrLabel(c.label);
        layout->addWidget(button);
        // A second button gives the layout a neighbour to share space with, so the first button's
        // minimum size is what protects it.
        layout->addWidget(new tTVXButton(&panel));
        panel.resize(10, 10); // far too small: the layout keeps each button's minimum
        panel.show();
        QCoreApplication::processEvents();

        const QFontMetrics fm(button->font());
        const QSize text(fm.horizontalAdvance(c.label), fm.height());
        const TTvxButtonGeometry g = TvxButtonGeometry(button->size(), text, c.glyph, c.layout);
        // The label lies wholly inside the button's drawing area (the client rectangle shrunk by 2).
        const QRect area = button->rect().adjusted(2, 2, -2, -2);
        EXPECT_TRUE(area.contains(g.text)) << "button " << button->width() << "x" << button->height() << ", label "
                                           << text.width() << "x" << text.height();
        // With no glyph, the glyph rectangle is empty, and an empty QRect intersects nothing, so
        // this check applies only to the glyph cases.
        EXPECT_FALSE(g.glyph.intersects(g.text));
    }
}

TEST_F(TVXButtonPaintTest, GlyphAndLabelByLayout)
{
    QPixmap glyph(16, 16);
    glyph.fill(kGreen);
    button_.setIcon(QIcon(glyph));
    button_.setIconSize(QSize(16, 16));

    for (const TButtonLayout layout : {TButtonLayout::blGlyphLeft, TButtonLayout::blGlyphTop}) {
        button_.SetLayout(layout);
        const QImage image = Grab();
        const TTvxButtonGeometry g = TvxButtonGeometry(button_.size(), QSize(1, 1), QSize(16, 16), layout);
        // The green glyph is drawn unscaled at 16 x 16, so its pixels must fill exactly the
        // computed glyph rectangle, no more and no less.
        EXPECT_EQ(PixelsOf(image, kGreen), g.glyph) << int(layout);
        const QRect red = PixelsOf(image, kRed);
        ASSERT_FALSE(red.isEmpty());
        EXPECT_TRUE(ExpectedText(QSize(16, 16)).contains(red)) << int(layout);
        // The label must lie wholly after the glyph in the layout's direction: right of it for
        // blGlyphLeft, below it for blGlyphTop.
        if (layout == TButtonLayout::blGlyphLeft)
            EXPECT_GT(red.left(), g.glyph.right());
        else
            EXPECT_GT(red.top(), g.glyph.bottom());
    }
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets each paint event go on to the button, so counting does not suppress
        // drawing.
        return false;
    }
};

TEST_F(TVXButtonPaintTest, NewValuesRepaint)
{
    button_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button_));
    QCoreApplication::processEvents();
    PaintCounter counter;
    // The filter is installed only after the first exposure has been painted and processed, so
    // those initial paints are not counted.
    button_.installEventFilter(&counter);

    button_.SetForecolor(kRed); // same value
    button_.SetStrLabel(QStringLiteral("HHHH"));
    QCoreApplication::processEvents();
    // Setting a value equal to the current one must not schedule a paint.
    EXPECT_EQ(counter.paints, 0);

    button_.SetStrLabel(QStringLiteral("Stop"));
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);

    counter.paints = 0;
    // The disabled colour is not visible while the button is enabled, yet a change to it must
    // still repaint.
    button_.SetDisabledforecolor(kGreen);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

} // namespace
