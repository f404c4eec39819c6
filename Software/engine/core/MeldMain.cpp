/*
 * Builds and runs the engine's main window and process. KuvMeldMain creates the application
 * object, leaves when a previous instance is activated, and constructs TfrmMeld. Its constructor
 * builds the widgets and timer machines, and FormCreate then runs the start sequence: audio,
 * session signals, logging hooks, database directory and KUVLOCAL.INI, an optional check run, the
 * marker file, opening the data, the version repair, and the control timer. A stop request, from
 * the button, the tray menu or the session, goes through BeginShutdown to CloseTimerTimer, which
 * waits for the module lines to empty before FinishShutdown releases everything. endApplication
 * records the exit code, which KuvMeldMain reads when the start ends before the event loop runs.
 */
#include "MeldMain.h"

#include "Adata.h"
#include "BDEConfig.h"
#include "ConvInt.h"
#include "DTconversie.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "MeldRebuild.h"
#include "Previn2.h"
#include "Spraak.h"
#include "StartupTrace.h"
#include "TVXButton.h"
#include "Taal.h"
#include "TxtFile.h"
#include "Tvx_Ini.h"
#include "VersInfo.h"
#include "Versie.h"
#include "application/ApplicationTitle.h"
#include "audio/Audio.h"
#include "dialogs/Dialogs.h"
#include "kernelobjects/TNamedSemaphore.h"
#include "kernelobjects/TWindowBeacon.h"
#include "logging.h"
#include "process/ProcessControl.h"
#include "session/ShutdownBlockReason.h"
#include "session/TSessionWatcher.h"
#include "settings/KuvFiles.h"
#include "settings/PlatformConfig.h"
#include "tray/TTrayIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

namespace {

// How long CloseTimerTimer waits for the module lines to empty. After that, FinishShutdown ends
// the process with code 2.
constexpr int kStopWaitSeconds = 120;
const char *const kBlockReason = "KuvMeld is still processing alarms, please wait...";

// Demangles with the Itanium C++ ABI helper, so "St13runtime_error" becomes "std::runtime_error".
// If demangling fails (status not 0), the raw name is used. std::free accepts the null pointer it
// may get back.
QString className(const std::type_info &t)
{
    int status = 0;
    char *name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    const QString out = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(t.name());
    std::free(name);
    return out;
}

// Exceptions that escape an event handler reach the engine's handler, as an unhandled exception
// reaches the application's handler on the other platform.
class TKuvMeldApplication : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void(const std::exception *, const char *)> handler;

    // No exception is let out of the event loop. EAbort is dropped, and anything else goes to the
    // handler. The event then counts as unhandled, because false is returned.
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const EAbort &) {
            // a silent abort: the action failed, and nothing more is to be said
        } catch (const std::exception &e) {
            dispatch(&e, className(typeid(e)));
        } catch (...) {
            dispatch(nullptr, QStringLiteral("unknown"));
        }
        return false;
    }

private:
    void dispatch(const std::exception *e, const QString &cls)
    {
        // The Latin-1 copy lives until the handler returns, so the char pointer it is given stays
        // valid. Before FormCreate has installed a handler, an exception ends the event loop with
        // code 1.
        const QByteArray name = cls.toLatin1();
        if (handler)
            handler(e, name.constData());
        else
            QCoreApplication::exit(1);
    }
};

// The one window. The constructor sets it, and the destructor clears it only if it still points at
// that window.
TfrmMeld *g_form = nullptr;

// QStringList::value gives an empty string for a missing argument, so callers need no bounds
// check.
QString argUpper(const QStringList &args, int n) { return args.value(n).toUpper(); }

} // namespace

namespace KuvMeldState {
bool &AutostartKuvLocal()
{
    // Function-local static flags, shared across the program and reset by FormCreate.
    static bool on = false;
    return on;
}
bool &SessionEnding()
{
    static bool on = false;
    return on;
}
} // namespace KuvMeldState

// ---------------------------------------------------------------------------------------------
// The window

TfrmMeld::TfrmMeld(const QStringList &arguments, QWidget *parent) : QMainWindow(parent)
{
    // Both the forced stop and the failure path of FinishShutdown end the process through this
    // member.
    terminateProcess = [](int code) { ProcessControl::TerminateOwnProcess(code); };
    g_form = this;
    buildWindow();
    // The whole start sequence runs inside the constructor, so KuvMeldMain can check Terminated()
    // as soon as construction returns.
    FormCreate(arguments);
}

