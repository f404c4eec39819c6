// Prints the database directory of the alias the engine would use with these arguments ("KUV", or
// "KUV_DEMO" when "DEMO" is the first or second argument), so that scripts can find the database.
#include "settings/PlatformConfig.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool demo = args.value(1).compare(QLatin1String("DEMO"), Qt::CaseInsensitive) == 0 ||
                      args.value(2).compare(QLatin1String("DEMO"), Qt::CaseInsensitive) == 0;
    const QString dir = PlatformConfig().AliasDirectory(demo ? QStringLiteral("KUV_DEMO") : QStringLiteral("KUV"));
    QTextStream(stdout) << dir << Qt::endl;
    return dir.isEmpty() ? 1 : 0;
}
