/*
 * Builds the engine's log lines: date and time in formats that can be frozen once per run, a tag
 * chosen from number and source, and the message trimmed and escaped. The frozen formats sit in
 * one function-local optional guarded by a mutex, because lines are built on every thread. While
 * none is frozen, LogFormatSettings uses the program's current formats.
 */
#include "KuvLogLine.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Log lines are made on every thread.
QMutex logFormatsLock;
// A function-local static, built on first use.
std::optional<TFormatSettings> &StoredLogFormats()
{
    static std::optional<TFormatSettings> fixed;
    return fixed;
}

} // namespace

std::optional<TFormatSettings> FixedLogFormatSettings()
{
    QMutexLocker lock(&logFormatsLock);
    // Returns a copy, so the caller never reads the shared value after the lock is released.
    return StoredLogFormats();
}

void SetFixedLogFormatSettings(const std::optional<TFormatSettings> &settings)
{
    QMutexLocker lock(&logFormatsLock);
    StoredLogFormats() = settings;
}

TFormatSettings LogFormatSettings() { return FixedLogFormatSettings().value_or(FormatSettings()); }

QString LogDateToStr(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // "ddddd" formats the short date of the settings passed.
    return FormatDateTime(QStringLiteral("ddddd"), QDateTime(date, QTime(0, 0), Qt::UTC), LogFormatSettings());
}

QString LogTimeToStr(const QTime &time)
{
    if (!time.isValid())
        return QString();
    // The date part is a fixed day that the long-time pattern "tt" does not show.
    return FormatDateTime(QStringLiteral("tt"), QDateTime(QDate(1899, 12, 30), time, Qt::UTC), LogFormatSettings());
}

QString LogLineTag(int number, const QString &source)
{
    if (number <= 0)
        return QString();
    if (source == QLatin1String("tQX2"))
        return QStringLiteral("Port: %1").arg(number);
    if (source == QLatin1String("tmOproep"))
        return QStringLiteral("vnr: %1").arg(number);
    return QStringLiteral("Thread: %1").arg(number);
}

QString EscapeLogText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QLatin1String("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString CleanLogMessage(const QString &message)
{
    QString text = Trim(message);
    text.remove(QLatin1Char('\r'));
    return EscapeLogText(text);
}

QString BuildLogLine(const QDateTime &now, const QString &message, int number, const QString &source)
{
    const QChar sep = QLatin1Char(';');
    // Empty fields keep their separators: number 0 and no source give ";;;" between the time and
    // the message.
    return QLatin1String("KuvMeld;") + LogDateToStr(now.date()) + sep + LogTimeToStr(now.time()) + sep +
        LogLineTag(number, source) + sep + source + sep + CleanLogMessage(message) + sep + QLatin1String("\r\n");
}
