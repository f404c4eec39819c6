#include "ShutdownBlockReason.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_lock;
QString g_reason;

}  // namespace

void SetShutdownBlockReason(const QString &text)
{
    {
        QMutexLocker locker(&g_lock);
        g_reason = text;
    }
    qInfo().noquote() << QStringLiteral("Shutdown block reason: %1").arg(text);
}

void ClearShutdownBlockReason()
{
    {
        QMutexLocker locker(&g_lock);
        g_reason.clear();
    }
    qInfo().noquote() << QStringLiteral("Shutdown block reason withdrawn");
}

QString ShutdownBlockReason()
{
    QMutexLocker locker(&g_lock);
    return g_reason;
}
