/*
 * Runs the engine window and the program block that starts it. TfrmMeld builds all its widgets
 * once, copies the engine's current module lines, and then follows the engine's signals for module
 * lines, diagnostic lines, the start of shutdown, show requests and control ticks. The Reset and
 * Show buttons, and the station's share of the control tick, are wired only by SetOperatorSide,
 * which is called after construction because the operator side is made during the engine's start.
 * KuvMeldMain checks for another instance, applies settings, makes TMeldWindows and then the
 * engine, starts the engine, shows the window and runs the event loop. Teardown runs in reverse
 * order: window, operator forms, engine. TKuvMeldApplication routes exceptions that escape event
 * handlers to the engine's handler for as long as one is set.
 */
#include "MeldMain.h"

#include "BDEConfig.h"
#include "DTconversie.h"
#include "EngineOperator.h"
#include "KuvEngine.h"
#include "MeldWindows.h"
#include "Spraak.h"
#include "StartupTrace.h"
#include "Taal.h"
#include "TextNumbers.h"
#include "application/ApplicationTitle.h"
#include "application/ToolkitMessages.h"
#include "dialogs/Dialogs.h"
#include "logging.h"
#include "statlok.h"
#include "tablestore/TableStore.h"
#include "tmOproep.h"
#include "tray/TTrayIcon.h"
#include "widgets/Previn2.h"
#include "widgets/TVXButton.h"
#include "widgets/TWindowBeacon.h"
#include "widgets/VersInfo.h"
#include "widgets/Versie.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// The texts of the language table only this unit shows.
constexpr int kMeldTextLocalStatus = 290;
constexpr int kMeldTextHide = 382;
constexpr int kMeldTextCallOuts = 384;
constexpr int kMeldTextDiagnostics = 385;
constexpr int kMeldTextReset = 386;
constexpr int kMeldTextState = 387;
constexpr int kMeldTextModules = 390;
constexpr int kMeldTextCallQueue = 391;
constexpr int kMeldTextPriority = 394;
constexpr int kMeldTextServicemanNumber = 395;
constexpr int kMeldTextRetries = 420;
constexpr int kMeldTextLogNumber = 421;
constexpr int kMeldTextCalled = 441;
constexpr int kMeldTextInterfaceText = 442;
constexpr int kMeldTextStopKuvLocal = 624;

// The diagnostic list keeps the last lines only.
constexpr int kListBoxMax = 500;
// When the list grows past kListBoxMax, it is cut back to this many lines. A trim happens at 501
// lines, and the next one only after 51 more, so lines are not dropped on every addition.
constexpr int kListBoxKeep = 450;

// Exceptions that escape an event handler reach the engine's handler, as an unhandled exception
// reaches the application's handler on the other platform.
class TKuvMeldApplication : public QApplication {
public:
    using QApplication::QApplication;
    // KuvMeldMain sets this once the engine exists and clears it before the engine goes. While it
    // is empty, an escaped exception ends the event loop with code 1.
    std::function<void(const std::exception *, const char *)> handler;

    // Returns false when an exception was caught, so the event counts as not handled. An EAbort is
    // swallowed with no report.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const EAbort &) {
            // a silent abort: the action failed, and nothing more is to be said
        } catch (const std::exception &e) {
            // The handler gets the exception together with the class name that ExceptionClassName
            // gives for its dynamic type.
            dispatch(&e, ExceptionClassName(typeid(e)));
        } catch (...) {
            // An exception that is not a std::exception reaches the handler as a null pointer
            // named "unknown".
            dispatch(nullptr, QStringLiteral("unknown"));
        }
        return false;
    }

private:
    void dispatch(const std::exception *e, const QString &cls)
    {
        // The Latin-1 bytes are held in a local, so the char pointer passed to the handler stays
        // valid for the whole call.
        const QByteArray name = cls.toLatin1();
        if (handler)
            handler(e, name.constData());
        else
            QCoreApplication::exit(1);
    }
};

