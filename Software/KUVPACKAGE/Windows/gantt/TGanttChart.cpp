/*
 * Draws and drives a chart with a tree and grid on the left and, on the right, each visible row's
 * bars against a time scale with a two-band header. Data lives in m_model and pixel layout in
 * m_geometry. Every edit goes through Changed, which resyncs geometry and scroll bars and
 * repaints; when rows came or went, it also emits RowsChanged and tells the screen reader.
 * BeginUpdate and EndUpdate defer that work. Mouse and key input moves the current node, selects
 * from an anchor row, expands nodes, and scrolls or zooms time; every move of the view emits
 * ViewMoved.
 */
#include "TGanttChart.h"

#include "TGanttAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr int kIndent = 16;
constexpr int kButtonSize = 9;
constexpr int kTextMargin = 4;
// The horizontal scroll bar counts minutes.
constexpr TGanttTime kScrollUnit = 60;
// The zoom factor for each wheel notch or zoom key. ZoomAround receives it as 1.25 or as its
// inverse, depending on direction.
constexpr double kZoomStep = 1.25;

// The expand button is centred in the indent slot of the node's own level. For example, level 2
// gives x = 2*16 + (16-9)/2 = 35, and a 9-pixel square centred vertically in the row.
QRect ButtonRect(const QRect &rowRect, int level)
{
    return QRect(level * kIndent + (kIndent - kButtonSize) / 2, rowRect.top() + (rowRect.height() - kButtonSize) / 2,
                 kButtonSize, kButtonSize);
}

} // namespace

TGanttChart::TGanttChart(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Installing the factory here means every chart gets its screen-reader interface without the
    // caller having to set it up.
    TGanttAccessible::InstallFactory();
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int line = fontMetrics().height();
    // A row is the font's line height plus 6 pixels. The header holds two bands, each one line
    // plus 4 pixels.
    m_geometry.SetRowHeight(line + 6);
    m_geometry.SetHeaderHeight(2 * (line + 4));
    // The first scale shows today, from midnight to the next midnight, in chart time.
    const TGanttTime today = GanttDayStart(GanttTime(QDateTime::currentDateTime()));
    m_geometry.SetScale(today, today + kGanttSecondsPerDay);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TGanttChart::OnHorizontalScroll);
    SyncGeometry();
}

QSize TGanttChart::sizeHint() const { return QSize(760, 380); }

void TGanttChart::ClearTree()
{
    m_model.Clear();
    // The anchor is reset because its row no longer exists. m_hasData is cleared so the next
    // AddBar starts the data span afresh instead of widening the old one.
    m_current = kNoGanttNode;
    m_anchorRow = -1;
    m_hasData = false;
    // Changed(true) is passed because the row list changed.
    Changed(true);
}

TGanttNodeId TGanttChart::AddNode(TGanttNodeId parent, const QString &text)
{
    const TGanttNodeId id = m_model.AddNode(parent, text);
    Changed(true);
    return id;
}

TGanttNodeId TGanttChart::FindChild(TGanttNodeId parent, int userInteger, const QVariant &userVariant) const
{
    return m_model.FindChild(parent, userInteger, userVariant);
}

void TGanttChart::SetNodeText(TGanttNodeId node, const QString &text)
{
    if (!m_model.IsValid(node))
        return;
    m_model.EditNode(node).text = text;
    Changed();
}

void TGanttChart::SetNodeReferences(TGanttNodeId node, int userInteger, const QVariant &userVariant)
{
    if (!m_model.IsValid(node))
        return;
    m_model.EditNode(node).userInteger = userInteger;
    m_model.EditNode(node).userVariant = userVariant;
}

void TGanttChart::SetNodeFont(TGanttNodeId node, bool bold, bool italic)
{
    if (!m_model.IsValid(node))
        return;
    m_model.EditNode(node).bold = bold;
    m_model.EditNode(node).italic = italic;
    Changed();
}

void TGanttChart::SetCell(TGanttNodeId node, int column, const QString &text)
{
    // Column 0 is the node's text, and grid columns 1 and up map to cells[column-1]. The list
    // grows with empty strings as needed: setting column 3 on an empty list gives three cells,
    // with index 2 set.
    if (!m_model.IsValid(node) || column < 1)
        return;
    QStringList &cells = m_model.EditNode(node).cells;
    while (cells.size() < column)
        cells.append(QString());
    cells[column - 1] = text;
    Changed();
}

