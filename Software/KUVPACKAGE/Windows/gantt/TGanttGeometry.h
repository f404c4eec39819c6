#pragma once
// Where everything of a Gantt chart lies, as plain arithmetic on numbers: the time scale over the
// chart area (time to pixel and back, ticks from hours to weeks, zoom and scroll), the rows under
// the header (which are in view, which row a y position hits), the tree and grid columns on the
// left, and the bars of a row (their rectangles and which one a point hits). The widget draws and
// hit-tests only through this, so the tests of this class are the tests of the chart's layout.
//
// Coordinates are those of the chart's viewport: the header band at the top, the tree and its grid
// columns from x = 0 to the tree width, the chart area from the tree width to the right edge.

#include "GanttBar.h"

#include <QRect>
#include <QSize>

#include <vector>

// The parts of the chart a point can lie in.
enum class TGanttArea { None, GridHeader, Scaler, Tree, Grid, GantArea };

// The step of the scale's lower band; the upper band shows the next larger unit.
enum class TGanttTickUnit { Hour, TwoHours, ThreeHours, SixHours, TwelveHours, Day, Week, Month };

class TGanttGeometry {
public:
    static constexpr TGanttTime kMinSpan = 3600;
    static constexpr TGanttTime kMaxSpan = 400 * kGanttSecondsPerDay;
    static constexpr int kMinTickPixels = 28;

    void SetViewportSize(QSize size) { m_viewport = size; }
    QSize ViewportSize() const { return m_viewport; }
    void SetTreeWidth(int width) { m_treeWidth = qMax(0, width); }
    int TreeWidth() const { return m_treeWidth; }
    void SetRowHeight(int height) { m_rowHeight = qMax(1, height); }
    int RowHeight() const { return m_rowHeight; }
    void SetHeaderHeight(int height) { m_headerHeight = qMax(0, height); }
    int HeaderHeight() const { return m_headerHeight; }

    // The visible span of time; a stop not after the start, or a span beyond the limits, is
    // brought within kMinSpan..kMaxSpan from the start.
    void SetScale(TGanttTime start, TGanttTime stop);
    TGanttTime ScaleStart() const { return m_start; }
    TGanttTime ScaleStop() const { return m_stop; }
    int AreaWidth() const { return qMax(1, m_viewport.width() - m_treeWidth); }

    int TimeToX(TGanttTime time) const;
    TGanttTime XToTime(int x) const;
    // The scale multiplied by factor (above 1 shows more time) around the time under x, which
    // stays under x.
    void ZoomAround(int x, double factor);
    // The scale moved by delta seconds, its span kept.
    void ScrollTime(TGanttTime delta);

    TGanttTickUnit TickUnit() const;
    // The tick times of unit that lie in the scale (the first one at or before its start).
    std::vector<TGanttTime> Ticks(TGanttTickUnit unit) const;
    static TGanttTickUnit UpperUnit(TGanttTickUnit unit);
    static TGanttTime UnitStart(TGanttTickUnit unit, TGanttTime time);
    static TGanttTime NextTick(TGanttTickUnit unit, TGanttTime tick);

    void SetRowCount(int count);
    int RowCount() const { return m_rowCount; }
    // The first pixel of the rows shown at the top; kept within 0..MaxScrollY().
    void SetScrollY(int y);
    int ScrollY() const { return m_scrollY; }
    int MaxScrollY() const;
    int RowsAreaHeight() const { return qMax(0, m_viewport.height() - m_headerHeight); }
    // The rows in view: first and one past the last; empty when there are none.
    std::pair<int, int> VisibleRows() const;
    int RowFromY(int y) const;
    QRect RowRect(int row) const;
    // The scroll position that brings row fully into view with the least movement.
    int ScrollYToShow(int row) const;

    // The grid columns on the left, column 0 being the tree; the tree column takes what the
    // others leave of the tree width.
    void SetColumnWidths(std::vector<int> widths) { m_columnWidths = std::move(widths); }
    int ColumnCount() const { return int(m_columnWidths.size()); }
    QRect ColumnRect(int column) const;
    int ColumnFromX(int x) const;

    TGanttArea AreaAt(QPoint point) const;

    QRect BarRect(int row, const TGanttBar &bar) const;
    // The bar of row under point (over the row's whole height): the highest layer wins, and of one layer the bar added
    // last (drawn last); -1 when none.
    int BarAt(int row, const std::vector<TGanttBar> &bars, QPoint point) const;

private:
    QSize m_viewport{600, 400};
    int m_treeWidth = 200;
    int m_rowHeight = 20;
    int m_headerHeight = 36;
    TGanttTime m_start = 0;
    TGanttTime m_stop = kGanttSecondsPerDay;
    int m_rowCount = 0;
    int m_scrollY = 0;
    std::vector<int> m_columnWidths{200};
};
