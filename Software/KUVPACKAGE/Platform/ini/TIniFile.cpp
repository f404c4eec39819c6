/*
 * Reads and writes INI files that several programs share, and leaves every other line as it is:
 * comments, blank lines and repeated sections. Each call loads the file afresh. Load takes a
 * shared lock on the whole file and splits the decoded text into lines; Modify takes an exclusive
 * lock, reads, lets an edit function change the lines and writes them back through the same
 * descriptor. Section and key names match without regard to case, and all sections of one name are
 * searched as one, in file order. Failures, apart from a missing file when reading, are thrown as
 * EIniFileException with a message from Fail.
 */
#include "TIniFile.h"

#include "settings/KuvFiles.h"
#include "text/Win1252.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool SameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// "[name]" (blanks allowed around and inside the brackets).
bool ParseSectionHeader(const QString &line, QString *name)
{
    // Text after the first ']' is ignored: "[ Local ]x" gives the name "Local".
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

// "key=value"; a line starting with ';' is a comment.
bool ParseKeyLine(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    // A line starting with '[' is never a key, even when it is not a valid header.
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // With no '=', or with '=' first, the line is not a key; " a = b=c " gives the key "a" and the
    // value "b=c".
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

struct SectionRange {
    qsizetype header; // index of the "[name]" line
    qsizetype end; // one past the last line of its body
};

QList<SectionRange> FindSections(const QStringList &lines, const QString &section)
{
    QList<SectionRange> found;
    QString name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!ParseSectionHeader(lines[i], &name))
            continue;
        // A header of any name ends the open range. For "[A]","x=1","[B]","[a]","y=2" and section
        // "a", the result is {0,2} and {3,5}.
        if (!found.isEmpty() && found.last().end < 0)
            found.last().end = i;
        if (SameName(name, section))
            found.append({i, -1});
    }
    // The last matching section runs to the end of the file.
    if (!found.isEmpty() && found.last().end < 0)
        found.last().end = lines.size();
    return found;
}

// Index of the first key line of that name in the range; -1 when there is none.
qsizetype FindKey(const QStringList &lines, const SectionRange &r, const QString &ident)
{
    QString key, value;
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (ParseKeyLine(lines[i], &key, &value) && SameName(key, ident))
            return i;
    return -1;
}

// Sections of one name are one section: the partners write "[Local]" and "[LOCAL]" into one file,
// and a key is found in whichever of them holds it, the first in file order winning.
qsizetype FindKey(const QStringList &lines, const QList<SectionRange> &sections, const QString &ident)
{
    for (const SectionRange &r : sections)
        if (const qsizetype i = FindKey(lines, r, ident); i >= 0)
            return i;
    return -1;
}

// Shared by every TIniFile in the process; atomic so that threads may set and read it.
std::atomic<int> g_lockTimeoutMs{TIniFile::kDefaultLockTimeoutMs};

QString Decode(const QByteArray &bytes, TIniFile::Encoding encoding)
{
    return encoding == TIniFile::Encoding::Utf8 ? QString::fromUtf8(bytes) : FromWin1252(bytes);
}

QByteArray Encode(const QString &text, TIniFile::Encoding encoding)
{
    return encoding == TIniFile::Encoding::Utf8 ? text.toUtf8() : ToWin1252(text);
}

QStringList SplitLines(const QByteArray &bytes, TIniFile::Encoding encoding)
{
    if (bytes.isEmpty())
        return {};
    // Splitting on LF and then chopping a CR reads both LF and CR LF files; a lone CR is not a
    // line break.
    QStringList lines = Decode(bytes, encoding).split(QLatin1Char('\n'));
    // "x=1\n" splits into "x=1" and "", so the empty last entry is dropped.
    if (lines.last().isEmpty())
        lines.removeLast(); // the file ended with a line end
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

QByteArray JoinLines(const QStringList &lines, TIniFile::Encoding encoding)
{
    QByteArray bytes;
    // Every line is written with a CR LF after it; an empty list gives an empty file.
    for (const QString &l : lines) {
        bytes += Encode(l, encoding);
        bytes += "\r\n";
    }
    return bytes;
}

// Polls rather than blocks, so that a lock held by someone else can only delay the caller.
bool LockWhole(int fd, short type)
{
    // A zero start and length lock the whole file. Open-file-description locks belong to the
    // descriptor, so two objects in one process also exclude each other.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    QDeadlineTimer deadline(g_lockTimeoutMs.load());
    int pause = 1;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        // Errors other than a busy lock or an interrupt fail at once and keep their errno.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false;
        if (deadline.hasExpired()) {
            // ETIMEDOUT makes Fail report the lock wait instead of a system message.
            errno = ETIMEDOUT;
            return false;
        }
        // The pauses grow 1, 2, 4, 8, 16, 32 ms and then stay at 50, and none runs past the
        // deadline.
        QThread::msleep(std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime())));
        pause = std::min(pause * 2, 50);
    }
}

