#pragma once
// What a screen reader sees of a TGanttChart: a tree whose children are the chart's rows (name:
// the row's text and grid cells), and below each row its bars (name: caption, start and stop).
// The children are made on demand and dropped when the chart's rows change.

#include "TGanttModel.h"

#include <QAccessibleWidget>
#include <QHash>

class TGanttChart;

class TGanttAccessible : public QAccessibleWidget {
public:
    explicit TGanttAccessible(TGanttChart *chart);
    ~TGanttAccessible() override;

    // Lets Qt make one of these for every TGanttChart; safe to call more than once.
    static void InstallFactory();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text t) const override;

    // The interface of a row's node (bar -1) or of one of its bars.
    QAccessibleInterface *Item(TGanttNodeId node, int bar) const;
    TGanttChart *Chart() const;

private:
    void DropItems();

    mutable QHash<QPair<TGanttNodeId, int>, QAccessible::Id> m_items;
    QMetaObject::Connection m_rowsChanged;
};
