/*
 * Thin wrappers that read the installed clock source, plus a tolerance check against its UTC time.
 */
#include "KuvClock.h"

QDateTime UtcNow() { return CurrentClock().utcNow(); }

QDateTime Now() { return CurrentClock().localNow(); }

QDate Date() { return Now().date(); }

QTime Time() { return Now().time(); }

bool WithinUtcSeconds(int s, int ms, const QDateTime &t)
{
    if (!t.isValid())
        return false;
    const qint64 window = qint64(s) * 1000 + ms;
    // qAbs makes a t in the future count like a t in the past.
    const qint64 distance = qAbs(t.msecsTo(UtcNow()));
    return distance < window;
}

bool IsVistaOrLater() { return true; }