void TGanttChart::SetExpanded(TGanttNodeId node, bool expanded)
{
    m_model.SetExpanded(node, expanded);
    // Expanding or collapsing changes which rows are shown, so the row signals fire.
    Changed(true);
}

void TGanttChart::FullExpand()
{
    m_model.ExpandAll();
    Changed(true);
}

void TGanttChart::SetShowButtons(bool show)
{
    m_showButtons = show;
    Changed();
}

void TGanttChart::SetShowLines(bool show)
{
    m_showLines = show;
    Changed();
}

int TGanttChart::AddBar(TGanttNodeId node, const TGanttBar &bar)
{
    if (!m_model.IsValid(node))
        return -1;
    std::vector<TGanttBar> &bars = m_model.EditNode(node).bars;
    bars.push_back(bar);
    // The data span widens to cover every bar added since the last ClearTree, and the horizontal
    // scroll range is built from it. ClearBars leaves the span as it is.
    m_dataStart = m_hasData ? qMin(m_dataStart, bar.start) : bar.start;
    m_dataStop = m_hasData ? qMax(m_dataStop, bar.stop) : bar.stop;
    m_hasData = true;
    Changed();
    // Returns the bar's index in the node's list, or -1 for an invalid node as above.
    return int(bars.size()) - 1;
}

void TGanttChart::ClearBars(TGanttNodeId node)
{
    if (!m_model.IsValid(node))
        return;
    m_model.EditNode(node).bars.clear();
    Changed();
}

void TGanttChart::SetSelected(TGanttNodeId node, bool selected)
{
    // Setting the state a node already has returns here, so no signal or reader event fires.
    if (!m_model.IsValid(node) || m_model.Node(node).selected == selected)
        return;
    m_model.EditNode(node).selected = selected;
    Changed();
    emit SelectionChangedTree();
    NotifyAccessible(QAccessible::SelectionWithin);
}

bool TGanttChart::IsSelected(TGanttNodeId node) const { return m_model.IsValid(node) && m_model.Node(node).selected; }

void TGanttChart::ClearSelection()
{
    if (m_model.SelectedNodes().empty())
        return;
    m_model.ClearSelection();
    Changed();
    emit SelectionChangedTree();
    NotifyAccessible(QAccessible::SelectionWithin);
}

void TGanttChart::SetCurrentNode(TGanttNodeId node)
{
    // kNoGanttNode is accepted, to clear the current node; an unknown id is ignored.
    if (node == m_current || (node != kNoGanttNode && !m_model.IsValid(node)))
        return;
    m_current = node;
    // The row is scrolled into view before the signals. The screen-reader interface offers a
    // focused row only while that row is in view.
    MakeVisible(node);
    Changed();
    emit CurrentChanged(node);
    NotifyAccessible(QAccessible::Focus);
}

void TGanttChart::MakeVisible(TGanttNodeId node)
{
    const int row = m_model.RowOf(node);
    // A node without a row (negative RowOf) leaves the scroll position as it is.
    if (row < 0)
        return;
    // Geometry is synced first, so the row count and viewport size that the scroll target uses are
    // current.
    SyncGeometry();
    verticalScrollBar()->setValue(m_geometry.ScrollYToShow(row));
}

TGanttNodeId TGanttChart::NodeAtRow(int row) const
{
    const std::vector<TGanttNodeId> &rows = m_model.Rows();
    return row >= 0 && row < int(rows.size()) ? rows[row] : kNoGanttNode;
}

TGanttHit TGanttChart::HitTest(QPoint position) const
{
    // Fills only the fields that the area gives meaning to: time over the scale or bar area, and a
    // column over the tree, grid or grid header. Row and node are set for every area, and a bar
    // index only for a node's row in the bar area.
    TGanttHit hit;
    hit.position = position;
    hit.area = m_geometry.AreaAt(position);
    if (hit.area == TGanttArea::Scaler || hit.area == TGanttArea::GantArea)
        hit.time = PixelToDate(position.x());
    if (hit.area == TGanttArea::Tree || hit.area == TGanttArea::Grid || hit.area == TGanttArea::GridHeader)
        hit.column = m_geometry.ColumnFromX(position.x());
    hit.row = m_geometry.RowFromY(position.y());
    hit.node = NodeAtRow(hit.row);
    if (hit.area == TGanttArea::GantArea && hit.node != kNoGanttNode)
        hit.bar = m_geometry.BarAt(hit.row, m_model.Node(hit.node).bars, position);
    return hit;
}

