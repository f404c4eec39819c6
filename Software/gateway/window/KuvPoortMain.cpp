/*
 * Runs the gateway. It picks the offscreen platform when no display is set, and builds an
 * application whose event hook passes escaping exceptions to the program object and then ends the
 * process. It stops at once if an earlier instance answers, and otherwise starts the program
 * object. The window and the event loop run only when Start reports that the program is listening;
 * if it is not, the process exits with 1. The program object is unhooked from the application
 * before it is destroyed.
 */
#include "KuvPoortMain.h"

#include "DTconversie.h"
#include "KuvPoort.h"
#include "application/ApplicationTitle.h"
#include "debugi.h"
#include "frmport.h"
#include "process/ProcessControl.h"
#include "widgets/Previn2.h"
#include "widgets/Versie.h"

#include <QApplication>

#include <cxxabi.h>
#include <typeinfo>
#include <unistd.h>

namespace {

QString ClassName(const std::type_info &t)
{
    int status = 0;
    // The demangled C++ class name of the exception is used, or the raw type name if demangling
    // fails; free releases the buffer the demangler allocated, and freeing a null pointer is
    // harmless.
    char *name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    const QString out = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(t.name());
    std::free(name);
    return out;
}

// Exceptions that escape an event handler reach the gateway's handler, which ends the program.
class TKuvPoortApplication : public QApplication {
public:
    using QApplication::QApplication;

    // The program object whose handler logs what escaped, while it exists.
    TKuvPoort *program = nullptr;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            Unhandled(&e, ClassName(typeid(e)));
        } catch (...) {
            Unhandled(nullptr, QStringLiteral("unknown"));
        }
        // Reached only when Unhandled returns, and the event then counts as not handled.
        return false;
    }

private:
    void Unhandled(const std::exception *e, const QString &cls)
    {
        if (program)
            program->ApplicationException(e, cls);
        ProcessControl::TerminateOwnProcess(1);
    }
};

} // namespace

int KuvPoortMain(int argc, char **argv)
{
    // The process and thread ids are taken on the main thread, before the application starts.
    const qint64 processId = ::getpid();
    const qint64 threadId = ::gettid();
    // With no display and no chosen platform, the offscreen platform lets the program run without
    // a window system.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TKuvPoortApplication app(argc, argv);
    // The window starts hidden and closing it only hides it, so the last window closing must not
    // end the program.
    app.setQuitOnLastWindowClosed(false);
    const QStringList args = QCoreApplication::arguments();
    // This check comes before any other setup, so a second instance ends at once.
    if (ActivatePreviousInstance(true))
        return 0;
    SetDateTimeFormats();
    SetApplicationTitle(QStringLiteral("Kuv Poort"));
    const QString version = LoadPoortVersion();
    int code = 0;
    {
        TKuvPoort program(processId, threadId);
        app.program = &program;
        const bool listening = program.Start(args, VersionText());
        if (listening) {
            TKuvPoortView form(program, version);
            code = app.exec();
        }
        // The pointer is cleared before the program object is destroyed at the end of this block,
        // so the exception handler never reaches a dead object.
        app.program = nullptr;
        if (!listening)
            return 1;
    }
    // The debug link is closed only after the program object is gone.
    CloseDebugLink();
    SetVersionText(QString());
    return code;
}
