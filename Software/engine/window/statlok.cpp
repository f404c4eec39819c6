/*
 * Lists the waiting local alarms in a grid that a one-second timer rereads, with the selected
 * alarm's memo below it and buttons shown by the session's rights. The operator session is kept
 * here: the login dialog's onLoggedIn fills it through OperatorLoggedIn, and btnOperatorClick
 * marks it waiting while the dialog is up. When the row count changes while the login dialog is
 * open, the refresh brings forward either the dialog or the station and beeps. Closing only hides
 * the window; acknowledging and memo storage go through the table functions, the sound through the
 * beeper.
 */
#include "statlok.h"

#include "Adata.h"
#include "OperatorLogin.h"
#include "StartupTrace.h"
#include "StatLokBeeper.h"
#include "Taal.h"
#include "TextNumbers.h"
#include "logging.h"
#include "operator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The texts of the language table only this unit shows.
constexpr int kStatLokTextAcknowledge = 166;
constexpr int kStatLokTextBuzzerOff = 167;
constexpr int kStatLokTextCaption = 173;

constexpr int kRefreshMs = 1000;
constexpr int kStartupMs = 100;
} // namespace

TfrmStatLok::TfrmStatLok(TKuvData *data, KuvMeld::TfrmOperator *login, TLocalAlarmFlag &alarmFlag,
                         TLogbookQueue &logbook, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_data(data), m_login(login), m_logbook(logbook)
{
    StartupTrace(QStringLiteral("frmStatLok: Get windows version"));
    StartupTrace(QStringLiteral("frmStatLok: Initialize variables"));
    m_session = TOperatorSession();
    buildWindow();
    m_beeper = new TStatLokBeeper(alarmFlag, this);
    // This platform has no Windows version to read: the NT family, the station's rule when the
    // version cannot be read.
    m_beeper->SetNtFamily(true);

    StartupTrace(QStringLiteral("frmStatLok: Initialize startup timer"));
    startupTimer = new QTimer(this);
    startupTimer->setSingleShot(true);
    startupTimer->setInterval(kStartupMs);
    connect(startupTimer, &QTimer::timeout, this, &TfrmStatLok::StartupTimerTimer);
    // Once, 100 ms after construction, StartupTimerTimer makes the login dialog fall back to the
    // anonymous operator, so that when that login passes the station begins with a session.
    startupTimer->start();

    if (m_login)
        m_login->onLoggedIn = [this](int n) { OperatorLoggedIn(n); };

    StartupTrace(QStringLiteral("frmStatLok: Refresh labels"));
    LoadStationTexts();
    StartupTrace(QStringLiteral("frmStatLok: form created"));
}

TfrmStatLok::~TfrmStatLok()
{
    refreshTimer->stop();
    if (m_login)
        m_login->onLoggedIn = nullptr;
}

void TfrmStatLok::buildWindow()
{
    setMinimumSize(350, 470);
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto makeButton = [&]() {
        auto *b = new QToolButton(this);
        b->setAutoRaise(true);
        buttons->addWidget(b);
        return b;
    };
    btnOperator = makeButton();
    btnBevestig = makeButton();
    btnToet = makeButton();
    sbExit = makeButton();
    btnBevestigDummy = new QPushButton(this);
    btnBevestigDummy->setDefault(true);
    btnBevestigDummy->setAutoDefault(true);
    btnBevestigDummy->setFixedSize(1, 1); // there only so that Enter acknowledges
    buttons->addWidget(btnBevestigDummy);
    layout->addLayout(buttons);
    // Four columns, filled by showRows: date, time, alarm sequence number and alarm text.
    DBGrid = new QTableWidget(0, 4, this);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(DBGrid, 1);
    Label1 = new QLabel(this);
    layout->addWidget(Label1);
    DBMemo = new QPlainTextEdit(this);
    DBMemo->installEventFilter(this);
    layout->addWidget(DBMemo);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);

    connect(btnOperator, &QToolButton::clicked, this, &TfrmStatLok::btnOperatorClick);
    connect(btnBevestig, &QToolButton::clicked, this, &TfrmStatLok::btnBevestigClick);
    connect(btnBevestigDummy, &QPushButton::clicked, this, &TfrmStatLok::btnBevestigClick);
    connect(btnToet, &QToolButton::clicked, this, &TfrmStatLok::btnToetClick);
    connect(sbExit, &QToolButton::clicked, this, &TfrmStatLok::sbExitClick);
    connect(refreshTimer, &QTimer::timeout, this, &TfrmStatLok::refreshTimerTimer);
    // Moving the selection loads the memo of the newly selected alarm.
    connect(DBGrid, &QTableWidget::currentCellChanged, this, [this] { showCurrentMemo(); });
}

