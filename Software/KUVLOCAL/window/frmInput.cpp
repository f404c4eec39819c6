/*
 * Implements the Inputs dialog declared in frmInput.h. TInputModel shows the rows of a TInputView
 * through TViewModel. It turns each edit into a TSetting, using SettingOf, and writes it with
 * TInputView::Set. TInputDelegate draws the gauge column from the part that data() gives under
 * kGaugeRole. TInputForm owns the view, model, table and timer: ShowModule picks the module, sizes
 * the columns and shows the window, FormShow reads the rows and resets the model, the timer
 * refreshes each second, and SetHold switches the model between read-only and editable.
 */
#include "frmInput.h"

#include "KuvLocal.h"
#include "dialogs/Dialogs.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using TSetting = TInputView::TSetting;

// An invalid variant gives empty text. Any other value goes through QString::number's default
// format with six significant digits, so 2.5 gives "2.5" and 1234567 gives "1.23457e+06".
QString Number(const QVariant &v) { return v.isValid() ? QString::number(v.toDouble()) : QString(); }

// The setting a column edits; false for a column that shows only.
bool SettingOf(int column, TSetting &setting)
{
    // Eleven columns map to a setting. Channel, name, the two state squares, the last change and
    // the gauge give false, so flags() and setData() treat them as display only.
    switch (column) {
    case TInputModel::colNC: setting = TSetting::NC; return true;
    case TInputModel::colDelay: setting = TSetting::DelaySecs; return true;
    case TInputModel::colRep: setting = TSetting::RepeatMins; return true;
    case TInputModel::colLowIn: setting = TSetting::LowerIn; return true;
    case TInputModel::colUpIn: setting = TSetting::UpperIn; return true;
    case TInputModel::colLowOut: setting = TSetting::LowerOut; return true;
    case TInputModel::colUpOut: setting = TSetting::UpperOut; return true;
    case TInputModel::colAlLow: setting = TSetting::AlarmLower; return true;
    case TInputModel::colAlHigh: setting = TSetting::AlarmUpper; return true;
    case TInputModel::colValue: setting = TSetting::Value; return true;
    case TInputModel::colUnit: setting = TSetting::Unit; return true;
    default: return false;
    }
}

// What a screen reader says of each column (the header shows a section over two columns once).
const char *const kColumnNames[TInputModel::kColumns] = {"Channel",
                                                         "Name",
                                                         "NC",
                                                         "In",
                                                         "Last change",
                                                         "St",
                                                         "Delay (sec)",
                                                         "Repeat (min)",
                                                         "Input range low",
                                                         "Input range high",
                                                         "Output value low",
                                                         "Output value high",
                                                         "Alarm value low",
                                                         "Alarm value high",
                                                         "Gauge",
                                                         "Value",
                                                         "Unit"};

} // namespace

// ---------------------------------------------------------------------------------------------
// The model

TInputModel::TInputModel(TInputView &view, QObject *parent) : TViewModel(view, parent) { }

