/*
 * Converts between times and x pixels over the chart area to the right of the tree width, chooses
 * the scale's tick units and steps through their ticks, and maps rows to y positions under the
 * vertical scroll. It also lays out the grid columns, tells which area a point falls in, and gives
 * the rectangle of each bar. Every result is derived from the stored scale span, tree width, row
 * height, header height, vertical scroll and viewport size. SetScale and SetRowCount clamp their
 * inputs, so the other methods can rely on a bounded span and a valid scroll.
 */
#include "TGanttGeometry.h"

#include <QDate>

#include <cmath>

namespace {

// Bars stand this far inside their row; a pipe is a third of the row's height.
constexpr int kBarInset = 3;

// Month is counted as 31 days only here, where a tick's spacing is measured; NextTick steps whole
// calendar months instead.
TGanttTime UnitSeconds(TGanttTickUnit unit)
{
    switch (unit) {
    case TGanttTickUnit::Hour: return 3600;
    case TGanttTickUnit::TwoHours: return 2 * 3600;
    case TGanttTickUnit::ThreeHours: return 3 * 3600;
    case TGanttTickUnit::SixHours: return 6 * 3600;
    case TGanttTickUnit::TwelveHours: return 12 * 3600;
    case TGanttTickUnit::Day: return kGanttSecondsPerDay;
    case TGanttTickUnit::Week: return 7 * kGanttSecondsPerDay;
    case TGanttTickUnit::Month: return 31 * kGanttSecondsPerDay;
    }
    return kGanttSecondsPerDay;
}

// The day start divided by the seconds in a day is passed to QDate as a Julian day number.
QDate DateOf(TGanttTime time) { return QDate::fromJulianDay(GanttDayStart(time) / kGanttSecondsPerDay); }

} // namespace

void TGanttGeometry::SetScale(TGanttTime start, TGanttTime stop)
{
    m_start = start;
    // The start is kept and only the stop moves; a stop before the start yields the minimum span.
    m_stop = start + std::clamp(stop - start, kMinSpan, kMaxSpan);
}

int TGanttGeometry::TimeToX(TGanttTime time) const
{
    // Seconds per pixel. With a span of 86400 s over 864 px, a time 3600 s after the start lands
    // 36 px right of the tree width.
    const double perPixel = double(m_stop - m_start) / AreaWidth();
    const double x = m_treeWidth + double(time - m_start) / perPixel;
    // Clamping before the int conversion keeps far-off times from overflowing.
    return int(std::floor(std::clamp(x, -1e9, 1e9)));
}

TGanttTime TGanttGeometry::XToTime(int x) const
{
    // The middle of the pixel, so that the time found draws at the same pixel again.
    const double perPixel = double(m_stop - m_start) / AreaWidth();
    // In the same example, x = tree width + 36 gives 3650 s, which TimeToX maps back to pixel 36.
    return m_start + TGanttTime(std::floor((x - m_treeWidth + 0.5) * perPixel));
}

void TGanttGeometry::ZoomAround(int x, double factor)
{
    // This also rejects NaN, because every comparison with NaN is false.
    if (!(factor > 0))
        return;
    const TGanttTime anchor = XToTime(x);
    const TGanttTime span = std::clamp(TGanttTime(std::llround((m_stop - m_start) * factor)), kMinSpan, kMaxSpan);
    const double share = double(x - m_treeWidth) / AreaWidth();
    // The time under x stays at x. Doubling a 86400 s span with x in the middle of the area (share
    // 0.5) starts the new span 86400 s before the anchor.
    const TGanttTime start = anchor - TGanttTime(std::llround(share * span));
    SetScale(start, start + span);
}

void TGanttGeometry::ScrollTime(TGanttTime delta) { SetScale(m_start + delta, m_stop + delta); }

TGanttTickUnit TGanttGeometry::TickUnit() const
{
    const double perPixel = double(m_stop - m_start) / AreaWidth();
    for (TGanttTickUnit unit :
         {TGanttTickUnit::Hour, TGanttTickUnit::TwoHours, TGanttTickUnit::ThreeHours, TGanttTickUnit::SixHours,
          TGanttTickUnit::TwelveHours, TGanttTickUnit::Day, TGanttTickUnit::Week}) {
        // The finest unit whose ticks stand at least kMinTickPixels apart wins; when none
        // qualifies, Month is used.
        if (UnitSeconds(unit) / perPixel >= kMinTickPixels)
            return unit;
    }
    return TGanttTickUnit::Month;
}

// The upper band is one step coarser: hour units map to Day, Day to Week, and both Week and Month
// to Month.
TGanttTickUnit TGanttGeometry::UpperUnit(TGanttTickUnit unit)
{
    switch (unit) {
    case TGanttTickUnit::Day: return TGanttTickUnit::Week;
    case TGanttTickUnit::Week:
    case TGanttTickUnit::Month: return TGanttTickUnit::Month;
    default: return TGanttTickUnit::Day;
    }
}

TGanttTime TGanttGeometry::UnitStart(TGanttTickUnit unit, TGanttTime time)
{
    const TGanttTime day = GanttDayStart(time);
    switch (unit) {
    // QDate numbers Monday as 1, so weeks begin on Monday.
    case TGanttTickUnit::Week: return day - (DateOf(day).dayOfWeek() - 1) * kGanttSecondsPerDay;
    case TGanttTickUnit::Month: {
        const QDate date = DateOf(day);
        return GanttTime(QDate(date.year(), date.month(), 1));
    }
    case TGanttTickUnit::Day: return day;
    // Hour units are aligned from midnight, so 07:30 under ThreeHours starts at 06:00.
    default: return day + (time - day) / UnitSeconds(unit) * UnitSeconds(unit);
    }
}

