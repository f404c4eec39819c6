// Draws the console's main window on the demo site into a picture for the README, without a
// display, and the duty roster into a second one when a second file is named:
// kuvshot <picture.png> [<roster.png>]. The demo database must exist ("KUV_DEMO"); an operator with every
// right is added to it when missing, so that every entry shows.
#include "DTconversie.h"
#include "KUV_DM.h"
#include "OperatorAccounts.h"
#include "dienstrooster.h"
#include "menufrm.h"

#include <QApplication>
#include <QPixmap>
#include <QTextStream>

namespace {

bool Save(QWidget &window, const QString &file, QTextStream &err)
{
    if (window.grab().save(file))
        return true;
    err << "kuvshot: " << file << " cannot be written" << Qt::endl;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 && args.size() != 3) {
        err << "usage: kuvshot <picture.png> [<roster.png>]" << Qt::endl;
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
    if (!Save(menu, args.at(1), err))
        return 1;
    if (args.size() == 3) {
        TfrmDienst roster(dm, &menu);
        roster.resize(1100, 520);
        roster.show();
        roster.cmbZoomCloseUp(2); // from yesterday over the next week and a bit
        app.processEvents();
        if (!Save(roster, args.at(2), err))
            return 1;
    }
    return 0;
}