[[noreturn]] void Fail(const QString &what, const QString &name, int error)
{
    QString why;
    // ELOOP takes its message from KuvFiles::LinkRefused.
    if (error == ELOOP)
        why = KuvFiles::LinkRefused(name);
    else if (error == ETIMEDOUT)
        why = QStringLiteral("%1 %2: the file is locked by another program (waited %3 ms)")
                  .arg(what, QDir::toNativeSeparators(name))
                  .arg(g_lockTimeoutMs.load());
    else
        why = QStringLiteral("%1 %2: %3")
                  .arg(what, QDir::toNativeSeparators(name), QString::fromLocal8Bit(strerror(error)));
    throw EIniFileException(why.toStdString());
}

bool ReadAll(int fd, QByteArray *out)
{
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out->append(buf, n);
    }
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    // The new content is written from the start, over the old.
    if (lseek(fd, 0, SEEK_SET) != 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    // Truncating to the new length removes the old tail when the content got shorter.
    return ftruncate(fd, off_t(bytes.size())) == 0;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) { }
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    } // closing also drops the lock
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

} // namespace

TIniFile::TIniFile(const QString &fileName, Encoding encoding) : m_fileName(fileName), m_encoding(encoding) { }

TIniFile TIniFile::FromBytes(const QByteArray &bytes, Encoding encoding)
{
    // With bytes and no file name, Load reads these bytes and Modify throws.
    TIniFile ini(QString(), encoding);
    ini.m_bytes = bytes;
    return ini;
}

// A negative timeout becomes 0, which allows one try at the lock.
void TIniFile::SetLockTimeout(int milliseconds) { g_lockTimeoutMs = std::max(0, milliseconds); }

int TIniFile::LockTimeout() { return g_lockTimeoutMs; }

QString TIniFile::ResolvedName() const
{
    const QFileInfo info(m_fileName);
    // An existing name, or a symlink even when it is dangling, is used as given.
    if (info.exists() || info.isSymLink())
        return m_fileName;
    const QDir dir = info.absoluteDir();
    // Otherwise the directory is searched without regard to case: "kuv.ini" finds "KUV.INI", the
    // first in name order wins, and with no match the name is kept as given.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &e : entries)
        if (SameName(e, info.fileName()))
            return dir.filePath(e);
    return m_fileName;
}

QStringList TIniFile::Load() const
{
    if (m_bytes)
        return SplitLines(*m_bytes, m_encoding);
    const QString name = ResolvedName();
    const int fd = KuvFiles::Open(name, O_RDONLY);
    if (fd < 0) {
        if (errno != ELOOP)
            return {}; // no file there (or none this user may read): every key reads as its default
        // ELOOP is reported, not treated as a missing file.
        Fail(QStringLiteral("Unable to read"), name, errno);
    }
    // The closer is made before locking, so the descriptor and its lock are released on every
    // path, throws included.
    FdCloser closer(fd);
    QByteArray bytes;
    if (!LockWhole(fd, F_RDLCK))
        Fail(QStringLiteral("Unable to read"), name, errno);
    if (!ReadAll(fd, &bytes))
        Fail(QStringLiteral("Unable to read"), name, errno);
    return SplitLines(bytes, m_encoding);
}

