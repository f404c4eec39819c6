#pragma once
// What a screen reader sees of a TGanttChart: a tree whose children are the chart's rows in view
// (name: the row's text and grid cells), and below each row its bars in the shown time (name:
// caption, start and stop). A reader walks every object it is offered, so a roster of thousands of
// bars offers only what a person sees: the keyboard moves the view to the row it reaches, and the
// reader follows. The children are made on demand and dropped when the rows or the view change.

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
    // The rows in view: the first and one past the last.
    std::pair<int, int> RowsInView() const;
    // The child index of a shown row; -1 for a row out of view.
    int IndexOfRow(int row) const;

private:
    void DropItems();
    void ViewMoved();

    mutable QHash<QPair<TGanttNodeId, int>, QAccessible::Id> m_items;
    QMetaObject::Connection m_rowsChanged;
    QMetaObject::Connection m_viewMoved;
};
