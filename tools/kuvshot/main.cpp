// Draws every form of the console on the demo site, without a display, as it opens on a screen of
// the size given: kuvshot <folder> <width>x<height> writes <folder>/<form>.png for each. The demo
// database must exist ("KUV_DEMO"); an operator with every right is added to it when missing, so
// that every entry shows, and an empty status list gets the demo's alarms in each state, as the
// engine writes them; the pumping station becomes a floor plan with its alarms on it. The open
// interface tool's window comes last, its settings page filled in as for a test with the tool itself
// (nothing stored) and its debug page.
#include "BedienTaal.h"
#include "ComOptie.h"
#include "DTconversie.h"
#include "FirstAdmin.h"
#include "InstLok.h"
#include "InstOper.h"
#include "InstSGrp.h"
#include "KUV_DM.h"
#include "KuvOi.h"
#include "LanFrm.h"
#include "LocationEdits.h"
#include "OperatorAccounts.h"
#include "Opstart.h"
#include "Opties.h"
#include "RosterColours.h"
#include "StatMap.h"
#include "Verwijde.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "dienstrooster.h"
#include "frmDisable.h"
#include "frmMail.h"
#include "frmNdagin.h"
#include "frmSAPI.h"
#include "frmStatAlrm.h"
#include "frmWords.h"
#include "kopiefrm.h"
#include "mainfrm.h"
#include "menufrm.h"
#include "prev2_32.h"
#include "qrselect.h"
#include "report/QRPage.h"
#include "report/QRPrinter.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The demo's alarms as the engine shows them: the urgent one being called out, the one after the
// other ended and waiting for its input to rest, an earlier one back at rest.
void FillStatusList(TdmKuv &dm)
{
    TTableOf<Tbl::statalrm> status(&dm.Database());
    status.open();
    if (!status.isEmpty())
        return;
    struct Row {
        int alarm, volgNr, statMeld, text, minutesAgo;
    };
    const Row rows[] = {{1, 3, 1, 412, 2}, {2, 2, 2, 413, 14}, {3, 1, 4, 414, 51}};
    const QDateTime now = QDateTime::currentDateTime();
    TTableOf<Tbl::Alarm> alarms(&dm.Database());
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    alarms.open();
    for (const Row &r : rows) {
        const QDateTime when = now.addSecs(-60 * r.minutesAgo);
        status.insert();
        status.setValue(Tbl::statalrm::AlarmVolgNr, r.volgNr);
        status.setValue(Tbl::statalrm::StatMeld, r.statMeld);
        status.setValue(Tbl::statalrm::StatTekst, dm.Taal().TaalTekst(r.text).left(20));
        status.setValue(Tbl::statalrm::Locatie, 1);
        status.setValue(Tbl::statalrm::Alarm, r.alarm);
        if (alarms.findKey({1, r.alarm}))
            status.setValue(Tbl::statalrm::AlarmSysNr, alarms.value(Tbl::Alarm::AlarmSysNr));
        status.setValue(Tbl::statalrm::StatRec, 1);
        status.setValue(Tbl::statalrm::StatAlarm, r.statMeld == 4 ? 1 : 0);
        status.setValue(Tbl::statalrm::Datum, when.date());
        status.setValue(Tbl::statalrm::Tijd, when.time());
        status.post();
    }
}

// The demo's pumping station as a floor plan: its picture (drawn here when the site has none), the
// screen on the overview, and the station's alarms placed on it.
int PlaceFloorPlan(TdmKuv &dm)
{
    TStatMapData data(dm);
    const std::vector<TMapScreen> screens = data.Screens();
    const int id = screens.front().id;
    TTableOf<Tbl::Lokatie> location(&dm.Database());
    location.open();
    location.first();
    data.RenameScreen(id, location.value(Tbl::Lokatie::Naam).toString());
    data.PlaceScreen(id, QPoint(96, 72));
    TTableOf<Tbl::Alarm> alarms(&dm.Database());
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    alarms.open();
    const QPoint spots[] = {{96, 96}, {312, 96}, {192, 240}, {408, 264}};
    int n = 0;
    for (alarms.first(); !alarms.eof() && n < int(std::size(spots)); alarms.next(), ++n)
        data.PlaceAlarm(alarms.value(Tbl::Alarm::AlarmSysNr).toInt(), id, spots[n]);
    if (data.PictureFile(StatMap::ScreenBase(id)).isEmpty() && QDir().mkpath(dm.ImgFolder())) {
        QPixmap plan(600, 360);
        plan.fill(QColor(250, 248, 240));
        QPainter painter(&plan);
        painter.setPen(QPen(QColor(60, 60, 60), 4));
        painter.drawRect(20, 20, 560, 320);
        painter.drawLine(260, 20, 260, 200);
        painter.drawLine(20, 200, 420, 200);
        painter.setPen(QPen(QColor(30, 90, 160), 2));
        painter.drawEllipse(QPoint(150, 110), 50, 50); // the wet well
        painter.setPen(QColor(80, 80, 80));
        painter.drawText(QRect(30, 30, 200, 20), 0, QStringLiteral("Kelder"));
        painter.drawText(QRect(270, 30, 200, 20), 0, QStringLiteral("Pompruimte"));
        painter.drawText(QRect(30, 210, 200, 20), 0, QStringLiteral("Schakelkast"));
        painter.end();
        plan.save(QDir(dm.ImgFolder()).filePath(StatMap::ScreenBase(id) + QStringLiteral(".bmp")), "BMP");
    }
    return id;
}

