#include "PendingAlarms.h"

#include <QFile>
#include <QSaveFile>

bool TPendingAlarms::IsAlarmLine(const QString &line) { return line.startsWith(QLatin1String("[KUV RCVALARM ")); }

QStringList TPendingAlarms::Load()
{
    QStringList lines;
    if (m_path.isEmpty())
        return lines;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return lines; // no file: nothing was left unanswered
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (IsAlarmLine(line))
            lines << line;
    }
    for (const QString &line : lines)
        m_lines.append({m_next++, line, false});
    return lines;
}

quint64 TPendingAlarms::Add(const QString &line)
{
    const quint64 number = m_next++;
    m_lines.append({number, line, false});
    Save();
    return number;
}

quint64 TPendingAlarms::Written(const QString &line)
{
    for (TLine &l : m_lines) {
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
            m_lines.removeAt(i);
            Save();
            return;
        }
    }
}

QStringList TPendingAlarms::Unanswered()
{
    QStringList lines;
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

void TPendingAlarms::Save()
{
    if (m_path.isEmpty())
        return;
    QByteArray text;
    for (const TLine &l : m_lines)
        text += l.line.toUtf8() + '\n';
    QSaveFile file(m_path);
    file.setDirectWriteFallback(false);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!saved) {
        // The lines stay pending in memory and are written with the next change; the program is
        // told once, so the engine hears that the field interface cannot keep its data.
        if (!m_failing && OnWriteError)
            OnWriteError(m_path + QStringLiteral(": ") + file.errorString());
        m_failing = true;
        return;
    }
    if (m_failing) {
        m_failing = false;
        if (OnWriteWorks)
            OnWriteWorks();
    }
}
