/*
 * A logbook viewer: a read-only grid showing a moving window of entries from TLogbookPages, a
 * separate scroll bar over the whole count, filters below, and a memo for the current entry. The
 * model serves only the rows from Top() onward that fit, reading each one through m_pages.Row.
 * FitWindow keeps that window and the scroll bar in line with the grid's height and the entry
 * count. The current entry is held as both an index (m_current) and a record number
 * (m_currentRecord). Sync, run each second and before every move, reads the logbook again and
 * finds the current entry by its number. A typed memo is written by PostMemo before the current
 * entry changes, and when focus leaves the memo, the filter changes, the operator exports or the
 * viewer closes.
 */
#include "lgbfrm.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "Export.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "OperatorAccounts.h"
#include "TypedTables.h"
#include "dialogs/Dialogs.h"
#include "sysutils/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace {

constexpr int kLogbookTextNoticeLabel = 536;
constexpr int kLogbookTextCaption = 119;
constexpr int kLogbookTextFiltered1 = 113;
constexpr int kLogbookTextHideTexts = 640;
constexpr int kLogbookTextLarge = 532;
constexpr int kLogbookTextSlow = 533;
constexpr int kLogbookTextArchiveHint = 534;
// In the order of the columns in TLogbookWindowModel::data: date, time, sequence number, alarm,
// operator or serviceman, event.
constexpr int kColumnTitles[TLogbookWindowModel::kColumns] = {
    TextNr::kDate,    TextNr::kTime, TextNr::kLogSequence, TextNr::kAlarm, TextNr::kLogServicemanOrOperator,
    TextNr::kLogEvent};
constexpr int kRefreshMs = 1000;
// The number filter starts on 1000 to 9999; the spin boxes accept 1 to 9999.
constexpr int kNumberFrom = 1000;
constexpr int kNumberTill = 9999;
constexpr int kWheelRows = 3;
constexpr int kMinWidth = 580;
constexpr int kMinHeight = 452;
// What a column title needs beside its text: the header's margins and its sort mark's room.
constexpr int kTitleMargin = 16;

} // namespace

// --- The notice ----------------------------------------------------------------------------------

TfrmLogboekProgress::TfrmLogboekProgress(TdmKuv &dm, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogboekProgress"));
    // The notice has only a title bar, so the operator cannot close it; FormShow closes it once
    // the logbook is shown.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(dm.Taal().TaalTekst(TextNr::kLogbook));
    Label1 = new QLabel(dm.Taal().TaalTekst(kLogbookTextNoticeLabel), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
}

// --- The grid's rows -----------------------------------------------------------------------------

TLogbookWindowModel::TLogbookWindowModel(TdmKuv &dm, TLogbookPages &pages, QObject *parent)
    : QAbstractTableModel(parent), m_dm(dm), m_pages(pages)
{ }

int TLogbookWindowModel::rowCount(const QModelIndex &parent) const
{
    // Rows left from the top, at most the window's size. For example, with 105 entries, a top of
    // 100 and a window of 20 rows, this gives 5; a top past the end gives 0.
    return parent.isValid() ? 0 : std::clamp(m_pages.RowCount() - m_top, 0, m_rows);
}

int TLogbookWindowModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TLogbookWindowModel::data(const QModelIndex &index, int role) const
{
    // The accessible text is the same as the shown text, so a screen reader hears each cell as it
    // is drawn.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    try {
        // The model row is relative to the window, and the pages are indexed from the first entry.
        const TLogbookRow &r = m_pages.Row(m_top + index.row());
        switch (index.column()) {
        case 0: return r.datum.isValid() ? DateToStr(r.datum) : QString();
        case 1: return r.tijd.isValid() ? TimeToStr(r.tijd) : QString();
        case 2: return r.alarmVolgnummer.isValid() ? QString::number(r.alarmVolgnummer.toInt()) : QString();
        // Entries with record number 0 show no alarm text. ShowInterfaceTexts follows the
        // hide-texts box.
        case 3: return r.recordNo != 0 ? r.TextMelding(m_dm.ShowInterfaceTexts) : QString();
        case 4: return r.OprServ();
        case 5: return r.gebeurtenis;
        default: return {};
        }
    } catch (const EDBEngineError &e) {
        // The grid draws again at the next tick; the failure is noted once per row drawn.
        m_dm.WriteConsoleLog(QStringLiteral("Logboek: ") + e.message());
        // On a failure the cell is drawn empty rather than ending the paint.
        return {};
    }
}

