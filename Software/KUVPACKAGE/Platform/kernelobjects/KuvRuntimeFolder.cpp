/*
 * Finds the per-user runtime folder, names objects inside it and starts local socket servers
 * there. KuvRuntimeFolder creates and checks the folder, and SafeObjectFileName turns an object
 * name into a file name for it. ListenOnLocalSocket uses LocalSocketIsLive to clear a dead socket
 * file before it listens.
 */
#include "KuvRuntimeFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

QString KuvRuntimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    struct stat st = {};
    QByteArray dir;
    // XDG_RUNTIME_DIR is used only when it names an existing directory; otherwise the folder
    // carries the numeric uid, e.g. /tmp/kuv-1000.
    if (!xdg.isEmpty() && ::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        dir = xdg + "/kuv";
    else
        dir = "/tmp/kuv-" + QByteArray::number(uint(getuid()));
    ::mkdir(dir.constData(), 0700);
    // The result of mkdir is ignored because the folder may already exist. lstat then decides: a
    // link, a non-directory or another user's folder gives an empty name.
    if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    // Any group or other permission bit is removed; if chmod fails, the result is an empty name.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.constData(), 0700) != 0)
        return QString();
    return QFile::decodeName(dir);
}

QString SafeObjectFileName(const QString &name)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name, " "));
    // Past 180 characters the name becomes its first 100 encoded characters, '~' and the 40 hex
    // digits of its SHA-1. That is 141 characters, and long names with the same start still differ
    // by their hash.
    if (encoded.size() > 180) // keep well inside the file name and socket path limits
        encoded = encoded.left(100) + QLatin1Char('~') +
            QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    return encoded;
}

bool LocalSocketIsLive(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    // A 200 ms connect attempt decides, and the probe is aborted at once.
    const bool live = probe.waitForConnected(200);
    probe.abort();
    return live;
}

QLocalServer *ListenOnLocalSocket(const QString &path, QObject *parent)
{
    if (path.isEmpty())
        return nullptr;
    // Only a socket file that nobody answers on is removed. With a live one, listen fails and
    // nullptr is returned.
    if (QFileInfo::exists(path) && !LocalSocketIsLive(path))
        QLocalServer::removeServer(path);
    auto *server = new QLocalServer(parent);
    if (!server->listen(path)) {
        delete server;
        return nullptr;
    }
    return server;
}
