/*
 * Builds the names of recorded-message files from their numbers, and turns a name into a path in a
 * folder, preferring an existing entry whose name differs only in case.
 */
#include "WavMessages.h"

#include <QDir>

namespace WavMessages {

QString LocationFile(int locationCode) { return QStringLiteral("LOK%1.WAV").arg(locationCode); }
QString AlarmFile(int alarmSysNr) { return QStringLiteral("AL%1.WAV").arg(alarmSysNr); }
QString SystemPromptFile(int prompt) { return QStringLiteral("SYS_%1.WAV").arg(prompt); }

QString Path(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // Lists the folder on every call. If two entries differ only in case, the first one listed
    // wins. A name with no match still gives a path, for a new recording to create.
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return dir.filePath(name);
}

} // namespace WavMessages
