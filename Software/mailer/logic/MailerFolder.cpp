/*
 * Reaches files below the folder's parent through descriptors only. OpenFolderOf opens the parent
 * and then each folder on the way with openat and O_NOFOLLOW, and every read, write and removal
 * then acts on the last name relative to that descriptor. ReadAt accepts only plain files with a
 * single name. Create writes a randomly named part file and moves it into place with a rename that
 * replaces nothing; an existing file is overwritten only after MayReplace checks its owner, kind
 * and contents. Append rotates a file that has grown too large, and Remove unlinks a name.
 */
#include "MailerFolder.h"

#include "settings/KuvFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &name) { return QFile::encodeName(name); }

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A file the mailer may take for its own: plain, of this user, and known by no other name.
bool Own(const struct stat &st) { return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid(); }

// Closes its descriptor when it goes out of scope, so every early return releases it.
class TFd {
public:
    explicit TFd(int fd) : m_fd(fd) { }
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

// Splits the path into parent and name: "/home/u/mail/" gives "/home/u" and "mail", and "/mail"
// gives "/" and "mail". For "/" the name stays empty, so Place then yields nothing.
TMailerFolder::TMailerFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    m_parent = slash > 0 ? clean.left(slash) : QStringLiteral("/");
    m_name = clean.mid(slash + 1);
}

QStringList TMailerFolder::Place(const QString &relative) const
{
    QString rel = relative.trimmed();
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || m_name.isEmpty())
        return {};
    // The path is cleaned starting from the folder's name, so a single ".." reaches the parent.
    // With the folder "mail", "..\KUV\A1.INI" gives KUV, A1.INI, and ".\A1.TXT" gives mail,
    // A1.TXT. "..\..\x" cleans to "../x" and is refused.
    const QString clean = QDir::cleanPath(m_name + QLatin1Char('/') + rel);
    if (clean == QLatin1String(".") || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return {};
    return clean.split(QLatin1Char('/'));
}

bool TMailerFolder::Inside(const QStringList &place) const { return place.size() > 1 && place.first() == m_name; }

QString TMailerFolder::Path(const QStringList &place) const
{
    return QDir::cleanPath(m_parent + QLatin1Char('/') + place.join(QLatin1Char('/')));
}

