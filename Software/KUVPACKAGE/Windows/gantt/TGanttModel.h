#pragma once
// The content of a Gantt chart without any drawing: a tree of nodes (each one row of the chart),
// their grid cells, references, font and selection flags and their bars. Nodes are named by ids
// that stay valid until the tree is cleared. The rows of the chart are the
// nodes whose ancestors are all expanded, in tree order; the list is kept up to date lazily.

#include "GanttBar.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

using TGanttNodeId = int;
constexpr TGanttNodeId kNoGanttNode = -1;

struct TGanttNode {
    TGanttNodeId parent = kNoGanttNode;
    std::vector<TGanttNodeId> children;
    int level = 0;
    QString text;
    QStringList cells; // grid columns 1 and further
    int userInteger = 0;
    QVariant userVariant;
    bool bold = false;
    bool italic = false;
    bool expanded = true;
    bool selected = false;
    std::vector<TGanttBar> bars;
};

class TGanttModel {
public:
    void Clear();
    // A new node as the last child of parent (kNoGanttNode: at the top).
    TGanttNodeId AddNode(TGanttNodeId parent, const QString &text);
    bool IsValid(TGanttNodeId id) const { return id >= 0 && id < int(m_nodes.size()); }
    const TGanttNode &Node(TGanttNodeId id) const { return m_nodes.at(id); }
    // For changes that keep the rows as they are (text, flags, references, bars).
    TGanttNode &EditNode(TGanttNodeId id) { return m_nodes.at(id); }
    const std::vector<TGanttNodeId> &TopLevel() const { return m_topLevel; }
    const std::vector<TGanttNodeId> &Children(TGanttNodeId id) const;
    // The first child of parent (kNoGanttNode: at the top) whose references match, or kNoGanttNode.
    TGanttNodeId FindChild(TGanttNodeId parent, int userInteger, const QVariant &userVariant = {}) const;

    void SetExpanded(TGanttNodeId id, bool expanded);
    void ExpandAll();

    // The rows: the nodes shown, in order.
    const std::vector<TGanttNodeId> &Rows() const;
    int RowOf(TGanttNodeId id) const;
    int RowCount() const { return int(Rows().size()); }

    // The selected nodes among the rows, in row order.
    std::vector<TGanttNodeId> SelectedNodes() const;
    void ClearSelection();

private:
    void RowsChanged();
    void AppendRows(TGanttNodeId id) const;

    std::vector<TGanttNode> m_nodes;
    std::vector<TGanttNodeId> m_topLevel;
    mutable std::vector<TGanttNodeId> m_rows;
    mutable std::vector<int> m_rowOf;
    mutable bool m_rowsValid = true;
};
