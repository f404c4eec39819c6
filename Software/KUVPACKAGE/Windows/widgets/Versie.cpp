/*
 * Keeps one process-wide version string behind a mutex, so any thread can read or replace it.
 * LoadVersionText fills it from the running program's FileVersion, and WithoutFirstZeroPair trims
 * it for the version table.
 */
#include "Versie.h"

#include "VersInfo.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex versionLock;
QString &StoredVersion()
{
    static QString version;
    return version;
}

} // namespace

QString VersionText()
{
    QMutexLocker lock(&versionLock);
    return StoredVersion();
}

void SetVersionText(const QString &text)
{
    QMutexLocker lock(&versionLock);
    StoredVersion() = text;
}

QString LoadVersionText()
{
    QString version;
    try {
        TVersionInfo info;
        info.LoadVersionInfo();
        version = info.GetVersionValue(TVersionInfo::vkFileVersion);
    } catch (const EVersionInfoError &) {
        // A program built without version fields shows an empty version; the empty text says it.
    }
    SetVersionText(version);
    return version;
}

QString WithoutFirstZeroPair(const QString &version)
{
    QString text = version;
    const qsizetype at = text.indexOf(QLatin1String(".0.0"));
    if (at >= 0)
        text.remove(at, 4);
    return text;
}