void TGanttChart::SetGridColumnCount(int count)
{
    // At least one column is kept, because column 0 is the tree. New columns get width 60 and an
    // empty title; shrinking drops titles and widths from the end.
    count = qMax(1, count);
    m_columnTitles.resize(count);
    m_columnWidths.resize(count, 60);
    Changed();
}

void TGanttChart::SetGridColumn(int column, int width, const QString &title)
{
    if (column < 0 || column >= GridColumnCount())
        return;
    // A negative width is stored as 0.
    m_columnWidths[column] = qMax(0, width);
    m_columnTitles[column] = title;
    Changed();
}

int TGanttChart::GridColumnWidth(int column) const
{
    return column >= 0 && column < GridColumnCount() ? m_columnWidths[column] : 0;
}

QString TGanttChart::GridColumnTitle(int column) const
{
    return column >= 0 && column < GridColumnCount() ? m_columnTitles[column] : QString();
}

void TGanttChart::SetGridHasHeader(bool has)
{
    m_gridHasHeader = has;
    Changed();
}

void TGanttChart::SetScaleAndTree(const QDateTime &start, const QDateTime &stop, int treeWidth)
{
    // The tree width is set before the scale, so the single Changed inside SetScale lays out both.
    m_geometry.SetTreeWidth(treeWidth);
    SetScale(start, stop);
}

void TGanttChart::SetScale(const QDateTime &start, const QDateTime &stop)
{
    m_geometry.SetScale(GanttTime(start), GanttTime(stop));
    Changed();
    emit ScaleChanged();
    // ViewMoved makes the screen-reader interface drop the rows and bars it handed out.
    emit ViewMoved();
}

void TGanttChart::SetScalerWeekNumbers(bool on)
{
    m_weekNumbers = on;
    Changed();
}

void TGanttChart::SetGantBackColor(const QColor &color)
{
    m_backColor = color;
    Changed();
}

void TGanttChart::SetGantPyjamasColor(const QColor &color)
{
    m_pyjamasColor = color;
    Changed();
}

// Calls nest, and only the outermost EndUpdate runs the deferred Changed. For example, with Begin,
// Begin, AddNode, End, End, the AddNode's row change waits in m_pendingRows and is applied once,
// at the second End.
void TGanttChart::BeginUpdate() { ++m_updateDepth; }

void TGanttChart::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the depth never goes below zero.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        Changed(m_pendingRows);
}

void TGanttChart::Changed(bool rowsChanged)
{
    if (m_updateDepth > 0) {
        // A row change seen during the batch sticks even if later changes in the batch have none,
        // so the final Changed still emits RowsChanged.
        m_pendingRows = m_pendingRows || rowsChanged;
        return;
    }
    m_pendingRows = false;
    SyncGeometry();
    viewport()->update();
    if (!rowsChanged)
        return;
    emit RowsChanged();
    NotifyAccessible(QAccessible::ObjectReorder);
}

void TGanttChart::SyncGeometry()
{
    m_geometry.SetViewportSize(viewport()->size());
    std::vector<int> widths = m_columnWidths;
    m_geometry.SetColumnWidths(widths);
    m_geometry.SetRowCount(m_model.RowCount());
    SyncScrollBars();
}

void TGanttChart::SyncScrollBars()
{
    // m_syncingScroll guards the setValue calls below. OnHorizontalScroll and scrollContentsBy
    // return while it is set, so syncing does not feed back into the geometry.
    m_syncingScroll = true;
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, m_geometry.MaxScrollY());
    vertical->setPageStep(m_geometry.RowsAreaHeight());
    vertical->setSingleStep(m_geometry.RowHeight());
    vertical->setValue(m_geometry.ScrollY());

    // The horizontal bar reaches from half a span before the first bar to half a span after the
    // last, and always the scale itself; its value counts minutes from that origin.
    const TGanttTime start = m_geometry.ScaleStart();
    const TGanttTime span = m_geometry.ScaleStop() - start;
    // For example, take a scale from 08:00 to 18:00 (a 10-hour span) and data from 06:00 to 20:00.
    // The origin is min(08:00, 01:00) = 01:00 and last is max(08:00, 15:00) = 15:00, so the range
    // is 0 to 840 minutes and the value is 420.
    m_scrollOrigin = m_hasData ? qMin(start, m_dataStart - span / 2) : start;
    const TGanttTime last = m_hasData ? qMax(start, m_dataStop - span / 2) : start;
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, int((last - m_scrollOrigin) / kScrollUnit));
    horizontal->setPageStep(int(span / kScrollUnit));
    // A single step is a twentieth of the span, at least one minute; a 10-hour span gives 30
    // minutes.
    horizontal->setSingleStep(qMax(1, int(span / kScrollUnit / 20)));
    horizontal->setValue(int((start - m_scrollOrigin) / kScrollUnit));
    m_syncingScroll = false;
}