QVariant TInputModel::data(const QModelIndex &index, int role) const
{
    // A stale index whose row lies beyond the rows of the last read gives an empty variant instead
    // of reaching at().
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TInputViewRow &r = m_view.Rows().at(size_t(index.row()));
    const int c = index.column();
    // The check state, colour squares and gauge part are answered before the role filter further
    // down, which would otherwise drop them.
    if (c == colNC && role == Qt::CheckStateRole)
        return r.nc.isValid() && r.nc.toBool() ? Qt::Checked : Qt::Unchecked;
    if (c == colInputState && role == Qt::DecorationRole)
        return QColor(TInputView::RawOn(r) ? kNavy : kLightYellow);
    if (c == colOutputState && role == Qt::DecorationRole)
        return QColor(TInputView::InAlarm(r) ? kRed : kGreen);
    // The part is measured against kGaugeWidth (100) and the delegate rescales it to the cell. A
    // digital module gets 0, so no red part is drawn.
    if (c == colGauge && role == kGaugeRole)
        return m_view.Model() == TInputView::kAnalogModel
            ? TInputView::GaugeWidth(r.lowerIn, r.upperIn, r.currentValue, TInputForm::kGaugeWidth)
            : 0;
    // The state squares show only a colour, so a screen reader gets a word instead. The other
    // columns fall through and read out their display text.
    if (role == Qt::AccessibleTextRole) {
        if (c == colInputState)
            return TInputView::RawOn(r) ? QStringLiteral("on") : QStringLiteral("off");
        if (c == colOutputState)
            return TInputView::InAlarm(r) ? QStringLiteral("alarm") : QStringLiteral("rest");
        if (c == colNC)
            return r.nc.isValid() && r.nc.toBool() ? QStringLiteral("NC") : QStringLiteral("NO");
    }
    // Roles such as tooltip or font get nothing, so the view uses its defaults.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)
        return {};
    switch (c) {
    case colInput: return QString::number(r.input);
    case colName: return r.name;
    case colLastChange: return r.lastChange.isValid() ? DateTimeToStr(r.lastChange) : QString();
    case colDelay: return r.delaySecs.isValid() ? QString::number(r.delaySecs.toLongLong()) : QString();
    case colRep: return r.repeatMins.isValid() ? QString::number(r.repeatMins.toLongLong()) : QString();
    case colLowIn: return Number(r.lowerIn);
    case colUpIn: return Number(r.upperIn);
    case colLowOut: return Number(r.lowerOut);
    case colUpOut: return Number(r.upperOut);
    case colAlLow: return Number(r.alarmLower);
    case colAlHigh: return Number(r.alarmUpper);
    case colValue:
        if (!r.translatedValue.isValid())
            return QString();
        // Display format "#0.00"; the edit starts from the value itself.
        return role == Qt::EditRole ? Number(r.translatedValue) : QString::number(r.translatedValue.toDouble(), 'f', 2);
    case colUnit: return r.unit;
    default: return {};
    }
}

QVariant TInputModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections go to the base class, so kColumnNames is indexed
    // only within 0..kColumns-1.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::AccessibleTextRole)
        return QString::fromLatin1(kColumnNames[section]);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colInput: return QStringLiteral("Channel");
    case colNC: return QStringLiteral("NC");
    case colInputState: return QStringLiteral("In");
    case colLastChange: return QStringLiteral("Last change");
    case colOutputState: return QStringLiteral("St");
    case colDelay: return QStringLiteral("Delay (sec)");
    case colRep: return QStringLiteral("Repeat (min)");
    // The upper columns of each range fall to the default and show nothing, so the caption on the
    // lower column heads both. The range caption can be emptied by FormShow when the window is
    // narrow.
    case colLowIn: return m_rangeCaption;
    case colLowOut: return QStringLiteral("Output value");
    case colAlLow: return QStringLiteral("Alarm value");
    case colGauge: return QStringLiteral("Value");
    case colUnit: return QStringLiteral("Unit");
    default: return QString();
    }
}

Qt::ItemFlags TInputModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    TSetting setting;
    // Nothing is editable outside hold mode, and no column without a setting is ever editable.
    if (!m_editable || !SettingOf(index.column(), setting))
        return f;
    if (index.column() == colNC)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool TInputModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TSetting setting;
    if (!index.isValid() || index.row() >= rowCount() || !m_editable || !SettingOf(index.column(), setting))
        return false;
    const TInputViewRow &r = m_view.Rows().at(size_t(index.row()));
    QVariant stored;
    if (index.column() == colNC) {
        if (role != Qt::CheckStateRole)
            return false;
        // The checked state is stored as a bool, true only for Qt::Checked.
        stored = value.toInt() == Qt::Checked;
    } else {
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString();
        // The unit is stored as typed, even empty, before the empty check that turns other fields
        // into null.
        if (index.column() == colUnit) {
            stored = text;
        } else if (text.trimmed().isEmpty()) {
            stored = QVariant(); // an emptied field is stored empty
        } else if (index.column() == colDelay || index.column() == colRep) {
            // Delay and repeat take whole numbers only. For example, "12" stores 12, while "1.5"
            // shows the message and returns false, so the cell keeps its old value.
            bool ok = false;
            const qint64 n = text.trimmed().toLongLong(&ok);
            if (!ok) {
                if (OnBadValue)
                    OnBadValue(QStringLiteral("'%1' is not a valid integer value").arg(text));
                return false;
            }
            stored = n;
        } else {
            double d = 0;
            if (!TInputView::ParseNumber(text, d)) {
                if (OnBadValue)
                    OnBadValue(QStringLiteral("'%1' is not a valid floating point value").arg(text));
                return false;
            }
            stored = d;
        }
    }
    // The setting is written, and the view is read again so the row shows what was stored. A
    // failed write or read goes to OnError and the edit is refused.
    try {
        m_view.Set(r.id, setting, stored);
        m_view.Read();
    } catch (const std::exception &e) {
        if (OnError)
            OnError(e);
        return false;
    }
    // The whole row is signalled, since a changed setting can change other columns of the row as
    // well, such as the scaled value or the alarm square.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumns - 1));
    return true;
}

