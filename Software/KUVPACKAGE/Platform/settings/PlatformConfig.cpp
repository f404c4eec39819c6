/*
 * Reads and writes the platform INI file through a fresh UTF-8 TIniFile on each call. It builds
 * lookups on top of that: alias directories, COM port devices and role paths, each falling back to
 * built-in defaults under the home folder. Relative paths read from the file are resolved against
 * the file's own folder. AliasDirectory and WriteString create missing folders through
 * KuvFiles::MakeFolder.
 */
#include "PlatformConfig.h"

#include "KuvFiles.h"
#include "ini/TIniFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString Home() { return QDir::homePath(); }

QString EnvironmentValue(const QByteArray &name) { return QString::fromLocal8Bit(qgetenv(name.constData())); }

// Relative paths in the file are taken relative to the file's own folder.
QString Absolute(const QString &path, const QString &configFile)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // For example, "data" in /etc/kuv/kuv.ini becomes /etc/kuv/data.
    return QDir::cleanPath(QFileInfo(configFile).absoluteDir().filePath(path));
}

} // namespace

QString PlatformConfig::DefaultFileName()
{
    // A KUV_CONFIG that is set but empty counts as unset.
    const QString fromEnv = EnvironmentValue("KUV_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return Home() + QStringLiteral("/.config/Tavrin/kuv.ini");
}

PlatformConfig::PlatformConfig(const QString &fileName) : m_fileName(fileName) { }

QString PlatformConfig::AliasDirectory(const QString &alias) const
{
    const QString name = alias.trimmed().toUpper();
    if (name.isEmpty())
        return QString();
    QString envName = name;
    // Characters outside A-Z, 0-9 and _ become _, so alias "kuv-demo" reads KUV_ALIAS_KUV_DEMO.
    envName.replace(QRegularExpression(QStringLiteral("[^A-Z0-9_]")), QStringLiteral("_"));
    QString dir = EnvironmentValue("KUV_ALIAS_" + envName.toLatin1());
    if (dir.isEmpty())
        dir = Absolute(ReadString(kAliases, name), m_fileName);
    if (dir.isEmpty() && name == QLatin1String("KUV"))
        dir = Home() + QStringLiteral("/.local/share/kuv/data");
    if (dir.isEmpty() && name == QLatin1String("KUV_DEMO"))
        dir = Home() + QStringLiteral("/.local/share/kuv-demo/data");
    if (dir.isEmpty())
        return QString();
    dir = QDir::cleanPath(dir);
    QString error;
    // A folder that cannot be made is still returned, with only a warning logged.
    if (!QFileInfo(dir).isDir() && !KuvFiles::MakeFolder(dir, &error))
        qWarning().noquote() << error; // the database's own open then says it cannot be used
    return dir;
}

QString PlatformConfig::ComPortDevice(const QString &portName) const
{
    // Accepts 1 to 99 here; the int overload narrows that to 1..10, so "COM11" yields empty.
    static const QRegularExpression re(QStringLiteral("^COM([1-9][0-9]?)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(portName.trimmed());
    return m.hasMatch() ? ComPortDevice(m.captured(1).toInt()) : QString();
}

QString PlatformConfig::ComPortDevice(int port) const
{
    if (port < 1 || port > 10)
        return QString();
    const QString configured = ReadString(kComPorts, QStringLiteral("COM%1").arg(port));
    // Unconfigured ports map one lower: COM3 gives /dev/ttyS2.
    return configured.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : configured;
}

QString PlatformConfig::Path(const QString &role) const
{
    // Absolute keeps an empty value empty, so the role defaults below apply.
    const QString configured = Absolute(ReadString(kPaths, role), m_fileName);
    if (!configured.isEmpty())
        return configured;
    if (role.compare(QLatin1String(kPathProgramFiles), Qt::CaseInsensitive) == 0)
        return Home() + QStringLiteral("/.local/share/kuv");
    if (role.compare(QLatin1String(kPathMailerComputerIni), Qt::CaseInsensitive) == 0)
        return Home() + QStringLiteral("/.local/share/pellix32/computer.ini");
    if (role.compare(QLatin1String(kPathMailerFolder), Qt::CaseInsensitive) == 0)
        return Home() + QStringLiteral("/.local/share/pellix32/scheduler/velmora");
    return QString();
}

QString PlatformConfig::ReadString(const QString &section, const QString &key, const QString &def) const
{
    // Each read reopens and parses the file, so edits take effect at once.
    return TIniFile(m_fileName, TIniFile::Encoding::Utf8).ReadString(section, key, def);
}

int PlatformConfig::ReadInteger(const QString &section, const QString &key, int def) const
{
    return TIniFile(m_fileName, TIniFile::Encoding::Utf8).ReadInteger(section, key, def);
}

bool PlatformConfig::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A folder that MakeFolder refuses, including a symbolic link, fails the write before anything
    // is written.
    if (!KuvFiles::MakeFolder(QFileInfo(m_fileName).absolutePath()))
        return false;
    try {
        TIniFile(m_fileName, TIniFile::Encoding::Utf8).WriteString(section, key, value);
        return true;
    } catch (const EIniFileException &) {
        return false;
    }
}
