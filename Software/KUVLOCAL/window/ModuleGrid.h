#pragma once
// The module grid of "Local status" (on the view tblModDisplay of ND_Mod.DB): one line per module
// with its calculated address, its location as a drop-down (changed only in hold mode), model,
// error, NuDam data, steady counter, data and "Details...". The grid reads the rows again every
// second while data collection runs and the database has changed, and after a change of its own.

#include "ModuleView.h"
#include "ViewModel.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <memory>

class QTableView;
class QTimer;
class TKuvLocal;

class TModuleModel : public TViewModel<TModuleModel, TModuleView> {
    Q_OBJECT
public:
    enum TColumn { colAdress, colLocatie, colModel, colError, colNudamData, colSteady, colData, colDetails, kColumns };

    explicit TModuleModel(TModuleView &view, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void SetEditable(bool on);
    // A location chosen for the module of a row (its code); the grid decides what comes of it.
    std::function<void(int row, int location)> LocationChosen;
};

// The drop-down of locations (dblucmbLocatie) and the "Details..." button (dbbtnDetails) of a row.
class TModuleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TModuleDelegate(TModuleView &view, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void detailsClicked(int row);

private:
    TModuleView &m_view;
};

class TModuleGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;
    static constexpr int kVisibleRows = 16;
    static constexpr int kRowHeight = 20;
    using TWidths = std::array<int, TModuleModel::kColumns>;
    static constexpr TWidths kDuplineWidths = {60, 150, 0, 60, 0, 0, 100, 68};
    static constexpr TWidths kNuDamWidths = {60, 150, 60, 60, 100, 60, 100, 68};

    TModuleGrid(TKuvLocal &program, QWidget *parent = nullptr);
    ~TModuleGrid() override;

    // The arrangement by network type: header widths (a width of 0 hides the column) and the
    // master filter (Dupline only); the location list is changed only in hold mode.
    void Arrange(bool dupline, int masterEntry, bool hold);
    // Reads the rows again (also when nothing seems to have changed).
    void Refresh();
    // The refresh of the timer: only while seen, outside hold mode and when the database changed.
    void RefreshTimer();
    // "Details..." of a row: the module's input rows made, then the module shown.
    void Details(int row);
    // A location chosen for the module of a row.
    void ChooseLocation(int row, int location);

    TModuleView &View() { return m_view; }
    TModuleModel *Model() const { return m_model; }
    int ColumnWidth(int column) const;
    bool ColumnHidden(int column) const;

    QTableView *dbcgModules = nullptr;
    QTimer *tmrRefresh = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

signals:
    // "Details..." of a module: its address, location and model.
    void detailsRequested(int address, int location, int model);

private:
    TKuvLocal &m_program;
    TModuleView m_view;
    TModuleModel *m_model = nullptr;
    qint64 m_version = -1;
    bool m_hold = false;
};