void TGanttChart::OnHorizontalScroll(int value)
{
    // The bar's range is left as it is while it moves, so that a drag keeps its origin.
    if (m_syncingScroll)
        return;
    // The value counts minutes from m_scrollOrigin, and ScrollTime gets the difference from the
    // current scale start. For example, value 480 with origin 01:00 gives a start of 09:00, a
    // scroll of one hour forward from 08:00.
    const TGanttTime start = m_scrollOrigin + TGanttTime(value) * kScrollUnit;
    m_geometry.ScrollTime(start - m_geometry.ScaleStart());
    viewport()->update();
    emit ScaleChanged();
    emit ViewMoved();
}

void TGanttChart::scrollContentsBy(int dx, int dy)
{
    // Horizontal movement is handled in chart time by OnHorizontalScroll, so only vertical moves
    // count here. The vertical bar's value becomes the new pixel offset.
    if (m_syncingScroll || dy == 0)
        return;
    m_geometry.SetScrollY(verticalScrollBar()->value());
    viewport()->update();
    emit ViewMoved();
}

void TGanttChart::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes the rows in view and the scroll ranges, so geometry is synced
    // and the reader told.
    SyncGeometry();
    emit ViewMoved();
}

void TGanttChart::paintEvent(QPaintEvent *event)
{
    // Paints in layers. First the base colour, then the bar area clipped right of the tree and
    // below the header: background, stripes, grid lines, the caller's background hook and the
    // bars. Then the tree and grid clipped to the left, and last the header and the divider, which
    // lie on top of everything.
    QPainter painter(viewport());
    const QRect all = viewport()->rect();
    painter.fillRect(all, palette().base());
    const QRect chart(m_geometry.TreeWidth(), m_geometry.HeaderHeight(), all.width() - m_geometry.TreeWidth(),
                      m_geometry.RowsAreaHeight());
    const auto [first, last] = m_geometry.VisibleRows();
    // Reset so that PaintRowsChart counts only the rows of this paint.
    m_lastPaintedRows = 0;

    painter.save();
    painter.setClipRect(chart);
    painter.fillRect(chart, m_backColor);
    for (int row = first; row < last; ++row) {
        // Odd rows get the pyjamas colour, so the stripes stay fixed to rows as the view scrolls.
        if (row % 2 == 1)
            painter.fillRect(m_geometry.RowRect(row).intersected(chart), m_pyjamasColor);
    }
    PaintGridLines(painter);
    // The caller receives the painter still clipped to the chart area. Its drawing lands over the
    // stripes and grid lines but under the bars.
    emit GantAreaDrawBackground(&painter, chart);
    PaintRowsChart(painter, first, last);
    painter.restore();

    painter.save();
    painter.setClipRect(QRect(0, m_geometry.HeaderHeight(), m_geometry.TreeWidth(), m_geometry.RowsAreaHeight()));
    PaintRowsLeft(painter, first, last);
    painter.restore();

    PaintHeader(painter);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(m_geometry.TreeWidth() - 1, 0, m_geometry.TreeWidth() - 1, all.height());
}

void TGanttChart::PaintGridLines(QPainter &painter) const
{
    const TGanttTickUnit unit = m_geometry.TickUnit();
    const int top = m_geometry.HeaderHeight();
    const int bottom = m_geometry.ViewportSize().height();
    // The lower unit's lines are faint and the upper unit's lines darker, matching the scale's two
    // bands.
    painter.setPen(QColor(0, 0, 0, 24));
    for (TGanttTime tick : m_geometry.Ticks(unit)) {
        const int x = m_geometry.TimeToX(tick);
        painter.drawLine(x, top, x, bottom);
    }
    painter.setPen(QColor(0, 0, 0, 64));
    for (TGanttTime tick : m_geometry.Ticks(TGanttGeometry::UpperUnit(unit))) {
        const int x = m_geometry.TimeToX(tick);
        painter.drawLine(x, top, x, bottom);
    }
}