void TInputModel::SetEditable(bool on)
{
    if (m_editable == on)
        return;
    m_editable = on;
    // Editability is a flag change, which no item signal reports, so a reset makes the view ask
    // flags() again for every cell.
    Reset();
}

void TInputModel::SetRangeCaption(const QString &caption)
{
    if (m_rangeCaption == caption)
        return;
    m_rangeCaption = caption;
    // Only the lower input-range column carries this caption, so only that section is signalled.
    emit headerDataChanged(Qt::Horizontal, colLowIn, colLowIn);
}

void TInputDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != TInputModel::colGauge) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The bar sits 2 px inside the cell on the sides and 4 px at top and bottom. For example, a
    // 110×23 cell gives a 106×15 bar.
    const QRect bar = option.rect.adjusted(2, 4, -2, -4);
    painter->fillRect(bar, QColor(TInputModel::kMoneyGreen));
    // The part is worked out for the gauge's own width; drawn in the width the cell has.
    const int part = index.data(TInputModel::kGaugeRole).toInt();
    // The red width scales the part from kGaugeWidth to the bar with integer division. For
    // example, part 40 on a 106 px bar gives 106*40/100 = 42 px.
    if (part > 0)
        painter->fillRect(QRect(bar.topLeft(), QSize(bar.width() * part / TInputForm::kGaugeWidth, bar.height())),
                          QColor(TInputModel::kRed));
}

// ---------------------------------------------------------------------------------------------
// The window

TInputForm::TInputForm(TKuvLocal &program, QWidget *parent)
    : QDialog(parent), m_program(program), m_view(*program.Database())
{
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(QStringLiteral("Inputs"));
    auto *layout = new QVBoxLayout(this);
    // The model, the table and the delegate are children of the dialog, so they are deleted with
    // it.
    m_model = new TInputModel(m_view, this);
    m_model->OnBadValue = [this](const QString &text) {
        MessageDlg(text, windowTitle(), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Error);
    };
    m_model->OnError = [this](const std::exception &e) {
        // Failed writes are logged under the table's name and not shown to the operator. Bad
        // typing, by contrast, gets a message box.
        m_program.LogException(QStringLiteral("tblInputDisplay"), e);
    };
    dbcgInputs = new QTableView(this);
    dbcgInputs->setObjectName(QStringLiteral("dbcgInputs"));
    dbcgInputs->setAccessibleName(QStringLiteral("Inputs"));
    dbcgInputs->setModel(m_model);
    dbcgInputs->setItemDelegate(new TInputDelegate(dbcgInputs));
    dbcgInputs->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key starts an edit, but only cells that flags() marks editable take one, so outside hold
    // mode typing does nothing.
    dbcgInputs->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    dbcgInputs->verticalHeader()->hide();
    dbcgInputs->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbcgInputs->verticalHeader()->setDefaultSectionSize(kRowHeight);
    dbcgInputs->horizontalHeader()->setSectionsMovable(false);
    dbcgInputs->horizontalHeader()->setStretchLastSection(true);
    // The table's least height is the header plus 8 rows of 23 px (184 px) plus the frame on both
    // sides.
    dbcgInputs->setMinimumHeight(dbcgInputs->horizontalHeader()->sizeHint().height() + kVisibleRows * kRowHeight +
                                 2 * dbcgInputs->frameWidth());
    layout->addWidget(dbcgInputs);
    auto *bottom = new QHBoxLayout;
    chkHold = new QCheckBox(QStringLiteral("Edit settings"), this);
    chkHold->setObjectName(QStringLiteral("chkHold"));
    pnlHold = new QLabel(QStringLiteral("Datacollection on hold ..."), this);
    pnlHold->setObjectName(QStringLiteral("pnlHold"));
    pnlHold->setVisible(false);
    bottom->addWidget(chkHold);
    bottom->addWidget(pnlHold, 1);
    layout->addLayout(bottom);
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(kRefreshMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TInputForm::tmrRefreshTimer);
    // The timer runs for the dialog's whole life. tmrRefreshTimer itself skips the read while the
    // window is hidden.
    tmrRefresh->start();
    // Leaving an edit posts what it holds at once (the upper range among them).
    connect(dbcgInputs->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { dbcgInputs->setFocus(); });
}