TfrmMeld::~TfrmMeld()
{
    // The marker goes with the window: a process that ends without destroying it leaves the
    // marker, and the next start rebuilds the database.
    if (!m_markerPath.isEmpty() && QFile::exists(m_markerPath))
        QFile::remove(m_markerPath);
    // Resets the global logging context and the language and speech sources. They point at this
    // window's widgets, log file and tables, which go away with it.
    Logging() = LoggingContext();
    ClearLoggingQueues();
    SetTaalSources(nullptr, nullptr, QString());
    SetSpraakSources(nullptr, nullptr);
    if (g_form == this)
        g_form = nullptr;
}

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

    // 13 columns, matching the 13 titles and 13 widths that setCaptions sets. The comm grid below
    // has 8 columns to match its 8 titles.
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
    dbgrdStatComm = new QTableWidget(0, 8, TbShtDebug);
    dbgrdStatComm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (QWidget *w : {static_cast<QWidget *>(lblStatus), static_cast<QWidget *>(lbDetails),
                       static_cast<QWidget *>(lblModules), static_cast<QWidget *>(lbTaak),
                       static_cast<QWidget *>(lblReporters), static_cast<QWidget *>(dbgrdStatComm)})
        debugLayout->addWidget(w);
    layout->addWidget(PgCntrlMain);

    auto *panel = new QWidget(central);
    auto *buttons = new QHBoxLayout(panel);
    auto makeButton = [&](const QString &label) {
        auto *b = new tTVXButton(panel);
        b->SetStrLabel(label);
        b->SetForecolor(Qt::white);
        b->SetDisabledforecolor(Qt::black);
        buttons->addWidget(b);
        return b;
    };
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
    // The menu texts start empty. PopupMenu1Popup fills them in the current language each time the
    // menu is shown.
    Kuvmeldstart = PopupMenu1->addAction(QString());
    PopupMenu1->setDefaultAction(Kuvmeldstart);
    Lokalestatus1 = PopupMenu1->addAction(QString());
    PopupMenu1->addSeparator();
    Stop1 = PopupMenu1->addAction(QString());

    ControlTimer = new QTimer(this);
    ControlTimer->setInterval(3000);
    CloseTimer = new QTimer(this);
    // This 10-second interval is not the one used: BeginShutdown sets 500 ms before starting the
    // timer.
    CloseTimer->setInterval(10000);

    tfLog = new TTextFile(this);
    tfLog->SetFileName(QStringLiteral("Kuvmeld.log"));
    tfLog->SetAutoLineFeed(true);
    tfMail = new TTextFile(this);
    VersionInfo1 = new TVersionInfo(this);

    // Intervals are in milliseconds: call-out 50, logbook 61, check-call 2000, sockets 10, mail
    // 2000. Only the logbook machine gets its DoState here.
    auto machine = [this](int interval) {
        auto *m = new tKuvTimeMachine(this);
        m->SetInterval(interval);
        m->SetLoopCount(0);
        return m;
    };
    tmmOproep = machine(50);
    tmmlogboek = machine(61);
    tmmCheckCall = machine(2000);
    tmmSockets = machine(10);
    tmMail = machine(2000);
    tmmlogboek->DoState = [this](tKuvTimeMachine *m) { LogbookMachine(m, tfLog); };

    connect(sbHide, &QAbstractButton::clicked, this, &TfrmMeld::btnHidexClick);
    connect(sbStop, &QAbstractButton::clicked, this, &TfrmMeld::btnStopxClick);
    connect(Stop1, &QAction::triggered, this, &TfrmMeld::btnStopxClick);
    connect(Kuvmeldstart, &QAction::triggered, this, &TfrmMeld::KuvmeldstartClick);
    connect(TrayX1, &TTrayIcon::doubleClicked, this, &TfrmMeld::KuvmeldstartClick);
    connect(TrayX1, &TTrayIcon::mouseDown, this, &TfrmMeld::TrayX1MouseDown);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmMeld::PopupMenu1Popup);
    connect(PgCntrlMain, &QTabWidget::currentChanged, this, &TfrmMeld::PgCntrlMainChange);
    connect(chkbxKuvLocal, &QCheckBox::clicked, this, &TfrmMeld::chkbxKuvLocalClick);
    connect(ControlTimer, &QTimer::timeout, this, &TfrmMeld::ControlTimerTimer);
    connect(CloseTimer, &QTimer::timeout, this, &TfrmMeld::CloseTimerTimer);
}

// ---------------------------------------------------------------------------------------------
// The start sequence

