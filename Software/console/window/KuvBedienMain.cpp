#include "KuvBedienMain.h"

#include "BDEConfig.h"
#include "BedienTaal.h"
#include "CheckDatabaseIntegrity.h"
#include "DTconversie.h"
#include "KUV_DM.h"
#include "Opstart.h"
#include "application/ApplicationTitle.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "menufrm.h"
#include "operator.h"
#include "widgets/Previn2.h"
#include "widgets/TWindowBeacon.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

const QString kTitle = QStringLiteral("Kuv Bedien");
constexpr int kTextNoDatabase = 1144;

void SayOnStderr(const QString &text) { std::fprintf(stderr, "kuv: %s\n", qPrintable(text)); }

} // namespace

int KuvBedienMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The running console is found by the title it has once it runs.
    if (ActivatePreviousInstance(true, kTitle)) {
        SayOnStderr(QStringLiteral("KuvBedien runs already"));
        return 0;
    }
    try {
        EnsureLocalShare();
    } catch (const EBDEConfigError &e) {
        // Only sharing with programs of the other platform needs the setting; the console runs on.
        SayOnStderr(QStringLiteral("LOCAL SHARE keeps its default: ") + QString::fromUtf8(e.what()));
    }
    SetApplicationTitle(kTitle);
    SetDateTimeFormats();
    TdmKuv dm(QCoreApplication::arguments());
    if (dm.CouldNotOpen()) {
        SayOnStderr(QStringLiteral("The database cannot be opened: ") + dm.OpenError());
        // Without a database there is no language setting: the console speaks its default, Dutch.
        ShowMessage(TaalTekstZonderDatabase(kTextNoDatabase) + QLatin1Char('\n') +
                    QDir::toNativeSeparators(dm.DataFolder()));
        return 1;
    }
    try {
        CheckDatabaseIntegrity(dm);
    } catch (const EDBEngineError &e) {
        // A repair that cannot be posted now is tried again after the next configuration form.
        dm.WriteConsoleLog(QStringLiteral("Repair stopped: ") + e.message());
        SayOnStderr(QStringLiteral("The start-up repair stopped: ") + e.message());
    }
    TfrmMenu menu(dm);
    TWindowBeacon beacon(&menu, TWindowBeacon::TitleOf::Application);
    TfrmOpstart splash(dm);
    splash.show();
    splash.repaint();
    menu.Login()->ShowModal();
    // The options form holds the console's side of the link with the engine for the whole run.
    menu.Opties();
    // Where no window manager maximises it, the main window still has the screen.
    FillScreen(&menu);
    menu.showMaximized();
    QObject::connect(&beacon, &TWindowBeacon::activationRequested, &menu, [&menu] { menu.NoteUserInput(); });
    QTimer::singleShot(0, &splash, [&splash] { splash.SchermWeg(); });
    return app.exec();
}