void TfrmStatLok::LoadStationTexts()
{
    btnOperator->setText(TaalTekst(TextNr::kOperator));
    btnBevestig->setText(TaalTekst(kStatLokTextAcknowledge));
    btnBevestigDummy->setText(TaalTekst(kStatLokTextAcknowledge));
    btnToet->setText(TaalTekst(kStatLokTextBuzzerOff));
    sbExit->setText(TaalTekst(TextNr::kExit));
    DBGrid->setHorizontalHeaderLabels({TaalTekst(TextNr::kDate), TaalTekst(TextNr::kTime),
                                       TaalTekst(TextNr::kLogSequenceNumber), TaalTekst(TextNr::kAlarm)});
    Label1->setText(TaalTekst(TextNr::kMemo));
    // The caption is set only with no named session or a login pending; otherwise the operator's
    // title set by OperatorLoggedIn stays.
    if (m_session.waitingForLogin || m_session.name.isEmpty())
        setWindowTitle(TaalTekst(kStatLokTextCaption));
}

int TfrmStatLok::AlarmFlag() const { return m_beeper->AlarmFlag(); }

void TfrmStatLok::StartupTimerTimer()
{
    if (!m_login)
        return; // it runs again once the dialog exists
    startupTimer->stop();
    startupTimer->deleteLater();
    startupTimer = nullptr;
    m_login->AnnulerenClick();
}

// ---- the rows ----

int TfrmStatLok::currentAlarm() const
{
    const int row = DBGrid->currentRow();
    // Alarm number 0 stands for no current row; showCurrentMemo reads it the same way.
    return row >= 0 && row < m_rows.size() ? m_rows[row].alarmVolgnummer : 0;
}

void TfrmStatLok::showRows()
{
    QList<TStatLokLine> rows = ReadStatLokRows(*m_data);
    // The station stays open for hours and reads its table every second: the grid and the memo
    // are filled (and so painted) again only when a row changed, so a quiet station draws nothing.
    if (m_rowsFilled && rows == m_rows)
        return;
    m_rowsFilled = true;
    // The selected alarm is taken before m_rows is replaced, so the selection follows the alarm
    // and not the row index: with alarms 12, 15 and 18 and 15 selected, a refill without 12
    // selects row 0. A vanished alarm leaves row 0 selected, or none when the list is empty.
    const int keep = currentAlarm();
    m_rows = std::move(rows);
    // Blocked while the rows are rebuilt, so currentCellChanged does not reload the memo for every
    // row set.
    const QSignalBlocker block(DBGrid);
    DBGrid->setRowCount(int(m_rows.size()));
    int current = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const TStatLokLine &r = m_rows[i];
        const QStringList cells{r.datum.toString(QStringLiteral("dd-MM-yyyy")),
                                r.tijd.toString(QStringLiteral("HH:mm:ss")), QString::number(r.alarmVolgnummer),
                                r.tekst};
        for (int c = 0; c < cells.size(); ++c)
            DBGrid->setItem(i, c, new QTableWidgetItem(cells[c]));
        if (r.alarmVolgnummer == keep)
            current = i;
    }
    DBGrid->setCurrentCell(current, 0);
    // A memo being typed is not overwritten; DBMemoExit rereads the rows when the field loses
    // focus.
    if (!DBMemo->hasFocus())
        showCurrentMemo();
}