void TfrmMeld::FormCreate(const QStringList &arguments)
{
    // A signal that comes while the engine starts is held until the message loop runs.
    m_session = new TSessionWatcher(this);
    connect(m_session, &TSessionWatcher::sessionEnding, this, &TfrmMeld::WMQueryEndSession);
    // A first session signal gets the orderly stop. forceStop skips the wait and ends the process.
    connect(m_session, &TSessionWatcher::forceStop, this, [this] { FinishShutdown(true); });

    StartupTrace(QStringLiteral("mainform: initialise audio"));
    try {
        m_audio = std::make_unique<TAudio>(TAudio::WaveMapper, 0, 8, 11025, 1);
    } catch (const std::exception &e) {
        StartupTrace(className(typeid(e)) + QStringLiteral("raised. Message: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        StartupTrace(QStringLiteral("mainform: error initialising audio driver"));
    }

    StartupTrace(QStringLiteral("mainform: register shutdown"));
    // Windows Vista and later show this text while the session waits for the engine.
    // FinishShutdown clears it under the same check.
    if (IsVistaOrLater())
        SetShutdownBlockReason(QString::fromLatin1(kBlockReason));

    StartupTrace(QStringLiteral("mainform: set variables"));
    m_intPort = 8131;
    m_oiPort = 8132;
    m_stopping = false;
    m_checkDatabase = false;
    m_firstShow = true;
    m_controlTickSeen = false;
    m_windowHidden = false;
    KuvMeldState::AutostartKuvLocal() = false;
    KuvMeldState::SessionEnding() = false;

    StartupTrace(QStringLiteral("mainform: set errorhandler"));
    // If the application object is not a TKuvMeldApplication, the cast gives null and no handler
    // is installed.
    if (auto *app = dynamic_cast<TKuvMeldApplication *>(QCoreApplication::instance()))
        app->handler = [this](const std::exception *e, const char *cls) { EngineExceptionHandler(e, cls); };
    tmmlogboek->SetState(LogbookState::Start);
    CreateDiagnosticList();
    Logging().logFile = tfLog;
    Logging().stopping = [this] { return m_stopping; };
    Logging().unregisterModule = [this](int n) { UnregisterModule(n); };
    Logging().setModuleStatus = [this](int n, const QString &t) { SetModuleStatus(n, t); };

    StartupTrace(QStringLiteral("mainform: create sockets"));
    tmmSockets->SetState(1);
    StartupTrace(QStringLiteral("mainform: create email engine"));
    tmMail->SetState(1);

    // connectDatabase has already called endApplication(1) when it fails.
    if (!connectDatabase(arguments))
        return;

    const QString arg1 = argUpper(arguments, 1);
    if (arg1 == QLatin1String("CHECKDB") || arg1 == QLatin1String("CHECKUSER")) {
        StartupTrace(QStringLiteral("mainform: start check db"));
        // CHECKDB runs the rebuild in mode 1 and CHECKUSER in mode 0. The program then removes the
        // marker and ends before handleMarker can create a new one.
        checkDatabase(arg1 == QLatin1String("CHECKDB") ? 1 : 0);
        m_checkDatabase = true;
        if (QFile::exists(m_markerPath))
            QFile::remove(m_markerPath);
        StartupTrace(QStringLiteral("mainform: close application after check db"));
        endApplication();
        return;
    }

    // The marker is handled before TKuvData opens the tables, so any rebuild it starts works on
    // closed files.
    handleMarker();

    Logging().listBox = lbDetails;
    m_moduleCount = 0;
    lbTaak->clear();
    StartupTrace(QStringLiteral("mainform: start writing to kuvmeld.log"));
    LogDebug(QStringLiteral("Starting..."));

    m_data = std::make_unique<TKuvData>(m_dataDir);
    if (!m_data->Open()) {
        StartupTrace(QStringLiteral("mainform: database not opened"));
        // The window is hidden and the program ends with code 1. FormShow later returns early
        // because m_data is null.
        hide();
        endApplication(1);
        return;
    }
    SetTaalSources(m_data->tbCommTaal, m_data->tbCommOptie, m_data->DataDirectory());
    SetSpraakSources(m_data->tblSpeechOptions, m_data->tblSpeechWords);
    // The logging hooks get the data's tables only after Open has succeeded.
    Logging().logboek = m_data->tbLogBoek;
    Logging().alarmBySysNr = m_data->tbalarmlookup;
    Logging().locatie = m_data->tblocatielookup;
    Logging().servman = m_data->tbServManLookup;
    Logging().operators = m_data->tbOperatorLookup;

    StartupTrace(QStringLiteral("mainform: check spraak"));
    ResetSpeechCallBack();
    StartupTrace(QStringLiteral("mainform: check versie"));
    LoadVersionText();
    LogDebug(QStringLiteral("Kuvmeld versie:") + VersionText());
    if (FluencyAvailable()) {
        StartupTrace(QStringLiteral("mainform: init tts"));
        InitTts();
    }

    // The box appears only when a file named "kuvlocal" exists in the program folder. It is ticked
    // from the Autostart value that readKuvLocalIni read.
    if (QFileInfo::exists(QDir(m_programFolder).filePath(QStringLiteral("kuvlocal")))) {
        chkbxKuvLocal->setVisible(true);
        chkbxKuvLocal->setChecked(KuvMeldState::AutostartKuvLocal());
    }

    StartupTrace(QStringLiteral("mainform: set printer"));
    Printing() = PrintSettings();

    StartupTrace(QStringLiteral("mainform: set UI"));
    const QString caption = QStringLiteral("KUVmeld (") + VersionText() + QLatin1Char(')');
    setWindowTitle(caption);
    TrayX1->SetToolTip(caption);
    SetApplicationTitle(QStringLiteral("KUVmeld"));
    SetApplicationTitle(caption);
    SetVersionText(WithoutFirstZeroPair(VersionText()));

    LogDebug(QStringLiteral("Creating semaphore"));
    m_meldBestaat = std::make_unique<TNamedSemaphore>(QStringLiteral("MeldBestaat"), 0, 1);

    StartupTrace(QStringLiteral("mainform: start controltimer"));
    ControlTimer->start();

    StartupTrace(QStringLiteral("mainform: start statemachines"));
    startStateMachines();

    // The window starts hidden. The tray icon is the way to show it.
    m_beacon = new TWindowBeacon(this, TWindowBeacon::TitleOf::Application, this);
    hideWindows();
}

bool TfrmMeld::connectDatabase(const QStringList &arguments)
{
    try {
        StartupTrace(QStringLiteral("mainform: check param demo"));
        // "DEMO" as the first or second argument selects the KUV_DEMO alias directory in place of
        // KUV.
        m_demo = argUpper(arguments, 1) == QLatin1String("DEMO") || argUpper(arguments, 2) == QLatin1String("DEMO");
        StartupTrace(QStringLiteral("mainform: connect database"));
        const QString dir = PlatformConfig().AliasDirectory(m_demo ? QStringLiteral("KUV_DEMO") : QStringLiteral("KUV"));
        TDatabase dbKuv(dir);
        // The database is opened only to resolve its directory. It is closed again before the net
        // directory is set to that same path.
        dbKuv.open();
        m_dataDir = dbKuv.directory();
        m_markerPath = MarkerPathFor(m_dataDir);
        StartupTrace(QStringLiteral("mainform: set logfile path"));
        tfLog->SetFileName(QDir(m_dataDir).filePath(QStringLiteral("KUVMELD.LOG")));
        StartupTrace(QStringLiteral("mainform: close connection"));
        dbKuv.close();
        StartupTrace(QStringLiteral("mainform: set netdir"));
        dbKuv.setNetDir(m_dataDir);
        m_programFolder = QCoreApplication::applicationDirPath();
        // Must run after m_dataDir is known, because KUVLOCAL.INI lives in the data directory.
        readKuvLocalIni(arguments);
        return true;
    } catch (const std::exception &) {
        StartupTrace(QStringLiteral("mainform: db error, terminate"));
        ShowMessage(QStringLiteral("Error while connecting to database"));
        endApplication(1);
        return false;
    }
}

void TfrmMeld::readKuvLocalIni(const QStringList &arguments)
{
    m_kuvLocalIni = QDir(m_dataDir).filePath(QStringLiteral("KUVLOCAL.INI"));
    m_oiPort = IniReadInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("OIPort"), 8132);
    m_intPort = IniReadInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("IntPort"), 8131);
    KuvMeldState::AutostartKuvLocal() =
        IniReadInteger(m_kuvLocalIni, QStringLiteral("LOCAL"), QStringLiteral("Autostart"), 0) == 1;
    // Writing the values back means both keys exist after every start. For example, a missing
    // OIPort is written as 8132.
    IniWriteInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("OIPort"), m_oiPort);
    IniWriteInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("IntPort"), m_intPort);
    // "IP" and four characters: the gateway link port for this run only.
    const QString arg1 = arguments.value(1);
    // Example: "IP8140" sets the link port to 8140 for this run. The INI has already been written,
    // so it keeps its own value. An argument shorter than six characters, such as "IP81", is
    // ignored.
    if (arg1.size() >= 6 && arg1.left(2).compare(QLatin1String("IP"), Qt::CaseInsensitive) == 0)
        m_intPort = ConvertToInt(arg1.mid(2, 4));
}

