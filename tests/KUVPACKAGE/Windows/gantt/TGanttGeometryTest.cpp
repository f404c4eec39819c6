/*
 * Exercises TGanttGeometry: mapping between time and pixels, the choice of tick units, zooming,
 * scrolling in time and rows, and hit tests for areas, rows, columns and bars. Every test builds
 * its geometry through Chart, so the same layout applies throughout: 200 pixels of tree, 480 of
 * time area, rows of 20 and a header of 40. Times are second counts from kDay0, so each scale
 * covers the day the clocks change. Each parameterised suite pairs a case struct with a PrintTo,
 * so gtest names a failing case by its text.
 */
#include "gantt/TGanttGeometry.h"

#include <gtest/gtest.h>

namespace {

const TGanttTime kDay0 = GanttTime(QDate(2026, 3, 29)); // a Sunday on which the clocks change in Europe

// A chart 200 pixels of tree and 480 of time area, rows of 20 under a header of 40.
TGanttGeometry Chart(TGanttTime start, TGanttTime stop, int rows = 0)
{
    TGanttGeometry g;
    g.SetViewportSize({680, 440});
    g.SetTreeWidth(200);
    g.SetRowHeight(20);
    g.SetHeaderHeight(40);
    g.SetScale(start, stop);
    // Rows default to 0, so tests that never touch rows get an empty tree.
    g.SetRowCount(rows);
    return g;
}

TEST(GanttTime, DaysAreEqualOnTheDayTheClocksChange)
{
    // Even on this day the two midnights lie exactly kGanttSecondsPerDay apart, and converting
    // back to QDateTime gives the same local wall time.
    EXPECT_EQ(GanttTime(QDate(2026, 3, 30)) - GanttTime(QDate(2026, 3, 29)), kGanttSecondsPerDay);
    EXPECT_EQ(GanttDateTime(GanttTime(QDate(2026, 3, 29), QTime(23, 59))),
              QDateTime(QDate(2026, 3, 29), QTime(23, 59)));
    EXPECT_EQ(GanttDayStart(kDay0 + 3600 * 7), kDay0);
    // GanttDayStart rounds down, not toward zero: one second before time 0 belongs to the day
    // starting one whole day earlier.
    EXPECT_EQ(GanttDayStart(-1), -kGanttSecondsPerDay);
}

// Times are seconds from kDay0; x is the expected viewport pixel, tree width included.
struct TimeToPixelCase {
    const char *name;
    TGanttTime spanStart;
    TGanttTime spanStop;
    TGanttTime time;
    int x;
};

// gtest calls this to print a parameter, so a failure shows the case's name instead of its bytes.
void PrintTo(const TimeToPixelCase &c, std::ostream *os) { *os << c.name; }

class GanttTimeToPixel : public testing::TestWithParam<TimeToPixelCase> { };

TEST_P(GanttTimeToPixel, MapsBothWays)
{
    const TimeToPixelCase &c = GetParam();
    // For two days over 480 pixels a pixel is 360 s, so noon (43200 s) lands 120 pixels in, at 200
    // + 120 = 320.
    const TGanttGeometry g = Chart(kDay0 + c.spanStart, kDay0 + c.spanStop);
    EXPECT_EQ(g.TimeToX(kDay0 + c.time), c.x);
    // Back from the pixel: a time inside that pixel's stretch of time.
    const TGanttTime back = g.XToTime(c.x);
    EXPECT_EQ(g.TimeToX(back), c.x);
    const double perPixel = double(c.spanStop - c.spanStart) / 480;
    // XToTime need not return the exact time, only one no more than a pixel's worth of seconds
    // from it.
    EXPECT_LE(std::abs(double(back - (kDay0 + c.time))), perPixel);
}

// A scale of 86400..3*86400 puts time 0 240 pixels before the area, at 200 - 240 = -40. For 30
// days a pixel is 5400 s, and day 15 from the start is 240 pixels in. In the last case a pixel is
// 60 s and 59 s is under one pixel, so TimeToX truncates rather than rounds.
INSTANTIATE_TEST_SUITE_P(Cases, GanttTimeToPixel,
                         testing::Values(TimeToPixelCase{"start is the tree's edge", 0, 2 * 86400, 0, 200},
                                         TimeToPixelCase{"two days: noon of day one", 0, 2 * 86400, 43200, 320},
                                         TimeToPixelCase{"two days: start of day two", 0, 2 * 86400, 86400, 440},
                                         TimeToPixelCase{"stop is the right edge", 0, 2 * 86400, 2 * 86400, 680},
                                         TimeToPixelCase{"before the scale is left of the area", 86400, 3 * 86400, 0,
                                                         -40},
                                         TimeToPixelCase{"30 days: day 15", -86400, 29 * 86400, 14 * 86400, 440},
                                         TimeToPixelCase{"8 hours: an hour in", 3600 * 6, 3600 * 14, 3600 * 7, 260},
                                         TimeToPixelCase{"one hour: a minute is eight pixels", 0, 3600, 60, 208},
                                         TimeToPixelCase{"a second before a pixel's edge stays in the pixel before", 0,
                                                         480 * 60, 60 - 1, 200}));

// span is seconds from kDay0; upper is the unit UpperUnit gives for unit.
struct TickCase {
    const char *name;
    TGanttTime span;
    TGanttTickUnit unit;
    TGanttTickUnit upper;
};

void PrintTo(const TickCase &c, std::ostream *os) { *os << c.name; }

class GanttTicks : public testing::TestWithParam<TickCase> { };

TEST_P(GanttTicks, ChoosesTheSmallestReadableUnit)
{
    const TickCase &c = GetParam();
    const TGanttGeometry g = Chart(kDay0, kDay0 + c.span);
    EXPECT_EQ(g.TickUnit(), c.unit);
    EXPECT_EQ(TGanttGeometry::UpperUnit(g.TickUnit()), c.upper);
    // Neighbouring ticks stand at least the readable distance apart.
    const std::vector<TGanttTime> ticks = g.Ticks(g.TickUnit());
    // At least two ticks are needed to measure a distance between neighbours.
    ASSERT_GE(ticks.size(), 2u);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(g.TimeToX(ticks[i]) - g.TimeToX(ticks[i - 1]), TGanttGeometry::kMinTickPixels - 1);
}

// 480 pixels of time; a tick needs 28 of them, so one hour at 60 s a pixel, two at 180, twelve at 900.
INSTANTIATE_TEST_SUITE_P(
    Cases, GanttTicks,
    testing::Values(TickCase{"8 hours: hours", 8 * 3600, TGanttTickUnit::Hour, TGanttTickUnit::Day},
                    TickCase{"one day: two hours", 86400, TGanttTickUnit::TwoHours, TGanttTickUnit::Day},
                    TickCase{"two days: three hours", 2 * 86400, TGanttTickUnit::ThreeHours, TGanttTickUnit::Day},
                    TickCase{"three days: six hours", 3 * 86400, TGanttTickUnit::SixHours, TGanttTickUnit::Day},
                    TickCase{"five days: twelve hours", 5 * 86400, TGanttTickUnit::TwelveHours, TGanttTickUnit::Day},
                    TickCase{"nine days: days", 9 * 86400, TGanttTickUnit::Day, TGanttTickUnit::Week},
                    TickCase{"16 days: days", 16 * 86400, TGanttTickUnit::Day, TGanttTickUnit::Week},
                    TickCase{"30 days: weeks", 30 * 86400, TGanttTickUnit::Week, TGanttTickUnit::Month},
                    TickCase{"93 days: weeks", 93 * 86400, TGanttTickUnit::Week, TGanttTickUnit::Month},
                    TickCase{"400 days: months", 400 * 86400, TGanttTickUnit::Month, TGanttTickUnit::Month}));

// The scale starts on Sunday 29 March, yet the first week tick is Monday 23 March and the first
// month tick 1 March, so Ticks starts at the unit boundary on or before the scale start.
TEST(GanttTicks, WeeksStartOnMondayAndMonthsOnTheFirst)
{
    const TGanttGeometry g = Chart(kDay0, kDay0 + 120 * 86400);
    const std::vector<TGanttTime> weeks = g.Ticks(TGanttTickUnit::Week);
    ASSERT_FALSE(weeks.empty());
    EXPECT_EQ(GanttDateTime(weeks.front()), QDateTime(QDate(2026, 3, 23), QTime(0, 0)));
    EXPECT_EQ(GanttDateTime(weeks[1]), QDateTime(QDate(2026, 3, 30), QTime(0, 0)));
    const std::vector<TGanttTime> months = g.Ticks(TGanttTickUnit::Month);
    ASSERT_GE(months.size(), 3u);
    EXPECT_EQ(GanttDateTime(months[0]).date(), QDate(2026, 3, 1));
    EXPECT_EQ(GanttDateTime(months[1]).date(), QDate(2026, 4, 1));
    EXPECT_EQ(GanttDateTime(months[2]).date(), QDate(2026, 5, 1));
}

// x is the pointer pixel, factor multiplies the current span, and expectedSpan is the span after
// zooming and clamping.
struct ZoomCase {
    const char *name;
    int x;
    double factor;
    TGanttTime expectedSpan;
};

void PrintTo(const ZoomCase &c, std::ostream *os) { *os << c.name; }

class GanttZoom : public testing::TestWithParam<ZoomCase> { };

TEST_P(GanttZoom, KeepsTheTimeUnderThePointer)
{
    const ZoomCase &c = GetParam();
    TGanttGeometry g = Chart(kDay0, kDay0 + 4 * 86400);
    // The anchor is read before zooming so it can be compared with the same pixel afterwards.
    const TGanttTime anchor = g.XToTime(c.x);
    g.ZoomAround(c.x, c.factor);
    EXPECT_EQ(g.ScaleStop() - g.ScaleStart(), c.expectedSpan);
    EXPECT_LE(std::abs(double(g.XToTime(c.x) - anchor)), double(c.expectedSpan) / 480);
}

// From four days, 0.5 gives two days and 2 gives eight, even with the pointer on the tree's edge
// or the last pixel. The extreme factors show that the span is clamped to kMinSpan and kMaxSpan.
INSTANTIATE_TEST_SUITE_P(Cases, GanttZoom,
                         testing::Values(ZoomCase{"in at the middle", 440, 0.5, 2 * 86400},
                                         ZoomCase{"out at the left edge", 200, 2, 8 * 86400},
                                         ZoomCase{"in at the right edge", 679, 0.25, 86400},
                                         ZoomCase{"never below an hour", 300, 1e-6, TGanttGeometry::kMinSpan},
                                         ZoomCase{"never beyond the longest span", 300, 1e6,
                                                  TGanttGeometry::kMaxSpan}));

TEST(GanttScale, ScrollKeepsTheSpanAndBadScalesAreMended)
{
    TGanttGeometry g = Chart(kDay0, kDay0 + 86400);
    // Scrolling moves both ends by the same seconds, so the span stays one day.
    g.ScrollTime(-3600);
    EXPECT_EQ(g.ScaleStart(), kDay0 - 3600);
    EXPECT_EQ(g.ScaleStop(), kDay0 + 86400 - 3600);
    // A stop before the start keeps the start and sets stop to start + kMinSpan.
    g.SetScale(kDay0, kDay0 - 5);
    EXPECT_EQ(g.ScaleStop(), kDay0 + TGanttGeometry::kMinSpan);
}

// scrollY is the requested scroll, expectedScroll the scroll after clamping, and first/last the
// half-open range of visible rows.
struct RowsCase {
    const char *name;
    int rows;
    int scrollY;
    int expectedScroll;
    int first;
    int last;
};

void PrintTo(const RowsCase &c, std::ostream *os) { *os << c.name; }

class GanttRowsInView : public testing::TestWithParam<RowsCase> { };

TEST_P(GanttRowsInView, AreOnlyThoseUnderTheHeader)
{
    const RowsCase &c = GetParam();
    TGanttGeometry g = Chart(kDay0, kDay0 + 86400, c.rows);
    g.SetScrollY(c.scrollY);
    // The scroll is clamped to 0..rows*20 - 400: 200 rows give 4000 pixels, so the largest scroll
    // is 3600, which shows rows 180 to 200. With fewer rows than room it stays 0.
    EXPECT_EQ(g.ScrollY(), c.expectedScroll);
    // Half a row scrolled leaves row 20 partly in view, so the range grows to 0..21.
    EXPECT_EQ(g.VisibleRows(), std::make_pair(c.first, c.last));
}

// 400 pixels under the header hold 20 rows of 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, GanttRowsInView,
    testing::Values(RowsCase{"no rows", 0, 0, 0, 0, 0}, RowsCase{"fewer rows than room", 5, 100, 0, 0, 5},
                    RowsCase{"200 rows at the top", 200, 0, 0, 0, 20},
                    RowsCase{"200 rows scrolled half a row", 200, 10, 10, 0, 21},
                    RowsCase{"200 rows scrolled to row 100", 200, 2000, 2000, 100, 120},
                    RowsCase{"scrolled beyond the end stops at the last row", 200, 99999, 3600, 180, 200},
                    RowsCase{"negative scroll stops at the top", 200, -5, 0, 0, 20}));