// QStringList::value gives an empty string for an index out of range, so a missing argument
// compares as empty. For example, "checkdb" becomes "CHECKDB".
QString argUpper(const QStringList &args, int n) { return args.value(n).toUpper(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// The window

TfrmMeld::TfrmMeld(TKuvEngine *engine, QWidget *parent) : QMainWindow(parent), m_engine(engine)
{
    // The widgets must exist before followEngine, which writes into lbTaak and connects to lbTaak
    // and lbDetails.
    buildWindow();
    followEngine();
    // The engine's start has run; what is left is the window's share of it.
    if (QFileInfo::exists(QDir(m_engine->ProgramFolder()).filePath(QStringLiteral("kuvlocal")))) {
        // The check box is made visible and set from the stored choice only when a "kuvlocal"
        // entry exists in the program folder.
        chkbxKuvLocal->setVisible(true);
        // Showing the stored choice is no change of it: no question, nothing stored.
        const QSignalBlocker block(chkbxKuvLocal);
        // Without the blocker, toggled would reach chkbxKuvLocalClick, which asks before unticking
        // and writes the value back to the engine.
        chkbxKuvLocal->setChecked(m_engine->AutostartKuvLocal());
    }
    // For example "KUVmeld (" + version + ")". The same text goes to the title and to the tray
    // icon's tool tip; setCaptions does not touch either.
    const QString caption = QStringLiteral("KUVmeld (") + m_engine->FullVersionText() + QLatin1Char(')');
    setWindowTitle(caption);
    TrayX1->SetToolTip(caption);
    m_beacon = new TWindowBeacon(this, TWindowBeacon::TitleOf::Application, this);
    // The constructor leaves the window hidden; KuvMeldMain shows it afterwards.
    hideWindows();
}

TfrmMeld::~TfrmMeld() = default;

// Tab 0 holds the call-out grid and tab 1 the diagnostics. Most texts are left empty or hold
// placeholders here; setCaptions and PopupMenu1Popup fill them later.
void TfrmMeld::buildWindow()
{
    setWindowTitle(QStringLiteral("KUVMELD"));
    setMinimumSize(525, 250);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    PgCntrlMain = new QTabWidget(central);
    TbShtUser = new QWidget;
    TbShtDebug = new QWidget;
    PgCntrlMain->addTab(TbShtUser, QString());
    PgCntrlMain->addTab(TbShtDebug, QString());

    // Thirteen columns, one for each entry of userTitles and userWidths in setCaptions. Changing
    // the count means changing all three together.
    DBGrid1 = new QTableWidget(0, 13, TbShtUser);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    (new QVBoxLayout(TbShtUser))->addWidget(DBGrid1);

    auto *debugLayout = new QVBoxLayout(TbShtDebug);
    lblStatus = new QLabel(TbShtDebug);
    lbDetails = new QListWidget(TbShtDebug);
    lblModules = new QLabel(TbShtDebug);
    lbTaak = new QListWidget(TbShtDebug);
    lblReporters = new QLabel(TbShtDebug);
    // Eight columns, one for each entry of commTitles in setCaptions.
    dbgrdStatComm = new QTableWidget(0, 8, TbShtDebug);
    dbgrdStatComm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (QWidget *w :
         {static_cast<QWidget *>(lblStatus), static_cast<QWidget *>(lbDetails), static_cast<QWidget *>(lblModules),
          static_cast<QWidget *>(lbTaak), static_cast<QWidget *>(lblReporters), static_cast<QWidget *>(dbgrdStatComm)})
        debugLayout->addWidget(w);
    layout->addWidget(PgCntrlMain);

    auto *panel = new QWidget(central);
    auto *buttons = new QHBoxLayout(panel);
    // The buttons keep their own colours, the system's button text colours, which read on the
    // panel.
    auto makeButton = [&](const QString &label) {
        auto *b = new tTVXButton(panel);
        b->SetStrLabel(label);
        buttons->addWidget(b);
        return b;
    };
    // These English labels stay until setCaptions replaces them, which happens only when FormShow
    // gets past its checks.
    sbReset = makeButton(QStringLiteral("Reset"));
    sbShow = makeButton(QStringLiteral("Operator"));
    sbStop = makeButton(QStringLiteral("Stop"));
    sbHide = makeButton(QStringLiteral("Hide"));
    chkbxKuvLocal = new QCheckBox(QStringLiteral("Start KuvLocal"), panel);
    buttons->addWidget(chkbxKuvLocal);
    layout->addWidget(panel);
    setCentralWidget(central);

    TrayX1 = new TTrayIcon(this);
    PopupMenu1 = new QMenu(this);
    Kuvmeldstart = PopupMenu1->addAction(QString());
    // The default action is the one the menu marks as default; the tray double click reaches the
    // same slot.
    PopupMenu1->setDefaultAction(Kuvmeldstart);
    Lokalestatus1 = PopupMenu1->addAction(QString());
    PopupMenu1->addSeparator();
    Stop1 = PopupMenu1->addAction(QString());

    VersionInfo1 = new TVersionInfo(this);

    // Reset, Show and Lokalestatus1 are not connected here. SetOperatorSide connects them only
    // when an operator side exists.
    connect(sbHide, &QAbstractButton::clicked, this, &TfrmMeld::btnHidexClick);
    connect(sbStop, &QAbstractButton::clicked, this, &TfrmMeld::btnStopxClick);
    connect(Stop1, &QAction::triggered, this, &TfrmMeld::btnStopxClick);
    connect(Kuvmeldstart, &QAction::triggered, this, &TfrmMeld::KuvmeldstartClick);
    connect(TrayX1, &TTrayIcon::doubleClicked, this, &TfrmMeld::KuvmeldstartClick);
    connect(TrayX1, &TTrayIcon::mouseDown, this, &TfrmMeld::TrayX1MouseDown);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmMeld::PopupMenu1Popup);
    connect(PgCntrlMain, &QTabWidget::currentChanged, this, &TfrmMeld::PgCntrlMainChange);
    // Toggled, not clicked: a screen reader's toggle action changes the box without a click.
    connect(chkbxKuvLocal, &QCheckBox::toggled, this, &TfrmMeld::chkbxKuvLocalClick);
}

// The current lines are copied before the signals are connected, so later moduleLineChanged
// signals update rows that are already there.
void TfrmMeld::followEngine()
{
    const QStringList lines = m_engine->ModuleLines();
    // showModuleLine counts rows from 1, hence i + 1.
    for (int i = 0; i < lines.size(); ++i)
        showModuleLine(i + 1, lines[i]);
    connect(m_engine, &TKuvEngine::moduleLineChanged, this, &TfrmMeld::showModuleLine);
    connect(m_engine, &TKuvEngine::moduleListCleared, lbTaak, &QListWidget::clear);
    connect(m_engine, &TKuvEngine::diagnosticLine, this, &TfrmMeld::showDiagnosticLine);
    connect(m_engine, &TKuvEngine::shutdownBegun, this, [this] {
        setWindowTitle(windowTitle() + QStringLiteral(" [shutting down... please wait for threads to end]"));
    });
    connect(m_engine, &TKuvEngine::showRequested, this, &TfrmMeld::WMQueryEndSession);
    connect(m_engine, &TKuvEngine::controlTick, this, &TfrmMeld::ControlTimerTimer);
}

// n counts from 1. Missing rows are added empty up to n, so n = 3 on an empty list adds three rows
// and sets the third.
void TfrmMeld::showModuleLine(int n, const QString &text)
{
    while (lbTaak->count() < n)
        lbTaak->addItem(QString());
    lbTaak->item(n - 1)->setText(text);
}

void TfrmMeld::showDiagnosticLine(const QString &shown)
{
    lbDetails->addItem(shown);
    if (lbDetails->count() > kListBoxMax) {
        while (lbDetails->count() > kListBoxKeep)
            delete lbDetails->takeItem(0);
    }
    // Selecting the last row keeps the newest diagnostic line in view.
    lbDetails->setCurrentRow(lbDetails->count() - 1);
}

QStringList TfrmMeld::ModuleLines() const
{
    QStringList out;
    for (int i = 0; i < lbTaak->count(); ++i)
        out << lbTaak->item(i)->text();
    return out;
}

// The first control tick is only noted, the second hides the window, and later ticks do nothing. A
// window shown at start therefore stays up until the second tick.
void TfrmMeld::ControlTimerTimer()
{
    if (!m_controlTickSeen) {
        m_controlTickSeen = true;
    } else if (!m_windowHidden) {
        m_windowHidden = true;
        hideWindows();
    }
}

// With null, m_operator stays null and nothing is connected, so the Reset, Show and Stop handlers
// skip the operator's part.
void TfrmMeld::SetOperatorSide(TEngineOperator *side)
{
    m_operator = side;
    if (!side)
        return;
    connect(sbReset, &QAbstractButton::clicked, this, &TfrmMeld::btnResetxClick);
    connect(sbShow, &QAbstractButton::clicked, this, &TfrmMeld::btnShowxClick);
    connect(Lokalestatus1, &QAction::triggered, this, &TfrmMeld::btnShowxClick);
    // The station refreshes on the engine's control tick, the same tick that ControlTimerTimer
    // follows.
    connect(m_engine, &TKuvEngine::controlTick, side->Station(), &TfrmStatLok::ControlTick);
}

// Column 0 of the current row holds the alarm number. No current row, an empty cell or text that
// is not a number gives 0, because toInt returns 0 when it fails.
void TfrmMeld::btnResetxClick()
{
    if (!m_operator)
        return;
    const int row = DBGrid1->currentRow();
    const QTableWidgetItem *number = row >= 0 ? DBGrid1->item(row, 0) : nullptr;
    m_operator->btnResetxClick(number ? number->text().toInt() : 0);
}

void TfrmMeld::btnShowxClick()
{
    if (m_operator)
        m_operator->btnShowxClick();
}

// The station's refresh is paused and the station hidden while the stop is decided. The refresh
// restarts whether the stop is confirmed or refused.
void TfrmMeld::btnStopxClick()
{
    if (m_operator) {
        TfrmStatLok *station = m_operator->Station();
        station->refreshTimer->stop();
        station->hide();
    }
    LogDebug(m_engine->SessionEnding() ? QStringLiteral("shutdown windows") : QStringLiteral("btnStopClick"));
    // A refusal ends here: the buttons stay enabled and the engine keeps running.
    if (m_operator && !m_operator->ConfirmStop(m_engine->SessionEnding())) {
        m_operator->Station()->refreshTimer->start();
        return;
    }
    if (m_operator)
        m_operator->Station()->refreshTimer->start();
    // Without the local alarm station there is no operator to ask.
    for (tTVXButton *b : {sbReset, sbShow, sbStop, sbHide})
        b->setEnabled(false);
    m_engine->BeginShutdown();
}

// Connected to the engine's showRequested signal.
void TfrmMeld::WMQueryEndSession()
{
    // The engine stops in order; the window shows itself meanwhile.
    show();
}

// FormShow runs on every show, not only the first.
void TfrmMeld::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

// Each show that gets past the checks sets the captions again, selects the first tab and moves the
// window back to (20, 20).
void TfrmMeld::FormShow()
{
    // The engine wrote its version row at the end of its start.
    if (m_engine->CheckDatabaseRun() || !m_engine->Data())
        return;
    setCaptions();
    PgCntrlMain->setCurrentIndex(0);
    move(20, 20);
}

void TfrmMeld::setCaptions()
{
    // Removes '&' mnemonic markers, so "&Reset" becomes "Reset".
    auto plain = [](int n) { return TaalTekst(n).remove(QLatin1Char('&')); };
    PgCntrlMain->setTabText(0, TaalTekst(kMeldTextCallOuts));
    PgCntrlMain->setTabText(1, TaalTekst(kMeldTextDiagnostics));
    // Entries held as int are text numbers looked up through TaalTekst; strings are used as they
    // are, and an empty QString leaves the heading blank.
    const QList<QVariant> userTitles{QString(),
                                     TextNr::kDate,
                                     TextNr::kTime,
                                     kMeldTextState,
                                     TextNr::kServicemanHeading,
                                     QString(),
                                     TextNr::kAlarm,
                                     TextNr::kLocationNameColumn,
                                     QStringLiteral("Tm."),
                                     kMeldTextRetries,
                                     kMeldTextCalled,
                                     kMeldTextLogNumber,
                                     kMeldTextInterfaceText};
    // Column widths in pixels, one for each of the thirteen columns in order.
    const QList<int> userWidths{20, 45, 45, 20, 105, 20, 105, 90, 35, 25, 25, 35, 400};
    QStringList titles;
    for (const QVariant &t : userTitles)
        titles << (t.typeId() == QMetaType::Int ? TaalTekst(t.toInt()) : t.toString());
    DBGrid1->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < userWidths.size(); ++i)
        DBGrid1->setColumnWidth(i, userWidths[i]);
    const QList<QVariant> commTitles{
        TextNr::kLogSequence,        kMeldTextState,        kMeldTextPriority,          kMeldTextServicemanNumber,
        TextNr::kLocationNameColumn, TextNr::kLogAlarmCode, QStringLiteral("Tm.(utc)"), kMeldTextInterfaceText};
    titles.clear();
    for (const QVariant &t : commTitles)
        titles << (t.typeId() == QMetaType::Int ? TaalTekst(t.toInt()) : t.toString());
    dbgrdStatComm->setHorizontalHeaderLabels(titles);
    sbReset->SetStrLabel(plain(kMeldTextReset));
    sbShow->SetStrLabel(plain(kMeldTextLocalStatus));
    sbStop->SetStrLabel(plain(TextNr::kMenuExit));
    sbHide->SetStrLabel(plain(kMeldTextHide));
    lblStatus->setText(TaalTekst(TextNr::kStatus) + QLatin1Char(':'));
    lblModules->setText(TaalTekst(kMeldTextModules) + QLatin1Char(':'));
    lblReporters->setText(TaalTekst(kMeldTextCallQueue) + QLatin1Char(':'));
    // A screen reader names each list by the words the window shows with it.
    DBGrid1->setAccessibleName(plain(kMeldTextCallOuts));
    lbDetails->setAccessibleName(TaalTekst(TextNr::kStatus));
    lbTaak->setAccessibleName(TaalTekst(kMeldTextModules));
    dbgrdStatComm->setAccessibleName(TaalTekst(kMeldTextCallQueue));
}