void TGanttChart::PaintRowsChart(QPainter &painter, int first, int last)
{
    const int left = m_geometry.TreeWidth();
    const int right = m_geometry.ViewportSize().width();
    for (int row = first; row < last; ++row) {
        ++m_lastPaintedRows;
        const TGanttNode &node = m_model.Node(NodeAtRow(row));
        if (node.selected)
            painter.fillRect(m_geometry.RowRect(row), QColor(0, 0, 0, 24));
        // Layers in order, so a higher layer lies on top, as the hit test finds it.
        int lowest = 0;
        // lowest and highest start at 0, so layer 0 is always covered and negative layers are too.
        // For example, layers -1 and 2 give four passes.
        int highest = 0;
        for (const TGanttBar &bar : node.bars) {
            lowest = qMin(lowest, bar.layer);
            highest = qMax(highest, bar.layer);
        }
        for (int layer = lowest; layer <= highest; ++layer) {
            for (const TGanttBar &bar : node.bars) {
                // Bars wholly outside the scale's time are skipped before any pixel work.
                if (bar.layer != layer || bar.stop < m_geometry.ScaleStart() || bar.start > m_geometry.ScaleStop())
                    continue;
                const QRect rect = m_geometry.BarRect(row, bar);
                // After layout, bars entirely beyond the left or right edge of the viewport are
                // skipped too.
                if (rect.right() < left || rect.left() > right)
                    continue;
                painter.fillRect(rect, bar.color);
                // Pipes are thin, so only block bars get a caption.
                if (bar.caption.isEmpty() || bar.style == TGanttBarStyle::Pipe)
                    continue;
                // The text box is the part of the bar inside the bar area. A bar starting left of
                // the view still shows its caption at the left edge.
                const QRect text = rect.intersected(QRect(left, rect.top(), right - left, rect.height()));
                // Uses white text on dark colours (grey value below 128) and black on light ones.
                painter.setPen(qGray(bar.color.rgb()) < 128 ? Qt::white : Qt::black);
                painter.drawText(text.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 painter.fontMetrics().elidedText(bar.caption, Qt::ElideRight, text.width() - 4));
            }
        }
    }
}

void TGanttChart::PaintRowsLeft(QPainter &painter, int first, int last) const
{
    const bool focused = hasFocus();
    for (int row = first; row < last; ++row) {
        const TGanttNodeId id = NodeAtRow(row);
        const TGanttNode &node = m_model.Node(id);
        // Limited to the tree width, so row highlight and focus frame stop at the divider.
        const QRect rowRect = m_geometry.RowRect(row).intersected(QRect(0, 0, m_geometry.TreeWidth(), height()));
        if (node.selected)
            painter.fillRect(rowRect, palette().highlight());
        QFont font = painter.font();
        font.setBold(node.bold);
        font.setItalic(node.italic);
        painter.setFont(font);
        painter.setPen(palette().color(node.selected ? QPalette::HighlightedText : QPalette::Text));
        // With buttons shown, the text starts one indent further, past the button slot. Level 1
        // starts at 32 pixels with buttons and at 16 without.
        const int treeLeft = m_showButtons ? (node.level + 1) * kIndent : node.level * kIndent;
        if (m_showButtons && !node.children.empty()) {
            const QRect button = ButtonRect(rowRect, node.level);
            painter.drawRect(button);
            const QPoint c = button.center();
            painter.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
            // The horizontal stroke is always drawn; a collapsed node adds the vertical one,
            // turning minus into plus.
            if (!node.expanded)
                painter.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
        }
        for (int column = 0; column < m_geometry.ColumnCount(); ++column) {
            QRect cell = m_geometry.ColumnRect(column);
            cell.setTop(rowRect.top());
            cell.setHeight(rowRect.height());
            // Only column 0 is indented by level; the other columns keep their geometry rect.
            if (column == 0)
                cell.setLeft(treeLeft);
            // value() gives an empty string for cells never set, so short cell lists draw blanks.
            const QString text = column == 0 ? node.text : node.cells.value(column - 1);
            painter.drawText(cell.adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 2 * kTextMargin));
        }
        // The dotted frame marks the current row only while the chart has focus.
        if (focused && id == m_current) {
            painter.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
            painter.drawRect(rowRect.adjusted(0, 0, -1, -1));
        }
    }
}