void TfrmStatLok::showCurrentMemo()
{
    const int row = DBGrid->currentRow();
    m_memoAlarm = row >= 0 && row < m_rows.size() ? m_rows[row].alarmVolgnummer : 0;
    DBMemo->setPlainText(m_memoAlarm ? m_rows[row].memo : QString());
    // With no row the memo field is emptied and cannot be edited.
    DBMemo->setEnabled(m_memoAlarm != 0);
}

// ---- showing ----

void TfrmStatLok::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmStatLok::FormShow()
{
    showRows();
    // The rows on show count as seen, so the refresh reacts only to later changes in the count.
    m_rowsSeen = int(m_rows.size());
    refreshTimer->start(kRefreshMs);
    showButtonsByRights();
    // Exit is offered only when no alarm waits.
    sbExit->setVisible(m_rows.isEmpty());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmStatLok::showButtonsByRights()
{
    btnToet->setVisible((m_session.rights & OperatorRights::Zoemer) != 0);
    const bool acknowledge = (m_session.rights & OperatorRights::Bevestig) != 0;
    btnBevestig->setVisible(acknowledge);
    btnBevestigDummy->setVisible(acknowledge);
}

bool TfrmStatLok::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void TfrmStatLok::FormActivate()
{
    raise();
    LoadStationTexts();
}

void TfrmStatLok::setStaysOnTop(bool on)
{
    // Returning when the flag already matches keeps the one-second refresh from re-showing the
    // window on every tick.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show(); // changing the flags hides a shown window
}

void TfrmStatLok::closeEvent(QCloseEvent *event)
{
    // The close is refused: the station is only hidden with its refresh stopped, and FormShow
    // restarts the refresh when it shows again.
    FormClose();
    event->ignore();
    hide();
}

void TfrmStatLok::FormClose() { refreshTimer->stop(); }

void TfrmStatLok::refreshTimerTimer()
{
    // Stopped during the read and started at the end, so each one-second wait counts from the end
    // of a pass.
    refreshTimer->stop();
    showRows();
    const int count = int(m_rows.size());
    const bool loginOpen = m_login && m_login->IsOpen();
    // Example: 3 rows seen, 4 read, login dialog open. While a login is pending the station hides
    // behind the dialog and the seen count stays 3; otherwise the station comes up and 4 is
    // recorded as seen.
    if (loginOpen && count != m_rowsSeen) {
        QWidget *shown = nullptr;
        if (m_session.waitingForLogin) {
            btnOperator->setEnabled(false);
            hide();
            m_login->ShowFromStation();
            shown = m_login;
        } else {
            btnOperator->setEnabled(true);
            m_rowsSeen = count;
            show();
            raise();
            shown = this;
        }
        shown->setVisible(true);
        QApplication::beep();
    }
    // While the login dialog is open the station gives up stays-on-top so the dialog can be above
    // it.
    setStaysOnTop(!loginOpen);
    refreshTimer->start(kRefreshMs);
}

void TfrmStatLok::ControlTick()
{
    // Comes up only when hidden, with no login pending and at least one row.
    if (isVisible() || m_session.waitingForLogin || StatLokRowCount(*m_data) == 0)
        return;
    showRows();
    show();
    update();
}

// ---- the operator ----

void TfrmStatLok::OperatorLoggedIn(int operatorNumber)
{
    TOperatorSession s;
    // An unknown number leaves the earlier session and title as they were.
    if (!ReadOperatorSession(*m_data->tbMeldOperator, operatorNumber, s)) {
        LogDebug(QStringLiteral("Local alarm station: operator ") + QString::number(operatorNumber) +
                 QStringLiteral(" not found"));
        return;
    }
    s.waitingForLogin = false;
    m_session = s;
    setWindowTitle(m_session.name + QStringLiteral(" Status lokale alarmen"));
    // The dialog stays open but out of view, and the operator button works again.
    if (m_login)
        m_login->HideFromView();
    btnOperator->setEnabled(true);
    showButtonsByRights();
}

void TfrmStatLok::btnOperatorClick()
{
    // Stays-on-top is dropped first so the login dialog can show above the station.
    setStaysOnTop(false);
    m_session.waitingForLogin = true;
    btnOperator->setEnabled(false);
    if (m_login)
        m_login->ShowFromStation();
}

void TfrmStatLok::sbExitClick()
{
    try {
        saveMemo();
        showRows();
    } catch (const std::exception &e) {
        LogDebug(QStringLiteral("Local alarm station: memo not saved: ") + QString::fromUtf8(e.what()));
    }
    // The rows present at exit count as seen, so the refresh does not bring the station back for
    // them; the login then falls back to anonymous.
    m_rowsSeen = StatLokRowCount(*m_data);
    if (m_login)
        m_login->AnnulerenClick();
    hide();
}

// ---- acknowledging and the buzzer ----

void TfrmStatLok::btnBevestigClick()
{
    // Without the acknowledge right nothing happens, not even the memo save.
    if (!m_session.Has(OperatorRights::Bevestig))
        return;
    // A memo typed but not yet left goes with the acknowledgement.
    saveMemo();
    if (!AcknowledgeFirstLocalAlarm(*m_data, m_logbook, m_session))
        return;
    showRows();
    // The last alarm acknowledged: the exit shows and the beeper stops.
    if (m_rows.isEmpty()) {
        sbExit->setVisible(true);
        StopBeeper();
    }
}

void TfrmStatLok::keyPressEvent(QKeyEvent *event)
{
    // Only a dialog gives its default button the Enter key; this window is not one. Enter, the
    // keypad's too, comes here when the control with the focus leaves it (the grid does, the memo
    // takes it for a new line) and acknowledges as the default button would.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The dummy is visible only with the acknowledge right, so without it Enter goes to the base
    // handler.
    if (enter && btnBevestigDummy->isVisible() && btnBevestigDummy->isEnabled()) {
        btnBevestigDummy->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmStatLok::btnToetClick()
{
    if (m_session.Has(OperatorRights::Zoemer))
        StopBeeper();
}

void TfrmStatLok::StartBeeper()
{
    // With an empty table there is nothing to sound for.
    if (StatLokRowCount(*m_data) > 0)
        m_beeper->StartBeeper();
}

void TfrmStatLok::StopBeeper() { m_beeper->StopBeeper(); }

// ---- the memo ----

bool TfrmStatLok::eventFilter(QObject *watched, QEvent *event)
{
    // Focus on the memo pauses the refresh; leaving it saves the memo and resumes.
    if (watched == DBMemo) {
        if (event->type() == QEvent::FocusIn)
            DBMemoEnter();
        else if (event->type() == QEvent::FocusOut)
            DBMemoExit();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmStatLok::saveMemo()
{
    for (TStatLokLine &r : m_rows) {
        // Only the row of the alarm the field shows is written, and only when its text differs, so
        // leaving an unchanged field stores nothing; m_rows is updated along with the store.
        if (r.alarmVolgnummer == m_memoAlarm && r.memo != DBMemo->toPlainText()) {
            r.memo = DBMemo->toPlainText();
            StoreStatLokMemo(*m_data, m_memoAlarm, r.memo);
        }
    }
}

// The table is not reread while the operator types.
void TfrmStatLok::DBMemoEnter() { refreshTimer->stop(); }

void TfrmStatLok::DBMemoExit()
{
    try {
        saveMemo();
        showRows();
    } catch (const std::exception &e) {
        // The memo is the operator's note: a failed save leaves the station running, and says so.
        LogDebug(QStringLiteral("Local alarm station: memo not saved: ") + QString::fromUtf8(e.what()));
    }
    // The refresh resumes even when the save failed.
    refreshTimer->start(kRefreshMs);
}
