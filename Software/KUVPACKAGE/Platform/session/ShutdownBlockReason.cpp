#include "ShutdownBlockReason.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Routine lines: shown only when the category is switched on (QT_LOGGING_RULES), never on every
// start on standard error.
Q_LOGGING_CATEGORY(lcSession, "kuv.session", QtWarningMsg)

QMutex g_reasonLock;
QString g_reason;

} // namespace

void SetShutdownBlockReason(const QString &text)
{
    {
        QMutexLocker locker(&g_reasonLock);
        g_reason = text;
    }
    qCInfo(lcSession).noquote() << QStringLiteral("Shutdown block reason: %1").arg(text);
}

void ClearShutdownBlockReason()
{
    {
        QMutexLocker locker(&g_reasonLock);
        g_reason.clear();
    }
    qCInfo(lcSession).noquote() << QStringLiteral("Shutdown block reason withdrawn");
}

QString ShutdownBlockReason()
{
    QMutexLocker locker(&g_reasonLock);
    return g_reason;
}
