/*
 * Builds the open interface lines as plain text: the shared alarm prefix, zero-padded numbers and
 * comma-separated fields, closed by ']'.
 */
#include "OiLines.h"

namespace {

const QString kAlarmPrefix = QStringLiteral("[KUV RCVALARM 02,");

// Pads with zeros to at least width digits; a wider number is kept whole, e.g. Digits(7, 4) is
// "0007".
QString Digits(int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

} // namespace

QString OiLines::TestAlarmLine(const QString &location, const QString &input, const QString &state,
                               const QString &value, const QString &text)
{
    // The fields go in unchecked and unescaped, so a comma typed in the text ends up in the line.
    return kAlarmPrefix + location + QLatin1Char(',') + input + QLatin1Char(',') + state.toUpper() + QLatin1Char(',') +
        value + QLatin1Char(',') + text + QLatin1Char(']');
}

// E.g. StressLine(3, 5, false, true) gives "[KUV RCVALARM 02,0003,05,T,1,Text message: 0003-05]".
QString OiLines::StressLine(int location, int alarm, bool rest, bool withText)
{
    const QString loc = Digits(location, 4);
    const QString al = Digits(alarm, 2);
    QString line = kAlarmPrefix + loc + QLatin1Char(',') + al;
    if (rest)
        line += QStringLiteral(",R,0");
    else
        line += withText ? QStringLiteral(",T,1") : QStringLiteral(",A,1");
    if (withText)
        line += QStringLiteral(",Text message: ") + loc + QLatin1Char('-') + al;
    return line + QLatin1Char(']');
}

QString OiLines::WatchdogLine(int minutes)
{
    return QStringLiteral("[KUV WD ") + Digits(minutes, 2) + QLatin1Char(']');
}