void TfrmMeld::checkDatabase(int mode)
{
    StartupTrace(QStringLiteral("mainform: show dbform"));
    RunRebuild(m_dataDir, mode);
    StartupTrace(QStringLiteral("mainform: close db form"));
}

void TfrmMeld::handleMarker()
{
    // A marker that is a symbolic link is neither used nor created, and no rebuild runs.
    if (KuvFiles::IsLink(m_markerPath)) {
        StartupTrace(KuvFiles::LinkRefused(m_markerPath));
        LogDebug(KuvFiles::LinkRefused(m_markerPath));
        return;
    }
    if (!QFile::exists(m_markerPath)) {
        KuvFiles::MakeFolder(QFileInfo(m_markerPath).absolutePath());
        const int fd = KuvFiles::Open(m_markerPath, O_WRONLY | O_CREAT);
        // If the open fails, fd is negative and the start goes on without a marker.
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // The previous run did not stop in order: rebuild without asking. The marker stays.
    StartupTrace(QStringLiteral("mainform: rebuild after illegal termination"));
    // Mode 2 is the rebuild run for a marker left by the previous run. Its result only picks which
    // line is logged.
    const bool errors = RunRebuild(m_dataDir, 2).errorReported;
    LogDebug(errors ? QStringLiteral("Error(s) occurred while rebuilding the database, please check again.")
                    : QStringLiteral("Database has been rebuilt!"));
}

QString TfrmMeld::MarkerPathFor(const QString &dataDirectory)
{
    const QString dir = QDir::fromNativeSeparators(dataDirectory);
    const QString withSlash = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    const int at = KuvFiles::DataComponent(withSlash);
    // The marker goes in the part of the slash-ended path up to and including the character at the
    // position DataComponent returns. When there is no such position, it goes in the program files
    // folder from PlatformConfig.
    if (at >= 0)
        return withSlash.left(at + 1) + QStringLiteral("meld.act");
    return QDir(PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathProgramFiles)))
        .filePath(QStringLiteral("meld.act"));
}

