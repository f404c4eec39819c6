#pragma once
// What the console's system information screen lists: its own version, the versions of the engine
// and the gateway while they run, the help document's date, the folders, the toolkit and operating
// system, memory, the free space where the database lies and the processor. The figures come from
// this machine (QSysInfo, /proc/meminfo, QStorageInfo); the lines are made from them apart, so they
// are tested on figures of a test's choosing.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class TdmKuv;
class TTaal;

struct TSystemFacts {
    QString consoleVersion;
    std::optional<QString> engineVersion; // while the engine runs
    std::optional<QString> gatewayVersion; // while the gateway runs
    std::optional<QDate> helpFileDate; // when the help document can be read
    QString startFolder;
    QString databaseFolder;
    QString toolkitVersion;
    QString osName;
    QString osVersion;
    qint64 totalPhysKiB = 0;
    int memoryLoad = 0; // per cent in use
    qint64 freeBytes = -1; // of the database's file system; -1 when unknown
    QString processor;
};

namespace SystemInfo {

struct TMemory {
    qint64 totalKiB = 0;
    int loadPercent = 0;
};
// The memory figures of a /proc/meminfo text (MemTotal, MemAvailable); zeros when absent.
TMemory ParseMemInfo(const QByteArray &text);

// The figures of this machine and of the programs running beside the console.
TSystemFacts Gather(TdmKuv &dm, const QString &consoleVersion, const QString &helpFile);

// The lines of the screen, in order.
QStringList Lines(TTaal &taal, const TSystemFacts &facts);

} // namespace SystemInfo
