#include "KuvEngine.h"

#include "Adata.h"
#include "Alarm.h"
#include "AlarmStatus.h"
#include "AlarmTimers.h"
#include "CommHubLink.h"
#include "ConvInt.h"
#include "EngineSpeech.h"
#include "KuvClock.h"
#include "KuvMail.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "KuvmeldDdeLink.h"
#include "LineSenderLinks.h"
#include "LogbookKinds.h"
#include "MailNotification.h"
#include "ModuleList.h"
#include "Print_Thread.h"
#include "Printer.h"
#include "QX2.h"
#include "ServmanRow.h"
#include "SocketMachine.h"
#include "Spraak.h"
#include "StartupTrace.h"
#include "StatoprRow.h"
#include "Taal.h"
#include "Tvx_Ini.h"
#include "TxtFile.h"
#include "Watchdog.h"
#include "application/ApplicationTitle.h"
#include "audio/Audio.h"
#include "frmComm.h"
#include "frmRep.h"
#include "kernelobjects/KuvRuntimeFolder.h"
#include "kernelobjects/TNamedSemaphore.h"
#include "logging.h"
#include "printer/PrintSpooler.h"
#include "process/ProcessControl.h"
#include "service/ServiceNotify.h"
#include "session/ShutdownBlockReason.h"
#include "session/TSessionWatcher.h"
#include "settings/KuvFiles.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TableStore.h"
#include "tmCheckCall.h"
#include "tmOproep.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextResetByOperator = 417;

constexpr int kStopWaitSeconds = 120;
constexpr int kFirstPort = 1;
constexpr int kLastPort = 65535;
const char *const kBlockReason = "KuvMeld is still processing alarms, please wait...";

QString argUpper(const QStringList &args, int n) { return args.value(n).toUpper(); }

// The console's DDE link reaches the channel machines through the hub.
class TCommDdeHub : public IKuvmeldDdeHub {
public:
    TCommDdeHub(TKuvEngine &engine) : m_engine(engine) { }
    int ChannelMask() const override { return hub() ? hub()->ChannelMask() : 0; }
    void StopMachines() override
    {
        if (hub())
            hub()->StopMachines();
    }
    void ClearParts() override
    {
        if (hub())
            hub()->ClearParts();
    }
    void LoadDdeSettings() override
    {
        if (hub())
            hub()->LoadDdeSettings();
    }
    void StartMachines() override
    {
        if (hub())
            hub()->StartMachines();
    }
    TTableOf<Tbl::Statcomm> *StatcommTable() override
    {
        auto *jobs = m_engine.Data() ? m_engine.Data()->tbCommStatComm : nullptr;
        if (jobs && !jobs->active())
            jobs->open();
        return jobs;
    }

private:
    TKuvComm *hub() const { return m_engine.Comm(); }
    TKuvEngine &m_engine;
};

} // namespace

// What the parts made before the hub (the alarm form, the call-out and check-call machines, the
// line sender) and the alarm form's parts made before the e-mail machine reach through the engine:
// the hub and the e-mail machine while they exist, and the engine's module list, stop flag and
// settings.
class TEngineLinks final : public TLineSenderClient,
                           public TGatewayHost,
                           public TCommHubLink,
                           public TMailNotification,
                           public TKuvLocalAutostart {
public:
    explicit TEngineLinks(TKuvEngine &engine) : m_engine(engine) { }

    // The line sender. The gateway's lines go to the channel machines while the hub runs; the
    // engine matches no reply to its line and learns of a failed link through RestartMachines.
    void LineReceived(const QString &line) override
    {
        if (hub())
            hub()->StripStrings(line);
    }
    void LineSent(const QString &) override { }
    void LinkLost() override { }
    void SocketError(int) override { }
    void LogLine(const QString &text) override { LogDebug(text); }
    bool Stopping() const override { return m_engine.Stopping(); }
    void SetModuleStatus(int n, const QString &text) override { m_engine.SetModuleStatus(n, text); }
    void UnregisterModule(int n) override { m_engine.UnregisterModule(n); }
    void RestartMachines() override
    {
        if (hub() && !m_engine.Stopping())
            hub()->RestartMachines();
    }
    void CommLog(const QString &text) override { LogDebug(text, 0, QStringLiteral("comm")); }
    // Without its gateway the engine takes alarms but calls nobody out: the one who runs it (a
    // service manager shows standard error) must see it.
    void GatewayNotStarted(const QString &program) override
    {
        const QFileInfo file(program);
        const QString why = !file.exists() ? QStringLiteral("it is missing")
            : !file.isExecutable()         ? QStringLiteral("it is not executable")
                                           : QStringLiteral("it did not run");
        TKuvEngine::ReportToUser(QStringLiteral("The gateway %1 cannot be started (%2): no line can call out; "
                                                "install every program in one folder")
                                     .arg(program, why));
    }

    // The hub: no outside client, no heartbeat to keep and no speech retry before it exists.
    bool PokeExtern(const QString &line) override { return hub() && hub()->PokeExtern(line); }
    void RefreshHeartbeat() override
    {
        if (hub())
            hub()->RefreshHeartbeat();
    }
    bool SpeechRetry() const override { return hub() && hub()->SpeechRetry(); }

    // The e-mail machine, made after the alarm form.
    void UpdateMailLog(int logNr, int kind, int profile) override
    {
        if (m_engine.Mail())
            m_engine.Mail()->UpdateMailLog(logNr, kind, profile);
    }
    void LoadMailSettings() override
    {
        if (m_engine.Mail())
            m_engine.Mail()->LoadMailSettings();
    }
    void ClearMailFault() override
    {
        if (m_engine.Mail())
            m_engine.Mail()->ClearMailFault();
    }

    bool AutostartKuvLocal() const override { return m_engine.AutostartKuvLocal(); }

private:
    TKuvComm *hub() const { return m_engine.Comm(); }
    TKuvEngine &m_engine;
};