// The descriptor of the folder that holds the place's file, reached from the parent one name at a
// time without following a link; -1 with the reason (refused: a link or no folder on the way).
int TMailerFolder::OpenFolderOf(const QStringList &place, QString &error, bool &refused) const
{
    refused = false;
    int fd = ::open(Native(m_parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("cannot open the folder %1: %2").arg(m_parent, Reason(errno));
        return -1;
    }
    // Every name but the last is a folder, opened through the one before it. The earlier
    // descriptor is closed whether or not the next one opened.
    for (qsizetype i = 0; i + 1 < place.size(); ++i) {
        const int next = ::openat(fd, Native(place.at(i)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before fstatat and close can change it.
        const int why = errno;
        struct stat st = {};
        const bool link = next < 0 && ::fstatat(fd, Native(place.at(i)).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode);
        ::close(fd);
        fd = next;
        if (fd >= 0)
            continue;
        const QString at = Path(place.mid(0, i + 1));
        // A link, or a file where a folder should be, is refused. A missing folder or a denied
        // permission is only an error.
        refused = link || why == ELOOP || why == ENOTDIR;
        error = link || why == ELOOP ? KuvFiles::LinkRefused(at)
            : why == ENOTDIR         ? QStringLiteral("%1 is not a folder; refused").arg(at)
                                     : QStringLiteral("cannot open the folder %1: %2").arg(at, Reason(why));
        return -1;
    }
    return fd;
}

bool TMailerFolder::Usable(QString &error) const
{
    bool refused = false;
    // The place [name, "."] has one name before the last, so only the folder itself is opened.
    const TFd fd(OpenFolderOf(InFolder(QStringLiteral(".")), error, refused));
    return fd.Get() >= 0;
}

TMailerFolder::TRead TMailerFolder::ReadAt(int folderFd, const QStringList &place, QByteArray &bytes,
                                           QString &error) const
{
    // O_NOFOLLOW makes a link fail with ELOOP. O_NONBLOCK keeps the open of a FIFO from waiting
    // for a writer, and its type is refused below.
    const int fd = ::openat(folderFd, Native(place.last()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ELOOP)
            return TRead::Missing;
        error = KuvFiles::LinkRefused(Path(place));
        return TRead::Refused;
    }
    QFile file;
    // The QFile takes over the descriptor and closes it on every return below.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return TRead::Missing;
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("%1 is not a plain file; refused").arg(Path(place));
        return TRead::Refused;
    }
    if (st.st_nlink != 1) {
        // A second name (a hard link) may belong to a file of someone else's elsewhere.
        error = QStringLiteral("%1 has a second name (a hard link); refused").arg(Path(place));
        return TRead::Refused;
    }
    bytes = file.readAll();
    // A read error counts as Missing.
    return file.error() == QFileDevice::NoError ? TRead::Done : TRead::Missing;
}

TMailerFolder::TRead TMailerFolder::Read(const QStringList &place, QByteArray &bytes, QString &error) const
{
    bool refused = false;
    QString why;
    const TFd folder(OpenFolderOf(place, why, refused));
    // Only a refusal carries its reason; a way that is merely missing leaves error untouched.
    if (folder.Get() < 0) {
        if (refused)
            error = why;
        return refused ? TRead::Refused : TRead::Missing;
    }
    return ReadAt(folder.Get(), place, bytes, error);
}

bool TMailerFolder::MayReplace(int folderFd, const QStringList &place,
                               const std::function<bool(const QByteArray &)> &accept) const
{
    struct stat st = {};
    // The name is checked without being followed, then read through ReadAt, which again refuses a
    // link, a file that is not plain and a second name, before accept sees the bytes.
    if (::fstatat(folderFd, Native(place.last()).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !Own(st))
        return false;
    QByteArray bytes;
    QString ignored;
    return ReadAt(folderFd, place, bytes, ignored) == TRead::Done && accept(bytes);
}

bool TMailerFolder::Create(const QStringList &place, const QByteArray &bytes,
                           const std::function<bool(const QByteArray &)> &mayReplace, QString &error) const
{
    bool refused = false;
    const TFd folder(OpenFolderOf(place, error, refused));
    if (folder.Get() < 0)
        return false;
    const QByteArray name = Native(place.last());
    // Under a name of its own first, so a reader never sees half a file.
    const QByteArray temporary =
        name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
    // O_EXCL opens only a new file, and the 64-bit random part in base 36 keeps the name apart
    // from other writers.
    const int fd = KuvFiles::OpenAt(folder.Get(), QFile::decodeName(temporary), O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
        error = QStringLiteral("cannot write %1: %2").arg(Path(place), Reason(errno));
        return false;
    }
    QFile file;
    bool ok = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && file.write(bytes) == bytes.size() &&
        file.flush();
    file.close();
    int why = 0;
    // A file already at the name makes this rename fail with EEXIST, so nothing is overwritten
    // here.
    if (ok && ::renameat2(folder.Get(), temporary.constData(), folder.Get(), name.constData(), RENAME_NOREPLACE) != 0) {
        why = errno;
        if (why == EINVAL || why == ENOSYS) // a file system that cannot rename so: a second name does the same
            why = ::linkat(folder.Get(), temporary.constData(), folder.Get(), name.constData(), 0) == 0 ? 0 : errno;
        // Only a file that MayReplace accepts is overwritten, by a plain rename that puts the new
        // file in place in one step.
        if (why == EEXIST && MayReplace(folder.Get(), place, mayReplace))
            why = ::renameat(folder.Get(), temporary.constData(), folder.Get(), name.constData()) == 0 ? 0 : errno;
        ok = why == 0;
    }
    ::unlinkat(folder.Get(), temporary.constData(), 0); // gone after a rename; the spare name after a link
    // A write that failed before any rename leaves why at 0 and is reported as EIO.
    if (!ok)
        error = why == EEXIST
            ? QStringLiteral("%1 exists and is no file of the mailer's own; it is not replaced").arg(Path(place))
            : QStringLiteral("cannot write %1: %2").arg(Path(place), Reason(why ? why : EIO));
    return ok;
}

bool TMailerFolder::Append(const QStringList &place, const QByteArray &bytes, qint64 rotateAbove) const
{
    QString error;
    bool refused = false;
    const TFd folder(OpenFolderOf(place, error, refused));
    if (folder.Get() < 0)
        return false;
    const QByteArray name = Native(place.last());
    struct stat st = {};
    // A file of this user larger than rotateAbove becomes name.old, but only when no .old exists
    // or the existing one is also this user's. If the rename fails, the same file is appended to.
    if (::fstatat(folder.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && Own(st) &&
        st.st_size > rotateAbove) {
        const QByteArray old = name + ".old";
        struct stat older = {};
        const bool free = ::fstatat(folder.Get(), old.constData(), &older, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        if (free || Own(older))
            ::renameat(folder.Get(), name.constData(), folder.Get(), old.constData());
    }
    const int fd = KuvFiles::OpenAt(folder.Get(), QFile::decodeName(name), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK);
    if (fd < 0)
        return false;
    QFile file;
    file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle);
    // The opened file, perhaps just created, is checked after the open, so nothing is appended to
    // another user's file or to one with a second name.
    if (::fstat(fd, &st) != 0 || !Own(st))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

bool TMailerFolder::Remove(const QStringList &place) const
{
    QString error;
    bool refused = false;
    const TFd folder(OpenFolderOf(place, error, refused));
    // A name that is already gone (ENOENT) counts as removed.
    return folder.Get() >= 0 && (::unlinkat(folder.Get(), Native(place.last()).constData(), 0) == 0 || errno == ENOENT);
}