// row and column are -1 when the point lies in no row, or outside the tree's columns.
struct HitCase {
    const char *name;
    QPoint point;
    TGanttArea area;
    int row;
    int column;
};

void PrintTo(const HitCase &c, std::ostream *os) { *os << c.name; }

class GanttHit : public testing::TestWithParam<HitCase> { };

TEST_P(GanttHit, FindsAreaRowAndColumn)
{
    const HitCase &c = GetParam();
    TGanttGeometry g = Chart(kDay0, kDay0 + 86400, 30);
    g.SetColumnWidths({120, 20, 30});
    // The scroll shifts rows only, so a row is (y - 40 + 25) / 20: y = 55 is row 2 and y = 75 row
    // 3.
    g.SetScrollY(25);
    EXPECT_EQ(g.AreaAt(c.point), c.area);
    // RowFromY looks at y alone, so a point outside the viewport (x = 680) still gets row 4, from
    // (100 - 15) / 20.
    EXPECT_EQ(g.RowFromY(c.point.y()), c.row);
    EXPECT_EQ(g.ColumnFromX(c.point.x()), c.column);
}

// Tree width 200 with grid columns of 20 and 30: the tree column takes the 150 pixels left.
// Scrolled by 25 pixels: row 1 starts at y = 40 + 20 - 25 = 35 (under the header).
INSTANTIATE_TEST_SUITE_P(Cases, GanttHit,
                         testing::Values(HitCase{"grid header", {10, 5}, TGanttArea::GridHeader, -1, 0},
                                         HitCase{"scaler", {300, 39}, TGanttArea::Scaler, -1, -1},
                                         HitCase{"tree, first row shown", {10, 40}, TGanttArea::Tree, 1, 0},
                                         HitCase{"tree column ends at 150", {149, 55}, TGanttArea::Tree, 2, 0},
                                         HitCase{"first grid column", {150, 55}, TGanttArea::Grid, 2, 1},
                                         HitCase{"last grid column", {199, 74}, TGanttArea::Grid, 2, 2},
                                         HitCase{"chart area", {200, 75}, TGanttArea::GantArea, 3, -1},
                                         HitCase{"bottom edge", {300, 439}, TGanttArea::GantArea, 21, -1},
                                         HitCase{"outside", {680, 100}, TGanttArea::None, 4, -1}));

