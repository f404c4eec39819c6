#include "TIniFile.h"

#include "text/Win1252.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "[name]" (blanks allowed around and inside the brackets).
bool ParseSectionHeader(const QString &line, QString *name)
{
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
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

struct SectionRange {
    qsizetype header;  // index of the "[name]" line
    qsizetype end;     // one past the last line of its body
};

QList<SectionRange> FindSections(const QStringList &lines, const QString &section)
{
    QList<SectionRange> found;
    QString name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!ParseSectionHeader(lines[i], &name))
            continue;
        if (!found.isEmpty() && found.last().end < 0)
            found.last().end = i;
        if (SameName(name, section))
            found.append({i, -1});
    }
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

QStringList SplitLines(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QStringList lines = FromWin1252(bytes).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();  // the file ended with a line end
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

QByteArray JoinLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines) {
        bytes += ToWin1252(l);
        bytes += "\r\n";
    }
    return bytes;
}

bool LockWhole(int fd, short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLKW, &fl) != 0)
        if (errno != EINTR)
            return false;
    return true;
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
    return ftruncate(fd, off_t(bytes.size())) == 0;
}

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() { if (m_fd >= 0) ::close(m_fd); }  // closing also drops the lock
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;
private:
    int m_fd;
};

}  // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName) {}

QString TIniFile::ResolvedName() const
{
    const QFileInfo info(m_fileName);
    if (info.exists())
        return m_fileName;
    const QDir dir = info.absoluteDir();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &e : entries)
        if (SameName(e, info.fileName()))
            return dir.filePath(e);
    return m_fileName;
}

QStringList TIniFile::Load() const
{
    const int fd = ::open(QFile::encodeName(ResolvedName()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    FdCloser closer(fd);
    QByteArray bytes;
    if (!LockWhole(fd, F_RDLCK) || !ReadAll(fd, &bytes))
        return {};
    return SplitLines(bytes);
}

// Runs edit on the file's lines under an exclusive lock and writes them back when it reports a
// change. A missing file is created when createMissing is set; otherwise there is nothing to do.
void TIniFile::Modify(bool createMissing, const std::function<bool(QStringList &)> &edit)
{
    const QString name = ResolvedName();
    const int flags = O_RDWR | O_CLOEXEC | (createMissing ? O_CREAT : 0);
    const int fd = ::open(QFile::encodeName(name).constData(), flags, 0666);
    if (fd < 0) {
        if (!createMissing && errno == ENOENT)
            return;
        throw EIniFileException("Unable to write to " + name.toStdString());
    }
    FdCloser closer(fd);
    QByteArray bytes;
    if (!LockWhole(fd, F_WRLCK) || !ReadAll(fd, &bytes))
        throw EIniFileException("Unable to write to " + name.toStdString());
    QStringList lines = SplitLines(bytes);
    if (edit(lines) && !WriteAll(fd, JoinLines(lines)))
        throw EIniFileException("Unable to write to " + name.toStdString());
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    const QStringList lines = Load();
    const QList<SectionRange> sections = FindSections(lines, section);
    if (sections.isEmpty())
        return def;
    const qsizetype i = FindKey(lines, sections.first(), ident);
    if (i < 0)
        return def;
    QString key, value;
    ParseKeyLine(lines[i], &key, &value);
    return value;
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    bool ok = false;
    const int value = ReadString(section, ident, QString()).toInt(&ok, 10);
    return ok ? value : def;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    if (section.trimmed().isEmpty() || ident.trimmed().isEmpty())
        throw EIniFileException("Empty section or key name for " + m_fileName.toStdString());
    Modify(true, [&](QStringList &lines) {
        const QList<SectionRange> sections = FindSections(lines, section);
        if (sections.isEmpty()) {
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(ident + QLatin1Char('=') + value);
            return true;
        }
        const SectionRange &r = sections.first();
        const qsizetype existing = FindKey(lines, r, ident);
        if (existing >= 0) {
            QString key, old;
            ParseKeyLine(lines[existing], &key, &old);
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
    if (sections.isEmpty())
        return keys;
    const SectionRange &r = sections.first();
    QString key, value;
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (ParseKeyLine(lines[i], &key, &value))
            keys.append(key);
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    QString name;
    for (const QString &l : Load())
        if (ParseSectionHeader(l, &name))
            names.append(name);
    return names;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return !FindSections(Load(), section).isEmpty();
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const QStringList lines = Load();
    const QList<SectionRange> sections = FindSections(lines, section);
    return !sections.isEmpty() && FindKey(lines, sections.first(), ident) >= 0;
}

void TIniFile::EraseSection(const QString &section)
{
    Modify(false, [&](QStringList &lines) {
        const QList<SectionRange> sections = FindSections(lines, section);
        for (auto it = sections.crbegin(); it != sections.crend(); ++it)
            lines.remove(it->header, it->end - it->header);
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
            for (qsizetype i = it->end - 1; i > it->header; --i)
                if (ParseKeyLine(lines[i], &key, &value) && SameName(key, ident)) {
                    lines.removeAt(i);
                    changed = true;
                }
        }
        return changed;
    });
}
