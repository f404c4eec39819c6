/*
 * Creates and opens the programs' files and folders without following symbolic links. Their mode
 * and group come from [Files] Group in the platform configuration: Group resolves that key to a
 * gid, and FileMode and FolderMode derive from it. Adopt applies mode and group to each descriptor
 * just made, and Group re-reads the configuration on every creation.
 */
#include "KuvFiles.h"

#include "PlatformConfig.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KuvFiles {

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// A new file or folder gets exactly our mode (the umask may have taken bits away or, under umask
// 000, left too many) and the shared group.
void Adopt(int fd, mode_t mode)
{
    ::fchmod(fd, mode);
    // fchmod runs first, so a failed fchown still leaves the exact mode; the fallback then strips
    // the group bits, turning 0660 into 0600.
    const gid_t gid = Group();
    if (gid != gid_t(-1) && ::fchown(fd, uid_t(-1), gid) != 0)
        ::fchmod(fd, mode & 0700); // not a member of the group: keep it to the owner
}

} // namespace

gid_t Group()
{
    const QString name =
        PlatformConfig()
            .ReadString(QString::fromLatin1(PlatformConfig::kFiles), QString::fromLatin1(PlatformConfig::kFilesGroup))
            .trimmed();
    if (name.isEmpty())
        return gid_t(-1);
    // A numeric value such as "1001" is taken as the gid directly; otherwise it is looked up by
    // name, and an unknown name counts as none.
    bool numeric = false;
    const uint id = name.toUInt(&numeric);
    if (numeric)
        return gid_t(id);
    const struct group *g = ::getgrnam(Native(name).constData());
    return g ? g->gr_gid : gid_t(-1);
}

mode_t FileMode() { return Group() == gid_t(-1) ? 0600 : 0660; }

mode_t FolderMode() { return Group() == gid_t(-1) ? 0700 : 0770; }

int Open(const QString &path, int flags) { return OpenAt(AT_FDCWD, path, flags); }

int OpenAt(int folderFd, const QString &name, int flags)
{
    const QByteArray p = Native(name);
    // plain never creates, and O_NOFOLLOW makes a link at the final component fail with ELOOP.
    const int plain = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC;
    // Two rounds: an exclusive create that loses a race with EEXIST retries the plain open once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!(flags & O_EXCL)) {
            const int fd = ::openat(folderFd, p.constData(), plain);
            if (fd >= 0 || !(flags & O_CREAT) || errno != ENOENT)
                return fd;
        }
        const mode_t mode = FileMode();
        // O_EXCL ensures only a file made here gets Adopt, so an existing file keeps its own mode
        // and group.
        const int fd = ::openat(folderFd, p.constData(), plain | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            Adopt(fd, mode);
            return fd;
        }
        if (errno != EEXIST || (flags & O_EXCL))
            return -1; // (another program made it in between: open that one)
    }
    return -1;
}

bool IsLink(const QString &path)
{
    struct stat st = {};
    return ::lstat(Native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString LinkRefused(const QString &path)
{
    return QStringLiteral("%1 is a symbolic link; refused (a link is never followed where a file or folder of "
                          "the programs belongs)")
        .arg(QDir::toNativeSeparators(path));
}

bool MakeFolder(const QString &path, QString *error)
{
    // cleanPath collapses the path first, e.g. "/x//y/../z/" to "/x/z", so the split yields only
    // real components.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (clean.isEmpty())
        return fail(QStringLiteral("No folder name"));
    if (IsLink(clean))
        return fail(LinkRefused(clean));
    const QStringList parts = clean.split(QLatin1Char('/'));
    // A leading '/' seeds at, so the components join into an absolute path; a relative path starts
    // empty.
    QString at = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        at += (at.isEmpty() || at.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
        struct stat st = {};
        if (::stat(Native(at).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return fail(QStringLiteral("%1 is not a folder").arg(at));
            continue;
        }
        const mode_t mode = FolderMode();
        if (::mkdir(Native(at).constData(), mode) != 0) {
            if (errno == EEXIST)
                continue; // another program made it in between
            return fail(QStringLiteral("Cannot create the folder %1: %2")
                            .arg(at, QString::fromLocal8Bit(std::strerror(errno))));
        }
        // Reopened with O_NOFOLLOW so that Adopt acts on the folder just made and not through a
        // link.
        const int fd = ::open(Native(at).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail(IsLink(at) ? LinkRefused(at) : QStringLiteral("Cannot open the folder %1").arg(at));
        Adopt(fd, mode);
        ::close(fd);
    }
    // Checked again because the first check ran before any folder was made.
    if (IsLink(clean))
        return fail(LinkRefused(clean));
    return true;
}

int DataComponent(const QString &path)
{
    const QString p = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = p.indexOf(QLatin1String("/data"), from, Qt::CaseInsensitive);
        if (at < 0)
            return -1;
        // 5 is the length of "/data", and a match counts only at the end or before a '/':
        // "/x/Data/y" gives 2, while "/database" moves the search on.
        const qsizetype end = at + 5;
        if (end == p.size() || p.at(end) == QLatin1Char('/'))
            return int(at);
        from = at + 1;
    }
}

} // namespace KuvFiles