TEST(GanttHit, BelowTheLastRowIsNoRow)
{
    const TGanttGeometry g = Chart(kDay0, kDay0 + 86400, 3);
    EXPECT_EQ(g.RowFromY(40 + 3 * 20 - 1), 2);
    // Three rows end at y = 99; y = 100 is past the last row, so RowFromY gives -1 rather than 3.
    EXPECT_EQ(g.RowFromY(40 + 3 * 20), -1);
}

TEST(GanttColumns, ColumnsBeyondTheTreeWidthAreCut)
{
    TGanttGeometry g = Chart(kDay0, kDay0 + 86400);
    g.SetTreeWidth(130);
    g.SetColumnWidths({120, 20});
    // With the tree only 130 wide, the first column keeps its 120 pixels and the second is cut to
    // the 10 left.
    EXPECT_EQ(g.ColumnRect(0).width(), 120);
    EXPECT_EQ(g.ColumnRect(1).left(), 120);
    EXPECT_EQ(g.ColumnRect(1).width(), 10);
}

// expected is the index into the bars vector, or -1 for no bar.
struct BarCase {
    const char *name;
    QPoint point;
    int expected;
};

void PrintTo(const BarCase &c, std::ostream *os) { *os << c.name; }

class GanttBarHit : public testing::TestWithParam<BarCase> { };