void TfrmMeld::hideWindows() { hide(); }

// Ignoring the event keeps the window object alive; hiding is all that happens.
void TfrmMeld::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the engine runs on until it is stopped.
    event->ignore();
    hideWindows();
}

void TfrmMeld::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The hide is queued for after this event returns, so the minimize finishes before the window
    // is hidden.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] { hideWindows(); });
}

void TfrmMeld::btnHidexClick() { hideWindows(); }

void TfrmMeld::KuvmeldstartClick()
{
    // showNormal brings the window back from both the hidden and the minimized state.
    showNormal();
    raise();
    activateWindow();
}

// The texts are set each time the menu opens. TrayX1MouseDown also calls this directly before it
// shows the menu.
void TfrmMeld::PopupMenu1Popup()
{
    Stop1->setText(TaalTekst(TextNr::kExit));
    Lokalestatus1->setText(TaalTekst(kMeldTextLocalStatus));
    Kuvmeldstart->setText(ApplicationTitle());
}

// Reset is enabled only on the first tab and only while Stop is enabled. On page 1 it is always
// disabled, and after a stop it stays disabled on every tab.
void TfrmMeld::PgCntrlMainChange(int page) { sbReset->setEnabled(page == 0 ? sbStop->isEnabled() : false); }

// Any mouse button slows the station's refresh; only the right button opens the menu.
void TfrmMeld::TrayX1MouseDown(int button)
{
    if (m_operator)
        m_operator->SlowStationRefresh();
    if (button == TTrayIcon::RightButton) {
        PopupMenu1Popup();
        TTrayIcon::PopupMenu(PopupMenu1);
    }
}

