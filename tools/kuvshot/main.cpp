// Draws the console's main window on the demo site into a picture for the README, without a
// display, the duty roster into a second one and the alarm status list into a third when they are
// named: kuvshot <picture.png> [<roster.png> [<status.png>]]. The demo database must exist
// ("KUV_DEMO"); an operator with every right is added to it when missing, so that every entry shows,
// and an empty status list gets the demo's alarms in each state, as the engine writes them.
#include "BedienTaal.h"
#include "DTconversie.h"
#include "KUV_DM.h"
#include "OperatorAccounts.h"
#include "dienstrooster.h"
#include "frmStatAlrm.h"
#include "menufrm.h"

#include <QApplication>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

namespace {

bool Save(QWidget &window, const QString &file, QTextStream &err)
{
    if (window.grab().save(file))
        return true;
    err << "kuvshot: " << file << " cannot be written" << Qt::endl;
    return false;
}

// The demo's alarms as the engine shows them: the urgent one being called out, the one after the
// other ended and waiting for its input to rest, an earlier one back at rest.
void FillStatusList(TdmKuv &dm)
{
    TTable status(&dm.Database(), QStringLiteral("statalrm"));
    status.open();
    if (!status.isEmpty())
        return;
    struct Row {
        int alarm, volgNr, statMeld, text, minutesAgo;
    };
    const Row rows[] = {{1, 3, 1, 412, 2}, {2, 2, 2, 413, 14}, {3, 1, 4, 414, 51}};
    const QDateTime now = QDateTime::currentDateTime();
    for (const Row &r : rows) {
        const QDateTime when = now.addSecs(-60 * r.minutesAgo);
        status.insert();
        status.setValue(QStringLiteral("AlarmVolgNr"), r.volgNr);
        status.setValue(QStringLiteral("StatMeld"), r.statMeld);
        status.setValue(QStringLiteral("StatTekst"), dm.Taal().TaalTekst(r.text).left(20));
        status.setValue(QStringLiteral("Locatie"), 1);
        status.setValue(QStringLiteral("Alarm"), r.alarm);
        status.setValue(QStringLiteral("StatRec"), 1);
        status.setValue(QStringLiteral("StatAlarm"), r.statMeld == 4 ? 1 : 0);
        status.setValue(QStringLiteral("Datum"), when.date());
        status.setValue(QStringLiteral("Tijd"), when.time());
        status.post();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 4) {
        err << "usage: kuvshot <picture.png> [<roster.png> [<status.png>]]" << Qt::endl;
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
    if (args.size() >= 3) {
        TfrmDienst roster(dm, &menu);
        roster.resize(1100, 520);
        roster.show();
        roster.cmbZoomCloseUp(2); // from yesterday over the next week and a bit
        app.processEvents();
        if (!Save(roster, args.at(2), err))
            return 1;
    }
    if (args.size() == 4) {
        FillStatusList(dm);
        TfrmStatAlarm list(dm, menu, &menu);
        list.FormShow();
        list.tmrRefresh->stop();
        list.resize(1000, 240);
        list.show();
        app.processEvents();
        if (!Save(list, args.at(3), err))
            return 1;
    }
    return 0;
}