TGanttTime TGanttGeometry::NextTick(TGanttTickUnit unit, TGanttTime tick)
{
    if (unit == TGanttTickUnit::Month)
        return GanttTime(DateOf(tick).addMonths(1));
    return tick + UnitSeconds(unit);
}

std::vector<TGanttTime> TGanttGeometry::Ticks(TGanttTickUnit unit) const
{
    std::vector<TGanttTime> ticks;
    // The first tick can lie before the scale start, so a partly visible unit still gets a tick.
    for (TGanttTime t = UnitStart(unit, m_start); t < m_stop; t = NextTick(unit, t))
        ticks.push_back(t);
    return ticks;
}

void TGanttGeometry::SetRowCount(int count)
{
    m_rowCount = qMax(0, count);
    // When the row count shrinks, the scroll is re-clamped so it never goes past the last row.
    SetScrollY(m_scrollY);
}

void TGanttGeometry::SetScrollY(int y) { m_scrollY = std::clamp(y, 0, MaxScrollY()); }

int TGanttGeometry::MaxScrollY() const { return qMax(0, m_rowCount * m_rowHeight - RowsAreaHeight()); }

std::pair<int, int> TGanttGeometry::VisibleRows() const
{
    if (m_rowCount == 0 || RowsAreaHeight() == 0)
        return {0, 0};
    const int first = m_scrollY / m_rowHeight;
    // The result is half-open. With a row height of 20, a scroll of 30 and a 100 px rows area,
    // rows 1 to 6 are drawn, giving {1, 7}.
    const int last = (m_scrollY + RowsAreaHeight() - 1) / m_rowHeight;
    return {qMin(first, m_rowCount), qMin(last + 1, m_rowCount)};
}

int TGanttGeometry::RowFromY(int y) const
{
    if (y < m_headerHeight || y >= m_viewport.height())
        return -1;
    const int row = (y - m_headerHeight + m_scrollY) / m_rowHeight;
    return row < m_rowCount ? row : -1;
}

QRect TGanttGeometry::RowRect(int row) const
{
    return QRect(0, m_headerHeight + row * m_rowHeight - m_scrollY, m_viewport.width(), m_rowHeight);
}

int TGanttGeometry::ScrollYToShow(int row) const
{
    const int top = row * m_rowHeight;
    // The view scrolls just far enough to show the row: to its top when it is above the view, to
    // its bottom when it is below.
    if (top < m_scrollY)
        return std::clamp(top, 0, MaxScrollY());
    if (top + m_rowHeight > m_scrollY + RowsAreaHeight())
        return std::clamp(top + m_rowHeight - RowsAreaHeight(), 0, MaxScrollY());
    return m_scrollY;
}

QRect TGanttGeometry::ColumnRect(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return {};
    int others = 0;
    for (int c = 1; c < ColumnCount(); ++c)
        others += m_columnWidths[c];
    // The tree column takes whatever the tree width leaves over, but never less than its own
    // width. A tree width of 400 with 150 for the other columns and 200 set for column 0 gives
    // 250.
    const int treeColumn = qMax(m_columnWidths[0], m_treeWidth - others);
    int x = 0;
    for (int c = 0; c < column; ++c)
        x += c == 0 ? treeColumn : m_columnWidths[c];
    const int width = column == 0 ? treeColumn : m_columnWidths[column];
    // Columns beyond the tree width are cut off there.
    const int right = qMin(x + width, m_treeWidth);
    return QRect(x, 0, qMax(0, right - x), m_viewport.height());
}

int TGanttGeometry::ColumnFromX(int x) const
{
    for (int c = 0; c < ColumnCount(); ++c) {
        const QRect r = ColumnRect(c);
        if (x >= r.left() && x < r.left() + r.width())
            return c;
    }
    return -1;
}

TGanttArea TGanttGeometry::AreaAt(QPoint point) const
{
    if (point.x() < 0 || point.y() < 0 || point.x() >= m_viewport.width() || point.y() >= m_viewport.height())
        return TGanttArea::None;
    if (point.y() < m_headerHeight)
        return point.x() < m_treeWidth ? TGanttArea::GridHeader : TGanttArea::Scaler;
    if (point.x() >= m_treeWidth)
        return TGanttArea::GantArea;
    return ColumnFromX(point.x()) == 0 ? TGanttArea::Tree : TGanttArea::Grid;
}

QRect TGanttGeometry::BarRect(int row, const TGanttBar &bar) const
{
    const QRect rowRect = RowRect(row);
    const int left = TimeToX(bar.start);
    // A bar is at least one pixel wide, so bars too short for a pixel still show.
    const int width = qMax(1, TimeToX(bar.stop) - left);
    if (bar.style == TGanttBarStyle::Pipe) {
        const int height = qMax(2, m_rowHeight / 3);
        return QRect(left, rowRect.top() + (m_rowHeight - height) / 2, width, height);
    }
    return QRect(left, rowRect.top() + kBarInset, width, qMax(1, m_rowHeight - 2 * kBarInset));
}

int TGanttGeometry::BarAt(int row, const std::vector<TGanttBar> &bars, QPoint point) const
{
    if (point.x() < m_treeWidth)
        return -1;
    // A bar is hit over the whole height of its row, so that a thin pipe is as easy to point at.
    const QRect rowRect = RowRect(row);
    if (point.y() < rowRect.top() || point.y() > rowRect.bottom())
        return -1;
    int found = -1;
    for (int i = 0; i < int(bars.size()); ++i) {
        const QRect bar = BarRect(row, bars[i]);
        if (point.x() < bar.left() || point.x() > bar.right())
            continue;
        // Among overlapping bars, the highest layer wins; on equal layers the later bar wins.
        if (found < 0 || bars[i].layer >= bars[found].layer)
            found = i;
    }
    return found;
}
