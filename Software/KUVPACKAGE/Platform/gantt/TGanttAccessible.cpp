/*
 * The accessibility interface for TGanttChart, installed through a factory that Qt asks for by
 * class name. Its children are TGanttItemAccessible objects made on demand by Item, cached by
 * (node, bar) and registered with QAccessible under an id. Whenever the chart emits RowsChanged,
 * and on destruction, the cached interfaces are deleted and the cache is emptied.
 */
#include "TGanttAccessible.h"

#include "TGanttChart.h"
#include "TGanttItemAccessible.h"

namespace {

QAccessibleInterface *GanttFactory(const QString &className, QObject *object)
{
    // Anything else gets nullptr, so Qt goes on to other factories or its defaults.
    if (className == QLatin1String("TGanttChart") && object && object->isWidgetType())
        return new TGanttAccessible(static_cast<TGanttChart *>(object));
    return nullptr;
}

} // namespace

TGanttAccessible::TGanttAccessible(TGanttChart *chart) : QAccessibleWidget(chart, QAccessible::Tree)
{
    // The lambda captures this, so the destructor cuts the connection before the chart could call
    // into a dead interface.
    m_rowsChanged = QObject::connect(chart, &TGanttChart::RowsChanged, chart, [this] { DropItems(); });
}

TGanttAccessible::~TGanttAccessible()
{
    QObject::disconnect(m_rowsChanged);
    DropItems();
}

void TGanttAccessible::InstallFactory()
{
    // The static local is initialised only once, so the factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(GanttFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TGanttChart *TGanttAccessible::Chart() const { return static_cast<TGanttChart *>(widget()); }

void TGanttAccessible::DropItems()
{
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
    m_items.clear();
}

QAccessibleInterface *TGanttAccessible::Item(TGanttNodeId node, int bar) const
{
    const auto key = qMakePair(node, bar);
    // A cached id is turned back into its interface instead of making a new one.
    const auto found = m_items.constFind(key);
    if (found != m_items.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *item = new TGanttItemAccessible(Chart(), node, bar);
    m_items.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

int TGanttAccessible::childCount() const { return Chart()->RowCount(); }

QAccessibleInterface *TGanttAccessible::child(int index) const
{
    const TGanttNodeId node = Chart()->NodeAtRow(index);
    // A row without a node has no child interface.
    return node == kNoGanttNode ? nullptr : Item(node, -1);
}

int TGanttAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *item = dynamic_cast<const TGanttItemAccessible *>(child);
    // Only row interfaces (bar -1) are direct children; bar interfaces report -1.
    if (!item || item->Bar() >= 0)
        return -1;
    return Chart()->Model().RowOf(item->Node());
}

QAccessibleInterface *TGanttAccessible::childAt(int x, int y) const
{
    // Qt passes screen coordinates, so they are mapped into the viewport before the row is looked
    // up by y.
    const QPoint local = Chart()->viewport()->mapFromGlobal(QPoint(x, y));
    return child(Chart()->RowFromY(local.y()));
}

QAccessibleInterface *TGanttAccessible::focusChild() const
{
    const TGanttNodeId current = Chart()->CurrentNode();
    return current == kNoGanttNode ? nullptr : Item(current, -1);
}

QString TGanttAccessible::text(QAccessible::Text t) const
{
    QString text = QAccessibleWidget::text(t);
    // When no accessible name is set, the title of the first grid column names the chart.
    if (t == QAccessible::Name && text.isEmpty())
        text = Chart()->GridColumnTitle(0);
    return text;
}
