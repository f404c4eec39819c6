#include "TNamedObject.h"

#include "KuvRuntimeFolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool SetLock(int fd, short type, bool wait)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    int rc;
    do
        rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

QString TNamedObject::FileFor(const QString &name)
{
    const QString folder = KuvRuntimeFolder();
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + SafeObjectFileName(name) + QStringLiteral(".lock");
}

// Every holder keeps a read lock. A creator first takes the write lock, which only succeeds when
// nobody holds the object, and then turns it into a read lock; the kernel does both atomically per
// descriptor, so of two processes opening at the same moment exactly one sees the object as new.
bool TNamedObject::Open(const QString &name)
{
    Close();
    const QString file = FileFor(name);
    if (file.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool existed = false;
    if (SetLock(fd, F_WRLCK, false)) {
        SetLock(fd, F_RDLCK, false); // a downgrade of the own lock never conflicts
    } else if (errno == EAGAIN || errno == EACCES) {
        existed = true;
        // Waits at most for another creator's step between its two locks.
        if (!SetLock(fd, F_RDLCK, true)) {
            ::close(fd);
            return false;
        }
    } else {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_alreadyExisted = existed;
    m_name = name;
    return true;
}

void TNamedObject::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_alreadyExisted = false;
    m_name.clear();
}

bool TNamedObject::Exists(const QString &name)
{
    const QString file = FileFor(name);
    if (file.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