void TfrmMeld::startStateMachines()
{
    // The machines that exist register their module lines; the hub takes this over once it is
    // built, with the call-out, check-call, socket and e-mail machines.
    m_moduleCount = 0;
    lbTaak->clear();
    tmmlogboek->Module = RegisterModule(QStringLiteral("Logging"));
    tmmlogboek->SetEnabled(true);
}

void TfrmMeld::endApplication(int code)
{
    // A start that ends before the logbook machine runs would lose the lines that say why.
    if (!tmmlogboek->Enabled())
        WriteDiagnosticLines(tfLog);
    // KuvMeldMain reads these through Terminated() and ExitCode() when the start ends before
    // app.exec().
    m_terminated = true;
    m_exitCode = code;
    // Before the message loop runs, the program block reads Terminated(); asking a loop that is not
    // running to quit would make every later local loop (a modal dialog) return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(code);
}

// ---------------------------------------------------------------------------------------------
// The version and the speech call-back repair

void TfrmMeld::ResetSpeechCallBack()
{
    TTable *version = m_data->tblVersion;
    QString stored;
    if (!version->active())
        version->open();
    if (version->locate(QStringLiteral("ModuleNaam"), {QStringLiteral("KUVmeld")}))
        stored = version->fieldByName(QStringLiteral("VersionInfo")).asString();
    // major.minor.release: a part counts only when a "." follows it; the first that does not
    // count is 0 and so are the parts after it.
    int parts[3] = {0, 0, 0};
    QString rest = stored;
    for (int &part : parts) {
        const int dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 1)
            break;
        part = ConvertToInt(rest.left(dot));
        rest = rest.mid(dot + 1);
    }
    const bool old = parts[0] < 4 || (parts[0] == 4 && parts[1] == 0 && parts[2] < 11);
    if (!old)
        return;
    TTable *servman = m_data->tbServMan;
    // The table is left open or closed as it was found.
    const bool wasOpen = servman->active();
    if (!wasOpen)
        servman->open();
    servman->first();
    while (!servman->eof()) {
        const int reporter = servman->fieldByName(QStringLiteral("ReporterID")).asInteger();
        // Only rows with ReporterID 9, 10 or 11 that have Terugbellen set to 1 are changed, to 0.
        if ((reporter == 9 || reporter == 10 || reporter == 11) &&
            servman->fieldByName(QStringLiteral("Terugbellen")).asInteger() == 1) {
            servman->edit();
            servman->fieldByName(QStringLiteral("Terugbellen")).setValue(0);
            servman->post();
        }
        servman->next();
    }
    if (!wasOpen)
        servman->close();
}

void TfrmMeld::writeVersionRow()
{
    TTable *version = m_data->tblVersion;
    if (!version->active())
        version->open();
    // Updates the KUVmeld row, or adds it if missing. FormShow calls this on the first show, after
    // ResetSpeechCallBack has already read the stored value, so the repair runs only while the
    // stored version still counts as old.
    if (version->locate(QStringLiteral("ModuleNaam"), {QStringLiteral("KUVmeld")}))
        version->edit();
    else
        version->insert();
    version->fieldByName(QStringLiteral("ModuleNaam")).setValue(QStringLiteral("KUVmeld"));
    version->fieldByName(QStringLiteral("VersionInfo")).setValue(VersionText());
    version->post();
}

