/*
 * Formats the columns of printed logbook entries, checks printer port names, and raises the
 * printer's system alarm at most once until it is cleared.
 */
#include "Printer.h"

#include "AlarmProcessing.h"

#include <QStringList>

namespace {
// The original helpers padded from a fixed run of 47 blanks; printed columns keep that width.
constexpr int kMaxPad = 47;
} // namespace

// PadRight("abc", 5) gives "abc  ". A width above the text length plus 47 yields only that length.
QString PadRight(const QString &text, int width) { return (text + QString(kMaxPad, QLatin1Char(' '))).left(width); }

// PadLeft("12", 4) gives "  12", and PadLeft("12345", 4) gives "2345".
QString PadLeft(const QString &text, int width) { return (QString(kMaxPad, QLatin1Char(' ')) + text).right(width); }

QString NormalisePrinterPort(const QString &port)
{
    static const QStringList ports{QStringLiteral("lpt1:"), QStringLiteral("lpt2:"), QStringLiteral("lpt3:")};
    if (port.isEmpty())
        return port;
    for (const QString &p : ports)
        if (p.compare(port, Qt::CaseInsensitive) == 0)
            return port;
    return QStringLiteral("lpt2:");
}

void TPrinterAlarm::Raise()
{
    if (m_raised)
        return;
    m_alarm.ProcessAlarm(QString::fromLatin1(kMessage));
    m_raised = true;
}
