/*
 * Gathers the facts for the system information screen from the running programs, the Version
 * table, the help file, Qt and the machine, and then turns them into language-dependent lines.
 * Gather fills a TSystemFacts and Lines only formats one, so the two steps stay separate.
 * ParseMemInfo works on text alone, so it does not need /proc.
 */
#include "SystemInfo.h"

#include "BedienTaal.h"
#include "EngineProbe.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "TypedTables.h"
#include "kernelobjects/TNamedObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QSysInfo>

namespace SystemInfo {

namespace {

// These are text numbers passed to TaalTekst to get the label in the console's language.
constexpr int kTextConsole = 356;
constexpr int kTextVersion = 339;
constexpr int kTextFolder = 340;
constexpr int kTextMemory = 341;
constexpr int kTextLoad = 342;
constexpr int kTextFree = 343;
constexpr int kTextInUse = 344;
// Both conversions use decimal megabytes, so 16000000 KiB shows as 16000 MB and 5000000000 bytes
// shows as 5000 MB.
constexpr qint64 kKiBPerMB = 1000;
constexpr qint64 kBytesPerMB = 1000000;
constexpr int kPerCent = 100;

// The version row a program keeps in Version.DB.
std::optional<QString> VersionRow(TdmKuv &dm, const QString &module)
{
    TTableOf<Tbl::Version> versions(&dm.Database());
    versions.open();
    LocateOptions o;
    o.caseInsensitive = true;
    if (!versions.locate(Tbl::Version::ModuleNaam, {module}, o))
        return QString();
    return versions.fieldByName(Tbl::Version::VersionInfo).asString();
}

// Takes the first line that begins with the name and a colon, then the first space-separated word
// after it. "MemTotal:   16318360 kB" gives 16318360. A missing or non-numeric value gives 0.
qint64 Field(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

TMemory ParseMemInfo(const QByteArray &text)
{
    TMemory m;
    m.totalKiB = Field(text, "MemTotal");
    const qint64 available = Field(text, "MemAvailable");
    // The load is left at 0 when the total is unknown, or when more is available than the total.
    // Otherwise integer division rounds it down: a total of 16000000 with 4000000 available gives
    // 75.
    if (m.totalKiB > 0 && available <= m.totalKiB)
        m.loadPercent = int((m.totalKiB - available) * kPerCent / m.totalKiB);
    return m;
}

TSystemFacts Gather(TdmKuv &dm, const QString &consoleVersion, const QString &helpFile)
{
    TSystemFacts f;
    f.consoleVersion = consoleVersion;
    // A program that does not run adds no line; one that runs without its row shows no number.
    if (KuvMeldRuns())
        f.engineVersion = VersionRow(dm, QStringLiteral("KUVmeld"));
    // The gateway is detected by a named object, while its version row is looked up as "KUVpoort";
    // the lookup ignores case.
    if (TNamedObject::Exists(QStringLiteral("Kuvpoort")))
        f.gatewayVersion = VersionRow(dm, QStringLiteral("KUVpoort"));
    // The date is taken only when the help file can actually be opened for reading, not merely
    // when it exists.
    if (QFile help(helpFile); help.open(QIODevice::ReadOnly))
        f.helpFileDate = QFileInfo(helpFile).lastModified().date();
    f.startFolder = QDir::currentPath();
    f.databaseFolder = dm.DataFolder();
    f.toolkitVersion = QString::fromLatin1(qVersion());
    f.osName = QSysInfo::prettyProductName();
    f.osVersion = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        const TMemory m = ParseMemInfo(meminfo.readAll());
        f.totalPhysKiB = m.totalKiB;
        f.memoryLoad = m.loadPercent;
    }
    const QStorageInfo storage(f.databaseFolder);
    // The space is measured on the file system that holds the database folder; -1 marks it as
    // unknown so Lines can leave the number blank.
    f.freeBytes = storage.isValid() ? storage.bytesAvailable() : -1;
    f.processor = QSysInfo::currentCpuArchitecture();
    return f;
}

QStringList Lines(TTaal &taal, const TSystemFacts &f)
{
    const QString version = taal.TaalTekst(kTextVersion);
    const QString blank = QStringLiteral(" ");
    QStringList lines;
    lines << taal.TaalTekst(kTextConsole) + blank + version + blank + f.consoleVersion;
    if (f.engineVersion)
        lines << QStringLiteral("KUVmeld") + blank + version + blank + *f.engineVersion;
    if (f.gatewayVersion)
        lines << QStringLiteral("KUVpoort") + blank + version + blank + *f.gatewayVersion;
    if (f.helpFileDate)
        lines << QStringLiteral("Helpfile ") + version + blank + f.helpFileDate->toString(QStringLiteral("dd-MM-yyyy"));
    lines << QString();
    lines << QStringLiteral("KUVfile ") + taal.TaalTekst(kTextFolder) + QStringLiteral(": ") + f.startFolder;
    lines << QStringLiteral("KUVdatabase ") + taal.TaalTekst(kTextFolder) + QStringLiteral(": ") + f.databaseFolder;
    lines << QString();
    lines << QStringLiteral("Qt ") + version + blank + f.toolkitVersion;
    QString os = f.osName + blank + version + blank + f.osVersion;
    // The product name and kernel version can contain line breaks, which would split the entry
    // across screen lines.
    os.replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines << os;
    lines << QString();
    lines << taal.TaalTekst(kTextMemory) + blank + QString::number(f.totalPhysKiB / kKiBPerMB) + QStringLiteral(" MB");
    lines << taal.TaalTekst(kTextLoad) + blank + QString::number(f.memoryLoad) + QStringLiteral("% ") +
            taal.TaalTekst(kTextInUse);
    lines << taal.TaalTekst(kTextFree) + blank +
            (f.freeBytes < 0 ? QString() : QString::number(f.freeBytes / kBytesPerMB)) + QStringLiteral(" MB");
    // If Qt reports no architecture, the processor line is left out entirely.
    if (!f.processor.isEmpty())
        lines << QStringLiteral("Processortype: ") + f.processor;
    lines << QString();
    return lines;
}

} // namespace SystemInfo
