// Draws the console's main window on the demo site into a picture for the README, without a
// display: kuvshot <picture.png>. The demo database must exist ("KUV_DEMO"); an operator with every
// right is added to it when missing, so that every entry shows.
#include "DTconversie.h"
#include "KUV_DM.h"
#include "OperatorAccounts.h"
#include "menufrm.h"

#include <QApplication>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        err << "usage: kuvshot <picture.png>" << Qt::endl;
        return 2;
    }
    SetDateTimeFormats();
    TdmKuv dm({QStringLiteral("kuv"), QStringLiteral("DEMO")});
    if (dm.CouldNotOpen()) {
        err << "kuvshot: the demo database cannot be opened" << Qt::endl;
        return 1;
    }
    const QString name = QStringLiteral("Beheerder");
    LocateOptions options;
    options.caseInsensitive = true;
    if (!dm.tblOperator->locate(QStringLiteral("Naam"), {name}, options))
        OperatorAccounts::CreateOperator(*dm.tblOperator, name, QString(), OperatorRights::kAll);
    TfrmMenu menu(dm);
    menu.NieuweOperator(name);
    menu.resize(900, 600);
    menu.show();
    app.processEvents();
    QPixmap picture = menu.grab();
    if (!picture.save(args.at(1))) {
        err << "kuvshot: " << args.at(1) << " cannot be written" << Qt::endl;
        return 1;
    }
    return 0;
}