QVariant TLogbookWindowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return m_titles.at(std::size_t(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TLogbookWindowModel::SetWindow(int top, int rows)
{
    beginResetModel();
    // The top is at least 0 and the window at least one row. The reset makes the view ask for
    // every cell again.
    m_top = std::max(0, top);
    m_rows = std::max(1, rows);
    endResetModel();
}

void TLogbookWindowModel::Reset()
{
    // Nothing in the model changes here. The view is told to draw again because the pages under it
    // were read anew or filtered.
    beginResetModel();
    endResetModel();
}

// --- The viewer ----------------------------------------------------------------------------------

TfrmLogboek::TfrmLogboek(TdmKuv &dm, QWidget *parent, QDialog *notice)
    : QDialog(parent), m_dm(dm), m_pages(dm.Database()), m_notice(notice)
{
    setObjectName(QStringLiteral("frmLogboek"));
    setMinimumSize(kMinWidth, kMinHeight);
    Build();
    SetCaptions();
}

TfrmLogboek::~TfrmLogboek() = default;

void TfrmLogboek::Build()
{
    TTaal &taal = m_dm.Taal();
    m_model = new TLogbookWindowModel(m_dm, m_pages, this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own scroll bar stays off because the model holds only the visible window; sbGrid
    // scrolls over the whole logbook instead.
    DBGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->setWordWrap(false);
    DBGrid1->verticalHeader()->hide();
    // A fixed row height lets VisibleRows divide the viewport height by one row height.
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setAccessibleName(taal.TaalTekst(kLogbookTextCaption));
    // Keys are taken on the grid and the wheel on its viewport; eventFilter turns both into moves
    // over the whole logbook.
    DBGrid1->installEventFilter(this);
    DBGrid1->viewport()->installEventFilter(this);
    sbGrid = new QScrollBar(Qt::Vertical, this);
    sbGrid->setObjectName(QStringLiteral("sbGrid"));
    // The scroll bar takes no focus, so the keys stay with the grid.
    sbGrid->setFocusPolicy(Qt::NoFocus);
    connect(sbGrid, &QScrollBar::valueChanged, this, [this](int top) {
        FormGuard::Run(m_dm, this, [&] {
            Sync();
            // Sync may already have moved the window to fit a new count. The window moves only
            // when the bar asks for another top, and the current row is marked again if it is in
            // view.
            if (top != m_model->Top()) {
                m_model->SetWindow(top, VisibleRows());
                FitWindow();
                ShowCurrent();
            }
        });
    });
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        FormGuard::Run(m_dm, this, [&] {
            // The entry clicked, as the grid showed it: found again by its number after the logbook
            // is read anew, never the row that took its place.
            const qint64 clicked = m_pages.Row(m_model->Top() + index.row()).recordNo;
            Sync();
            // If the clicked entry is gone after the read, the current entry stays as it was.
            if (const std::optional<int> at = m_pages.IndexOf(clicked))
                SetCurrentRow(*at);
        });
    });

    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    dbmMemo = new QPlainTextEdit(this);
    dbmMemo->setObjectName(QStringLiteral("dbmMemo"));
    dbmMemo->setTabChangesFocus(true);
    // The memo is at most four lines high.
    dbmMemo->setMaximumHeight(dbmMemo->fontMetrics().lineSpacing() * 4);
    Label7->setBuddy(dbmMemo);
    connect(dbmMemo, &QPlainTextEdit::textChanged, this, &TfrmLogboek::dbmMemoChange);
    // Watched so that losing focus writes the memo (see eventFilter).
    dbmMemo->installEventFilter(this);

    cbFiltered1 = new QCheckBox(this);
    cbFiltered1->setObjectName(QStringLiteral("cbFiltered1"));
    cbFiltered2 = new QCheckBox(this);
    cbFiltered2->setObjectName(QStringLiteral("cbFiltered2"));
    cbFiltered3 = new QCheckBox(this);
    cbFiltered3->setObjectName(QStringLiteral("cbFiltered3"));
    cbFiltered4 = new QCheckBox(this);
    cbFiltered4->setObjectName(QStringLiteral("cbFiltered4"));
    cbVerbergTeksten = new QCheckBox(this);
    cbVerbergTeksten->setObjectName(QStringLiteral("cbVerbergTeksten"));
    dtmpVan = new QDateEdit(this);
    dtmpVan->setObjectName(QStringLiteral("dtmpVan"));
    dtmpTot = new QDateEdit(this);
    dtmpTot->setObjectName(QStringLiteral("dtmpTot"));
    const QLocale locale(taal.English() ? QLocale::English : QLocale::Dutch);
    for (QDateEdit *d : {dtmpVan, dtmpTot}) {
        d->setCalendarPopup(true);
        d->setLocale(locale);
        d->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        d->setEnabled(false);
        // A date change applies the date filter again, and its handler reads both dates. FormShow
        // sets the dates with signals blocked, so no filter runs there.
        connect(d, &QDateEdit::dateChanged, this, &TfrmLogboek::cbFiltered1Click);
    }
    meVan = new QSpinBox(this);
    meVan->setObjectName(QStringLiteral("meVan"));
    meTot = new QSpinBox(this);
    meTot->setObjectName(QStringLiteral("meTot"));
    for (QSpinBox *s : {meVan, meTot}) {
        s->setRange(1, kNumberTill);
        s->setEnabled(false);
    }
    // Values are set before the handlers are connected, so building the form applies no number
    // filter.
    meVan->setValue(kNumberFrom);
    meTot->setValue(kNumberTill);
    for (QSpinBox *s : {meVan, meTot})
        connect(s, &QSpinBox::valueChanged, this, &TfrmLogboek::cbFiltered2Click);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setEnabled(false);
    edAlarm = new QComboBox(this);
    edAlarm->setObjectName(QStringLiteral("edAlarm"));
    edAlarm->setEnabled(false);
    // The alarm filter and both lists open only with the location filter (see cbFiltered3Click).
    cbFiltered4->setEnabled(false);
    // A filter follows its box however it is ticked: a click, the space bar or a screen reader's toggle.
    connect(cbFiltered1, &QCheckBox::toggled, this, &TfrmLogboek::cbFiltered1Click);
    connect(cbFiltered2, &QCheckBox::toggled, this, &TfrmLogboek::cbFiltered2Click);
    connect(cbFiltered3, &QCheckBox::toggled, this, &TfrmLogboek::cbFiltered3Click);
    connect(cbFiltered4, &QCheckBox::toggled, this, &TfrmLogboek::cbFiltered4Click);
    connect(cbVerbergTeksten, &QCheckBox::toggled, this, &TfrmLogboek::cbVerbergTekstenClick);
    // activated comes only from the operator's choice, not from setCurrentIndex, so filling or
    // resetting a list runs no filter.
    connect(DBLookupComboBox1, &QComboBox::activated, this, &TfrmLogboek::dblcLokCodeCloseUp);
    connect(edAlarm, &QComboBox::activated, this, &TfrmLogboek::edAlarmCloseUp);

    btnExport = new QPushButton(this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    connect(btnExport, &QPushButton::clicked, this, &TfrmLogboek::btnExportClick);
    sbExit = new QPushButton(this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    // Not an auto-default button, so Return in the grid or the memo does not close the viewer.
    sbExit->setAutoDefault(false);
    connect(sbExit, &QPushButton::clicked, this, &QDialog::accept);
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(kRefreshMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmLogboek::tmrRefreshTimer);

    auto *grid = new QHBoxLayout;
    grid->setSpacing(0);
    grid->addWidget(DBGrid1, 1);
    grid->addWidget(sbGrid);
    auto *filters = new QGridLayout;
    filters->addWidget(cbFiltered1, 0, 0);
    filters->addWidget(Label2, 0, 1);
    filters->addWidget(dtmpVan, 0, 2);
    filters->addWidget(Label3, 0, 3);
    filters->addWidget(dtmpTot, 0, 4);
    filters->addWidget(cbFiltered2, 1, 0);
    filters->addWidget(meVan, 1, 2);
    filters->addWidget(meTot, 1, 4);
    filters->addWidget(cbFiltered3, 2, 0);
    filters->addWidget(DBLookupComboBox1, 2, 2, 1, 3);
    filters->addWidget(cbFiltered4, 3, 0);
    filters->addWidget(edAlarm, 3, 2, 1, 3);
    filters->addWidget(cbVerbergTeksten, 4, 0, 1, 5);
    // The empty sixth column takes the spare width, so the controls stay on the left.
    filters->setColumnStretch(5, 1);
    auto *memo = new QVBoxLayout;
    memo->addWidget(Label7);
    memo->addWidget(dbmMemo);
    memo->addStretch(1);
    auto *lower = new QHBoxLayout;
    lower->addLayout(filters, 1);
    lower->addLayout(memo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    buttons->addWidget(sbExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(lower);
    layout->addLayout(buttons);
    // Tab follows the reading order: the grid, each filter with the values it filters on, the memo
    // on the right, then the buttons.
    QWidget *order[] = {DBGrid1,     cbFiltered1,       dtmpVan,     dtmpTot, cbFiltered2,      meVan,   meTot,
                        cbFiltered3, DBLookupComboBox1, cbFiltered4, edAlarm, cbVerbergTeksten, dbmMemo, btnExport,
                        sbExit};
    // Each widget is chained to the next one in the array.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmLogboek::SetCaptions()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kLogbookTextCaption));
    QCheckBox *boxes[] = {cbFiltered1, cbFiltered2, cbFiltered3, cbFiltered4};
    // The four boxes take consecutive text numbers, starting at kLogbookTextFiltered1.
    for (int i = 0; i < 4; ++i)
        boxes[i]->setText(taal.TaalTekst(kLogbookTextFiltered1 + i));
    Label2->setText(taal.TaalTekst(TextNr::kOf));
    Label3->setText(taal.TaalTekst(TextNr::kTo));
    btnExport->setText(taal.TaalTekst(TextNr::kExport));
    Label7->setText(taal.TaalTekst(TextNr::kMemo));
    sbExit->setText(taal.TaalTekst(TextNr::kExit));
    cbVerbergTeksten->setText(taal.TaalTekst(kLogbookTextHideTexts));
    std::array<QString, TLogbookWindowModel::kColumns> titles;
    for (std::size_t i = 0; i < titles.size(); ++i)
        titles.at(i) = taal.TaalTekst(kColumnTitles[i]);
    // The model hands these titles out through headerData; FormShow measures them for the column
    // widths.
    m_model->SetTitles(titles);
    // The controls beside a check box are named by it and by their label.
    dtmpVan->setAccessibleName(cbFiltered1->text() + QLatin1Char(' ') + Label2->text());
    dtmpTot->setAccessibleName(cbFiltered1->text() + QLatin1Char(' ') + Label3->text());
    meVan->setAccessibleName(cbFiltered2->text() + QLatin1Char(' ') + Label2->text());
    meTot->setAccessibleName(cbFiltered2->text() + QLatin1Char(' ') + Label3->text());
    DBLookupComboBox1->setAccessibleName(taal.TaalTekst(TextNr::kLogLocationName));
    edAlarm->setAccessibleName(taal.TaalTekst(TextNr::kLogAlarmDescription));
    dbmMemo->setAccessibleName(Label7->text());
}

void TfrmLogboek::FillLocations()
{
    DBLookupComboBox1->clear();
    FormGuard::Run(m_dm, this, [&] {
        // Each location's key is the item's data; FillAlarms and dblcLokCodeCloseUp read it back
        // through currentData.
        for (const LogbookChoices::TChoice &location : LogbookChoices::Locations(m_dm.Database()))
            DBLookupComboBox1->addItem(location.naam, location.key);
    });
}

void TfrmLogboek::FillAlarms()
{
    edAlarm->clear();
    // With no location chosen, the alarm list stays empty.
    if (DBLookupComboBox1->currentIndex() < 0)
        return;
    const int location = DBLookupComboBox1->currentData().toInt();
    FormGuard::Run(m_dm, this, [&] {
        for (const LogbookChoices::TChoice &alarm : LogbookChoices::Alarms(m_dm.Database(), location))
            edAlarm->addItem(alarm.naam, alarm.key);
    });
}

void TfrmLogboek::FormShow()
{
    {
        const QSignalBlocker blockVan(dtmpVan);
        const QSignalBlocker blockTot(dtmpTot);
        // Both dates start on today, for when the date filter is first ticked.
        dtmpVan->setDate(Date());
        dtmpTot->setDate(Date());
    }
    // Export needs the export right; btnExportClick checks the same right again.
    btnExport->setEnabled((m_dm.Operator().rights & OperatorRights::kExporteren) != 0);
    FillLocations();
    // Applies the filter the form holds now. On the first show, no box is ticked.
    FormGuard::Run(m_dm, this, [&] { m_pages.SetFilter(m_filter); });
    // The widths of the viewer closed last; until then, widths by what a column holds: its title
    // and its values whole (dates, times and numbers are digits, wider than the average letter).
    const QFontMetrics metrics(DBGrid1->font());
    const QFontMetrics titleMetrics(DBGrid1->horizontalHeader()->font());
    // Dates, times and numbers are digits, so the letter width is the wider of the average
    // character and '0'.
    const int letter = std::max(metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0')));
    // Characters per column; for example, a letter width of 7 gives the date column 84 pixels,
    // unless its title is wider.
    const int chars[TLogbookWindowModel::kColumns] = {12, 10, 8, 40, 24, 30};
    int gridWidth = DBGrid1->frameWidth() * 2 + sbGrid->sizeHint().width();
    for (int i = 0; i < TLogbookWindowModel::kColumns; ++i) {
        // Widths kept by FormClose when a viewer last closed; 0 means none was kept for that
        // column.
        const int kept = m_dm.LogboekColumnWidths.at(std::size_t(i));
        const int title =
            titleMetrics.horizontalAdvance(m_model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString()) +
            kTitleMargin;
        DBGrid1->setColumnWidth(i, kept > 0 ? kept : std::max(letter * chars[i], title));
        gridWidth += DBGrid1->columnWidth(i);
    }
    // The form asks for the width that shows every column (the screen bounds it when it opens).
    if (width() < gridWidth + 2 * layout()->contentsMargins().left())
        resize(gridWidth + 2 * layout()->contentsMargins().left(), height());
    // The count Sync compares against when it decides whether the operator is following the newest
    // entries.
    m_lastCount = m_pages.RowCount();
    FitWindow();
    // Opens on the newest entry. In an empty logbook the clamp gives -1, and nothing is current.
    SetCurrentRow(m_pages.RowCount() - 1);
    if (m_pages.RowCount() > kWarnAbove) {
        TTaal &taal = m_dm.Taal();
        MessageDlg(taal.TaalTekst(kLogbookTextLarge) + QLatin1Char('\n') + taal.TaalTekst(kLogbookTextSlow) +
                       QLatin1Char('\n') + taal.TaalTekst(kLogbookTextArchiveHint),
                   taal.TaalTekst(TextNr::kLogbook), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Information);
    }
    // The notice closes only after the read and any size warning.
    if (m_notice)
        m_notice->close();
    // The timer starts only after the first read and positioning, so the first tick does not race
    // with them.
    tmrRefresh->start();
}

void TfrmLogboek::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Maximised on the first show only; later shows keep the size the operator left.
    if (!m_shown) {
        m_shown = true;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // The number of rows that fit depends on the grid's height, so the window and scroll bar are
    // fitted again on every show and resize.
    FitWindow();
    ShowCurrent();
}

void TfrmLogboek::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FitWindow();
    ShowCurrent();
}

int TfrmLogboek::VisibleRows() const
{
    const int rowHeight = std::max(1, DBGrid1->verticalHeader()->defaultSectionSize());
    // For example, a 400-pixel viewport with 21-pixel rows shows 19 rows. The result is never
    // below 1, so the bar's page step and the window are never empty.
    return std::max(1, DBGrid1->viewport()->height() / rowHeight);
}

void TfrmLogboek::FitWindow()
{
    const int visible = VisibleRows();
    const int count = m_pages.RowCount();
    // For example, 100 entries with 19 visible gives a highest top of 81; fewer entries than
    // visible rows give 0.
    const int maxTop = std::max(0, count - visible);
    const int top = std::clamp(m_model->Top(), 0, maxTop);
    // The window is set again only when the top had to be clamped, or when it holds a different
    // number of rows than now fit, such as after entries were added or the grid grew.
    if (top != m_model->Top() || m_model->rowCount() != std::min(visible, count - top))
        m_model->SetWindow(top, visible);
    // Blocked so that setting the bar does not run its handler, which would Sync again.
    const QSignalBlocker block(sbGrid);
    sbGrid->setRange(0, maxTop);
    sbGrid->setPageStep(visible);
    sbGrid->setValue(top);
}

void TfrmLogboek::MoveBy(int rows)
{
    FormGuard::Run(m_dm, this, [&] {
        // Whether an entry was current is taken before Sync, which can clear it.
        const bool shown = m_current >= 0;
        Sync();
        // From the entry shown, wherever the logbook read anew puts it; when it is gone nothing is
        // current, and the next move starts from the top.
        if (shown && m_current < 0)
            return;
        // From no current entry (-1), Down gives row 0 and Up is clamped to 0, so the move starts
        // at the top.
        SetCurrentRow(m_current + rows);
    });
}

void TfrmLogboek::Sync()
{
    // Decided before the read: unfiltered, and on the last entry of the count known so far.
    const bool following = !Filtered() && m_current == m_lastCount - 1;
    // When Refresh reports false, the model, window and current entry are left as they are.
    if (!m_pages.Refresh())
        return;
    const int count = m_pages.RowCount();
    m_lastCount = count;
    m_model->Reset();
    FitWindow();
    // The current entry is found again by its record number, not by its old index.
    const std::optional<int> at = m_currentRecord != 0 ? m_pages.IndexOf(m_currentRecord) : std::nullopt;
    // m_currentRecord is 0 when nothing was current. For an empty logbook, m_current -1 equals
    // m_lastCount - 1, so the first entry to arrive becomes current.
    if (following && (at || m_currentRecord == 0)) {
        // On the last row before: follow the new entries.
        SetCurrentRow(count - 1);
        return;
    }
    if (at) {
        m_current = *at;
        ShowCurrent();
        return;
    }
    // The entry shown is gone (another program deleted it): nothing is current, never a neighbour.
    // A memo typed for it is refused and said; else the operator is told here.
    if (m_memoDirty)
        PostMemo();
    else if (m_currentRecord != 0)
        FormGuard::Tell(m_dm, this, m_dm.Taal().TaalTekst(TextNr::kRowGone),
                        QStringLiteral("logbook entry %1 was deleted by another program").arg(m_currentRecord));
    m_current = -1;
    m_currentRecord = 0;
    // The selection is cleared and the memo emptied for the missing entry.
    ShowCurrent();
    LoadMemo();
}

void TfrmLogboek::SetCurrentRow(int row)
{
    const int count = m_pages.RowCount();
    // Posted first, so a typed memo goes to the entry it was typed for, before m_current changes.
    PostMemo();
    // For example, 50 entries with row 60 gives 49, and row -3 gives 0.
    m_current = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    m_currentRecord = 0;
    if (m_current >= 0)
        FormGuard::Run(m_dm, this, [&] { m_currentRecord = m_pages.Row(m_current).recordNo; });
    if (m_current >= 0) {
        const int visible = VisibleRows();
        // The window scrolls as little as needed. For example, with top 10, 19 visible rows and
        // current 30, the top becomes 12 so that row 30 is the last one shown.
        int top = m_model->Top();
        if (m_current < top)
            top = m_current;
        else if (m_current >= top + visible)
            top = m_current - visible + 1;
        if (top != m_model->Top()) {
            m_model->SetWindow(top, visible);
            FitWindow();
        }
    }
    ShowCurrent();
    LoadMemo();
}

void TfrmLogboek::ShowCurrent()
{
    const int row = m_current - m_model->Top();
    // A current entry outside the window shows no selection; the entry stays current.
    if (m_current < 0 || row < 0 || row >= m_model->rowCount()) {
        DBGrid1->selectionModel()->clearSelection();
        return;
    }
    // The column of the grid's current cell is kept, so a move changes only the row.
    const QModelIndex index = m_model->index(row, std::max(0, DBGrid1->currentIndex().column()));
    DBGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

const TLogbookRow *TfrmLogboek::CurrentEntry()
{
    if (m_current < 0)
        return nullptr;
    const TLogbookRow &row = m_pages.Row(m_current);
    // A row whose record number is 0 is taken as no entry, and its memo cannot be shown or
    // written.
    return row.recordNo != 0 ? &row : nullptr;
}

QString TfrmLogboek::CellText(int row, int column)
{
    const int top = m_model->Top();
    // A row outside the window moves the window so that it starts there. FitWindow may clamp that
    // top, so the index is taken against the top as it stands afterwards.
    if (row < top || row >= top + m_model->rowCount()) {
        m_model->SetWindow(row, m_model->rowCount());
        FitWindow();
    }
    return m_model->data(m_model->index(row - m_model->Top(), column), Qt::DisplayRole).toString();
}

bool TfrmLogboek::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A page is one row less than the rows shown, so one row stays in view across the move; it
        // is at least 1.
        const int page = std::max(1, m_model->rowCount() - 1);
        switch (key->key()) {
        case Qt::Key_Up: MoveBy(-1); return true;
        case Qt::Key_Down: MoveBy(1); return true;
        case Qt::Key_PageUp: MoveBy(-page); return true;
        case Qt::Key_PageDown: MoveBy(page); return true;
        case Qt::Key_Home:
            // Ctrl+Home and Ctrl+End read the logbook again and go to the first or last entry.
            // Home and End alone are left to the grid.
            if (key->modifiers() & Qt::ControlModifier) {
                FormGuard::Run(m_dm, this, [&] {
                    Sync();
                    SetCurrentRow(0);
                });
                return true;
            }
            break;
        case Qt::Key_End:
            if (key->modifiers() & Qt::ControlModifier) {
                FormGuard::Run(m_dm, this, [&] {
                    Sync();
                    SetCurrentRow(m_pages.RowCount() - 1);
                });
                return true;
            }
            break;
        default: break;
        }
    }
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // For example, one notch up (a delta of 120) gives 1 and moves the top three rows up. A
        // touchpad delta below one step gives 0 and does not move.
        const int notches = wheel->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
        // The scroll bar's handler reads the logbook anew before it shows other rows.
        sbGrid->setValue(sbGrid->value() - notches * kWheelRows);
        // The wheel is consumed so the view does not scroll its own rows.
        return true;
    }
    if (watched == dbmMemo && event->type() == QEvent::FocusOut)
        PostMemo();
    return QDialog::eventFilter(watched, event);
}

// --- The memo ------------------------------------------------------------------------------------

void TfrmLogboek::LoadMemo()
{
    const TLogbookRow *row = nullptr;
    // CurrentEntry reads the row through the pages, which can fail; on a failure row stays null
    // and the memo is shown empty.
    FormGuard::Run(m_dm, this, [&] { row = CurrentEntry(); });
    // Keeps dbmMemoChange from taking the loaded text as typed.
    m_loadingMemo = true;
    dbmMemo->setPlainText(row ? row->memo : QString());
    // LogbookMemo::Editable decides whether the memo can be edited, also when there is no entry.
    dbmMemo->setReadOnly(!LogbookMemo::Editable(row));
    m_loadingMemo = false;
    m_memoRecord = row ? row->recordNo : 0;
    // The memo as loaded goes to Write along with the typed text.
    m_memoShown = row ? row->memo : QString();
    m_memoDirty = false;
}

void TfrmLogboek::dbmMemoChange()
{
    if (m_loadingMemo)
        return;
    const QString text = dbmMemo->toPlainText();
    // A text past the limit, for example a paste, is cut at once, and the cursor goes to the end.
    if (text.size() > LogbookMemo::kMaxLength) {
        m_loadingMemo = true;
        dbmMemo->setPlainText(LogbookMemo::Cut(text));
        dbmMemo->moveCursor(QTextCursor::End);
        m_loadingMemo = false;
    }
    m_memoDirty = true;
}

void TfrmLogboek::PostMemo()
{
    // Nothing typed, or no entry to write to: nothing is written.
    if (!m_memoDirty || m_memoRecord == 0)
        return;
    // Cleared before the write, so a second call while the guard runs finds nothing to post.
    m_memoDirty = false;
    const QString memo = dbmMemo->toPlainText();
    bool notAsShown = false;
    const bool written = FormGuard::Run(m_dm, this, [&] {
        try {
            LogbookMemo::Write(m_dm.Database(), m_memoRecord, m_memoShown, memo);
        } catch (const ERowNotAsShown &) {
            notAsShown = true; // said by the guard; the memo as it is now is shown below
            throw;
        }
    });
    if (!written && !notAsShown) {
        // The store refused the write and nothing is stored: the typed memo stays to be tried again.
        m_memoDirty = true;
        return;
    }
    if (written)
        m_memoShown = LogbookMemo::Cut(memo);
    FormGuard::Run(m_dm, this, [&] {
        // Reloaded so the grid and pages show the stored memo; the current entry is found again by
        // its number, and when it is gone nothing is current.
        m_pages.Reload();
        m_lastCount = m_pages.RowCount();
        if (m_currentRecord != 0) {
            const std::optional<int> at = m_pages.IndexOf(m_currentRecord);
            m_current = at.value_or(-1);
            if (!at)
                m_currentRecord = 0;
        }
    });
    m_model->Reset();
    FitWindow();
    ShowCurrent();
    if (notAsShown)
        LoadMemo();
}

// --- The filters ---------------------------------------------------------------------------------

bool TfrmLogboek::Filtered() const
{
    // The alarm box is not counted: it filters only together with the location box.
    return cbFiltered1->isChecked() || cbFiltered2->isChecked() || cbFiltered3->isChecked();
}

void TfrmLogboek::ApplyFilter(bool toLast)
{
    // A typed memo is written before the filter changes which entries there are.
    PostMemo();
    FormGuard::Run(m_dm, this, [&] {
        // A filtered view keeps to the entries there are now; unfiltered it follows new ones.
        m_filter.lastRecord.reset();
        if (m_filter.Any())
            m_filter.lastRecord = m_pages.LastRecordNo();
        m_pages.SetFilter(m_filter);
    });
    // Taken after filtering, so Sync's test for following compares against the filtered count.
    m_lastCount = m_pages.RowCount();
    m_model->Reset();
    FitWindow();
    if (toLast) {
        // Goes to the last entry the filter lets through; with none, nothing is current.
        SetCurrentRow(m_pages.RowCount() - 1);
        return;
    }
    // The entry shown stays current when the filter lets it through; else nothing is.
    std::optional<int> at;
    if (m_currentRecord != 0)
        FormGuard::Run(m_dm, this, [&] { at = m_pages.IndexOf(m_currentRecord); });
    if (at)
        SetCurrentRow(*at);
    else {
        m_current = -1;
        m_currentRecord = 0;
        ShowCurrent();
        LoadMemo();
    }
}

void TfrmLogboek::cbFiltered1Click()
{
    const bool on = cbFiltered1->isChecked();
    dtmpVan->setEnabled(on);
    dtmpTot->setEnabled(on);
    // The dates are read both when the box is ticked and when a date changes, which also calls
    // this handler.
    m_filter.from = on ? std::optional<QDate>(dtmpVan->date()) : std::nullopt;
    m_filter.till = on ? std::optional<QDate>(dtmpTot->date()) : std::nullopt;
    ApplyFilter();
}

void TfrmLogboek::cbFiltered2Click()
{
    const bool on = cbFiltered2->isChecked();
    meVan->setEnabled(on);
    meTot->setEnabled(on);
    m_filter.numberFrom = on ? std::optional<int>(meVan->value()) : std::nullopt;
    m_filter.numberTill = on ? std::optional<int>(meTot->value()) : std::nullopt;
    ApplyFilter();
}

void TfrmLogboek::cbFiltered3Click()
{
    const bool on = cbFiltered3->isChecked();
    cbFiltered4->setEnabled(on);
    DBLookupComboBox1->setEnabled(on);
    if (on) {
        // Ticking the box chooses the first location. With no locations, no location filter is
        // set.
        if (DBLookupComboBox1->count() > 0)
            DBLookupComboBox1->setCurrentIndex(0);
        FillAlarms();
        m_filter.location = DBLookupComboBox1->count() > 0
            ? std::optional<int>(DBLookupComboBox1->currentData().toInt())
            : std::nullopt;
    } else {
        edAlarm->setEnabled(false);
        {
            // The alarm filter goes with the location's, in the one filtering below.
            const QSignalBlocker block(cbFiltered4);
            // Blocked so that unticking does not apply a filter of its own.
            cbFiltered4->setChecked(false);
        }
        edAlarm->clear();
        m_filter.location.reset();
        // 0 is the value for no alarm filter, as cbFiltered4Click also uses when its box is off.
        m_filter.alarmSysNr = 0;
    }
    ApplyFilter();
}

void TfrmLogboek::dblcLokCodeCloseUp()
{
    {
        const QSignalBlocker block(cbFiltered4);
        // A new location drops the alarm filter, and its alarm list is filled again for that
        // location.
        cbFiltered4->setChecked(false);
    }
    edAlarm->setEnabled(false);
    FillAlarms();
    m_filter.alarmSysNr = 0;
    m_filter.location = DBLookupComboBox1->currentData().toInt();
    ApplyFilter();
}

void TfrmLogboek::cbFiltered4Click()
{
    const bool on = cbFiltered4->isChecked();
    edAlarm->setEnabled(on);
    // Ticking the box chooses the first alarm; with no alarms, the alarm filter stays 0.
    if (on && edAlarm->count() > 0) {
        edAlarm->setCurrentIndex(0);
        m_filter.alarmSysNr = edAlarm->currentData().toInt();
    } else {
        m_filter.alarmSysNr = 0;
    }
    ApplyFilter();
}

void TfrmLogboek::edAlarmCloseUp()
{
    m_filter.alarmSysNr = edAlarm->currentData().toInt();
    // Passed false, so the entry shown stays current if the new alarm lets it through, instead of
    // jumping to the last entry.
    ApplyFilter(false);
}

void TfrmLogboek::cbVerbergTekstenClick()
{
    // The flag lives in m_dm and data() reads it at every draw; FormClose sets it back to true.
    m_dm.ShowInterfaceTexts = !cbVerbergTeksten->isChecked();
    m_model->Reset();
    ShowCurrent();
}

void TfrmLogboek::tmrRefreshTimer()
{
    // Still while a failure is told, so that one failure is said once and not at every tick behind it.
    const bool running = tmrRefresh->isActive();
    tmrRefresh->stop();
    FormGuard::Run(m_dm, this, [&] { Sync(); });
    // Started again only if it was running, so a timer stopped by FormClose during the read stays
    // stopped.
    if (running)
        tmrRefresh->start();
}

void TfrmLogboek::btnExportClick()
{
    // Checked here too, as FormShow only disables the button.
    if ((m_dm.Operator().rights & OperatorRights::kExporteren) == 0)
        return;
    PostMemo();
    // Read again so the export works from the pages as they are now.
    FormGuard::Run(m_dm, this, [&] { Sync(); });
    TfrmExport form(m_dm, m_pages, this);
    Dialogs::Instance().Exec(&form);
}

// --- Closing -------------------------------------------------------------------------------------

void TfrmLogboek::FormClose()
{
    if (m_closed)
        return;
    // FormClose runs only once, however the viewer ends.
    m_closed = true;
    tmrRefresh->stop();
    PostMemo();
    for (int i = 0; i < TLogbookWindowModel::kColumns; ++i)
        m_dm.LogboekColumnWidths.at(std::size_t(i)) = DBGrid1->columnWidth(i);
    // The hide-texts choice lasts only while the viewer is open.
    m_dm.ShowInterfaceTexts = true;
}

void TfrmLogboek::done(int result)
{
    FormClose();
    QDialog::done(result);
}

bool TfrmLogboek::CloseForIdleLogout()
{
    // reject goes through done and FormClose, so a typed memo is written and the widths are kept
    // on an idle logout as well.
    reject();
    return true;
}
