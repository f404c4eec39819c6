#include "frmport.h"

#include "Comm32.h"
#include "ConvInt.h"
#include "DTconversie.h"
#include "KuvClock.h"
#include "KuvLogLine.h"
#include "Previn2.h"
#include "TVXButton.h"
#include "TcpPeerOwner.h"
#include "TxtFile.h"
#include "TypedTables.h"
#include "VersInfo.h"
#include "Versie.h"
#include "application/ApplicationTitle.h"
#include "debugi.h"
#include "process/ProcessControl.h"
#include "session/TSessionWatcher.h"
#include "settings/PlatformConfig.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"
#include "text/Win1252.h"
#include "tray/TTrayIcon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>

#include <cxxabi.h>
#include <typeinfo>
#include <unistd.h>
#include <utility>

namespace {

const QByteArray kExit = QByteArrayLiteral("Command-Exit");
const QByteArray kOpenPort = QByteArrayLiteral("Command-OpenPort");
const QByteArray kClosePorts = QByteArrayLiteral("Command-ClosePorts");
const QByteArray kGetHandles = QByteArrayLiteral("Command-GetHandles");

// Status queries whose "Send" line the port window logs itself, only when the answer changes.
const QByteArray kStatusQueries[] = {"QX CHSTAT P", "QX CHSTAT TL", "QX CHSTAT LB", "QX CHSTAT BF"};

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
    linkPeerUid = [](const QTcpSocket &client) {
        return TcpPeerUid(client.peerAddress(), client.peerPort(), client.localAddress(), client.localPort());
    };
    g_form = this;
    BuildWindow();
    FormCreate(arguments);
}

TKuvPort::~TKuvPort()
{
    for (int n = 1; n <= PortCount; ++n)
        ClosePort(n);
    // The client sockets are the server's children and would report their end to a window that
    // is gone.
    const QList<QTcpSocket *> clients = m_clients.keys();
    m_clients.clear();
    for (QTcpSocket *client : clients) {
        client->disconnect(this);
        delete client;
    }
    ssPortServer->close();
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
    ssPortServer = new QTcpServer(this);
    connect(ssPortServer, &QTcpServer::newConnection, this, &TKuvPort::ClientConnected);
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
        if (tblVersion.locate(Tbl::Version::ModuleNaam.Name(), {QStringLiteral("KUVpoort")}))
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

int TKuvPort::LinkPortFromArgument(const QString &argument)
{
    if (argument.size() < 3 || argument.left(2).compare(QLatin1String("IP"), Qt::CaseInsensitive) != 0)
        return DefaultLinkPort;
    // Ports above 9999 (every port the system hands out on request) need five digits; a number
    // followed by other text is read as the four digits of old.
    const QString digits = argument.mid(2);
    const int whole = digits.size() <= 5 ? ConvertToInt(digits) : -1;
    if (whole >= 0)
        return whole >= 1 && whole <= 65535 ? whole : DefaultLinkPort;
    const int four = ConvertToInt(digits.left(4));
    return digits.size() > 4 && four >= 1 ? four : DefaultLinkPort;
}

void TKuvPort::StartServer(const QStringList &arguments)
{
    m_linkPort = LinkPortFromArgument(arguments.value(1));
    // The engine always connects from this machine; nobody else may drive the serial lines.
    if (!ssPortServer->listen(QHostAddress::LocalHost, quint16(m_linkPort)))
        LogLine(QStringLiteral("Socket error: ") + ssPortServer->errorString(), QStringLiteral("ip"), 0);
}

bool TKuvPort::Listening() const { return ssPortServer->isListening(); }

QString TKuvPort::LogFileName() const { return QDir(m_dataDir).filePath(QStringLiteral("KUVPOORT.LOG")); }

TRS232 *TKuvPort::PortWindow(int n) const { return n >= 1 && n <= PortCount ? m_ports[n].data() : nullptr; }

// ---------------------------------------------------------------------------------------------
// The link server

void TKuvPort::ClientConnected()
{
    while (QTcpSocket *client = ssPortServer->nextPendingConnection()) {
        if (!AcceptClient(client))
            continue;
        // Lines are short and each one is awaited: no waiting to fill a segment.
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_clients.insert(client, Client());
        connect(client, &QTcpSocket::readyRead, this, [this, client] { ClientRead(client); });
        connect(client, &QTcpSocket::errorOccurred, this,
                [this, client](QAbstractSocket::SocketError e) { ClientError(client, int(e)); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            m_clients.remove(client);
            client->deleteLater();
        });
    }
}

bool TKuvPort::AcceptClient(QTcpSocket *client)
{
    // The link drives the serial lines and ends the gateway: only the engine, which runs as the
    // gateway's own user, may have it. Anyone else gets no reply at all.
    const std::optional<uid_t> uid = linkPeerUid(*client);
    if (uid && *uid == ::geteuid())
        return true;
    LogLine(QStringLiteral("Link refused: %1:%2, user %3")
                .arg(client->peerAddress().toString())
                .arg(client->peerPort())
                .arg(uid ? QString::number(*uid) : QStringLiteral("unknown")),
            QStringLiteral("ip"), 0);
    client->abort();
    client->deleteLater();
    return false;
}

void TKuvPort::ClientRead(QTcpSocket *client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end())
        return; // a client on its way out
    const QByteArray bytes = client->readAll();
    QList<QByteArray> lines;
    {
        Client &state = found.value();
        qsizetype start = 0;
        for (qsizetype cr = bytes.indexOf('\r'); cr >= 0; cr = bytes.indexOf('\r', start)) {
            QByteArray piece = state.carry + bytes.mid(start, cr - start);
            state.carry.clear();
            start = cr + 1;
            if (state.discarding)
                state.discarding = false; // the end of the dropped line
            else if (!piece.isEmpty())
                lines.append(piece);
        }
        if (!state.discarding)
            state.carry += bytes.mid(start);
        if (state.carry.size() > SendBufferChars) {
            state.carry.clear();
            state.discarding = true;
            LogLine(QStringLiteral("Line from kuvmeld longer than %1 characters dropped").arg(SendBufferChars),
                    QStringLiteral("ip"), 0);
        }
    }
    // Handled after the cutting: a line may open or close ports and clients. The lines of one
    // read go out to their ports before their log lines are written, so the last port's line
    // does not wait for the log lines of all before it; a command line writes those held first.
    m_holdLogLines = true;
    for (const QByteArray &line : lines)
        HandleLinkLine(line);
    m_holdLogLines = false;
    WriteHeldLogLines();
}