// A one-page report for the preview and the printer dialog.
std::unique_ptr<TQRPrinter> GroupListPrinter()
{
    TQRPage page;
    QPainter painter(&page);
    painter.drawText(QRect(60, 60, 400, 20), 0, QStringLiteral("Servicegroepen"));
    painter.end();
    auto printer = std::make_unique<TQRPrinter>();
    printer->BeginReport(QStringLiteral("Servicegroepen"), QSize(794, 1123));
    printer->AddPage(page);
    printer->EndReport();
    return printer;
}

// The offscreen platform's screen of the size asked; false when the size is not WIDTHxHEIGHT.
bool UseScreen(const QString &size, QTemporaryDir &dir)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(size);
    if (!m.hasMatch() || !dir.isValid())
        return false;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(m.captured(1), m.captured(2))
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    QTemporaryDir screenDir;
    if (argc != 3 || !UseScreen(QString::fromLocal8Bit(argv[2]), screenDir)) {
        err << "usage: kuvshot <folder> <width>x<height>" << Qt::endl;
        return 2;
    }
    QApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        err << "kuvshot: " << folder.path() << " cannot be made" << Qt::endl;
        return 1;
    }
    SetDateTimeFormats();
    TdmKuv dm({QStringLiteral("kuv"), QStringLiteral("DEMO")});
    if (dm.CouldNotOpen()) {
        err << "kuvshot: the demo database cannot be opened" << Qt::endl;
        return 1;
    }
    const QString name = QStringLiteral("Beheerder");
    if (!OperatorAccounts::Named(dm.Database(), name))
        OperatorAccounts::CreateOperator(dm.Database(), name, QString(), OperatorRights::kAll);
    FillStatusList(dm);
    TfrmMenu menu(dm);
    menu.NieuweOperator(name);
    FillScreen(&menu);
    menu.show();
    app.processEvents();

    int failures = 0;
    const auto save = [&](QWidget &window, const char *file) {
        app.processEvents();
        const QString path = folder.filePath(QString::fromLatin1(file) + QStringLiteral(".png"));
        if (!window.grab().save(path)) {
            err << "kuvshot: " << path << " cannot be written" << Qt::endl;
            ++failures;
        }
    };
    // A form as the console opens it: sized and placed by its layouts and the screen, then shown.
    const auto shoot = [&](QWidget &form, const char *file) {
        FitOnScreen(&form);
        form.show();
        save(form, file);
        form.hide();
    };
    save(menu, "main");
    {
        // The login as the main window shows it, caught where the dialog service would run it.
        TDialogScript script;
        script.AnswerDialog([&](QDialog *login) {
            shoot(*login, "login");
            return int(QDialog::Rejected);
        });
        Dialogs::Instance().SetScript(&script);
        menu.ShowLogin();
        Dialogs::Instance().SetScript(nullptr);
    }
    {
        TfrmFirstAdmin admin(dm, &menu);
        shoot(admin, "first-administrator");
    }
    {
        TfrmInstOperator operators(dm, menu, &menu);
        operators.FormActivate();
        shoot(operators, "operators");
    }
    {
        TfrmInstLokaties locations(dm, &menu, false);
        locations.FormShow();
        shoot(locations, "locations");
    }
    if (const auto first = TLocationEdits::LocationsByName(dm.Database()); !first.empty()) {
        TKopieLok copy(dm, first.front(), &menu);
        copy.FormShow();
        shoot(copy, "location-copy");
    }
    if (const auto alarms = TKeyedRow<Tbl::Alarm>::All(dm.Database()); !alarms.empty()) {
        if (const auto target = TDisableEdits::Find(dm.Database(), alarms.front().Int(Tbl::Alarm::AlarmSysNr))) {
            TfrmDisableAlarm disable(dm, *target, &menu);
            shoot(disable, "disabling");
        }
    }
    {
        TfrmStatAlarm list(dm, menu, &menu);
        list.FormShow();
        list.tmrRefresh->stop();
        shoot(list, "status");
    }
    PlaceFloorPlan(dm);
    {
        TfrmStatMap map(dm, menu, &menu);
        map.tmrUpdate->stop();
        FitOnScreen(&map);
        map.show();
        map.sbLabelsClick();
        map.OpenScreen(0);
        map.tmrUpdateTimer();
        // The blinking alarm in its red phase.
        const std::vector<TMapButton *> buttons = map.ScreenButtons();
        if (std::any_of(buttons.begin(), buttons.end(),
                        [](TMapButton *b) { return b->PictureShown() == StatMap::kBlinkOff; }))
            map.tmrUpdateTimer();
        save(map, "floorplan");
        map.hide();
    }
    {
        TfrmMailReport mail(dm, &menu);
        mail.FormShow();
        shoot(mail, "mail-profiles");
    }
    {
        TfrmLan modules(dm, &menu);
        modules.FormShow();
        modules.tmrRefresh->stop();
        shoot(modules, "nudam");
    }
    {
        TfrmInstServiceGroep groups(dm, &menu);
        groups.FormShow();
        groups.FormActivate();
        shoot(groups, "service-groups");
    }
    {
        TfrmOpties options(dm, &menu, &menu);
        options.FormActivate();
        options.FormShow();
        shoot(options, "options");
    }
    {
        TTableOf<Tbl::Optie> optie(&dm.Database());
        optie.open();
        TfrmNDagInd schedules(dm, TRosterColours::Load(optie), &menu);
        schedules.FormShow();
        schedules.FormActivate();
        shoot(schedules, "day-schedules");
    }
    {
        TfrmDienst roster(dm, &menu);
        roster.cmbZoomCloseUp(2); // from yesterday over the next week and a bit
        shoot(roster, "roster");
    }
    {
        TfrmVerwijder deleting(dm, &menu);
        shoot(deleting, "deleting");
    }
    {
        TfrmQRPreview preview(&menu, GroupListPrinter(), dm);
        shoot(preview, "preview");
        TfrmSelectPrinter printers(dm, preview.Printer(), &preview);
        printers.FormShow();
        shoot(printers, "printer");
    }
    {
        TfrmOpstart splash(dm);
        shoot(splash, "splash");
    }
    {
        TfrmComInstel channel(dm, &menu);
        channel.SetChannel(1);
        shoot(channel, "channel");
    }
    {
        TfrmSAPI speech(dm, &menu);
        shoot(speech, "speech");
    }
    {
        TfrmWords words(dm, &menu);
        shoot(words, "speech-words");
    }
    {
        TKuvOi tool;
        if (!tool.Start(QStringLiteral("KUV_DEMO"))) {
            err << "kuvshot: " << tool.StartError() << Qt::endl;
            ++failures;
        } else {
            KuvOi::TMainForm form(tool);
            form.dbeApp->setText(QStringLiteral("KuvOi"));
            form.dbeTopic->setText(QStringLiteral("TestServer"));
            form.dbeItem->setText(QStringLiteral("DdeResult"));
            form.btnSave->setEnabled(true);
            shoot(form, "kuvoi-settings");
            // A test alarm over each way and what the engine sends back, as the tool lists them.
            const QString alarm =
                TKuvOi::TestAlarmLine(QStringLiteral("0001"), QStringLiteral("01"), QStringLiteral("A"),
                                      QStringLiteral("1"), QStringLiteral("Test text"));
            emit tool.IpLine(QStringLiteral("Send: ") + alarm, true);
            emit tool.IpLine(QStringLiteral("Recv: OK"), true);
            emit tool.DebugLine(QStringLiteral("IP Received: ") + alarm);
            emit tool.DebugLine(QStringLiteral("FrmComm Received: ") + alarm);
            emit tool.Result(QStringLiteral("OK"));
            form.pctlDde->setCurrentWidget(form.tbshDebug);
            shoot(form, "kuvoi-debug");
        }
    }
    return failures == 0 ? 0 : 1;
}