TEST_P(GanttBarHit, FindsTheTopBar)
{
    const BarCase &c = GetParam();
    // Two days over 480 pixels: an hour is 10 pixels.
    const TGanttGeometry g = Chart(kDay0, kDay0 + 2 * 86400, 5);
    const auto bar = [](TGanttTime start, TGanttTime stop, TGanttBarStyle style, int layer) {
        TGanttBar b;
        b.start = kDay0 + start;
        b.stop = kDay0 + stop;
        b.style = style;
        b.layer = layer;
        return b;
    };
    // At 10 pixels an hour the first bar spans x 420..510 on layer 1 and the second 490..520 on
    // layer 0. Both cover x = 495, and the higher layer takes the hit. The minute-long bar is
    // under a pixel but still hit at x = 600.
    const std::vector<TGanttBar> bars{bar(22 * 3600, 31 * 3600, TGanttBarStyle::Pipe, 1), // first line, 22-07
                                      bar(29 * 3600, 32 * 3600, TGanttBarStyle::Pipe, 0), // second line, 05-08
                                      bar(40 * 3600, 40 * 3600 + 60, TGanttBarStyle::Block, 0)}; // a minute
    // BarAt tests only row 1; the same point one row lower (y = 80) hits nothing.
    EXPECT_EQ(g.BarAt(1, bars, c.point), c.expected);
}