// Runs edit on the file's lines under an exclusive lock and writes them back when it reports a
// change. A missing file is created when createMissing is set; otherwise there is nothing to do.
void TIniFile::Modify(bool createMissing, const std::function<bool(QStringList &)> &edit)
{
    if (m_bytes)
        throw EIniFileException("Unable to write to lines read from elsewhere");
    const QString name = ResolvedName();
    const int flags = O_RDWR | (createMissing ? O_CREAT : 0);
    const int fd = KuvFiles::Open(name, flags);
    if (fd < 0) {
        // Deleting from a missing file does nothing.
        if (!createMissing && errno == ENOENT)
            return;
        Fail(QStringLiteral("Unable to write to"), name, errno);
    }
    FdCloser closer(fd);
    QByteArray bytes;
    if (!LockWhole(fd, F_WRLCK))
        Fail(QStringLiteral("Unable to write to"), name, errno);
    if (!ReadAll(fd, &bytes))
        Fail(QStringLiteral("Unable to write to"), name, errno);
    QStringList lines = SplitLines(bytes, m_encoding);
    // The file is written only when edit reports a change.
    if (edit(lines) && !WriteAll(fd, JoinLines(lines, m_encoding)))
        Fail(QStringLiteral("Unable to write to"), name, errno);
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    const QStringList lines = Load();
    const qsizetype i = FindKey(lines, FindSections(lines, section), ident);
    if (i < 0)
        return def;
    QString key, value;
    ParseKeyLine(lines[i], &key, &value);
    return value;
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    bool ok = false;
    // Base 10 only: "42" gives 42, while "0x10", "4a", an overflowing number or a missing key give
    // def.
    const int value = ReadString(section, ident, QString()).toInt(&ok, 10);
    return ok ? value : def;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    // Blank names are refused before the file is touched.
    if (section.trimmed().isEmpty() || ident.trimmed().isEmpty())
        throw EIniFileException("Empty section or key name for " + m_fileName.toStdString());
    Modify(true, [&](QStringList &lines) {
        const QList<SectionRange> sections = FindSections(lines, section);
        // Without a section of that name, a new header and the key are appended at the end.
        if (sections.isEmpty()) {
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(ident + QLatin1Char('=') + value);
            return true;
        }
        // The key is replaced where a read finds it; a new key goes to the first section of the name.
        const SectionRange &r = sections.first();
        // The key may sit in a later section of the same name; it is replaced there.
        const qsizetype existing = FindKey(lines, sections, ident);
        if (existing >= 0) {
            QString key, old;
            ParseKeyLine(lines[existing], &key, &old);
            // The key keeps its spelling in the file, while spacing around '=' and any indentation
            // are lost.
            lines[existing] = key + QLatin1Char('=') + value;
            return true;
        }
        // After the section's last key, so blank lines and comments before the next section stay there.
        qsizetype at = r.header + 1;
        QString key, old;
        for (qsizetype i = r.header + 1; i < r.end; ++i)
            if (ParseKeyLine(lines[i], &key, &old))
                at = i + 1;
        lines.insert(at, ident + QLatin1Char('=') + value);
        return true;
    });
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    const QStringList lines = Load();
    const QList<SectionRange> sections = FindSections(lines, section);
    QStringList keys;
    QString key, value;
    // Keys come from every section of the name, each key once, in the spelling seen first.
    for (const SectionRange &r : sections)
        for (qsizetype i = r.header + 1; i < r.end; ++i)
            if (ParseKeyLine(lines[i], &key, &value) &&
                std::none_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return SameName(k, key); }))
                keys.append(key);
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    QString name;
    // Each name appears once, in the spelling seen first.
    for (const QString &l : Load())
        if (ParseSectionHeader(l, &name) &&
            std::none_of(names.cbegin(), names.cend(), [&](const QString &n) { return SameName(n, name); }))
            names.append(name);
    return names;
}

// A section counts even when it has no keys.
bool TIniFile::SectionExists(const QString &section) const { return !FindSections(Load(), section).isEmpty(); }

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const QStringList lines = Load();
    return FindKey(lines, FindSections(lines, section), ident) >= 0;
}

void TIniFile::EraseSection(const QString &section)
{
    Modify(false, [&](QStringList &lines) {
        const QList<SectionRange> sections = FindSections(lines, section);
        // Removing from the back keeps the indices of earlier ranges valid; each removal takes the
        // header and its body.
        for (auto it = sections.crbegin(); it != sections.crend(); ++it)
            lines.remove(it->header, it->end - it->header);
        // When no section matched, nothing is written.
        return !sections.isEmpty();
    });
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    Modify(false, [&](QStringList &lines) {
        bool changed = false;
        const QList<SectionRange> sections = FindSections(lines, section);
        for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
            QString key, value;
            // Walking backwards removes every line of that key in all sections without shifting
            // lines yet to be checked.
            for (qsizetype i = it->end - 1; i > it->header; --i)
                if (ParseKeyLine(lines[i], &key, &value) && SameName(key, ident)) {
                    lines.removeAt(i);
                    changed = true;
                }
        }
        return changed;
    });
}
