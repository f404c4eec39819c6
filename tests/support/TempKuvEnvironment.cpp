/*
 * Builds the temporary world. The constructor makes the folders, writes the configuration and
 * points the variables at them through Set, which first records each variable's earlier state; the
 * destructor replays those records newest first.
 */
#include "TempKuvEnvironment.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

TempKuvEnvironment::TempKuvEnvironment(const QString &configText)
{
    for (const QString &d :
         {ConfigFile().section(QLatin1Char('/'), 0, -2), DataDir(), DemoDataDir(), RuntimeDir(), HomeDir()})
        QDir().mkpath(d);
    // The runtime folder is made accessible to its owner alone, as a runtime folder is expected to
    // be.
    QFile::setPermissions(RuntimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(ConfigFile());
    // If the file cannot be created, the configuration stays unwritten and the variables are still
    // set.
    if (config.open(QIODevice::WriteOnly))
        config.write(configText.toUtf8());
    Set("KUV_CONFIG", ConfigFile());
    Set("KUV_ALIAS_KUV", DataDir());
    Set("KUV_ALIAS_KUV_DEMO", DemoDataDir());
    Set("XDG_RUNTIME_DIR", RuntimeDir());
    Set("HOME", HomeDir());
}

TempKuvEnvironment::~TempKuvEnvironment()
{
    // Because Remember records each name only once, every variable gets back the state it had
    // before its first change here.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second.first)
            qputenv(it->first.constData(), it->second.second);
        else
            qunsetenv(it->first.constData());
    }
}

QString TempKuvEnvironment::ConfigFile() const { return Root() + QStringLiteral("/config/kuv.ini"); }
QString TempKuvEnvironment::DataDir() const { return Root() + QStringLiteral("/kuv/data"); }
QString TempKuvEnvironment::DemoDataDir() const { return Root() + QStringLiteral("/kuv-demo/data"); }
QString TempKuvEnvironment::RuntimeDir() const { return Root() + QStringLiteral("/runtime"); }
QString TempKuvEnvironment::HomeDir() const { return Root() + QStringLiteral("/home"); }

void TempKuvEnvironment::Remember(const char *name)
{
    // Only a name's first change is recorded, so a later Set or Unset cannot overwrite the
    // original value.
    for (const auto &s : m_saved)
        if (s.first == name)
            return;
    // Whether the variable was set is kept apart from its value, so a variable that was set to
    // empty is restored as set, and an absent one is removed again.
    m_saved.append({QByteArray(name), {qEnvironmentVariableIsSet(name), qgetenv(name)}});
}

void TempKuvEnvironment::Set(const char *name, const QString &value)
{
    Remember(name);
    qputenv(name, QFile::encodeName(value));
}

void TempKuvEnvironment::Unset(const char *name)
{
    Remember(name);
    qunsetenv(name);
}
