#include "frmport.h"

#include "Comm32.h"
#include "ConvInt.h"
#include "DTconversie.h"
#include "KuvClock.h"
#include "KuvLogLine.h"
#include "LineFraming.h"
#include "TxtFile.h"
#include "TypedTables.h"
#include "application/ApplicationTitle.h"
#include "debugi.h"
#include "process/ProcessControl.h"
#include "session/TSessionWatcher.h"
#include "settings/PlatformConfig.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"
#include "text/Win1252.h"
#include "tray/TTrayIcon.h"
#include "widgets/Previn2.h"
#include "widgets/TVXButton.h"
#include "widgets/VersInfo.h"
#include "widgets/Versie.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <cxxabi.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>

namespace {

QString ClassName(const std::type_info &t)
{
    int status = 0;
    char *name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    const QString out = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(t.name());
    std::free(name);
    return out;
}

TKuvPort *g_form = nullptr;

// Exceptions that escape an event handler reach the gateway's handler, which ends the program.
class TKuvPoortApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            Unhandled(&e, ClassName(typeid(e)));
        } catch (...) {
            Unhandled(nullptr, QStringLiteral("unknown"));
        }
        return false;
    }

private:
    static void Unhandled(const std::exception *e, const QString &cls)
    {
        if (g_form)
            g_form->ApplicationException(e, cls);
        ProcessControl::TerminateOwnProcess(1);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TKuvPort::TKuvPort(const QStringList &arguments, qint64 processId, qint64 threadId, QWidget *parent)
    : QMainWindow(parent), m_processId(processId), m_threadId(threadId)
{
    endProgram = [](int code) { QCoreApplication::exit(code); };
    terminateProcess = [](int code) { ProcessControl::TerminateOwnProcess(code); };
    g_form = this;
    BuildWindow();
    FormCreate(arguments);
}

TKuvPort::~TKuvPort()
{
    for (int n = 1; n <= PortCount; ++n)
        ClosePort(n);
    // The clients would report their end to a window that is gone.
    ssPortServer->Close();
    if (g_form == this)
        g_form = nullptr;
}

void TKuvPort::BuildWindow()
{
    setWindowTitle(QStringLiteral("KUVport - interface link report"));
    setMinimumSize(422, 200);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    MdiArea = new QMdiArea(central);
    layout->addWidget(MdiArea, 1);
    Panel1 = new QWidget(central);
    auto *buttons = new QHBoxLayout(Panel1);
    auto button = [&](const QString &caption, void (TKuvPort::*handler)()) {
        auto *b = new tTVXButton(Panel1);
        b->setText(caption);
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("color: white"));
        connect(b, &QToolButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    sbAfsl = button(QStringLiteral("Close"), &TKuvPort::sbAfslClick);
    sbClear = button(QStringLiteral("Clear"), &TKuvPort::sbClearClick);
    sbTile = button(QStringLiteral("Tile"), &TKuvPort::sbTileClick);
    sbCascade = button(QStringLiteral("Cascade"), &TKuvPort::sbCascadeClick);
    buttons->addStretch(1);
    layout->addWidget(Panel1);
    setCentralWidget(central);

    TrayX1 = new TTrayIcon(this);
    connect(TrayX1, &TTrayIcon::doubleClicked, this, &TKuvPort::TrayX1DblClick);
    VersionInfo1 = new TVersionInfo(this);
    tfLog = new TTextFile(this);
    tfLog->SetTimeStamp(false);
    tfLog->SetAutoLineFeed(true);
    CloseTimer.setInterval(200);
    CloseTimer.setSingleShot(true);
    connect(&CloseTimer, &QTimer::timeout, this, &TKuvPort::sbAfslClick);
    CloseTimer.start();
    ssPortServer = new TLinkServer(*this, this);
    m_session = new TSessionWatcher(this);
    connect(m_session, &TSessionWatcher::sessionEnding, this, [this] { endProgram(0); });
    connect(m_session, &TSessionWatcher::forceStop, this, [this] { terminateProcess(0); });
}

void TKuvPort::FormCreate(const QStringList &arguments)
{
    const auto isArg = [&](int i, const char *text) {
        return arguments.value(i).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    const bool demo = isArg(1, "DEMO") || isArg(2, "DEMO");
    m_dataDir = PlatformConfig().AliasDirectory(demo ? QStringLiteral("KUV_DEMO") : QStringLiteral("KUV"));
    tfLog->SetFileName(LogFileName());

    QString version = LoadVersionText();
    setWindowTitle(QStringLiteral("KUVpoort - interface link report (") + version + QLatin1Char(')'));
    TrayX1->SetToolTip(QStringLiteral("KUVpoort (") + version + QLatin1Char(')'));
    TrayX1->SetVisible(true);
    SetVersionText(WithoutFirstZeroPair(version));

    m_windowShown = false;
    m_tile = true;
    m_traffic = true;
    WriteVersionRow();

    m_firstActivation = true;
    FormActivate(arguments);
    HideAll();

    StartServer(arguments);
    LogLine(QStringLiteral("Start KuvPort"), QString(), 0);
    LogLine(QStringLiteral("version ") + VersionText(), QString(), 0);
}

void TKuvPort::FormActivate(const QStringList &arguments)
{
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    if (arguments.value(1).compare(QLatin1String("/D"), Qt::CaseInsensitive) == 0 && !OpenDebugLink())
        LogLine(QStringLiteral("Opening link failed"), QString(), 0); // no message box: nobody watches
}

void TKuvPort::WriteVersionRow()
{
    // The version row is a courtesy to the console; a database that cannot take it must not keep
    // the serial lines down.
    try {
        TDatabase db(m_dataDir);
        TTableOf<Tbl::Version> tblVersion(&db);
        tblVersion.open();
        if (tblVersion.locate(Tbl::Version::ModuleNaam, {QStringLiteral("KUVpoort")}))
            tblVersion.edit();
        else
            tblVersion.insert();
        tblVersion.fieldByName(Tbl::Version::ModuleNaam).setValue(QStringLiteral("KUVpoort"));
        tblVersion.fieldByName(Tbl::Version::VersionInfo).setValue(VersionText());
        tblVersion.post();
        tblVersion.close();
    } catch (const std::exception &e) {
        LogLine(QStringLiteral("Version row not written: ") + QString::fromUtf8(e.what()), QStringLiteral("Exception"),
                0);
    }
}

void TKuvPort::StartServer(const QStringList &arguments)
{
    m_linkPort = LinkPortFromArgument(arguments.value(1));
    ssPortServer->Listen(m_linkPort);
}

bool TKuvPort::Listening() const { return ssPortServer->Listening(); }

QString TKuvPort::LogFileName() const { return QDir(m_dataDir).filePath(QStringLiteral("KUVPOORT.LOG")); }

TRS232 *TKuvPort::PortWindow(int n) const { return n >= 1 && n <= PortCount ? m_ports[n].data() : nullptr; }

// ---------------------------------------------------------------------------------------------
// The link server

void TKuvPort::LinkLinesRead(const QList<QByteArray> &lines)
{
    // The lines of one read go out to their ports before their log lines are written, so the last
    // port's line does not wait for the log lines of all before it; a command line writes those
    // held first.
    m_holdLogLines = true;
    for (const QByteArray &line : lines)
        HandleLinkLine(line);
    m_holdLogLines = false;
    WriteHeldLogLines();
}

void TKuvPort::LinkLog(const QString &message, const QString &category) { LogLine(message, category, 0); }

void TKuvPort::HandleLinkLine(const QByteArray &line)
{
    const TLinkLine asked = ParseLinkLine(line, PortCount);
    if (asked.kind != TLinkLine::lkTraffic)
        WriteHeldLogLines();
    switch (asked.kind) {
    case TLinkLine::lkExit:
        LogLine(QStringLiteral("Command-Exit"), QString(), 0);
        HideAll();
        endProgram(0);
        return;
    case TLinkLine::lkOpenPort:
        if (asked.port == 0)
            break;
        OpenPort(asked.port);
        return;
    case TLinkLine::lkClosePorts: ClosePorts(); return;
    case TLinkLine::lkGetHandles: SendHandles(); return;
    case TLinkLine::lkTraffic: break;
    }
    HandleTraffic(line);
}

void TKuvPort::HandleTraffic(const QByteArray &line)
{
    if (!m_traffic)
        return;
    const std::optional<TTrafficLine> traffic = ParseTrafficLine(line);
    if (!traffic)
        return;
    const int n = traffic->port;
    const QByteArray framed = FrameLine(traffic->data);
    if (framed.size() > SendBufferChars) {
        LogTraffic(QStringLiteral("Line longer than %1 characters not sent").arg(SendBufferChars),
                   QStringLiteral("Send"), n);
        return;
    }
    if (TRS232 *w = PortWindow(n))
        w->Comp->WriteCommData(framed.constData(), quint16(framed.size()));
    // A status query's answer is logged by its port when it changes.
    if (IsStatusQuery(traffic->data))
        return;
    LogTraffic(FromWin1252(framed), QStringLiteral("Send"), n);
}
void TKuvPort::LogTraffic(const QString &message, const QString &category, int port)
{
    if (m_holdLogLines)
        m_heldLogLines.append({message, category, port});
    else
        LogLine(message, category, port);
}

void TKuvPort::WriteHeldLogLines()
{
    const QList<HeldLogLine> held = std::exchange(m_heldLogLines, {});
    for (const HeldLogLine &h : held)
        LogLine(h.message, h.category, h.port);
}

void TKuvPort::SendToKuvMeld(const QByteArray &line) { ssPortServer->Send(line); }

void TKuvPort::SendHandles()
{
    LogLine(QStringLiteral("ProcHandle - ") + QString::number(m_processId), QString(), 0);
    LogLine(QStringLiteral("ThreadHandle - ") + QString::number(m_threadId), QString(), 0);
    SendToKuvMeld("Command-ProcHandle - " + QByteArray::number(m_processId));
    SendToKuvMeld("Command-ThreadHandle - " + QByteArray::number(m_threadId));
}

// ---------------------------------------------------------------------------------------------
// Ports

void TKuvPort::OpenPort(int n)
{
    if (n < 1 || n > PortCount)
        return;
    // The engine closes the ports before it opens them again; a repeated open starts the port
    // afresh, since the first window's component would hold the device.
    ClosePort(n);
    auto *w = new TRS232(this);
    w->setWindowTitle(QStringLiteral("Compoort") + QString::number(n));
    w->Comp->CommPort = QStringLiteral("COM") + QString::number(n);
    w->SetPortNumber(n);
    m_ports[n] = w;
    QMdiSubWindow *sub = MdiArea->addSubWindow(w);
    w->OpenComm();
    sub->show();
    m_traffic = true;
    ArrangePorts();
    if (!m_windowShown)
        HideAll();
}

void TKuvPort::ClosePort(int n)
{
    TRS232 *w = m_ports[n].data();
    if (!w)
        return;
    w->Comp->StopComm();
    m_ports[n] = nullptr;
    // The sub-window owns the port window.
    if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        delete sub;
    else
        delete w;
}

void TKuvPort::ClosePorts()
{
    m_traffic = false;
    for (int n = 1; n <= PortCount; ++n)
        ClosePort(n);
}

void TKuvPort::ForwardPortLines()
{
    for (int n = 1; n <= PortCount; ++n) {
        TRS232 *w = m_ports[n].data();
        if (!w || !w->Cutter().LineReady())
            continue;
        // Taken before the debug link is served: a poke handles events while it waits, and a
        // line cut meanwhile must not be cleared unread.
        const QByteArray line = w->Cutter().Line();
        w->Cutter().ClearLineReady();
        SendDebugString(QStringLiteral("In,") + QString::number(n) + QLatin1Char(',') + FromWin1252(line));
        if (const std::optional<QByteArray> text = UnframeLine(line))
            SendToKuvMeld(QByteArray::number(n) + ',' + *text);
    }
}

void TKuvPort::ArrangePorts()
{
    if (m_tile)
        MdiArea->tileSubWindows();
    else
        MdiArea->cascadeSubWindows();
}

// ---------------------------------------------------------------------------------------------
// The log

void TKuvPort::LogLine(const QString &message, const QString &category, int port)
{
    if (TRS232 *w = PortWindow(port)) {
        w->Memo1->addItem(category.isEmpty() ? message : message + QStringLiteral(": ") + category);
        while (w->Memo1->count() > MemoLines)
            delete w->Memo1->takeItem(0);
        if (w->Memo1->isVisible()) // nobody looks at a hidden list
            w->Memo1->scrollToItem(w->Memo1->item(qMax(0, w->Memo1->count() - 5)), QAbstractItemView::PositionAtTop);
    }
    QString text = Trim(message);
    const qsizetype cr = text.indexOf(QLatin1Char('\r'));
    if (cr >= 0)
        text.remove(cr, 1);
    const QDateTime now = Now();
    const QString line = QStringLiteral("KuvPort;") + LogDateToStr(now.date()) + QLatin1Char(';') +
        LogTimeToStr(now.time()) + QLatin1Char(';') +
        (port >= 1 ? QStringLiteral("Port ") + QString::number(port) : QString()) + QLatin1Char(';') + category +
        QLatin1Char(';') + text + QLatin1Char(';');
    // Kept open: opening and closing the log around each of the two lines of every traffic line
    // was most of the gateway's system calls. A log moved away is opened again by name.
    if (!tfLog->FileOpen())
        tfLog->SetFileOpen(true);
    // A line that cannot be written is lost; the gateway goes on.
    if (tfLog->WriteLine(line) && tfLog->GetSize() > LogLimitBytes)
        RotateLog();
}

void TKuvPort::RotateLog()
{
    const QString old = QDir(m_dataDir).filePath(QStringLiteral("oldpoort.log"));
    QFile::remove(old);
    QFile::copy(tfLog->FileName(), old);
    tfLog->Clear();
}

// ---------------------------------------------------------------------------------------------
// Exceptions and the window

void TKuvPort::ApplicationException(const std::exception *e, const QString &className)
{
    const QString location =
        (QStringLiteral("Exception ") + className + QStringLiteral(" in module kuvpoort")).left(80).trimmed();
    const QString message = e ? QString::fromUtf8(e->what()) : QString();
    try {
        m_holdLogLines = false;
        WriteHeldLogLines(); // what went out before the failure
        LogLine(QLatin1Char('<') + location + QStringLiteral("><") + message + QStringLiteral("><") + className +
                    QLatin1Char('>'),
                QStringLiteral("Exception"), 0);
    } catch (...) {
        // The log itself failed; the failure code below still tells that the gateway did not stop in order.
    }
    // Ended with a failure code, so whoever watches the gateway sees that it did not stop in order.
    terminateProcess(1);
}

void TKuvPort::HideAll()
{
    hide();
    m_windowShown = false;
}

void TKuvPort::sbAfslClick() { HideAll(); }

void TKuvPort::sbClearClick()
{
    for (int n = 1; n <= PortCount; ++n)
        if (TRS232 *w = m_ports[n].data())
            w->Memo1->clear();
}

void TKuvPort::sbTileClick()
{
    m_tile = true;
    ArrangePorts();
}

void TKuvPort::sbCascadeClick()
{
    m_tile = false;
    ArrangePorts();
}

void TKuvPort::TrayX1DblClick()
{
    showNormal();
    m_windowShown = true;
}

void TKuvPort::closeEvent(QCloseEvent *event)
{
    // Closing the window only hides it; the gateway keeps serving.
    event->ignore();
    HideAll();
}

// ---------------------------------------------------------------------------------------------
// The program block

int KuvPoortMain(int argc, char **argv)
{
    const qint64 processId = ::getpid();
    const qint64 threadId = ::gettid();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TKuvPoortApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    if (ActivatePreviousInstance(true))
        return 0;
    SetDateTimeFormats();
    SetApplicationTitle(QStringLiteral("Kuv Poort"));
    int code = 0;
    {
        TKuvPort form(args, processId, threadId);
        if (!form.Listening())
            return 1;
        code = app.exec();
    }
    CloseDebugLink();
    SetVersionText(QString());
    return code;
}
