#include "KuvBedienMain.h"

#include "BDEConfig.h"
#include "BedienTaal.h"
#include "CheckDatabaseIntegrity.h"
#include "DTconversie.h"
#include "FormGuard.h"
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

// The last guard: a failure that a form's own guard did not catch is told and logged as a form's
// would be, and the console runs on. An operator who watches call-outs must not lose the console to
// a database that another program holds.
class TKuvBedienApplication : public QApplication {
public:
    using QApplication::QApplication;
    TdmKuv *dm = nullptr;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const EAbort &) {
            // a step that ended itself on purpose: nothing more is to be said
        } catch (const std::exception &e) {
            Told(e);
        } catch (...) {
            SayOnStderr(QStringLiteral("An event ended in an unknown failure"));
        }
        return false;
    }

private:
    void Told(const std::exception &e)
    {
        if (dm)
            FormGuard::Tell(*dm, activeWindow(), FormGuard::Shown(*dm, e), QString::fromUtf8(e.what()));
        else
            SayOnStderr(QString::fromUtf8(e.what()));
    }
};

} // namespace

int KuvBedienMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TKuvBedienApplication app(argc, argv);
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
    // Before any form can fail: a failure then has the console's language and log.
    app.dm = dm.CouldNotOpen() ? nullptr : &dm;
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
    // The options form holds the console's side of the link with the engine for the whole run. One
    // that cannot read its settings now is told so and made again when the operator opens it.
    FormGuard::Run(dm, &menu, [&menu] { menu.Opties(); });
    // Where no window manager maximises it, the main window still has the screen.
    FillScreen(&menu);
    menu.showMaximized();
    QObject::connect(&beacon, &TWindowBeacon::activationRequested, &menu, [&menu] { menu.NoteUserInput(); });
    QTimer::singleShot(0, &splash, [&splash] { splash.SchermWeg(); });
    const int code = app.exec();
    app.dm = nullptr;
    return code;
}