// The working parts the engine joins to the hub and the alarm form. Declared in the order they
// are made; they go in reverse, the DDE link (which looks at the hub) first.
struct TEngineMachines {
    std::unique_ptr<TOproep> oproep;
    std::unique_ptr<TCheckCall> checkCall;
    std::unique_ptr<TSocketMachine> sockets;
    std::unique_ptr<TKuvMail> mail;
    std::unique_ptr<TAlarmTimers> timers;
    std::unique_ptr<TReporter> reporter;
    std::unique_ptr<TEngineSpeech> speech; // the channel machines' speech path
    std::unique_ptr<TPrinterMap> printers;
    std::unique_ptr<TPrinterAlarm> printerAlarm;
    std::unique_ptr<TCommDdeHub> ddeHub;
    std::unique_ptr<TKuvmeldDdeLink> consoleLink;
};

QString ExceptionClassName(const std::type_info &type)
{
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString out = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(type.name());
    std::free(name);
    return out;
}

void TKuvEngine::TimerMachineStepFailed(tKuvTimeMachine *machine, const QString &error)
{
    // The rule of the engine's timer machines: the step is tried again at the next tick, in the
    // same state. A step that keeps failing the same way is logged once, not at every tick.
    const QString line = machine->objectName() + QStringLiteral(" step failed in state ") +
        QString::number(machine->State()) + QStringLiteral(": ") + error;
    if (machine->property("lastStepError").toString() == line)
        return;
    machine->setProperty("lastStepError", line);
    LogDebug(line);
}

TKuvEngine::TKuvEngine(TEngineWindow &window, QObject *parent) : QObject(parent), m_window(window)
{
    terminateProcess = [](int code) { ProcessControl::TerminateOwnProcess(code); };
    makeParts();
}

TKuvEngine::~TKuvEngine()
{
    // The marker goes with the engine: a process that ends without it (a forced stop, a crash)
    // leaves the marker, and the next start rebuilds the database.
    if (m_dataLock >= 0 && !m_checkDatabase && !m_markerPath.isEmpty() && QFile::exists(m_markerPath))
        QFile::remove(m_markerPath);
    // The hub's end handles events while the gateway and the console close: no stop step may
    // run inside it and free what the hub still uses.
    for (QTimer *t : {ControlTimer, CloseTimer, AliveTimer})
        t->stop();
    m_comm.reset();
    m_logbook->SetPrinter(nullptr);
    m_machines.reset();
    m_alarm.reset();
    m_watchdog.reset();
    detachLogging();
    m_data.reset();
    FreeDiagnosticList();
    if (m_dataLock >= 0)
        ::close(m_dataLock);
}

void TKuvEngine::makeParts()
{
    m_modules = new TModuleList(this);
    connect(m_modules, &TModuleList::lineChanged, this, &TKuvEngine::moduleLineChanged);
    connect(m_modules, &TModuleList::cleared, this, &TKuvEngine::moduleListCleared);
    ControlTimer = new QTimer(this);
    ControlTimer->setInterval(3000);
    CloseTimer = new QTimer(this);
    CloseTimer->setInterval(10000);
    connect(ControlTimer, &QTimer::timeout, this, &TKuvEngine::ControlTimerTimer);
    connect(CloseTimer, &QTimer::timeout, this, &TKuvEngine::CloseTimerTimer);

    tfLog = new TTextFile(this);
    tfLog->SetFileName(QStringLiteral("Kuvmeld.log"));
    tfLog->SetAutoLineFeed(true);
    tfMail = new TTextFile(this);
    m_logbook = std::make_unique<TLogbook>(*this, tfLog);
    m_links = std::make_unique<TEngineLinks>(*this);

    auto machine = [this](const char *name, int interval) {
        auto *m = new tKuvTimeMachine(this);
        m->setObjectName(QString::fromLatin1(name));
        m->SetInterval(interval);
        m->SetLoopCount(0);
        m->OnStepError = [](tKuvTimeMachine *sender, const QString &error) { TimerMachineStepFailed(sender, error); };
        return m;
    };
    tmmOproep = machine("tmmOproep", 50);
    tmmlogboek = machine("tmmlogboek", 61);
    tmmCheckCall = machine("tmmCheckCall", 2000);
    tmmSockets = machine("tmmSockets", 10);
    tmMail = machine("tmMail", 2000);
    tmmlogboek->DoState = [this](tKuvTimeMachine *m) {
        ++m_machineTicks;
        m_logbook->MachineStep(m);
    };
    AliveTimer = new QTimer(this);
    connect(AliveTimer, &QTimer::timeout, this, &TKuvEngine::ServiceAliveTimer);
}

// ---------------------------------------------------------------------------------------------
// The start sequence

bool TKuvEngine::Start(const QStringList &arguments)
{
    // An error before the message loop runs ends the engine with its reason and a non-zero code;
    // nothing would ever act on it once the loop ran.
    m_arguments = arguments;
    try {
        return startSequence(arguments);
    } catch (const std::exception &e) {
        StartupTrace(QStringLiteral("mainform: start failed"));
        ReportToUser(QStringLiteral("The engine could not start: ") + QString::fromUtf8(e.what()) +
                     QStringLiteral(" (") + ExceptionClassName(typeid(e)) + QLatin1Char(')'));
        endApplication(1);
        return false;
    }
}