TInputForm::~TInputForm() = default;

void TInputForm::ShowModule(int address, int location, int model)
{
    try {
        // If selecting the module fails, the error is logged and the window is still arranged and
        // shown for the view as it stands.
        m_view.SetModule(address, location, model);
    } catch (const std::exception &e) {
        m_program.LogException(QStringLiteral("dbbtnDetailsClick"), e);
    }
    // ArrangeColumns must come first, since it sets the table's minimum width used just below.
    ArrangeColumns();
    const bool analog = model == TInputView::kAnalogModel;
    const int wanted = analog ? kAnalogWidth : kDigitalWidth;
    // The width of the model is the least; the columns' own widths may ask for more.
    setMinimumWidth(std::max(
        wanted, dbcgInputs->minimumWidth() + layout()->contentsMargins().left() + layout()->contentsMargins().right()));
    resize(minimumWidth(), sizeHint().height());
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // show() gives no show event when the window is already visible, so FormShow is called
    // directly to read the new module's rows in that case as well.
    show();
    FormShow();
    raise();
    activateWindow();
}

void TInputForm::ArrangeColumns()
{
    const bool analog = m_view.Model() == TInputView::kAnalogModel;
    QHeaderView *header = dbcgInputs->horizontalHeader();
    int total = 0;
    for (int c = 0; c < TInputModel::kColumns; ++c) {
        // A digital module has no ranges, gauge, value or unit.
        const bool shown = analog || c < TInputModel::colLowIn;
        header->setSectionHidden(c, !shown);
        if (!shown)
            continue;
        // Each column is at least as wide as its header hint. The name column gets at least 150
        // px, the last change fits a sample date plus 12 px, the gauge gets kGaugeWidth plus 4 px,
        // and the rest get at least 50 px.
        int width = header->sectionSizeHint(c);
        if (c == TInputModel::colName)
            width = std::max(width, 150);
        else if (c == TInputModel::colLastChange)
            width = std::max(width,
                             dbcgInputs->fontMetrics().horizontalAdvance(QStringLiteral("00-00-0000 00:00:00")) + 12);
        else if (c == TInputModel::colGauge)
            width = std::max(width, kGaugeWidth + 4);
        else
            width = std::max(width, 50);
        header->resizeSection(c, width);
        total += width;
    }
    // The sum of the shown columns, the vertical scroll bar and the frame on both sides becomes
    // the table's least width, so no column is cut when the window is at its minimum.
    dbcgInputs->setMinimumWidth(total + dbcgInputs->verticalScrollBar()->sizeHint().width() +
                                2 * dbcgInputs->frameWidth());
}

void TInputForm::FormShow()
{
    setWindowTitle(m_view.Caption());
    // At least 600 px, such as the analog width of 1024, gives the caption. The digital width of
    // 534 empties it, and its range columns are hidden anyway.
    m_model->SetRangeCaption(width() >= kRangeCaptionWidth ? QStringLiteral("Input Range") : QString());
    try {
        // A failed read is logged. The reset still runs, so the table shows whatever rows the view
        // holds.
        m_view.Read();
    } catch (const std::exception &e) {
        m_program.LogException(QStringLiteral("tblInputDisplay"), e);
    }
    // The reset always runs, unlike TViewModel::Refresh, which resets only when the read reports
    // other rows.
    m_model->Reset();
}

void TInputForm::tmrRefreshTimer()
{
    // In hold mode the rows are not read again, so an open edit is not thrown away by a reset.
    if (!isVisible() || m_program.EditSettings())
        return;
    try {
        m_model->Refresh();
    } catch (const std::exception &e) {
        // Errors while the rows are read or painted are passed over; the next second tries again.
        Q_UNUSED(e);
    }
}

void TInputForm::SetHold(bool hold)
{
    pnlHold->setVisible(hold);
    // The edit is left while the cell is still editable. Once SetEditable(false) has run, setData
    // refuses every write.
    if (!hold)
        dbcgInputs->setFocus(); // an open edit is left, and so posted
    m_model->SetEditable(hold);
}

void TInputForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TInputForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each time the window becomes active, its caption and rows are read again through FormShow.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormShow();
}
