/*
 * Keeps the unanswered alarm lines as a numbered list in memory and mirrors their text and order
 * to a file. Add gives each line the next number and Answered removes one by number, and both
 * rewrite the file through ReplaceFile. Head yields the oldest line, and Written marks the first
 * unwritten line of a text. Refused and Unanswered only change the written flag, which the file
 * never holds, so they do not save. Save reports a failing write once through OnWriteError and the
 * first write that works again once through OnWriteWorks.
 */
#include "PendingAlarms.h"

#include "OiLines.h"
#include "settings/KuvFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool TPendingAlarms::IsAlarmLine(const QString &line) { return OiLines::IsAlarmLine(line); }

QStringList TPendingAlarms::Load()
{
    QStringList lines;
    // With no path the list lives in memory only, so there is nothing to read.
    if (m_path.isEmpty())
        return lines;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return lines; // no file: nothing was left unanswered
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // trimmed() drops a carriage return left by CRLF endings and any surrounding spaces before
        // the check.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (IsAlarmLine(line))
            lines << line;
    }
    // The loaded lines take the first numbers of this run and count as not written, so they are
    // sent again. No Save follows, because the file already holds exactly these lines.
    for (const QString &line : lines)
        m_lines.append({m_next++, line, false});
    return lines;
}

quint64 TPendingAlarms::Add(const QString &line)
{
    // m_next starts at 1 and only grows, so 0 never names a line; Written uses 0 to mean "not
    // pending".
    const quint64 number = m_next++;
    m_lines.append({number, line, false});
    Save();
    return number;
}

bool TPendingAlarms::Head(quint64 &number, QString &line) const
{
    if (m_lines.isEmpty())
        return false;
    number = m_lines.first().number;
    line = m_lines.first().line;
    return true;
}

quint64 TPendingAlarms::Written(const QString &line)
{
    for (TLine &l : m_lines) {
        // Written lines are skipped, so two pending lines of the same text are marked one per
        // write: the first write marks the older one and the second write marks the newer one.
        if (!l.written && l.line == line) {
            l.written = true;
            return l.number;
        }
    }
    return 0;
}

void TPendingAlarms::Answered(quint64 number)
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].number == number) {
            // Only an answer removes a line, and that removal is the change that rewrites the
            // file.
            m_lines.removeAt(i);
            Save();
            return;
        }
    }
}

void TPendingAlarms::Refused(quint64 number)
{
    // No Save: the written flag is not part of the file.
    for (TLine &l : m_lines)
        if (l.number == number)
            l.written = false;
}

QStringList TPendingAlarms::Unanswered()
{
    QStringList lines;
    // Only the written lines are returned, in list order, and they are reset so that Head and
    // Written treat them as new.
    for (TLine &l : m_lines) {
        if (l.written) {
            l.written = false;
            lines << l.line;
        }
    }
    return lines;
}

QStringList TPendingAlarms::Lines() const
{
    QStringList lines;
    for (const TLine &l : m_lines)
        lines << l.line;
    return lines;
}

namespace {

// Writes the text to a new file beside the target (the owner's mode, as every data file) and
// renames it over the target. Empty when it worked, else the reason.
QString ReplaceFile(const QString &path, const QByteArray &text)
{
    // The temporary file is the target's path with ".new" appended.
    const QString tmp = path + QStringLiteral(".new");
    const QByteArray tmpName = QFile::encodeName(tmp);
    ::unlink(tmpName.constData());
    const int fd = KuvFiles::Open(tmp, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        return tmp + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    bool ok = true;
    // A short write resumes at the first byte not yet written, and a write interrupted by a signal
    // (EINTR) is tried again.
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t w = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (w < 0 && errno != EINTR)
            ok = false;
        else if (w > 0)
            done += w;
    }
    // fsync runs before the rename so that the name never points at a file whose bytes are not yet
    // on disk.
    ok = ok && ::fsync(fd) == 0;
    // errno is saved here so that a later close() cannot replace the reason a write or fsync
    // failed.
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    // rename() replaces the target in one step, so a reader sees either the old list or the new
    // one.
    if (ok && ::rename(tmpName.constData(), QFile::encodeName(path).constData()) == 0)
        return QString();
    // When ok is still true, the rename is what failed and errno is its own; otherwise the saved
    // reason of the write, fsync or close is used.
    const QString why = QString::fromLocal8Bit(std::strerror(ok ? errno : error));
    ::unlink(tmpName.constData());
    return path + QStringLiteral(": ") + why;
}

} // namespace

void TPendingAlarms::Save()
{
    if (m_path.isEmpty())
        return;
    QByteArray text;
    for (const TLine &l : m_lines)
        text += l.line.toUtf8() + '\n';
    const QString error = ReplaceFile(m_path, text);
    if (!error.isEmpty()) {
        // The lines stay pending in memory and are written with the next change; the program is
        // told once, so the engine hears that the field interface cannot keep its data.
        if (!m_failing && OnWriteError)
            OnWriteError(error);
        m_failing = true;
        return;
    }
    // The first write that works after a failure ends the failing state, and the program hears of
    // it once.
    if (m_failing) {
        m_failing = false;
        if (OnWriteWorks)
            OnWriteWorks();
    }
}
