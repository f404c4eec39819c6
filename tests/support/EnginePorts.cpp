/*
 * Takes two ports from FreePort() and writes them under [IP] in KUVLOCAL.INI. If either write
 * fails, both ports come back as zero.
 */
#include "EnginePorts.h"

#include "FreePort.h"
#include "Tvx_Ini.h"

#include <QDir>

EnginePorts WriteFreeEnginePorts(const QString &dataDir)
{
    EnginePorts ports;
    ports.oi = FreePort();
    ports.link = FreePort();
    const QString ini = QDir(dataDir).filePath(QStringLiteral("KUVLOCAL.INI"));
    if (!IniWriteInteger(ini, QStringLiteral("IP"), QStringLiteral("OIPort"), ports.oi) ||
        !IniWriteInteger(ini, QStringLiteral("IP"), QStringLiteral("IntPort"), ports.link))
        return EnginePorts();
    return ports;
}
