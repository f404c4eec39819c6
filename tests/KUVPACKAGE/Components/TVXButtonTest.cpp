/*
 * Tests tTVXButton's layout and painting. TvxButtonGeometry maps button, label and glyph sizes
 * plus a layout to glyph and text rectangles, and it is checked against worked cases. The paint
 * tests then grab the widget as an image, find each colour's pixels, and expect them inside the
 * rectangles that same function gives. The last test counts paint events to see that only changed
 * values repaint.
 */
#include "TVXButton.h"

#include "QtPrinters.h"
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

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

// Shows just the case name in gtest output instead of the struct's raw bytes.
void PrintTo(const GeometryCase &c, std::ostream *os) { *os << c.name; }

class TvxButtonGeometryTest : public testing::TestWithParam<GeometryCase> { };

TEST_P(TvxButtonGeometryTest, PlacesGlyphAndLabel)
{
    const GeometryCase &c = GetParam();
    const TTvxButtonGeometry g = TvxButtonGeometry(c.button, c.text, c.glyph, c.layout);
    EXPECT_EQ(g.glyph, c.expectedGlyph) << c.name;
    EXPECT_EQ(g.text, c.expectedText) << c.name;
}

// Without a glyph the label is centred whatever the layout, e.g. (75 - 30) / 2 = 22 and (25 - 13)
// / 2 = 6. With the glyph left, the glyph sits at (2, 2), and the label starts at 2 + 16 + 2 = 20,
// centred on the glyph's height: 2 + (16 - 13) / 2 = 3, or 2 + (10 - 13) / 2 = 1. With the glyph
// top, right or bottom, the glyph is centred across at y 2, e.g. (100 - 16) / 2 = 42, with the
// label below it, also centred: (100 - 30) / 2 = 35.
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
        // gtest parameter names may hold only letters, digits and underscores, so every other
        // character becomes '_'.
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
    // A null QRect united with the first 1x1 pixel becomes that pixel, and each later pixel widens
    // the box.
    QRect box;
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
        button_.resize(120, 50);
        button_.SetStrLabel(QStringLiteral("HHHH"));
        button_.SetForecolor(kRed);
        button_.SetDisabledforecolor(kBlue);
    }

    QImage Grab() { return button_.grab().toImage(); }

    // Works out the label rect the way the button does, from the font's advance and height for the
    // label, with the given glyph size.
    QRect ExpectedText(QSize glyph = QSize()) const
    {
        const QFontMetrics fm(button_.font());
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

TEST_F(TVXButtonPaintTest, CaptionStaysEmpty)
{
    // Text set as a caption does not stay: after a paint the caption is empty and strLabel still
    // holds the label.
    button_.setText(QStringLiteral("Caption"));
    Grab();
    EXPECT_TRUE(button_.text().isEmpty());
    EXPECT_EQ(button_.strLabel(), QStringLiteral("HHHH"));
}

TEST_F(TVXButtonPaintTest, GlyphAndLabelByLayout)
{
    QPixmap glyph(16, 16);
    glyph.fill(kGreen);
    // A solid green glyph lets its pixels be found exactly.
    button_.setIcon(QIcon(glyph));
    button_.setIconSize(QSize(16, 16));

    for (const TButtonLayout layout : {TButtonLayout::blGlyphLeft, TButtonLayout::blGlyphTop}) {
        button_.SetLayout(layout);
        const QImage image = Grab();
        // In these two layouts the glyph's rect does not depend on the label size, so a 1x1 text
        // is enough.
        const TTvxButtonGeometry g = TvxButtonGeometry(button_.size(), QSize(1, 1), QSize(16, 16), layout);
        // The green box must equal the glyph rect exactly, not merely lie inside it.
        EXPECT_EQ(PixelsOf(image, kGreen), g.glyph) << int(layout);
        const QRect red = PixelsOf(image, kRed);
        ASSERT_FALSE(red.isEmpty());
        EXPECT_TRUE(ExpectedText(QSize(16, 16)).contains(red)) << int(layout);
        // The label must begin past the glyph: to its right in the left layout, below it in the
        // top layout.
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
    // Returns false so paints still reach the button; the filter only counts them.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(TVXButtonPaintTest, NewValuesRepaint)
{
    // Showing the button, waiting for exposure and processing events lets the paints from showing
    // finish before the counter is installed.
    button_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button_));
    QCoreApplication::processEvents();
    PaintCounter counter;
    button_.installEventFilter(&counter);

    // Setting the same colour and label must post no repaint.
    button_.SetForecolor(kRed); // same value
    button_.SetStrLabel(QStringLiteral("HHHH"));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    button_.SetStrLabel(QStringLiteral("Stop"));
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);

    counter.paints = 0;
    // A new disabled colour repaints even while the button is enabled.
    button_.SetDisabledforecolor(kGreen);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

} // namespace