// ---------------------------------------------------------------------------------------------
// Showing

void TfrmMeld::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TfrmMeld::FormShow()
{
    // Nothing to show after a check run or when the data did not open.
    if (m_checkDatabase || !m_data)
        return;
    if (m_firstShow) {
        m_firstShow = false;
        writeVersionRow();
    }
    m_data->tblVersion->close();
    setCaptions();
    PgCntrlMain->setCurrentIndex(0);
    move(20, 20);
}

void TfrmMeld::setCaptions()
{
    // Removes the '&' accelerator markers from the language texts used as button labels.
    auto plain = [](int n) { return TaalTekst(n).remove(QLatin1Char('&')); };
    PgCntrlMain->setTabText(0, TaalTekst(384));
    PgCntrlMain->setTabText(1, TaalTekst(385));
    const QList<QVariant> userTitles{QString(), 41, 42, 387, 49, QString(), 141, 244, QStringLiteral("Tm."), 420, 441, 421, 442};
    const QList<int> userWidths{20, 45, 45, 20, 105, 20, 105, 90, 35, 25, 25, 35, 400};
    QStringList titles;
    // Integer entries are language text numbers. String entries are used as they are.
    for (const QVariant &t : userTitles)
        titles << (t.typeId() == QMetaType::Int ? TaalTekst(t.toInt()) : t.toString());
    DBGrid1->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < userWidths.size(); ++i)
        DBGrid1->setColumnWidth(i, userWidths[i]);
    const QList<QVariant> commTitles{392, 387, 394, 395, 244, 396, QStringLiteral("Tm.(utc)"), 442};
    titles.clear();
    for (const QVariant &t : commTitles)
        titles << (t.typeId() == QMetaType::Int ? TaalTekst(t.toInt()) : t.toString());
    dbgrdStatComm->setHorizontalHeaderLabels(titles);
    sbReset->SetStrLabel(plain(386));
    sbShow->SetStrLabel(plain(290));
    sbStop->SetStrLabel(plain(126));
    sbHide->SetStrLabel(plain(382));
    lblStatus->setText(TaalTekst(364) + QLatin1Char(':'));
    lblModules->setText(TaalTekst(390) + QLatin1Char(':'));
    lblReporters->setText(TaalTekst(391) + QLatin1Char(':'));
}

void TfrmMeld::hideWindows() { hide(); }

void TfrmMeld::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the engine runs on until it is stopped.
    event->ignore();
    hideWindows();
}

void TfrmMeld::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QTimer::singleShot(0, this, [this] { hideWindows(); });
}

void TfrmMeld::btnHidexClick() { hideWindows(); }

void TfrmMeld::KuvmeldstartClick()
{
    showNormal();
    raise();
    activateWindow();
}

void TfrmMeld::PopupMenu1Popup()
{
    Stop1->setText(TaalTekst(122));
    Lokalestatus1->setText(TaalTekst(290));
    Kuvmeldstart->setText(ApplicationTitle());
}

void TfrmMeld::PgCntrlMainChange(int page)
{
    // Reset is enabled only on the first page, and only while Stop is still enabled, which stops
    // being the case once a stop begins.
    sbReset->setEnabled(page == 0 ? sbStop->isEnabled() : false);
}

void TfrmMeld::TrayX1MouseDown(int button)
{
    if (button == TTrayIcon::RightButton) {
        PopupMenu1Popup();
        TTrayIcon::PopupMenu(PopupMenu1);
    }
}