// Row 1 runs from y = 60 to 79; hour h of the scale starts at x = 200 + 10 h.
INSTANTIATE_TEST_SUITE_P(Cases, GanttBarHit,
                         testing::Values(BarCase{"inside the first line", {430, 70}, 0},
                                         BarCase{"overlap: the higher layer wins", {495, 70}, 0},
                                         BarCase{"second line alone", {515, 70}, 1},
                                         BarCase{"thin pipe hit above its paint", {430, 61}, 0},
                                         BarCase{"other row", {430, 80}, -1}, BarCase{"between bars", {560, 70}, -1},
                                         BarCase{"a one-minute bar is one pixel wide", {600, 70}, 2},
                                         BarCase{"in the tree", {100, 70}, -1}));

TEST(GanttScroll, ShowingARowMovesLeast)
{
    TGanttGeometry g = Chart(kDay0, kDay0 + 86400, 200);
    g.SetScrollY(2000); // rows 100..119 in view
    // Row 110 is already in view, so the scroll stays.
    EXPECT_EQ(g.ScrollYToShow(110), 2000);
    // A row above the view is brought to the top: 99 * 20 = 1980.
    EXPECT_EQ(g.ScrollYToShow(99), 1980);
    // A row below the view is brought to the bottom: (120 + 1) * 20 - 400 = 2020.
    EXPECT_EQ(g.ScrollYToShow(120), 2020);
    // Row 199 needs (199 + 1) * 20 - 400 = 3600, which is also the largest scroll.
    EXPECT_EQ(g.ScrollYToShow(199), 3600);
}

} // namespace
