/*
 * Rewrites a date text as dd-mm-yyyy and moves years below 1980 a century on, so 1979 becomes 2079
 * while 1980 stays. The 29th of February 2000, which parsing rejects, is caught by its text.
 */
#include "Year2000.h"

#include "sysutils/SysUtils.h"

QString NormalizeDate(const QString &text)
{
    QDate date;
    if (TryStrToDate(text, date)) {
        int year = date.year();
        if (year < 1980)
            year += 100;
        return QStringLiteral("%1-%2-%3")
            .arg(date.day(), 2, 10, QLatin1Char('0'))
            .arg(date.month(), 2, 10, QLatin1Char('0'))
            .arg(year);
    }
    if (text.startsWith(QLatin1String("29-2-00")) || text.startsWith(QLatin1String("29-02-00")))
        return QStringLiteral("29-02-2000");
    return QStringLiteral("0");
}
