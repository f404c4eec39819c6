/*
 * Builds each trace line from the current date and time in the log format settings and the cleaned
 * message, and appends it to startup.log in a mutex-guarded folder, which is the one set at start
 * or else the executable's folder.
 */
#include "StartupTrace.h"

#include "KuvClock.h"
#include "KuvLogLine.h"
#include "TxtFile.h"
#include "sysutils/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex folderLock;
QString &Folder()
{
    static QString folder;
    return folder;
}

} // namespace

QString StartupTraceFolder()
{
    QMutexLocker lock(&folderLock);
    if (Folder().isEmpty())
        return QCoreApplication::applicationDirPath();
    return Folder();
}

void SetStartupTraceFolder(const QString &folder)
{
    QMutexLocker lock(&folderLock);
    Folder() = folder;
}

bool StartupTrace(const QString &message)
{
    const QDateTime now = Now();
    const TFormatSettings settings = LogFormatSettings();
    const QChar sep = QLatin1Char(';');
    const QString line = FormatDateTime(settings.ShortDateFormat, now, settings) + sep +
        FormatDateTime(settings.ShortTimeFormat, now, settings) + sep + CleanLogMessage(message) + sep;

    // The file object lives only for this one call.
    TTextFile file;
    file.SetFileName(QDir(StartupTraceFolder()).filePath(QStringLiteral("startup.log")));
    return file.WriteLine(line);
}
