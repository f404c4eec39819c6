#include "Misc.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>

QString FormatLastError(quint32 code)
{
    // strerror's buffer may be shared; the serial component reports from the main thread only,
    // but the lock keeps the function safe for any caller.
    static QMutex lock;
    QMutexLocker locker(&lock);
    return QString::fromLocal8Bit(std::strerror(int(code)));
}
