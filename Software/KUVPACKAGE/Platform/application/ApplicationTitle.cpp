/*
 * Keeps one process-wide title behind a mutex. Until a title is set, it falls back to a name
 * derived from the executable. Each change is announced through the signal of a single notifier
 * object.
 */
#include "ApplicationTitle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_lock;
bool g_set = false;
QString g_title;

QString ExecutableBaseName()
{
    QString path;
    if (QCoreApplication::instance())
        path = QCoreApplication::applicationFilePath();
    // Without a QCoreApplication, or when it gives no path, the /proc link to the running
    // executable supplies the path.
    if (path.isEmpty())
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(path).completeBaseName();
}

} // namespace

QString DefaultApplicationTitle()
{
    const QString name = ExecutableBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ApplicationTitle()
{
    {
        QMutexLocker locker(&g_lock);
        // g_set separates a title set to an empty string from no title set, so an empty title that
        // was set is returned as it is.
        if (g_set)
            return g_title;
    }
    return DefaultApplicationTitle();
}

void SetApplicationTitle(const QString &title)
{
    {
        QMutexLocker locker(&g_lock);
        g_set = true;
        g_title = title;
    }
    // The signal is emitted after the lock is released, so a connected slot can call
    // ApplicationTitle without blocking on the non-recursive mutex.
    emit TApplicationTitleNotifier::Instance()->titleChanged(title);
}

TApplicationTitleNotifier *TApplicationTitleNotifier::Instance()
{
    static TApplicationTitleNotifier notifier;
    return &notifier;
}