void TKuvPort::ClientError(QTcpSocket *client, int error)
{
    // The engine closing its end is the normal end of a connection, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    LogLine(QStringLiteral("Socket error: ") + QString::number(error), QStringLiteral("ip"), 0);
}

void TKuvPort::HandleLinkLine(const QByteArray &line)
{
    if (line == kExit || line.startsWith(kOpenPort) || line == kClosePorts || line == kGetHandles)
        WriteHeldLogLines();
    if (line == kExit) {
        LogLine(QStringLiteral("Command-Exit"), QString(), 0);
        HideAll();
        endProgram(0);
        return;
    }
    if (line.startsWith(kOpenPort)) {
        const QByteArray number = line.mid(kOpenPort.size());
        const int n = ConvertToInt(QString::fromLatin1(number));
        if (!number.isEmpty() && n >= 1 && n <= PortCount && QByteArray::number(n) == number) {
            OpenPort(n);
            return;
        }
    }
    if (line == kClosePorts) {
        ClosePorts();
        return;
    }
    if (line == kGetHandles) {
        SendHandles();
        return;
    }
    HandleTraffic(line);
}

void TKuvPort::HandleTraffic(const QByteArray &line)
{
    if (!m_traffic)
        return;
    const qsizetype comma = line.indexOf(',');
    if (comma < 0 || comma > 2)
        return;
    const int n = ConvertToInt(QString::fromLatin1(line.left(comma)));
    const QByteArray data = line.mid(comma + 1);
    const QByteArray framed = FrameLine(data);
    if (framed.size() > SendBufferChars) {
        LogTraffic(QStringLiteral("Line longer than %1 characters not sent").arg(SendBufferChars),
                   QStringLiteral("Send"), n);
        return;
    }
    if (TRS232 *w = PortWindow(n))
        w->Comp->WriteCommData(framed.constData(), quint16(framed.size()));
    for (const QByteArray &query : kStatusQueries)
        if (data.contains(query))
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

void TKuvPort::SendToKuvMeld(const QByteArray &line)
{
    const QByteArray bytes = line + '\r';
    const QList<QTcpSocket *> clients = m_clients.keys();
    for (QTcpSocket *client : clients) {
        if (client->state() != QAbstractSocket::ConnectedState || client->write(bytes) != bytes.size())
            LogLine(QStringLiteral("Error sending data to kuvmeld"), QString(), 0);
        else
            client->flush(); // now, not after the rest of this event-loop pass: the engine waits for it
    }
}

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
        if (!w || !w->LineReady())
            continue;
        // Taken before the debug link is served: a poke handles events while it waits, and a
        // line cut meanwhile must not be cleared unread.
        const QByteArray line = w->Line();
        w->ClearLineReady();
        SendDebugString(QStringLiteral("In,") + QString::number(n) + QLatin1Char(',') + FromWin1252(line));
        const qsizetype size = line.size();
        if (size >= 5 && line.at(size - 5) == '[' && line.at(size - 1) == ']') {
            const QByteArray text = line.left(size - 5);
            if (ChecksumValid(text, line.right(4)))
                SendToKuvMeld(QByteArray::number(n) + ',' + text);
        }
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
