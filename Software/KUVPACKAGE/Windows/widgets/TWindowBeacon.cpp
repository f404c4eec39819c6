/*
 * Ties a window to a local socket path derived from a title, so that another process can connect
 * and ask it forward. The beacon follows either the window's title or the application title,
 * reopening its server whenever that title changes in more than case. A client writes one request
 * line, and each matching line received brings the window forward and emits activationRequested.
 */
#include "TWindowBeacon.h"

#include "application/ApplicationTitle.h"
#include "kernelobjects/KuvRuntimeFolder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace {

constexpr char kRequest[] = "ACTIVATE\n";

} // namespace

QString WindowBeaconSocket(const QString &title)
{
    const QString folder = KuvRuntimeFolder();
    if (folder.isEmpty() || title.isEmpty())
        return QString();
    // Lowercasing gives "Console" and "CONSOLE" one socket.
    return folder + QStringLiteral("/window-") + SafeObjectFileName(title.toLower());
}

TWindowBeacon::TWindowBeacon(QWidget *window, TitleOf titleOf, QObject *parent) : QObject(parent), m_window(window)
{
    if (titleOf == TitleOf::Application) {
        connect(TApplicationTitleNotifier::Instance(), &TApplicationTitleNotifier::titleChanged, this,
                &TWindowBeacon::Follow);
        Follow(ApplicationTitle());
    } else if (window) {
        connect(window, &QWidget::windowTitleChanged, this, &TWindowBeacon::Follow);
        Follow(window->windowTitle());
    }
}

TWindowBeacon::~TWindowBeacon() { StopListening(); }

void TWindowBeacon::Follow(const QString &title)
{
    // Only while listening. A title that differs just in case keeps the present server; any other
    // title tears it down and tries again.
    if (m_server && title.compare(m_title, Qt::CaseInsensitive) == 0)
        return;
    StopListening();
    const QString path = WindowBeaconSocket(title);
    if (path.isEmpty())
        return;
    // A live socket belongs to another window with this title, which the search finds instead.
    QLocalServer *server = ListenOnLocalSocket(path, this);
    // When listening fails, the beacon stays idle with an empty title until the next title change.
    if (!server)
        return;
    connect(server, &QLocalServer::newConnection, this, &TWindowBeacon::OnNewConnection);
    m_server = server;
    m_title = title;
}

void TWindowBeacon::StopListening()
{
    delete m_server; // closes and removes the socket file
    m_server = nullptr;
    m_title.clear();
}

void TWindowBeacon::OnNewConnection()
{
    // Every pending connection is taken in one call.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only whole lines are read, so a partial request waits for the next readyRead. Lines
            // other than the request are skipped, and each request line brings the window forward
            // once.
            while (socket->canReadLine()) {
                if (socket->readLine() != kRequest)
                    continue;
                BringForward(m_window);
                emit activationRequested();
            }
        });
    }
}

void TWindowBeacon::BringForward(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized()) {
        // A minimised window is only restored, not raised as well.
        window->showNormal();
        return;
    }
    window->raise();
    window->activateWindow();
}

bool RequestBringForward(const QString &title, int timeoutMs)
{
    const QString path = WindowBeaconSocket(title);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    // False when no server listens under that title or the connection is not made within the
    // timeout.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // True once the request has been written; the other copy acts on it later.
    return sent;
}
