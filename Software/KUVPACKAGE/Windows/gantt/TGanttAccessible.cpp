/*
 * Builds the screen-reader tree for a TGanttChart. A factory, registered once, makes the
 * interface. Its children are the rows now in view. Item makes each row or bar interface on demand
 * and caches it in m_items under the key (node, bar). The cache is emptied when the chart's rows
 * change or its view moves. Child indices always count from the first visible row, so index 0 is
 * whichever row is at the top of the view.
 */
#include "TGanttAccessible.h"

#include "TGanttChart.h"
#include "TGanttItemAccessible.h"

namespace {

QAccessibleInterface *GanttFactory(const QString &className, QObject *object)
{
    // Qt asks with the object's class name. Only a TGanttChart widget gets this interface; nullptr
    // leaves every other object to Qt's other factories.
    if (className == QLatin1String("TGanttChart") && object && object->isWidgetType())
        return new TGanttAccessible(static_cast<TGanttChart *>(object));
    return nullptr;
}

} // namespace

TGanttAccessible::TGanttAccessible(TGanttChart *chart) : QAccessibleWidget(chart, QAccessible::Tree)
{
    // The chart is the context object, so these connections end with the chart. The destructor
    // also breaks them, for when the interface goes first.
    m_rowsChanged = QObject::connect(chart, &TGanttChart::RowsChanged, chart, [this] { DropItems(); });
    m_viewMoved = QObject::connect(chart, &TGanttChart::ViewMoved, chart, [this] { ViewMoved(); });
}

TGanttAccessible::~TGanttAccessible()
{
    QObject::disconnect(m_rowsChanged);
    QObject::disconnect(m_viewMoved);
    DropItems();
}

void TGanttAccessible::InstallFactory()
{
    // The function-local static runs its initializer once, so later calls install no second
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(GanttFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TGanttChart *TGanttAccessible::Chart() const { return static_cast<TGanttChart *>(widget()); }

void TGanttAccessible::DropItems()
{
    // Deleting through QAccessible unregisters each cached interface, so the hash holds no stale
    // ids afterwards.
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
    m_items.clear();
}

void TGanttAccessible::ViewMoved()
{
    // With nothing cached, the reader holds no row objects, so no reorder event is sent.
    if (m_items.isEmpty())
        return;
    // Other rows and bars are in view now: what the reader holds goes, and it reads the new ones.
    DropItems();
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(Chart(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

std::pair<int, int> TGanttAccessible::RowsInView() const
{
    const auto [first, last] = Chart()->Geometry().VisibleRows();
    const int rows = Chart()->RowCount();
    // Both ends are bounded by the row count. For example, 3 rows with visible rows 0 to 10 give
    // (0, 3), which is three children.
    return {qBound(0, first, rows), qBound(0, last, rows)};
}

QAccessibleInterface *TGanttAccessible::Item(TGanttNodeId node, int bar) const
{
    const auto key = qMakePair(node, bar);
    const auto found = m_items.constFind(key);
    if (found != m_items.constEnd())
        return QAccessible::accessibleInterface(*found);
    // The new interface is registered with Qt under an id. Later calls for the same node and bar
    // return this same object until DropItems runs.
    auto *item = new TGanttItemAccessible(Chart(), node, bar);
    m_items.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

int TGanttAccessible::childCount() const
{
    const auto [first, last] = RowsInView();
    return last - first;
}

QAccessibleInterface *TGanttAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    const TGanttNodeId node = Chart()->NodeAtRow(RowsInView().first + index);
    return node == kNoGanttNode ? nullptr : Item(node, -1);
}

int TGanttAccessible::IndexOfRow(int row) const
{
    const auto [first, last] = RowsInView();
    return row >= first && row < last ? row - first : -1;
}

int TGanttAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Only row interfaces (bar -1) are children of the chart. Bars sit below their row, so they
    // get -1 here.
    const auto *item = dynamic_cast<const TGanttItemAccessible *>(child);
    if (!item || item->Bar() >= 0)
        return -1;
    return IndexOfRow(Chart()->Model().RowOf(item->Node()));
}

QAccessibleInterface *TGanttAccessible::childAt(int x, int y) const
{
    // x and y are global screen coordinates. A row out of view gives -1 from IndexOfRow, and child
    // turns that into nullptr.
    const QPoint local = Chart()->viewport()->mapFromGlobal(QPoint(x, y));
    return child(IndexOfRow(Chart()->RowFromY(local.y())));
}

QAccessibleInterface *TGanttAccessible::focusChild() const
{
    // The current row is brought into view when it is set; one scrolled away since is not offered.
    const TGanttNodeId current = Chart()->CurrentNode();
    if (current == kNoGanttNode || IndexOfRow(Chart()->Model().RowOf(current)) < 0)
        return nullptr;
    return Item(current, -1);
}

QString TGanttAccessible::text(QAccessible::Text t) const
{
    QString text = QAccessibleWidget::text(t);
    // When the widget has no accessible name, the title of the first grid column names the tree.
    if (t == QAccessible::Name && text.isEmpty())
        text = Chart()->GridColumnTitle(0);
    return text;
}