void TGanttChart::PaintHeader(QPainter &painter) const
{
    const QRect header(0, 0, m_geometry.ViewportSize().width(), m_geometry.HeaderHeight());
    painter.fillRect(header, palette().button());
    painter.setPen(palette().color(QPalette::ButtonText));
    if (m_gridHasHeader) {
        for (int column = 0; column < m_geometry.ColumnCount(); ++column) {
            QRect cell = m_geometry.ColumnRect(column);
            cell.setTop(0);
            cell.setHeight(m_geometry.HeaderHeight());
            // Titles sit at the bottom of the two-band header, level with the scale's lower band.
            painter.drawText(cell.adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignLeft | Qt::AlignBottom,
                             m_columnTitles[column]);
        }
    }
    PaintScaler(painter);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, header.bottom(), header.right(), header.bottom());
}

void TGanttChart::PaintScaler(QPainter &painter) const
{
    const TGanttTickUnit lower = m_geometry.TickUnit();
    const TGanttTickUnit upper = TGanttGeometry::UpperUnit(lower);
    // The header splits in two: the upper unit's labels in the top band and the lower unit's
    // labels under them.
    const int band = m_geometry.HeaderHeight() / 2;
    const int left = m_geometry.TreeWidth();
    painter.save();
    painter.setClipRect(QRect(left, 0, m_geometry.ViewportSize().width() - left, m_geometry.HeaderHeight()));
    for (const auto &[unit, top] : {std::pair{upper, 0}, std::pair{lower, band}}) {
        for (TGanttTime tick : m_geometry.Ticks(unit)) {
            const int x = m_geometry.TimeToX(tick);
            // Each label's box runs from its visible start to the next tick, less 2 pixels of
            // margin on each side.
            const int next = m_geometry.TimeToX(TGanttGeometry::NextTick(unit, tick));
            painter.drawLine(x, top, x, top + band);
            // A label whose start is out of view sticks to the left edge while its span shows.
            const int textLeft = qMax(x, left);
            painter.drawText(QRect(textLeft + 2, top, next - textLeft - 4, band), Qt::AlignLeft | Qt::AlignVCenter,
                             TickLabel(unit, tick));
        }
    }
    painter.drawLine(left, band, m_geometry.ViewportSize().width(), band);
    painter.restore();
}

QString TGanttChart::TickLabel(TGanttTickUnit unit, TGanttTime tick) const
{
    const QDateTime time = GanttDateTime(tick);
    // Day and month names in the program's language: the chart's locale (the program's default).
    const QLocale language = locale();
    switch (unit) {
    case TGanttTickUnit::Day: return language.toString(time, QStringLiteral("ddd d"));
    case TGanttTickUnit::Week:
        // The week number is the ISO week of the tick's date.
        return m_weekNumbers ? tr("week %1").arg(time.date().weekNumber())
                             : language.toString(time, QStringLiteral("d MMM yyyy"));
    case TGanttTickUnit::Month: return language.toString(time, QStringLiteral("MMMM yyyy"));
    // Every other unit gets the two-digit hour.
    default: return language.toString(time, QStringLiteral("HH"));
    }
}

void TGanttChart::SelectRange(int fromRow, int toRow)
{
    // Replaces the selection with the inclusive rows between the two ends, in either order: 5 and
    // 2 select rows 2 to 5. The signals fire once for the whole range.
    m_model.ClearSelection();
    for (int row = qMin(fromRow, toRow); row <= qMax(fromRow, toRow); ++row)
        m_model.EditNode(NodeAtRow(row)).selected = true;
    Changed();
    emit SelectionChangedTree();
    NotifyAccessible(QAccessible::SelectionWithin);
}

void TGanttChart::SelectByClick(TGanttNodeId node, Qt::KeyboardModifiers modifiers)
{
    const int row = m_model.RowOf(node);
    // Shift selects from the anchor without moving it, Ctrl toggles one node and moves the anchor
    // there, and a plain click selects only the node and anchors there. The anchor is checked
    // against the row count, because rows may have been hidden since it was set.
    if (modifiers & Qt::ShiftModifier && m_anchorRow >= 0 && m_anchorRow < RowCount()) {
        SelectRange(m_anchorRow, row);
    } else if (modifiers & Qt::ControlModifier) {
        SetSelected(node, !IsSelected(node));
        m_anchorRow = row;
    } else {
        SelectRange(row, row);
        m_anchorRow = row;
    }
    // The current node moves last, after the selection, so CurrentChanged sees the new selection.
    SetCurrentNode(node);
}