void TfrmMeld::chkbxKuvLocalClick()
{
    if (!chkbxKuvLocal->isChecked()) {
        // Unticking stops alarm detection at the next start: ask first.
        if (MessageDlg(TaalTekst(624), TaalTekst(233), TDlgButtons::YesNo) != TDlgButton::Yes)
            chkbxKuvLocal->setChecked(true);
    }
    // The INI gets 1 or 0 after the question, so a "No" leaves both the box and the setting on.
    KuvMeldState::AutostartKuvLocal() = chkbxKuvLocal->isChecked();
    IniWriteInteger(m_kuvLocalIni, QStringLiteral("Local"), QStringLiteral("Autostart"),
                    chkbxKuvLocal->isChecked() ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// The module list

int TfrmMeld::RegisterModule(const QString &name)
{
    // Module numbers start at 1 and equal the line number in lbTaak. For example, the third
    // registration fills item 2 and returns 3. The list grows with blank lines when needed.
    ++m_moduleCount;
    while (lbTaak->count() < m_moduleCount)
        lbTaak->addItem(QString());
    lbTaak->item(m_moduleCount - 1)->setText(name);
    LogDebug(QStringLiteral("Reg module(") + QString::number(m_moduleCount) + QStringLiteral(") ") + name);
    return m_moduleCount;
}

void TfrmMeld::UnregisterModule(int n)
{
    if (n > 0 && n <= lbTaak->count()) {
        // The line is blanked, not removed, so other modules' numbers stay valid. CloseTimerTimer
        // waits until every line is blank.
        lbTaak->item(n - 1)->setText(QString());
        LogDebug(QStringLiteral("Unreg module ") + QString::number(n));
    }
    if (m_moduleCount > 0)
        --m_moduleCount;
}

void TfrmMeld::SetModuleStatus(int n, const QString &text)
{
    if (n > 0 && n <= lbTaak->count())
        lbTaak->item(n - 1)->setText(text);
}

QStringList TfrmMeld::ModuleLines() const
{
    QStringList out;
    for (int i = 0; i < lbTaak->count(); ++i)
        out << lbTaak->item(i)->text();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Running

void TfrmMeld::ControlTimerTimer()
{
    // The timer is stopped during the work and started again after it, so the next tick comes 3 s
    // after this one ends.
    ControlTimer->stop();
    // The first tick only marks itself. The second, about 6 s after start, hides the window once,
    // after KuvMeldMain's show().
    if (!m_controlTickSeen) {
        m_controlTickSeen = true;
    } else if (!m_windowHidden) {
        m_windowHidden = true;
        hideWindows();
    }
    if (m_data) {
        // checkForChanges runs first, and then each active table is refreshed.
        m_data->Database().checkForChanges();
        // Other programs' writes become visible; a pending edit is saved by its refresh.
        for (TTable *t : {m_data->tbStatOpr, m_data->tbAlarm, m_data->tbServKrs, m_data->tbServgrp,
                          m_data->tbServMan, m_data->tbDnstKal, m_data->tbDnstDag, m_data->tbStatLok,
                          m_data->tbStatOpr3, m_data->tbStatOprDebug, m_data->tbInstel, m_data->tbalarmlookup,
                          m_data->tblocatielookup, m_data->tbStatOprMain, m_data->tblStatAlarm1,
                          m_data->tblAlarmOpt, m_data->tbComm24uur, m_data->tbCommStatComm, m_data->tbCommAlarm,
                          m_data->tbCommServMan, m_data->tbCommOptie, m_data->tbCommDde, m_data->tbCommStatComm2})
            if (t->active())
                t->refresh();
    }
    ControlTimer->start();
}

// ---------------------------------------------------------------------------------------------
// Stopping

void TfrmMeld::btnStopxClick()
{
    LogDebug(KuvMeldState::SessionEnding() ? QStringLiteral("shutdown windows") : QStringLiteral("btnStopClick"));
    // Without the local alarm station there is no operator to ask.
    for (tTVXButton *b : {sbReset, sbShow, sbStop, sbHide})
        b->setEnabled(false);
    BeginShutdown();
}

void TfrmMeld::BeginShutdown()
{
    LogDebug(QStringLiteral("CloseKuvMeld"));
    // A second stop request keeps the first m_stopTime, so the 120 seconds count from the first
    // request.
    const bool running = m_stopping;
    m_stopping = true;
    setWindowTitle(windowTitle() + QStringLiteral(" [shutting down... please wait for threads to end]"));
    // During the stop the timer checks the module lines every 500 ms.
    CloseTimer->setInterval(500);
    if (!running)
        m_stopTime = UtcNow();
    LogDebug(QStringLiteral("Shutting down ..."));
    LogDebug(QStringLiteral("Please wait for threads to terminate"));
    CloseTimer->start();
}

void TfrmMeld::CloseTimerTimer()
{
    CloseTimer->stop();
    // Example: at 30 s with the "Logging" line still filled, the timer restarts. Once all lines
    // are blank, the orderly finish runs. Past 120 s, the finish is forced.
    if (UtcNow() <= m_stopTime.addSecs(kStopWaitSeconds)) {
        for (const QString &line : ModuleLines()) {
            if (!line.trimmed().isEmpty()) {
                CloseTimer->start();
                return;
            }
        }
        FinishShutdown(false);
    } else {
        FinishShutdown(true);
    }
}

void TfrmMeld::FinishShutdown(bool forced)
{
    if (forced) {
        // The marker stays, so the next start rebuilds the database.
        terminateProcess(2);
        return;
    }
    try {
        for (tKuvTimeMachine *m : {tmmOproep, tmmlogboek, tmmCheckCall, tmmSockets, tmMail}) {
            // Disabling each machine before unregistering it means no further DoState runs. Module
            // -1 marks that it is no longer registered.
            m->SetEnabled(false);
            if (m->Module > 0)
                UnregisterModule(m->Module);
            m->Module = -1;
        }
        // Entries that machines queued while the engine stopped are written before the tables close.
        FlushLogbookQueue();
        // The logbook pointers are cleared after the flush and before m_data.reset() closes the
        // tables they point at.
        Logging().logboek = nullptr;
        Logging().alarmBySysNr = Logging().locatie = Logging().servman = Logging().operators = nullptr;
        SetTaalSources(nullptr, nullptr, QString());
        SetSpraakSources(nullptr, nullptr);
        m_data.reset();
        lbTaak->clear();
        FinalLogLine(QStringLiteral("Einde Kuvmeld"));
        FreeDiagnosticList();
        if (IsVistaOrLater())
            ClearShutdownBlockReason();
        m_meldBestaat.reset();
        // Code 0. The event loop is running here, so endApplication ends it.
        endApplication(0);
    } catch (...) {
        // Any exception during the orderly finish ends the process with code 3.
        terminateProcess(3);
    }
}

void TfrmMeld::WMQueryEndSession()
{
    // The session (or the service manager) asks the engine to end: the orderly stop, so that no
    // alarm in progress is cut off; a second signal forces it.
    KuvMeldState::SessionEnding() = true;
    // Showing the window lets the session see the shutdown title that BeginShutdown adds.
    show();
    if (!m_stopping)
        BeginShutdown();
}

void TfrmMeld::EngineExceptionHandler(const std::exception *e, const char *cls)
{
    // Exceptions not derived from std::exception arrive as null, so the message stays empty.
    // dynamic_cast on null gives null, so those land in the last branch.
    const QString message = e ? QString::fromUtf8(e->what()) : QString();
    const QString name = QString::fromLatin1(cls);
    try {
        if (dynamic_cast<const EKuvDbError *>(e)) {
            MessageDlg(QStringLiteral("Error opening database (Application Data)\r\n") + message, QString(),
                       TDlgButtons::OK);
            FinalLogLine(QStringLiteral("<KuvDbError><") + message + QStringLiteral("><") + name + QLatin1Char('>'));
        } else if (dynamic_cast<const EDBEngineError *>(e)) {
            MessageDlg(QStringLiteral("Error opening database (Database Engine)\r\n") + message, QString(),
                       TDlgButtons::OK);
            FinalLogLine(QStringLiteral("<BDEError><") + message + QStringLiteral("><") + name + QLatin1Char('>'));
        } else {
            // The last branch adds the platform's errno text, at most 80 characters.
            const QString platform = QString::fromLocal8Bit(std::strerror(errno)).left(80).trimmed();
            FinalLogLine(QLatin1Char('<') + platform + QStringLiteral("><") + message + QStringLiteral("><") + name +
                         QLatin1Char('>'));
        }
    } catch (...) {
    }
    // The empty catch above makes sure this always runs, even if the dialog or the log write
    // throws.
    endApplication(1);
}

// ---------------------------------------------------------------------------------------------
// The program block

int KuvMeldMain(int argc, char **argv)
{
    // With no display and no platform chosen, Qt uses the offscreen platform, so the engine runs
    // without a screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TKuvMeldApplication app(argc, argv);
    // Hiding or closing the window must not end the event loop. Only endApplication does.
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    const QString arg1 = argUpper(args, 1);

    StartupTrace(QStringLiteral("check running app"));
    // If a previous instance is running, it is activated and this one exits with 0. CHECKDB or
    // CHECKUSER first get a message that the rebuild needs KuvMeld closed.
    if (ActivatePreviousInstance(true)) {
        StartupTrace(QStringLiteral("app running, check param"));
        if (arg1 == QLatin1String("CHECKDB") || arg1 == QLatin1String("CHECKUSER")) {
            StartupTrace(QStringLiteral("app running, showmessage"));
            SetApplicationTitle(QStringLiteral("Rebuild Database"));
            ShowMessage(QStringLiteral("KuvMeld must be closed before rebuilding the database"));
        }
        StartupTrace(QStringLiteral("app running, exit"));
        return 0;
    }
    StartupTrace(QStringLiteral("set localshare"));
    EnsureLocalShare();
    StartupTrace(QStringLiteral("initialize application"));
    SetDateTimeFormats();
    StartupTrace(QStringLiteral("set application title"));
    SetApplicationTitle(QStringLiteral("Kuv Meld"));
    StartupTrace(QStringLiteral("create main form"));
    auto form = std::make_unique<TfrmMeld>(args);
    StartupTrace(QStringLiteral("set startfolder"));
    StartupTrace(QStringLiteral("start application"));
    // A start that ended inside the constructor returns its code without entering the event loop.
    if (form->Terminated())
        return form->ExitCode();
    form->show();
    const int code = app.exec();
    // The form is destroyed after the loop ends, which removes the marker, and only then is the
    // speech engine shut down.
    form.reset();
    FluencyShutdown();
    SetVersionText(QString());
    return code;
}
