/*
 * Shows the program's module rows in a table. TModuleModel reads each row of the module view as
 * text. TModuleDelegate puts a location combo box in the location column and paints a Details
 * button in the last column. TModuleGrid lays these out, sets column widths per network type and
 * refreshes the model. A refresh follows the program's ModuleViewsChanged signal, and the timer
 * when the database's data version has moved, in both cases only while not on hold. Hold also
 * makes the location column editable. A chosen location goes through ChooseLocation to the view's
 * AssignLocation.
 */
#include "ModuleGrid.h"

#include "KuvLocal.h"
#include "tablestore/TableStore.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One caption per column. The Details column has an empty caption because its cells show the
// button text.
const char *const kHeaders[TModuleModel::kColumns] = {"Address",    "Location name", "Model", "Error",
                                                      "Nudam Data", "Steady",        "Data",  ""};
const QString kDetails = QStringLiteral("Details...");

// An invalid value gives an empty cell, otherwise its whole number.
QString Text(const QVariant &v) { return v.isValid() ? QString::number(v.toLongLong()) : QString(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// The model

TModuleModel::TModuleModel(TModuleView &view, QObject *parent) : TViewModel(view, parent) { }

QVariant TModuleModel::data(const QModelIndex &index, int role) const
{
    // An index past the view's rows gives no data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TModuleRow &r = m_view.Rows().at(size_t(index.row()));
    // Editing uses the location code, not the name, so the delegate can match it against the codes
    // stored as combo item data.
    if (role == Qt::EditRole && index.column() == colLocatie)
        return r.locationcode;
    // A screen reader gets the same text as the display.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case colAdress: return r.modmatrix;
    case colLocatie: return r.lokName;
    case colModel: return Text(r.model);
    case colError: return Text(r.error);
    case colNudamData: return Text(r.nd);
    case colSteady: return Text(r.c);
    case colData: return Text(r.data);
    case colDetails: return kDetails;
    default: return {};
    }
}

QVariant TModuleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kHeaders[section]);
    // What a screen reader says of the unnamed last section.
    if (role == Qt::AccessibleTextRole && section == colDetails)
        return kDetails;
    return {};
}

Qt::ItemFlags TModuleModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the location column can be edited, and only while the grid is on hold.
    if (index.column() == colLocatie && m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TModuleModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The value is refused unless it is for the location column, the model is editable and a
    // handler is set.
    if (role != Qt::EditRole || index.column() != colLocatie || !m_editable || !LocationChosen)
        return false;
    bool ok = false;
    const int location = value.toInt(&ok);
    if (!ok)
        return false;
    // The model itself stores nothing. The handler writes the location and refreshes.
    LocationChosen(index.row(), location);
    return true;
}

void TModuleModel::SetEditable(bool on)
{
    if (m_editable == on)
        return;
    m_editable = on;
    // The location column is reported changed, so the view asks for its flags again.
    if (rowCount() > 0)
        emit dataChanged(index(0, colLocatie), index(rowCount() - 1, colLocatie));
}

// ---------------------------------------------------------------------------------------------
// The delegate: the location list and the button

TModuleDelegate::TModuleDelegate(TModuleView &view, QObject *parent) : QStyledItemDelegate(parent), m_view(view) { }

QWidget *TModuleDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    if (index.column() != TModuleModel::colLocatie)
        return QStyledItemDelegate::createEditor(parent, option, index);
    // Each location name is listed with its code as item data. The combo box belongs to parent.
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("dblucmbLocatie"));
    box->setAccessibleName(QStringLiteral("Location name"));
    for (const TLocationChoice &l : m_view.Locations())
        box->addItem(l.name, l.code);
    return box;
}

void TModuleDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // A code not in the list gives index -1. With nothing chosen, setModelData then writes
        // nothing.
        box->setCurrentIndex(box->findData(index.data(Qt::EditRole)));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TModuleDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // Nothing chosen, or the location the module has: nothing to write.
        if (box->currentIndex() < 0 || box->currentData() == index.data(Qt::EditRole))
            return;
        model->setData(index, box->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TModuleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != TModuleModel::colDetails) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionButton button;
    // The button is drawn one pixel inside the cell.
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = kDetails;
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (option.state & QStyle::State_HasFocus)
        button.state |= QStyle::State_HasFocus;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool TModuleDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (index.column() == TModuleModel::colDetails && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left release inside the cell presses the button. The event is consumed, so it
        // does not also start an edit.
        if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
            emit detailsClicked(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---------------------------------------------------------------------------------------------
// The grid

TModuleGrid::TModuleGrid(TKuvLocal &program, QWidget *parent)
    : QWidget(parent), m_program(program), m_view(*program.Database())
{
    setObjectName(QStringLiteral("pnlModules"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new TModuleModel(m_view, this);
    // Locations chosen in the combo box reach ChooseLocation through the model.
    m_model->LocationChosen = [this](int row, int location) { ChooseLocation(row, location); };
    dbcgModules = new QTableView(this);
    dbcgModules->setObjectName(QStringLiteral("dbcgModules"));
    dbcgModules->setAccessibleName(QStringLiteral("Modules"));
    dbcgModules->setModel(m_model);
    auto *delegate = new TModuleDelegate(m_view, dbcgModules);
    dbcgModules->setItemDelegate(delegate);
    dbcgModules->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbcgModules->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press on a selected location cell opens the combo box.
    dbcgModules->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    dbcgModules->verticalHeader()->hide();
    dbcgModules->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbcgModules->verticalHeader()->setDefaultSectionSize(kRowHeight);
    dbcgModules->horizontalHeader()->setStretchLastSection(false);
    dbcgModules->horizontalHeader()->setSectionsMovable(false);
    // The least height fits the header plus kVisibleRows rows of kRowHeight.
    dbcgModules->setMinimumHeight(dbcgModules->horizontalHeader()->sizeHint().height() + kVisibleRows * kRowHeight +
                                  2 * dbcgModules->frameWidth());
    layout->addWidget(dbcgModules);
    connect(delegate, &TModuleDelegate::detailsClicked, this, &TModuleGrid::Details);
    // Enter (or a double click) on the button's cell presses it: the grid works from the keyboard.
    connect(dbcgModules, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (index.column() == TModuleModel::colDetails)
            Details(index.row());
    });
    // On hold the grid ignores the signal, so a row being edited is not read again under the user.
    connect(&program, &TKuvLocal::ModuleViewsChanged, this, [this] {
        if (!m_hold)
            Refresh();
    });
    tmrRefresh = new QTimer(this);
    // The timer only compares data versions; Refresh runs when the version moved.
    tmrRefresh->setInterval(kRefreshMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TModuleGrid::RefreshTimer);
    tmrRefresh->start();
}

TModuleGrid::~TModuleGrid() = default;

void TModuleGrid::Arrange(bool dupline, int masterEntry, bool hold)
{
    // Hold also stops both the signal and the timer refreshes.
    m_hold = hold;
    const TWidths &widths = dupline ? kDuplineWidths : kNuDamWidths;
    QHeaderView *header = dbcgModules->horizontalHeader();
    int total = 0;
    for (int c = 0; c < TModuleModel::kColumns; ++c) {
        // A listed width of 0 hides the column. For example, a column the Dupline widths do not
        // use is hidden there and shown for NuDam.
        header->setSectionHidden(c, widths[size_t(c)] == 0);
        if (widths[size_t(c)] > 0) {
            // The listed width is the least; a caption that needs more gets it.
            const int width = std::max(widths[size_t(c)], header->sectionSizeHint(c));
            header->resizeSection(c, width);
            total += width;
        }
    }
    // The least width fits the shown columns, a vertical scroll bar and the frame.
    dbcgModules->setMinimumWidth(total + dbcgModules->verticalScrollBar()->sizeHint().width() +
                                 2 * dbcgModules->frameWidth());
    m_model->SetEditable(hold);
    // A failed filter is logged, and the grid still refreshes with what the view holds.
    try {
        m_view.SetFilter(dupline, masterEntry);
    } catch (const std::exception &e) {
        m_program.LogException(QStringLiteral("cmbFilterChange"), e);
    }
    Refresh();
}

void TModuleGrid::Refresh()
{
    try {
        // The version is taken before the model reads the rows. A change made while the rows are
        // read then shows as a new version on the next tick.
        m_version = m_program.Database()->DataVersion();
        m_model->Refresh();
    } catch (const std::exception &e) {
        m_program.LogException(QStringLiteral("tblModDisplay"), e);
    }
}

void TModuleGrid::RefreshTimer()
{
    // Hidden in the notification area, nobody reads the grid: it is read again when it shows.
    if (m_hold || !isVisible())
        return;
    try {
        // An unchanged data version means the rows shown are current, so nothing is read.
        if (m_program.Database()->DataVersion() == m_version)
            return;
    } catch (const std::exception &e) {
        m_program.LogException(QStringLiteral("tblModDisplay"), e);
        return;
    }
    Refresh();
}

void TModuleGrid::Details(int row)
{
    // A row number outside the view's rows does nothing.
    if (row < 0 || size_t(row) >= m_view.Rows().size())
        return;
    const TModuleRow r = m_view.Rows().at(size_t(row));
    const int model = r.model.toInt();
    // The module's input rows are updated from the row's data before details are asked for.
    m_program.UpdateModuleInputs(r.address, model, r.values, r.data.toLongLong());
    emit detailsRequested(r.address, r.locationcode, model);
}

void TModuleGrid::ChooseLocation(int row, int location)
{
    if (row < 0 || size_t(row) >= m_view.Rows().size())
        return;
    const int from = m_view.Rows().at(size_t(row)).locationcode;
    try {
        // False means the location code is already another module's, which the table's unique key
        // forbids.
        if (!m_view.AssignLocation(from, location)) {
            // The location belongs to another module already (the table's unique key).
            m_program.SetStatusPanel(1, TModuleView::kLocationInUse);
            m_program.Log(TModuleView::kWriteError);
        }
    } catch (const std::exception &e) {
        m_program.LogException(QStringLiteral("tblModDisplay"), e);
    }
    // The model is refreshed even after a failure, so the grid shows what is stored.
    Refresh();
}

void TModuleGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A grid that was hidden while data changed catches up as it shows.
    RefreshTimer();
}

int TModuleGrid::ColumnWidth(int column) const
{
    // A hidden column counts as 0 wide, whatever size the header still holds for it.
    return ColumnHidden(column) ? 0 : dbcgModules->horizontalHeader()->sectionSize(column);
}

bool TModuleGrid::ColumnHidden(int column) const { return dbcgModules->horizontalHeader()->isSectionHidden(column); }