bool TKuvEngine::startSequence(const QStringList &arguments)
{
    // A signal that comes while the engine starts is held until the message loop runs.
    m_session = new TSessionWatcher(this);
    connect(m_session, &TSessionWatcher::sessionEnding, this, &TKuvEngine::QueryEndSession);
    connect(m_session, &TSessionWatcher::forceStop, this, [this] { FinishShutdown(true); });

    StartupTrace(QStringLiteral("mainform: initialise audio"));
    try {
        m_audio = std::make_unique<TAudio>(TAudio::WaveMapper, 0, 8, 11025, 1);
    } catch (const std::exception &e) {
        StartupTrace(ExceptionClassName(typeid(e)) + QStringLiteral("raised. Message: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        StartupTrace(QStringLiteral("mainform: error initialising audio driver"));
    }

    StartupTrace(QStringLiteral("mainform: register shutdown"));
    if (IsVistaOrLater())
        SetShutdownBlockReason(QString::fromLatin1(kBlockReason));

    StartupTrace(QStringLiteral("mainform: set variables"));
    m_intPort = KuvPort::kGatewayLink;
    m_oiPort = KuvPort::kOpenInterface;
    m_modules->SetStopping(false);
    m_checkDatabase = false;
    m_autostartKuvLocal = false;
    m_sessionEnding = false;

    StartupTrace(QStringLiteral("mainform: set errorhandler"));
    tmmlogboek->SetState(LogbookState::Start);
    CreateDiagnosticList();

    StartupTrace(QStringLiteral("mainform: create sockets"));
    tmmSockets->SetState(1);
    StartupTrace(QStringLiteral("mainform: create email engine"));
    tmMail->SetState(1);

    if (KuvRuntimeFolder().isEmpty())
        ReportToUser(QStringLiteral("The runtime folder for the engine's named objects cannot be used "
                                    "(XDG_RUNTIME_DIR): another engine may go unnoticed"));

    if (!connectDatabase(arguments))
        return false;

    const QString arg1 = argUpper(arguments, 1);
    const bool checkRun = arg1 == QLatin1String("CHECKDB") || arg1 == QLatin1String("CHECKUSER");
    if (!lockDataDirectory()) {
        // Another engine (perhaps of another user session) runs on this database: its marker,
        // its tables and its log stay as they are.
        StartupTrace(QStringLiteral("app running, exit"));
        if (checkRun) {
            ReportToUser(QStringLiteral("KuvMeld must be closed before rebuilding the database"));
            m_window.ShowMessage(QStringLiteral("KuvMeld must be closed before rebuilding the database"));
            endApplication(1);
        } else {
            ReportToUser(QStringLiteral("Another KuvMeld runs on the database in ") + m_dataDir);
            endApplication(0);
        }
        return false;
    }
    if (arg1 == QLatin1String("CHECKDB") || arg1 == QLatin1String("CHECKUSER")) {
        StartupTrace(QStringLiteral("mainform: start check db"));
        m_checkDatabase = true;
        const bool rebuilt =
            checkDatabase(arg1 == QLatin1String("CHECKDB") ? RebuildMode::Automatic : RebuildMode::Manual);
        // The marker asks the next start to rebuild: it goes only once a rebuild has succeeded.
        if (rebuilt && QFile::exists(m_markerPath))
            QFile::remove(m_markerPath);
        StartupTrace(QStringLiteral("mainform: close application after check db"));
        endApplication(rebuilt ? 0 : 1);
        return false;
    }

    handleMarker();

    ClearModules();
    m_diagnosticSink = AddDiagnosticSink([this](const QString &shown) { emit diagnosticLine(shown); });
    StartupTrace(QStringLiteral("mainform: start writing to kuvmeld.log"));
    LogDebug(QStringLiteral("Starting..."));

    const bool present = QFile::exists(TDatabase(m_dataDir).fileName());
    const int before = DiagnosticLineCount();
    m_logbook->SetOldLogPath(QDir(m_dataDir).filePath(QStringLiteral("oldmeld.log")));
    m_data = std::make_unique<TKuvData>(m_dataDir);
    if (!m_data->Open()) {
        if (!m_data->OpenErrorMessage().isEmpty())
            m_window.ShowError(m_data->OpenErrorMessage());
        StartupTrace(QStringLiteral("mainform: database not opened"));
        reportLinesSince(before);
        if (!present)
            ReportToUser(QStringLiteral("There is no database in ") + m_dataDir +
                         QStringLiteral(": run \"kuvmeld CHECKDB\" to make it"));
        endApplication(1);
        return false;
    }
    attachLogging();

    StartupTrace(QStringLiteral("mainform: check spraak"));
    ResetSpeechCallBack();
    StartupTrace(QStringLiteral("mainform: check versie"));
    m_version = m_window.ProgramVersion();
    LogDebug(QStringLiteral("Kuvmeld versie:") + m_version.full);
    if (FluencyAvailable()) {
        StartupTrace(QStringLiteral("mainform: init tts"));
        InitTts();
    }

    SetAlarm(MakeEnginePart(new TAlarm(*m_data, *m_logbook, TAlarmLinks{*m_links, *m_data, *m_links})));
    m_alarm->FormCreate();
    m_window.MakeOperatorForms(*this);

    StartupTrace(QStringLiteral("mainform: set printer"));
    m_logbook->Printing() = PrintSettings();

    makeComm();

    StartupTrace(QStringLiteral("mainform: set UI"));
    SetApplicationTitle(QStringLiteral("KUVmeld"));
    SetApplicationTitle(QStringLiteral("KUVmeld (") + m_version.full + QLatin1Char(')'));

    LogDebug(QStringLiteral("Creating semaphore"));
    m_meldBestaat = std::make_unique<TNamedSemaphore>(QStringLiteral("MeldBestaat"), 0, 1);

    StartupTrace(QStringLiteral("mainform: start controltimer"));
    ControlTimer->start();

    StartupTrace(QStringLiteral("mainform: start statemachines"));
    startStateMachines();
    // What the first show of the window did: the engine runs with no window too.
    WriteVersionRow();
    // The start could wait for another program; from here on every wait holds up all the machines.
    m_data->Database().setBusyTimeout(TKuvData::kStepBusyTimeoutMs);
    ServiceReady();
    if (const int ms = ServiceAliveIntervalMs(); ms > 0) {
        AliveTimer->setInterval(ms);
        AliveTimer->start();
    }
    return true;
}

bool TKuvEngine::connectDatabase(const QStringList &arguments)
{
    try {
        StartupTrace(QStringLiteral("mainform: check param demo"));
        m_demo = argUpper(arguments, 1) == QLatin1String("DEMO") || argUpper(arguments, 2) == QLatin1String("DEMO");
        StartupTrace(QStringLiteral("mainform: connect database"));
        const QString dir =
            PlatformConfig().AliasDirectory(m_demo ? QStringLiteral("KUV_DEMO") : QStringLiteral("KUV"));
        // Where the reason goes when the connection fails.
        tfLog->SetFileName(QDir(dir).filePath(QStringLiteral("KUVMELD.LOG")));
        TDatabase dbKuv(dir);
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
        readKuvLocalIni(arguments);
        return true;
    } catch (const std::exception &e) {
        StartupTrace(QStringLiteral("mainform: db error, terminate"));
        ReportToUser(QStringLiteral("Error while connecting to database: ") + QString::fromUtf8(e.what()));
        m_window.ShowMessage(QStringLiteral("Error while connecting to database"));
        endApplication(1);
        return false;
    }
}

namespace {

// A key nobody has set takes its default as meant (the log says so); a value that is there but
// cannot be used is a mistake the user must see.
void ReportIniFallback(TIniFallback how, const QString &line)
{
    if (how == TIniFallback::Missing)
        LogDebug(line);
    else
        TKuvEngine::ReportToUser(line);
}

} // namespace

void TKuvEngine::readKuvLocalIni(const QStringList &arguments)
{
    m_kuvLocalIni = QDir(m_dataDir).filePath(QStringLiteral("KUVLOCAL.INI"));
    m_oiPort = IniReadCheckedInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("OIPort"),
                                     KuvPort::kOpenInterface, kFirstPort, kLastPort, ReportIniFallback);
    m_intPort = IniReadCheckedInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("IntPort"),
                                      KuvPort::kGatewayLink, kFirstPort, kLastPort, ReportIniFallback);
    m_autostartKuvLocal = IniReadCheckedInteger(m_kuvLocalIni, QStringLiteral("LOCAL"), QStringLiteral("Autostart"), 0,
                                                0, 1, ReportIniFallback) == 1;
    IniWriteInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("OIPort"), m_oiPort);
    IniWriteInteger(m_kuvLocalIni, QStringLiteral("IP"), QStringLiteral("IntPort"), m_intPort);
    readOpenInterfaceSettings();
    // "IP" and four characters: the gateway link port for this run only.
    const QString arg1 = arguments.value(1);
    if (arg1.size() >= 6 && arg1.left(2).compare(QLatin1String("IP"), Qt::CaseInsensitive) == 0) {
        const int port = ConvertToInt(arg1.mid(2, 4));
        // A port the gateway link cannot listen on would leave the engine without its lines.
        if (port >= kFirstPort && port <= kLastPort)
            m_intPort = port;
        else
            LogDebug(QStringLiteral("Gateway port argument ignored (not a port from 1 to 65535): ") + arg1);
    }
}

