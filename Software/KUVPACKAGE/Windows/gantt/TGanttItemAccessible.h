#pragma once
// One row of a TGanttChart (bar -1) or one bar of a row, for a screen reader. A row's children are
// its bars in the shown time span, in the order they were added.

#include "TGanttModel.h"

#include <QAccessibleInterface>
#include <QPointer>

#include <vector>

class TGanttChart;

class TGanttItemAccessible : public QAccessibleInterface {
public:
    TGanttItemAccessible(TGanttChart *chart, TGanttNodeId node, int bar);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override { }
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    TGanttNodeId Node() const { return m_node; }
    int Bar() const { return m_bar; }

private:
    // The indexes into the node's bars of those in the shown time span.
    std::vector<int> BarsInView() const;
    QRect LocalRect() const;
    QString RowName() const;
    QString BarName() const;

    QPointer<TGanttChart> m_chart;
    TGanttNodeId m_node;
    int m_bar;
};