void TfrmMeld::chkbxKuvLocalClick()
{
    // Ticking is stored with no question asked. Unticking asks first, and any answer other than
    // Yes puts the tick back.
    if (!chkbxKuvLocal->isChecked()) {
        // Unticking stops alarm detection at the next start: ask first.
        if (MessageDlg(TaalTekst(kMeldTextStopKuvLocal), TaalTekst(TextNr::kMessageTitle), TDlgButtons::YesNo) !=
            TDlgButton::Yes)
            chkbxKuvLocal->setChecked(true);
    }
    // After a No, setChecked(true) re-enters this handler through toggled. That nested call and
    // this call both store true.
    m_engine->SetAutostartKuvLocal(chkbxKuvLocal->isChecked());
}

// ---------------------------------------------------------------------------------------------
// The program block

int KuvMeldMain(int argc, char **argv)
{
    InstallToolkitMessageFilter();
    // The platform must be chosen before QApplication is made. With no display variables set, the
    // offscreen platform lets the engine run without a desktop.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TKuvMeldApplication app(argc, argv);
    // Hiding or closing windows never ends the event loop; only an explicit exit does.
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    const QString arg1 = argUpper(args, 1);

    StartupTrace(QStringLiteral("check running app"));
    // When this returns true, the process starts no engine. It shows a message only for the
    // CHECKDB and CHECKUSER arguments and returns 0.
    if (ActivatePreviousInstance(true)) {
        StartupTrace(QStringLiteral("app running, check param"));
        if (arg1 == QLatin1String("CHECKDB") || arg1 == QLatin1String("CHECKUSER")) {
            StartupTrace(QStringLiteral("app running, showmessage"));
            SetApplicationTitle(QStringLiteral("Rebuild Database"));
            ShowMessage(QStringLiteral("KuvMeld must be closed before rebuilding the database"));
        }
        StartupTrace(QStringLiteral("app running, exit"));
        std::fprintf(stderr, "kuvmeld: KuvMeld runs already\n");
        return 0;
    }
    StartupTrace(QStringLiteral("set localshare"));
    // A failure here is reported to the user but is not fatal; start-up goes on.
    try {
        EnsureLocalShare();
    } catch (const EBDEConfigError &e) {
        // The setting only concerns sharing with programs of the other platform; the engine runs
        // with the default all the same.
        TKuvEngine::ReportToUser(QStringLiteral("The configuration could not be written (") + e.Message() +
                                 QStringLiteral("); LOCAL SHARE keeps its default"));
    }
    StartupTrace(QStringLiteral("initialize application"));
    SetDateTimeFormats();
    StartupTrace(QStringLiteral("set application title"));
    SetApplicationTitle(QStringLiteral("Kuv Meld"));
    StartupTrace(QStringLiteral("create main form"));
    // The engine starts (with its silent rebuild) before the main window exists; what it shows
    // meanwhile, and its operator forms, it asks of the windows made before it.
    TMeldWindows windows;
    // The engine holds on to windows, which is declared first and so is destroyed after the
    // engine.
    auto engine = std::make_unique<TKuvEngine>(windows);
    // The lambda captures the raw engine pointer, which is why the handler is cleared before the
    // engine is destroyed on both paths.
    app.handler = [e = engine.get()](const std::exception *ex, const char *cls) { e->EngineExceptionHandler(ex, cls); };
    const bool started = engine->Start(args);
    StartupTrace(QStringLiteral("set startfolder"));
    StartupTrace(QStringLiteral("start application"));
    // On a failed start, no window is made and the engine's exit code becomes the process's.
    if (!started) {
        app.handler = nullptr;
        windows.ReleaseOperatorForms();
        return engine->ExitCode();
    }
    // Null when the engine never asked for the operator forms; the window then runs without Reset
    // and Show.
    TEngineOperator *operatorSide = windows.OperatorSide();
    // The call-out raises the local alarm station once the local-alarm delay has passed.
    if (operatorSide && engine->Oproep())
        operatorSide->BindCallOut(*engine->Oproep());
    auto form = std::make_unique<TfrmMeld>(engine.get());
    form->SetOperatorSide(operatorSide);
    form->show();
    const int code = app.exec();
    // Order matters: the form is destroyed before the operator forms it points at, and those are
    // released before the engine they point at.
    app.handler = nullptr;
    form.reset();
    windows.ReleaseOperatorForms();
    engine.reset();
    FluencyShutdown();
    SetVersionText(QString());
    return code;
}