void TKuvEngine::readOpenInterfaceSettings()
{
    const QString ip = QStringLiteral("IP");
    QString text;
    const QString listen = IniReadString(m_kuvLocalIni, ip, QStringLiteral("ListenAddress"), text, QString()).trimmed();
    m_oiAddress = QHostAddress::Any;
    // An address that cannot be read must not open the interface wider than the site meant.
    if (!listen.isEmpty() && !m_oiAddress.setAddress(listen)) {
        m_oiAddress = QHostAddress::LocalHost;
        ReportToUser(QStringLiteral("ListenAddress of KUVLOCAL.INI is not an address (") + listen +
                     QStringLiteral("): the open interface listens on 127.0.0.1 only"));
    }
    m_oiAllowFrom = IniReadString(m_kuvLocalIni, ip, QStringLiteral("AllowFrom"), text, QString());
    m_oiMaxClients = IniReadCheckedInteger(m_kuvLocalIni, ip, QStringLiteral("MaxClients"), kDefaultOiMaxClients, 1,
                                           std::numeric_limits<int>::max(), ReportIniFallback);
    m_oiIdleSeconds = IniReadCheckedInteger(m_kuvLocalIni, ip, QStringLiteral("IdleTimeout"), kDefaultOiIdleSeconds, 0,
                                            std::numeric_limits<int>::max(), ReportIniFallback);
}

