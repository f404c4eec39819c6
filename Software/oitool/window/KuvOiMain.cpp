#include "KuvOiMain.h"

#include "DTconversie.h"
#include "KuvOi.h"
#include "application/ApplicationTitle.h"
#include "dialogs/Dialogs.h"
#include "mainfrm.h"
#include "session/TSessionWatcher.h"

#include <QApplication>

#include <cstdio>

int KuvOiMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetDateTimeFormats();
    SetApplicationTitle(QStringLiteral("Kuv Open Interface"));
    // Watched from the start, so that a stop that comes at once is an orderly one too.
    TSessionWatcher session;
    TKuvOi program;
    if (!program.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(program.StartError()));
        ShowMessage(program.StartError());
        return 1;
    }
    KuvOi::TMainForm form(program);
    form.show();
    if (!program.StartWarning().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(program.StartWarning()));
        ShowMessage(program.StartWarning());
    }
    // The end of the session closes the window in order; a second signal forces the end.
    QObject::connect(&session, &TSessionWatcher::sessionEnding, &app, [&form] { form.close(); });
    QObject::connect(&session, &TSessionWatcher::forceStop, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