void TGanttChart::mousePressEvent(QMouseEvent *event)
{
    const TGanttHit hit = HitTest(event->position().toPoint());
    m_mouseDownTime = hit.time;
    // Presses on the scale or grid header only record the time. Scale clicks act on release or
    // double click.
    if (hit.node == kNoGanttNode || hit.area == TGanttArea::Scaler || hit.area == TGanttArea::GridHeader)
        return;
    const TGanttNode &node = m_model.Node(hit.node);
    // The hit box is the button grown by 2 pixels on each side, a 13-pixel square, so a near miss
    // still toggles. Such a press neither selects nor moves the current node.
    if (event->button() == Qt::LeftButton && hit.area == TGanttArea::Tree && m_showButtons && !node.children.empty() &&
        ButtonRect(m_geometry.RowRect(hit.row), node.level).adjusted(-2, -2, 2, 2).contains(hit.position)) {
        SetExpanded(hit.node, !node.expanded);
        return;
    }
    if (event->button() == Qt::LeftButton)
        SelectByClick(hit.node, event->modifiers());
    else if (event->button() == Qt::RightButton && hit.area == TGanttArea::Tree)
        emit RightClickTree(hit.node);
    else if (event->button() == Qt::RightButton && hit.area == TGanttArea::Grid)
        emit RightClickGrid(hit.node, hit.column);
}

void TGanttChart::mouseReleaseEvent(QMouseEvent *event)
{
    const TGanttHit hit = HitTest(event->position().toPoint());
    if (hit.area == TGanttArea::Scaler && event->button() == Qt::LeftButton)
        emit ClickScaler(hit.time);
    emit MouseUp(hit, event->button(), event->modifiers());
}

void TGanttChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    const TGanttHit hit = HitTest(event->position().toPoint());
    if (hit.area == TGanttArea::Scaler && event->button() == Qt::LeftButton) {
        emit DblClickScaler(hit.time);
        return;
    }
    // A double click anywhere but the scale acts as another press.
    mousePressEvent(event);
}

void TGanttChart::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 eighths of a degree. Finer deltas, as from touchpads, give 0 and go to the
    // base class's vertical scroll.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier && m_rescaleWithCtrl) {
        // Ctrl zooms about the pointer's x when m_rescaleWithCtrl is set. A notch up gives factor
        // 0.8 and a notch down 1.25.
        m_geometry.ZoomAround(int(event->position().x()), std::pow(kZoomStep, -steps));
    } else if (event->modifiers() & Qt::ShiftModifier) {
        const TGanttTime span = m_geometry.ScaleStop() - m_geometry.ScaleStart();
        // Shift scrolls time by a tenth of the span per notch, backward for a notch up. Two
        // notches up on a 10-hour span move 2 hours earlier.
        m_geometry.ScrollTime(-steps * span / 10);
    } else {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Changed resyncs the scroll bars to the new scale before the signals.
    Changed();
    emit ScaleChanged();
    emit ViewMoved();
    event->accept();
}

void TGanttChart::MoveCurrent(int row, Qt::KeyboardModifiers modifiers)
{
    if (RowCount() == 0)
        return;
    // Clamping makes Page and End moves past the ends stop at the first or last row.
    row = std::clamp(row, 0, RowCount() - 1);
    const TGanttNodeId node = NodeAtRow(row);
    if (modifiers & Qt::ShiftModifier) {
        // Without a valid anchor, the current row becomes the anchor, or row 0 when there is no
        // current node.
        if (m_anchorRow < 0 || m_anchorRow >= RowCount())
            m_anchorRow = qMax(0, m_model.RowOf(m_current));
        SelectRange(m_anchorRow, row);
        SetCurrentNode(node);
    } else if (modifiers & Qt::ControlModifier) {
        // Ctrl moves only the current node and leaves the selection as it is.
        SetCurrentNode(node);
    } else {
        // A plain move selects just the new row and anchors there, like a click.
        SelectByClick(node, Qt::NoModifier);
    }
}

