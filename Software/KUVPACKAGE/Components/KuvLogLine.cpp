#include "KuvLogLine.h"

#include "sysutils/SysUtils.h"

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

QString CleanLogMessage(const QString &message)
{
    QString text = Trim(message);
    text.remove(QLatin1Char('\r'));
    return text;
}

QString BuildLogLine(const QDateTime &now, const QString &message, int number, const QString &source)
{
    const QChar sep = QLatin1Char(';');
    return QLatin1String("KuvMeld;") + DateToStr(now.date()) + sep + TimeToStr(now.time()) + sep +
        LogLineTag(number, source) + sep + source + sep + CleanLogMessage(message) + sep + QLatin1String("\r\n");
}
