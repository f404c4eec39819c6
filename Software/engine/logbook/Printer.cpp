/*
 * Formats and routes printer text: padding helpers that give printed columns a fixed width, a port
 * check that maps unknown ports to "lpt2:", and queueing of text onto the print thread. PrintText
 * does nothing while printing is off. When there is no print thread it raises the printer alarm,
 * which reports only the first time.
 */
#include "Printer.h"

#include "Print_Thread.h"
#include "logging.h"
#include "tablestore/TableStore.h"

#include <QStringList>

namespace {
// The original helpers padded from a fixed run of 47 blanks; printed columns keep that width.
constexpr int kMaxPad = 47;
} // namespace

QString PadRight(const QString &text, int width)
{
    // Example: PadRight("ab", 4) gives "ab  ", and PadRight("abcdef", 4) gives "abcd".
    return (text + QString(kMaxPad, QLatin1Char(' '))).left(width);
}

QString PadLeft(const QString &text, int width)
{
    // Example: PadLeft("9:05", 6) gives "  9:05". Longer text keeps its tail, so PadLeft("123456",
    // 4) gives "3456".
    return (QString(kMaxPad, QLatin1Char(' ')) + text).right(width);
}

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
    // Nothing in this file clears m_raised, so after the first report later failures stay silent.
    if (m_raised)
        return;
    if (m_processAlarm)
        m_processAlarm(QString::fromLatin1(kMessage));
    m_raised = true;
}

bool PrintRaw(PrintThread *machine, const QString &text, const QString &port, bool addLineEnd)
{
    if (!machine)
        return false;
    machine->QueuePrintText(addLineEnd ? text + QStringLiteral("\r\n") : text, port);
    return true;
}

bool PrintText(PrintThread *machine, const QString &text, const QString &port, TPrinterAlarm &alarm)
{
    // With printing switched off, the call counts as a success and no alarm is raised.
    if (!Printing().printing)
        return true;
    if (PrintRaw(machine, text, NormalisePrinterPort(port), false))
        return true;
    alarm.Raise();
    return false;
}

QString PrinterPortOption(TTable *optie)
{
    constexpr int kOptionPrinter = 16;
    if (!optie)
        return QString();
    if (!optie->active())
        optie->open();
    // The printer port is kept in the option row with key (16, 1). An absent row gives an empty
    // port.
    if (!optie->findKey({kOptionPrinter, 1}))
        return QString();
    return optie->fieldByName(QStringLiteral("DataVeldAlpha")).asString();
}