bool TGanttChart::HandleTreeKey(int key)
{
    if (m_current == kNoGanttNode)
        return false;
    const TGanttNode &node = m_model.Node(m_current);
    if (key == Qt::Key_Left) {
        // Left collapses an expanded parent; otherwise it moves to the node's parent.
        if (!node.children.empty() && node.expanded)
            SetExpanded(m_current, false);
        else if (node.parent != kNoGanttNode)
            MoveCurrent(m_model.RowOf(node.parent), Qt::NoModifier);
        return true;
    }
    if (key == Qt::Key_Right) {
        // Right expands a collapsed parent; otherwise it moves to the first child. A leaf stays
        // put, but the key still counts as handled.
        if (!node.children.empty() && !node.expanded)
            SetExpanded(m_current, true);
        else if (!node.children.empty())
            MoveCurrent(m_model.RowOf(node.children.front()), Qt::NoModifier);
        return true;
    }
    return false;
}

bool TGanttChart::HandleScaleKey(int key)
{
    const TGanttTime span = m_geometry.ScaleStop() - m_geometry.ScaleStart();
    // The zoom keys zoom about the middle of the bar area.
    const int middle = m_geometry.TreeWidth() + m_geometry.AreaWidth() / 2;
    switch (key) {
    case Qt::Key_Left: m_geometry.ScrollTime(-span / 10); break;
    case Qt::Key_Right: m_geometry.ScrollTime(span / 10); break;
    case Qt::Key_Plus:
    // Plus (or Equals, the same key unshifted) zooms in by 1/1.25 and Minus zooms out by 1.25.
    case Qt::Key_Equal: m_geometry.ZoomAround(middle, 1 / kZoomStep); break;
    case Qt::Key_Minus: m_geometry.ZoomAround(middle, kZoomStep); break;
    default: return false;
    }
    Changed();
    emit ScaleChanged();
    emit ViewMoved();
    return true;
}

void TGanttChart::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int current = m_model.RowOf(m_current);
    // A page is the number of rows that fit, less one, and at least one. 400 pixels of rows at 22
    // pixels each give 18 - 1 = 17.
    const int page = qMax(1, m_geometry.RowsAreaHeight() / m_geometry.RowHeight() - 1);
    bool handled = true;
    // Ctrl with arrows, plus or minus scrolls or zooms time. Any other Ctrl key goes on to the row
    // keys below, so Ctrl+Down moves the current row without selecting.
    if (modifiers & Qt::ControlModifier && HandleScaleKey(event->key())) {
        event->accept();
        return;
    }
    switch (event->key()) {
    // With no current row, RowOf gives -1, so Up and Down both land on row 0.
    case Qt::Key_Up: MoveCurrent(current < 0 ? 0 : current - 1, modifiers); break;
    case Qt::Key_Down: MoveCurrent(current + 1, modifiers); break;
    case Qt::Key_PageUp: MoveCurrent(current - page, modifiers); break;
    case Qt::Key_PageDown: MoveCurrent(current + page, modifiers); break;
    case Qt::Key_Home: MoveCurrent(0, modifiers); break;
    case Qt::Key_End: MoveCurrent(RowCount() - 1, modifiers); break;
    case Qt::Key_Space:
        if (m_current != kNoGanttNode)
            SetSelected(m_current, modifiers & Qt::ControlModifier ? !IsSelected(m_current) : true);
        break;
    case Qt::Key_Menu:
        if (m_current != kNoGanttNode)
            emit RightClickTree(m_current);
        break;
    case Qt::Key_F10:
        // Shift+F10 opens the tree menu like the Menu key. Plain F10 goes on to the base class.
        handled = modifiers & Qt::ShiftModifier && m_current != kNoGanttNode;
        if (handled)
            emit RightClickTree(m_current);
        break;
    // Left and Right go to the tree; any other key the tree does not handle goes to the base
    // class.
    default: handled = HandleTreeKey(event->key());
    }
    if (handled)
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

void TGanttChart::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Gaining focus sets the first row as current, so the keyboard and the reader have a row to
    // start from.
    if (m_current == kNoGanttNode && RowCount() > 0)
        SetCurrentNode(NodeAtRow(0));
    viewport()->update();
}

void TGanttChart::NotifyAccessible(int what)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::Event(what));
    // The reader's children are the rows in view; the current row is one of them once it is set.
    const auto [first, last] = m_geometry.VisibleRows();
    const int row = m_model.RowOf(m_current);
    // For a focus event on a shown row, the child index is its offset from the first visible row,
    // matching TGanttAccessible's indices. Row 12 with rows 10 to 30 in view is child 2.
    if (what == QAccessible::Focus && row >= first && row < last)
        event.setChild(row - first);
    QAccessible::updateAccessibility(&event);
}
