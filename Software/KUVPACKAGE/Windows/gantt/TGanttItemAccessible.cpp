/*
 * Answers a screen reader's questions about one row of a TGanttChart or one bar of it. It keeps
 * only the chart pointer, node id and bar index, and reads the model and geometry again on each
 * call. A row item's children are the bars that overlap the scale's current time span. BarsInView
 * recomputes them each time, so child indexes shift when the chart scrolls or zooms. Every query
 * checks isValid first, because the chart can be deleted (the QPointer then reads null) or the
 * model cleared while an interface still exists.
 */
#include "TGanttItemAccessible.h"

#include "TGanttAccessible.h"
#include "TGanttChart.h"

#include <QWidget>

#include <algorithm>

namespace {

// The chart's interface is taken to be a TGanttAccessible; its Item gives the interfaces of rows
// and bars.
TGanttAccessible *ChartInterface(TGanttChart *chart)
{
    return static_cast<TGanttAccessible *>(QAccessible::queryAccessibleInterface(chart));
}

// Minutes are the finest unit written, so seconds drop out of a bar's spoken span.
QString TimeText(TGanttTime time) { return GanttDateTime(time).toString(QStringLiteral("dd-MM-yyyy HH:mm")); }

} // namespace

TGanttItemAccessible::TGanttItemAccessible(TGanttChart *chart, TGanttNodeId node, int bar)
    : m_chart(chart), m_node(node), m_bar(bar)
{ }

bool TGanttItemAccessible::isValid() const
{
    if (!m_chart || !m_chart->Model().IsValid(m_node))
        return false;
    // A row item (m_bar -1) passes this for any valid node; a bar item fails once its node has
    // m_bar or fewer bars.
    return m_bar < int(m_chart->Model().Node(m_node).bars.size());
}

QWindow *TGanttItemAccessible::window() const { return m_chart ? m_chart->window()->windowHandle() : nullptr; }

QAccessibleInterface *TGanttItemAccessible::parent() const
{
    if (!isValid())
        return nullptr;
    // A row's parent is the chart itself; a bar's parent is its row's item.
    return m_bar < 0 ? ChartInterface(m_chart) : ChartInterface(m_chart)->Item(m_node, -1);
}

std::vector<int> TGanttItemAccessible::BarsInView() const
{
    std::vector<int> shown;
    // Bars have no children, so a bar item gets an empty list.
    if (!isValid() || m_bar >= 0)
        return shown;
    const TGanttTime start = m_chart->Geometry().ScaleStart();
    const TGanttTime stop = m_chart->Geometry().ScaleStop();
    const std::vector<TGanttBar> &bars = m_chart->Model().Node(m_node).bars;
    for (int i = 0; i < int(bars.size()); ++i) {
        // Overlap of half-open spans: a bar stopping exactly at the scale start, or starting
        // exactly at its stop, is left out.
        if (bars[i].stop > start && bars[i].start < stop)
            shown.push_back(i);
    }
    return shown;
}

int TGanttItemAccessible::childCount() const { return int(BarsInView().size()); }

QAccessibleInterface *TGanttItemAccessible::child(int index) const
{
    // The index counts among the shown bars only, so it is mapped through BarsInView to an index
    // into the node's bars.
    const std::vector<int> shown = BarsInView();
    if (index < 0 || index >= int(shown.size()))
        return nullptr;
    return ChartInterface(m_chart)->Item(m_node, shown[index]);
}

int TGanttItemAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *item = dynamic_cast<const TGanttItemAccessible *>(child);
    // Only a row item has children, and only bar items of the same node can be among them.
    if (!item || item->Node() != m_node || m_bar >= 0)
        return -1;
    const std::vector<int> shown = BarsInView();
    const auto found = std::find(shown.begin(), shown.end(), item->Bar());
    return found == shown.end() ? -1 : int(found - shown.begin());
}

QAccessibleInterface *TGanttItemAccessible::childAt(int x, int y) const
{
    if (!isValid() || m_bar >= 0)
        return nullptr;
    // x and y are global screen coordinates; HitTest works in the viewport's.
    const QPoint local = m_chart->viewport()->mapFromGlobal(QPoint(x, y));
    const TGanttHit hit = m_chart->HitTest(local);
    // A hit on another row, or on this row away from any bar, gives no child.
    return hit.node == m_node && hit.bar >= 0 ? ChartInterface(m_chart)->Item(m_node, hit.bar) : nullptr;
}

QString TGanttItemAccessible::RowName() const
{
    const TGanttNode &node = m_chart->Model().Node(m_node);
    // The tree text comes first, then each non-empty grid cell, all joined by a comma.
    QStringList parts{node.text};
    for (const QString &cell : node.cells) {
        if (!cell.isEmpty())
            parts << cell;
    }
    return parts.join(QStringLiteral(", "));
}

QString TGanttItemAccessible::BarName() const
{
    const TGanttBar &bar = m_chart->Model().Node(m_node).bars[m_bar];
    const QString span = TimeText(bar.start) + QStringLiteral(" - ") + TimeText(bar.stop);
    // A bar without a caption is named by its span alone.
    return bar.caption.isEmpty() ? span : bar.caption + QStringLiteral(", ") + span;
}

QString TGanttItemAccessible::text(QAccessible::Text t) const
{
    // Only the Name text is given; any other kind of text is empty.
    if (!isValid() || t != QAccessible::Name)
        return {};
    return m_bar < 0 ? RowName() : BarName();
}

QRect TGanttItemAccessible::LocalRect() const
{
    const TGanttGeometry &geometry = m_chart->Geometry();
    const int row = m_chart->Model().RowOf(m_node);
    return m_bar < 0 ? geometry.RowRect(row) : geometry.BarRect(row, m_chart->Model().Node(m_node).bars[m_bar]);
}

QRect TGanttItemAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect local = LocalRect();
    // LocalRect is in viewport coordinates; only its corner needs mapping to the screen, the size
    // staying as is.
    return QRect(m_chart->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role TGanttItemAccessible::role() const
{
    return m_bar < 0 ? QAccessible::TreeItem : QAccessible::StaticText;
}

QAccessible::State TGanttItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    const TGanttNode &node = m_chart->Model().Node(m_node);
    // A row hidden under a collapsed parent has no rectangle, nor one scrolled out of view.
    const QRect rows(m_chart->Geometry().TreeWidth() * (m_bar >= 0), m_chart->Geometry().HeaderHeight(),
                     m_chart->viewport()->width(), m_chart->Geometry().RowsAreaHeight());
    // The rectangle above starts at x 0 for a row but at the tree width for a bar (the bool
    // multiplies as 0 or 1), so a bar scrolled under the tree columns counts as offscreen.
    state.offscreen = m_chart->Model().RowOf(m_node) < 0 || !rows.intersects(LocalRect());
    state.invisible = state.offscreen;
    // Bars take no selection, focus or expansion; those flags are set for rows only.
    if (m_bar >= 0)
        return state;
    state.selectable = true;
    state.multiSelectable = true;
    state.selected = node.selected;
    state.focusable = true;
    state.focused = m_chart->hasFocus() && m_chart->CurrentNode() == m_node;
    // A node without children reads as neither expanded nor collapsed, whatever its expanded flag
    // holds.
    state.expandable = !node.children.empty();
    state.expanded = state.expandable && node.expanded;
    state.collapsed = state.expandable && !node.expanded;
    return state;
}
