// Prints the database directory of the alias the engine would use with these arguments ("KUV", or
// "KUV_DEMO" when "DEMO" is the first or second argument), so that scripts can find the database.
// "kuvalias --set-com <n> <device>" instead maps COM<n> to a device in the configuration file, for
// the demo's simulated line-interface device.
#include "settings/PlatformConfig.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--set-com")) {
        bool ok = false;
        const int port = args.value(2).toInt(&ok);
        if (!ok || port < 1 || port > 10 || args.value(3).isEmpty() || args.size() != 4) {
            QTextStream(stderr) << "usage: kuvalias --set-com <1..10> <device>" << Qt::endl;
            return 3;
        }
        PlatformConfig config;
        return config.WriteString(QLatin1String(PlatformConfig::kComPorts), QStringLiteral("COM%1").arg(port), args[3])
            ? 0
            : 1;
    }
    const bool demo = args.value(1).compare(QLatin1String("DEMO"), Qt::CaseInsensitive) == 0 ||
        args.value(2).compare(QLatin1String("DEMO"), Qt::CaseInsensitive) == 0;
    const QString dir = PlatformConfig().AliasDirectory(demo ? QStringLiteral("KUV_DEMO") : QStringLiteral("KUV"));
    QTextStream(stdout) << dir << Qt::endl;
    return dir.isEmpty() ? 1 : 0;
}
