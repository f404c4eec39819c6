/*
 * Keeps all nodes in one vector indexed by id, with the top-level ids in a list of their own.
 * Adding only appends, so an id is its node's index and stays valid until Clear. The flat row list
 * and each node's row index are rebuilt only when read after being marked stale. AddNode,
 * SetExpanded, ExpandAll and Clear mark them; Rows and RowOf rebuild.
 */
#include "TGanttModel.h"

void TGanttModel::Clear()
{
    m_nodes.clear();
    m_topLevel.clear();
    RowsChanged();
}

TGanttNodeId TGanttModel::AddNode(TGanttNodeId parent, const QString &text)
{
    // The id is the index the node takes at the push_back below.
    const TGanttNodeId id = TGanttNodeId(m_nodes.size());
    TGanttNode node;
    node.text = text;
    if (IsValid(parent)) {
        node.parent = parent;
        node.level = m_nodes[parent].level + 1;
        m_nodes[parent].children.push_back(id);
    } else {
        m_topLevel.push_back(id);
    }
    m_nodes.push_back(std::move(node));
    RowsChanged();
    return id;
}

const std::vector<TGanttNodeId> &TGanttModel::Children(TGanttNodeId id) const
{
    // An invalid id, kNoGanttNode included, gives the top-level list.
    return IsValid(id) ? m_nodes[id].children : m_topLevel;
}

TGanttNodeId TGanttModel::FindChild(TGanttNodeId parent, int userInteger, const QVariant &userVariant) const
{
    for (TGanttNodeId child : Children(parent)) {
        const TGanttNode &node = m_nodes[child];
        // An invalid userVariant matches any value: FindChild(p, 5) returns the first child with
        // userInteger 5.
        if (node.userInteger == userInteger && (!userVariant.isValid() || node.userVariant == userVariant))
            return child;
    }
    return kNoGanttNode;
}

void TGanttModel::SetExpanded(TGanttNodeId id, bool expanded)
{
    if (!IsValid(id) || m_nodes[id].expanded == expanded)
        return;
    m_nodes[id].expanded = expanded;
    RowsChanged();
}

void TGanttModel::ExpandAll()
{
    for (TGanttNode &node : m_nodes)
        node.expanded = true;
    RowsChanged();
}

void TGanttModel::RowsChanged() { m_rowsValid = false; }

// Depth first: a node, then its children only when it is expanded, so everything under a collapsed
// node keeps -1 in m_rowOf.
void TGanttModel::AppendRows(TGanttNodeId id) const
{
    m_rowOf[id] = int(m_rows.size());
    m_rows.push_back(id);
    if (!m_nodes[id].expanded)
        return;
    for (TGanttNodeId child : m_nodes[id].children)
        AppendRows(child);
}

const std::vector<TGanttNodeId> &TGanttModel::Rows() const
{
    if (!m_rowsValid) {
        m_rows.clear();
        // Every node starts at -1, so a node the walk never reaches reads -1 from RowOf.
        m_rowOf.assign(m_nodes.size(), -1);
        for (TGanttNodeId id : m_topLevel)
            AppendRows(id);
        m_rowsValid = true;
    }
    return m_rows;
}

int TGanttModel::RowOf(TGanttNodeId id) const
{
    // Called only to rebuild m_rowOf when it is stale.
    Rows();
    return IsValid(id) ? m_rowOf[id] : -1;
}

std::vector<TGanttNodeId> TGanttModel::SelectedNodes() const
{
    std::vector<TGanttNodeId> selected;
    for (TGanttNodeId id : Rows()) {
        if (m_nodes[id].selected)
            selected.push_back(id);
    }
    return selected;
}

void TGanttModel::ClearSelection()
{
    // Selection leaves the rows as they are, so the row list is not marked stale.
    for (TGanttNode &node : m_nodes)
        node.selected = false;
}
