#include "KuvLocalMain.h"

#include "DTconversie.h"
#include "application/ApplicationTitle.h"
#include "kernelobjects/TNamedSemaphore.h"
#include "mainfrm.h"
#include "session/TSessionWatcher.h"

#include <QApplication>

int KuvLocalMain(int argc, char **argv, const TKuvLocal::TMachineFactory &machineFactory)
{
    // The handle of the first instance stays open for its whole life; a second one ends at once.
    TNamedSemaphore active(TKuvLocal::kSemaphore, 0, 1);
    if (active.AlreadyExisted() || !active.IsOpen())
        return 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    SetDateTimeFormats();
    SetApplicationTitle(QStringLiteral("Kuv Local"));
    TKuvLocal program(machineFactory);
    program.EndProgram = [](int code) { QCoreApplication::exit(code); };
    if (!program.Start(QCoreApplication::arguments()))
        return 1;
    TMainForm form(program);
    form.show();
    // The end of the session closes in order, without the question; a second signal forces it.
    TSessionWatcher session;
    QObject::connect(&session, &TSessionWatcher::sessionEnding, &app, [&program, &form] {
        program.Close();
        form.AllowClose();
        QCoreApplication::quit();
    });
    QObject::connect(&session, &TSessionWatcher::forceStop, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
