// kuvmailer: "HIDDEN" stays and handles the engine's command files as they come; "FORCEAUTO"
// handles the waiting ones once and ends (the engine's last word before it stops). A copy that
// finds another serving the same folder ends at once: that one handles the files.
#include "KuvMailer.h"
#include "kernelobjects/TNamedObject.h"
#include "settings/PlatformConfig.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool once = false;
    for (const QString &a : app.arguments().mid(1))
        once = once || a.compare(QLatin1String("FORCEAUTO"), Qt::CaseInsensitive) == 0;

    QString error;
    const TMailerConfig config = TMailerConfig::Read(PlatformConfig(), QDir::currentPath(), error);
    TKuvMailer mailer(config);
    if (!error.isEmpty())
        mailer.Log(error);

    const QByteArray key = QCryptographicHash::hash(config.folder.toUtf8(), QCryptographicHash::Md5).toHex();
    TNamedObject instance(QStringLiteral("kuvmailer-") + QString::fromLatin1(key));
    if (instance.AlreadyExisted())
        return 0;
    if (once) {
        mailer.RunOnce();
        return 0;
    }
    mailer.StartWatching();
    return app.exec();
}
