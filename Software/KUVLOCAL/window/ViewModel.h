#pragma once
// What the module grid's and the window Inputs' table models share: their rows are a view's (its
// Rows(), read by its Read()), their columns the model's kColumns, a switch for editing, and the
// rows shown again whenever a read brought other rows.

#include <QAbstractTableModel>

template <class TModel, class TView>
class TViewModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_view.Rows().size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : TModel::kColumns; }

    bool Editable() const { return m_editable; }
    // The rows as the view holds them now (after a read).
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // The view read again, and its rows shown again when they changed; an error of the read goes
    // to the caller.
    void Refresh()
    {
        if (m_view.Read())
            Reset();
    }

protected:
    TViewModel(TView &view, QObject *parent) : QAbstractTableModel(parent), m_view(view) { }

    TView &m_view;
    bool m_editable = false;
};