bool TKuvEngine::lockDataDirectory()
{
    const QByteArray path = QFile::encodeName(QDir(m_dataDir).filePath(QStringLiteral("meld.lck")));
    // Made as every data file (the owner's, or the shared group's), and never through a link.
    const int fd = KuvFiles::Open(QFile::decodeName(path), O_RDWR | O_CREAT);
    if (fd < 0) {
        // A data directory that takes no lock file cannot take the tables' writes either; the
        // start finds that out and says so.
        ReportToUser(QStringLiteral("The lock file ") + QFile::decodeName(path) + QStringLiteral(" cannot be made: ") +
                     QString::fromLocal8Bit(std::strerror(errno)));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_dataLock = fd;
    return true;
}

bool TKuvEngine::checkDatabase(int mode)
{
    StartupTrace(QStringLiteral("mainform: show dbform"));
    const int before = DiagnosticLineCount();
    const RebuildOutcome outcome = m_window.RebuildDatabase(m_dataDir, mode);
    StartupTrace(QStringLiteral("mainform: close db form"));
    if (outcome.completed && !outcome.errorReported)
        return true;
    reportLinesSince(before);
    ReportToUser(QStringLiteral("The database in ") + m_dataDir + QStringLiteral(" was not rebuilt"));
    return false;
}

void TKuvEngine::ReportToUser(const QString &line)
{
    LogDebug(line);
    std::fprintf(stderr, "kuvmeld: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TKuvEngine::reportLinesSince(int before)
{
    // The lines that say why are in the log queue already; the user who started the engine by
    // hand looks at the terminal.
    const QStringList lines = PendingDiagnosticLines();
    for (int i = qMax(0, before); i < lines.size(); ++i)
        std::fprintf(stderr, "kuvmeld: %s\n", lines[i].trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
}

void TKuvEngine::handleMarker()
{
    if (KuvFiles::IsLink(m_markerPath)) {
        StartupTrace(KuvFiles::LinkRefused(m_markerPath));
        LogDebug(KuvFiles::LinkRefused(m_markerPath));
        return;
    }
    if (!QFile::exists(m_markerPath)) {
        KuvFiles::MakeFolder(QFileInfo(m_markerPath).absolutePath());
        const int fd = KuvFiles::Open(m_markerPath, O_WRONLY | O_CREAT);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // The previous run did not stop in order: rebuild without asking. The marker stays.
    StartupTrace(QStringLiteral("mainform: rebuild after illegal termination"));
    const bool errors = m_window.RebuildDatabase(m_dataDir, RebuildMode::Silent).errorReported;
    LogDebug(errors ? QStringLiteral("Error(s) occurred while rebuilding the database, please check again.")
                    : QStringLiteral("Database has been rebuilt!"));
}

void TKuvEngine::attachLogging()
{
    SetTaalSources(m_data->tbCommTaal, m_data->tbCommOptie, m_data->DataDirectory());
    m_spraak.SetSources(m_data->tblSpeechOptions, m_data->tblSpeechWords);
    m_logbook->SetViews({m_data->tbLogBoek, m_data->tbalarmlookup, m_data->tblocatielookup, m_data->tbServManLookup,
                         m_data->tbOperatorLookup});
}

void TKuvEngine::detachLogging()
{
    m_logbook->SetViews({});
    SetTaalSources(nullptr, nullptr, QString());
    m_spraak.SetSources(nullptr, nullptr);
    if (m_diagnosticSink) {
        RemoveDiagnosticSink(m_diagnosticSink);
        m_diagnosticSink = 0;
    }
}

QString TKuvEngine::MarkerPathFor(const QString &dataDirectory)
{
    const QString dir = QDir::fromNativeSeparators(dataDirectory);
    const QString withSlash = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    const int at = KuvFiles::DataComponent(withSlash);
    if (at >= 0)
        return withSlash.left(at + 1) + QStringLiteral("meld.act");
    return QDir(PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathProgramFiles)))
        .filePath(QStringLiteral("meld.act"));
}

void TKuvEngine::makeMachines()
{
    m_machines = std::make_unique<TEngineMachines>();
    TEngineMachines &p = *m_machines;
    TKuvData &data = *m_data;
    TAlarm &alarm = *m_alarm;

    p.mail = std::make_unique<TKuvMail>(data, TMailLinks{alarm, alarm.Logbook(), *m_modules});
    p.mail->Attach(*tmMail);

    p.oproep = std::make_unique<TOproep>(data, *m_logbook, TOproepLinks{alarm, alarm, *p.mail, *m_links, *m_modules});
    TOproep *oproep = p.oproep.get();
    tmmOproep->DoState = [oproep](tKuvTimeMachine *m) { oproep->OproepTick(m); };

    p.checkCall =
        std::make_unique<TCheckCall>(TCheckCallViews{data.tblStatOpr4, data.tbCommAlarm, data.tbCommAlarm2,
                                                     data.tbCommServMan, data.tbCommStatComm, data.tblStatRust2},
                                     *m_links, *m_modules);
    TCheckCall *checkCall = p.checkCall.get();
    tmmCheckCall->DoState = [checkCall](tKuvTimeMachine *m) { checkCall->CheckCallMachine(m); };

    p.sockets = std::make_unique<TSocketMachine>(*m_links, *m_links);
    TSocketMachine &sockets = *p.sockets;
    sockets.ProgramFolder = m_programFolder;
    sockets.LinkPort = m_intPort;
    if (startProgram)
        sockets.StartProgram = startProgram;
    tmmSockets->SetState(TSocketMachine::smStart);
    tmmSockets->DoState = [&sockets](tKuvTimeMachine *m) { sockets.SocketMachineStep(m); };

    TAlarmTimersSetup timers;
    timers.programFolder = m_programFolder;
    p.timers = std::make_unique<TAlarmTimers>(alarm, data, *m_logbook, TAlarmTimersLinks{*p.mail, *m_links}, timers);

    p.reporter = std::make_unique<TReporter>(data);
    p.speech = std::make_unique<TEngineSpeech>(m_audio.get(), m_spraak);
    p.printers = std::make_unique<TPrinterMap>();
    p.printerAlarm = std::make_unique<TPrinterAlarm>(alarm);
}

void TKuvEngine::fillCommSetup(TKuvCommSetup &setup)
{
    TEngineMachines &p = *m_machines;
    setup.data = m_data.get();
    setup.oiPort = m_oiPort;
    setup.oiAddress = m_oiAddress;
    setup.oiAllowFrom = m_oiAllowFrom;
    setup.oiMaxClients = m_oiMaxClients;
    setup.oiIdleSeconds = m_oiIdleSeconds;
    TAlarmTimers *timers = p.timers.get();
    setup.kickOIWatchdog = [timers](int minutes, int id) { timers->KickOIWatchdog(minutes, id); };
    // A module line stays until its machine ends, and the stop waits for every line to go: each of
    // these machines runs from the start and drops its line at the stop.
    setup.timerMachines = {{QStringLiteral("Oproepen"), tmmOproep},
                           {QStringLiteral("Logging"), tmmlogboek},
                           {QStringLiteral("CheckCall"), tmmCheckCall},
                           {QStringLiteral("Sockets"), tmmSockets},
                           {QStringLiteral("e-mail"), tmMail}};
    setup.startWatchdog = [this](int deadlinePeriodMs) { return StartWatchdog(deadlinePeriodMs); };
    TKuvData *data = m_data.get();
    TReporter *reporter = p.reporter.get();
    TAlarm *alarm = m_alarm.get();
    TModuleList *modules = m_modules;
    const TLocalAlarmFlag *localAlarm = &m_localAlarm;
    TEngineSpeech *speech = p.speech.get();
    TSpeechBusyFlag *speechBusy = &m_speechBusy;
    TLogbook *logbook = m_logbook.get();
    setup.createChannelMachine = [=](TKuvComm *hub, int id, TWatchdog *watchdog) -> TChannelMachine * {
        return new tQX2(hub, id, watchdog, TQX2Links{*data, *reporter, *hub, *alarm, *modules, *speech}, *localAlarm,
                        *speechBusy, *logbook);
    };
    TPrinterMap *printers = p.printers.get();
    TPrinterAlarm *printerAlarm = p.printerAlarm.get();
    setup.createPrintMachine = [printers, printerAlarm, logbook](TKuvComm *hub,
                                                                 TWatchdog *watchdog) -> TStatemachine * {
        return new PrintThread(hub, watchdog, *printers, *printerAlarm, logbook->Printing());
    };
}

void TKuvEngine::CallOutStartUp() { m_machines->oproep->OproepInit(m_arguments); }

void TKuvEngine::LoadMailSettings() { m_machines->mail->LoadMailSettings(); }

void TKuvEngine::makeComm()
{
    makeMachines();
    TEngineMachines &p = *m_machines;
    p.ddeHub = std::make_unique<TCommDdeHub>(*this);
    p.consoleLink = std::make_unique<TKuvmeldDdeLink>(p.ddeHub.get());
    TKuvCommSetup setup(TKuvCommLinks{*p.sockets, *m_alarm, *m_modules, *p.consoleLink, *this});
    fillCommSetup(setup);
    SetComm(MakeEnginePart(new TKuvComm(setup, *m_logbook)));
    m_logbook->SetPrinter(this);
    p.timers->FormCreate();
    p.mail->ResetMailTimers();
    m_comm->FormCreate();
}

bool TKuvEngine::PrintLogbookText(const QString &text)
{
    return PrintText(m_comm ? qobject_cast<PrintThread *>(m_comm->PrintMachine()) : nullptr, text,
                     PrinterPortOption(m_data->tbCommOptie), *m_machines->printerAlarm, m_logbook->Printing());
}

void TKuvEngine::startStateMachines()
{
    // The hub registered the timer machines' module lines when it started its machines.
    if (!m_comm) {
        ClearModules();
        tmmlogboek->Module = RegisterModule(QStringLiteral("Logging"));
        tmmlogboek->SetEnabled(true);
        return;
    }
    for (tKuvTimeMachine *m : {tmmOproep, tmmlogboek, tmmCheckCall, tmmSockets, tmMail})
        m->SetEnabled(true);
    m_machines->timers->tmrSecureTimer();
}

TWatchdog *TKuvEngine::Watchdog() const { return m_watchdog.get(); }

TWatchdog *TKuvEngine::StartWatchdog(int deadlinePeriodMs)
{
    if (!m_watchdog)
        m_watchdog = std::make_unique<TWatchdog>(Comm(), deadlinePeriodMs);
    return m_watchdog.get();
}

void TKuvEngine::endApplication(int code)
{
    // A start that ends before the logbook machine runs would lose the lines that say why.
    if (!tmmlogboek->Enabled())
        m_logbook->WriteDiagnosticLines();
    m_terminated = true;
    m_exitCode = code;
    emit ended(code);
    // Before the message loop runs, the program block reads Terminated(); asking a loop that is not
    // running to quit would make every later local loop (a modal dialog) return at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(code);
}

// ---------------------------------------------------------------------------------------------
// The version and the speech call-back repair

void TKuvEngine::ResetSpeechCallBack()
{
    auto *version = m_data->tblVersion;
    QString stored;
    if (!version->active())
        version->open();
    if (version->locate(Tbl::Version::ModuleNaam, {QStringLiteral("KUVmeld")}))
        stored = version->fieldByName(Tbl::Version::VersionInfo).asString();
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
    auto *servman = m_data->tbServMan;
    const bool wasOpen = servman->active();
    if (!wasOpen)
        servman->open();
    servman->first();
    while (!servman->eof()) {
        const TServmanRow man = TServmanRow::Read(*servman);
        const int reporter = man.reporterId;
        if (IsSpeechReporter(reporter) && man.terugbellen == 1) {
            servman->edit();
            servman->fieldByName(Tbl::Servman::Terugbellen).setValue(0);
            servman->post();
        }
        servman->next();
    }
    if (!wasOpen)
        servman->close();
}

void TKuvEngine::WriteVersionRow()
{
    if (!m_data)
        return;
    auto *version = m_data->tblVersion;
    if (!version->active())
        version->open();
    if (version->locate(Tbl::Version::ModuleNaam, {QStringLiteral("KUVmeld")}))
        version->edit();
    else
        version->insert();
    version->fieldByName(Tbl::Version::ModuleNaam).setValue(QStringLiteral("KUVmeld"));
    version->fieldByName(Tbl::Version::VersionInfo).setValue(m_version.stored);
    version->post();
    version->close();
}

void TKuvEngine::ResetAlarmCallOut(int n, int operatorNumber)
{
    if (n <= 0) {
        LogDebug(QStringLiteral("Reset of alarm ") + QString::number(n) + QStringLiteral(": no such alarm"));
        return;
    }
    auto *statopr = m_data->tbStatOpr;
    // Without its row the cursor would stay on another alarm, and that alarm would be ended.
    if (!statopr->locate(Tbl::Statopr::AlarmVolgNummer, {n})) {
        LogDebug(QStringLiteral("Reset of alarm ") + QString::number(n) + QStringLiteral(": no status row"));
    } else {
        const TStatoprRow master = TStatoprRow::Read(*statopr);
        int alarmSysNr = 0;
        auto *alarm = m_data->tbAlarm;
        if (alarm->locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {master.lokatiecode, master.alarmcode}))
            alarmSysNr = alarm->fieldByName(Tbl::Alarm::AlarmSysNr).asInteger();
        const QDateTime now = Now();
        m_logbook->QueueLogbookEntry(master.logboekVolgnummer, alarmSysNr, 0, now, now, operatorNumber,
                                     LogbookKind::kEndedWithoutCallOut, TaalTekst(kTextResetByOperator), QString(),
                                     master.oiText);
        statopr->edit();
        statopr->fieldByName(Tbl::Statopr::OproepState).setValue(255);
        statopr->post();
    }
    // The call-out machine drops the jobs of the alarm.
    auto *jobs = m_data->tbCommStatComm;
    while (jobs->locate(Tbl::Statcomm::AlarmVolgnummer, {n})) {
        jobs->edit();
        jobs->fieldByName(Tbl::Statcomm::AlarmVolgnummer).setValue(-1);
        jobs->post();
    }
}

void TKuvEngine::SetAutostartKuvLocal(bool on)
{
    m_autostartKuvLocal = on;
    IniWriteInteger(m_kuvLocalIni, QStringLiteral("Local"), QStringLiteral("Autostart"), on ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// The module list

int TKuvEngine::RegisterModule(const QString &name) { return m_modules->RegisterModule(name); }
void TKuvEngine::UnregisterModule(int n) { m_modules->UnregisterModule(n); }
void TKuvEngine::SetModuleStatus(int n, const QString &text) { m_modules->SetModuleStatus(n, text); }
void TKuvEngine::ClearModules() { m_modules->Clear(); }

// ---------------------------------------------------------------------------------------------
// Running

void TKuvEngine::ControlTimerTimer()
{
    ControlTimer->stop();
    emit controlTick();
    if (m_data) {
        m_data->Database().checkForChanges();
        // Other programs' writes become visible; a pending edit is saved by its refresh.
        for (TTable *t : std::initializer_list<TTable *>{
                 m_data->tbStatOpr,       m_data->tbAlarm,        m_data->tbServKrs,      m_data->tbServgrp,
                 m_data->tbServMan,       m_data->tbDnstKal,      m_data->tbDnstDag,      m_data->tbStatLok,
                 m_data->tbStatOpr3,      m_data->tbStatOprDebug, m_data->tbInstel,       m_data->tbalarmlookup,
                 m_data->tblocatielookup, m_data->tbStatOprMain,  m_data->tblStatAlarm1,  m_data->tblAlarmOpt,
                 m_data->tbComm24uur,     m_data->tbCommStatComm, m_data->tbCommAlarm,    m_data->tbCommServMan,
                 m_data->tbCommOptie,     m_data->tbCommDde,      m_data->tbCommStatComm2})
            if (t->active())
                t->refresh();
        checkpointWhenChanged();
    }
    // A receiver of the tick may wait in a loop of its own, in which the stop can finish: a tick
    // after that would find the data module gone.
    if (!m_terminated)
        ControlTimer->start();
}

// At every control tick that finds the database changed, what the storage engine's log holds goes
// into the database file: a copy of that file alone (a backup taken while the engine runs) then
// holds every row but those of the last seconds. The storage engine on its own copies only each
// time its log has grown by some megabytes, which a site's set-up through the console may never
// reach. (The check-call machine writes every other second, so the database is never quite idle.)
void TKuvEngine::checkpointWhenChanged()
{
    try {
        m_data->Database().checkpointWhenChanged();
    } catch (const std::exception &e) {
        LogDebug(QStringLiteral("Database file not brought up to date: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Stopping

void TKuvEngine::ServiceAliveTimer()
{
    if (m_machineTicks == m_ticksAtLastAlive)
        return;
    m_ticksAtLastAlive = m_machineTicks;
    ServiceAlive();
}

void TKuvEngine::BeginShutdown()
{
    LogDebug(QStringLiteral("CloseKuvMeld"));
    ServiceStopping();
    const bool running = m_modules->Stopping();
    m_modules->SetStopping(true);
    // A machine that rests until it is handed work would otherwise never end its module line.
    for (tKuvTimeMachine *m : {tmmOproep, tmmlogboek, tmmCheckCall, tmmSockets, tmMail})
        m->Wake();
    emit shutdownBegun();
    CloseTimer->setInterval(500);
    if (!running)
        m_stopTime = UtcNow();
    LogDebug(QStringLiteral("Shutting down ..."));
    LogDebug(QStringLiteral("Please wait for threads to terminate"));
    CloseTimer->start();
}

void TKuvEngine::CloseTimerTimer()
{
    CloseTimer->stop();
    if (UtcNow() <= m_stopTime.addSecs(kStopWaitSeconds)) {
        // The hub in its restart pause (or stopping its machines), or the console link in the
        // pause of an end of hold, runs a nested wait below this event: freeing them now would
        // pull them from under that wait.
        const bool partWaiting = (m_comm && m_comm->Waiting()) || (ConsoleLink() && ConsoleLink()->Waiting());
        if (m_modules->AnyRunning() || partWaiting) {
            CloseTimer->start();
            return;
        }
        FinishShutdown(false);
    } else {
        FinishShutdown(true);
    }
}

void TKuvEngine::FinishShutdown(bool forced)
{
    if (forced) {
        // The marker stays, so the next start rebuilds the database.
        const QString line = QStringLiteral("Forced stop: not every machine ended within ") +
            QString::number(kStopWaitSeconds) + QStringLiteral(" s; the next start rebuilds the database");
        m_logbook->FinalLogLine(line);
        std::fprintf(stderr, "kuvmeld: %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        terminateProcess(2);
        return;
    }
    // The control tick's receivers read the data module, which goes below; the hub's end handles
    // events, so the tick would otherwise still come, during it or after the data is gone.
    ControlTimer->stop();
    try {
        // The line sender runs on while the hub ends: it takes the hub's last lines to the gateway.
        m_comm.reset();
        for (tKuvTimeMachine *m : {tmmOproep, tmmlogboek, tmmCheckCall, tmmSockets, tmMail}) {
            m->SetEnabled(false);
            if (m->Module > 0)
                UnregisterModule(m->Module);
            m->Module = -1;
        }
        m_logbook->SetPrinter(nullptr);
        m_machines.reset();
        m_alarm.reset();
        m_watchdog.reset();
        // Entries that machines queued while the engine stopped are written before the tables close.
        try {
            m_logbook->FlushLogbookQueue();
        } catch (const std::exception &e) {
            m_logbook->FinalLogLine(QString::number(m_logbook->LogbookQueueLength()) +
                                    QStringLiteral(" logbook entries not written: ") + QString::fromUtf8(e.what()));
        }
        detachLogging();
        m_data.reset();
        ClearModules();
        m_logbook->FinalLogLine(QStringLiteral("Einde Kuvmeld"));
        FreeDiagnosticList();
        if (IsVistaOrLater())
            ClearShutdownBlockReason();
        m_meldBestaat.reset();
        endApplication(0);
    } catch (...) {
        terminateProcess(3);
    }
}

void TKuvEngine::QueryEndSession()
{
    // The session (or the service manager) asks the engine to end: the orderly stop, so that no
    // alarm in progress is cut off; a second signal forces it.
    m_sessionEnding = true;
    emit showRequested();
    if (!m_modules->Stopping())
        BeginShutdown();
}

void TKuvEngine::EngineExceptionHandler(const std::exception *e, const char *cls)
{
    const QString message = e ? QString::fromUtf8(e->what()) : QString();
    const QString name = QString::fromLatin1(cls);
    try {
        if (dynamic_cast<const EKuvDbError *>(e)) {
            m_window.ShowError(QStringLiteral("Error opening database (Application Data)\r\n") + message);
            m_logbook->FinalLogLine(QStringLiteral("<KuvDbError><") + message + QStringLiteral("><") + name +
                                    QLatin1Char('>'));
        } else if (dynamic_cast<const EDBEngineError *>(e)) {
            m_window.ShowError(QStringLiteral("Error opening database (Database Engine)\r\n") + message);
            m_logbook->FinalLogLine(QStringLiteral("<BDEError><") + message + QStringLiteral("><") + name +
                                    QLatin1Char('>'));
        } else {
            const QString platform = QString::fromLocal8Bit(std::strerror(errno)).left(80).trimmed();
            m_logbook->FinalLogLine(QLatin1Char('<') + platform + QStringLiteral("><") + message +
                                    QStringLiteral("><") + name + QLatin1Char('>'));
        }
    } catch (...) {
        // The log could not take the line: the program ends all the same, and says why here.
        std::fprintf(stderr, "kuvmeld: ending after %s: %s\n", name.toLocal8Bit().constData(),
                     message.toLocal8Bit().constData());
    }
    endApplication(1);
}

TOproep *TKuvEngine::Oproep() const { return m_machines ? m_machines->oproep.get() : nullptr; }
TCheckCall *TKuvEngine::CheckCall() const { return m_machines ? m_machines->checkCall.get() : nullptr; }
TAlarmTimers *TKuvEngine::AlarmTimers() const { return m_machines ? m_machines->timers.get() : nullptr; }
TSocketMachine *TKuvEngine::LineSender() const { return m_machines ? m_machines->sockets.get() : nullptr; }
TKuvMail *TKuvEngine::Mail() const { return m_machines ? m_machines->mail.get() : nullptr; }
TKuvmeldDdeLink *TKuvEngine::ConsoleLink() const { return m_machines ? m_machines->consoleLink.get() : nullptr; }
