#include "TxtFile.h"

#include "KuvClock.h"
#include "KuvLogLine.h"
#include "SpareDescriptor.h"
#include "settings/KuvFiles.h"
#include "sysutils/SysUtils.h"
#include "text/Win1252.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Logs lie in folders other users may write: a link planted in the log's place is refused, and a
// new log is readable by the programs' users only.
int OpenOwnFile(const QString &name, int flags, QString &error)
{
    // A program out of descriptors still writes its log, on the reserve kept for it.
    const int fd = SpareDescriptor::Open([&] { return KuvFiles::Open(name, flags); });
    if (fd < 0)
        error = errno == ELOOP ? KuvFiles::LinkRefused(name)
                               : QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

} // namespace

TTextFile::TTextFile(QObject *owner) : QObject(owner) { }

TTextFile::~TTextFile() { Close(); }

bool TTextFile::SetFileOpen(bool open)
{
    if (!open) {
        Close();
        return true;
    }
    if (file_.isOpen() || fileName_.isEmpty())
        return true;
    return Open();
}

bool TTextFile::Open()
{
    if (fileName_.isEmpty()) {
        lastError_ = QStringLiteral("No file name");
        return false;
    }
    const int fd = OpenOwnFile(fileName_, O_WRONLY | O_APPEND | O_CREAT, lastError_);
    if (fd < 0)
        return false;
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        SpareDescriptor::Close(fd);
        lastError_ = file_.errorString();
        return false;
    }
    return true;
}

void TTextFile::Close()
{
    if (file_.isOpen()) {
        file_.close();
        SpareDescriptor::Close(-1);
    }
}

bool TTextFile::WriteBytes(const QByteArray &bytes)
{
    if (file_.write(bytes) != bytes.size() || !file_.flush()) {
        lastError_ = file_.errorString();
        return false;
    }
    return true;
}

QString TTextFile::Stamp() { return LogTimeToStr(Time()) + QLatin1Char(';'); }

bool TTextFile::Write(const QString &text)
{
    const bool wasOpen = file_.isOpen();
    if (!wasOpen && !Open())
        return false;

    // The flags change only once the text is on disk.
    bool atLineStart = atLineStart_;
    bool crPending = crPending_;
    QString out;
    if (atLineStart && timeStamp_) {
        atLineStart = false;
        out += Stamp();
    }
    if (text.contains(QLatin1String("\r\n"))) {
        atLineStart = true;
        crPending = true;
    } else if (text.contains(QLatin1Char('\n'))) {
        atLineStart = true;
    } else {
        atLineStart = false;
        if (text.contains(QLatin1Char('\r'))) {
            crPending = true;
        } else {
            if (crPending && autoLineFeed_) {
                out += QLatin1Char('\n');
                if (timeStamp_)
                    out += Stamp();
            }
            crPending = false;
        }
    }
    out += text;

    const bool written = WriteBytes(ToWin1252(out));
    if (written) {
        atLineStart_ = atLineStart;
        crPending_ = crPending;
    }
    if (!wasOpen)
        Close();
    return written;
}

bool TTextFile::WriteLine(const QString &text) { return Write(EscapeLogText(text) + QLatin1String("\r\n")); }

bool TTextFile::Clear()
{
    if (file_.isOpen()) {
        if (!file_.resize(0)) {
            lastError_ = file_.errorString();
            return false;
        }
        return true;
    }
    if (fileName_.isEmpty()) {
        lastError_ = QStringLiteral("No file name");
        return false;
    }
    const int fd = OpenOwnFile(fileName_, O_WRONLY | O_TRUNC | O_CREAT, lastError_);
    if (fd < 0)
        return false;
    SpareDescriptor::Close(fd);
    return true;
}

qint64 TTextFile::GetSize()
{
    struct stat onDisk { };
    const bool exists = ::stat(QFile::encodeName(fileName_).constData(), &onDisk) == 0;
    if (file_.isOpen()) {
        file_.flush();
        // A kept-open log that was removed or replaced under its name would take every later line
        // with it: the next write starts a new file under the name instead.
        struct stat held { };
        if (!exists || ::fstat(file_.handle(), &held) != 0 || held.st_ino != onDisk.st_ino ||
            held.st_dev != onDisk.st_dev)
            Close();
    }
    return exists ? qint64(onDisk.st_size) : 0;
}
