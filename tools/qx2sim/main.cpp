// qx2sim: the line-interface device on a pseudo-terminal. The first line on standard output is
// the path of the terminal to use as the device's serial port; then every line in and out is
// traced ("< text", "> text"). Standard input takes control lines (see TQx2Device::Control):
//   alarm <message>      call in and key in an alarm      accept <digits...>   call in and accept
//   accept-next          accept the next delivered call   accept-calls on|off  accept every call
//   fail [n]             the next n calls fail            no-ready on|off      never report a call done
//   silent on|off        answer nothing                   bad-checksums on|off garble every checksum
//   status TL|P|LB|BF c  the state character of a status  ready-ms <n>         delay of "KUV READY"
//   send <text>          send a line                      quit
#include "Qx2Device.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

void Print(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Line-interface device simulator on a pseudo-terminal"));
    p.addHelpOption();
    const QCommandLineOption version(QStringLiteral("device-version"), QStringLiteral("Version answered."),
                                     QStringLiteral("v"), QStringLiteral("3.70"));
    const QCommandLineOption variant(QStringLiteral("variant"), QStringLiteral("Variant (two characters; - for none)."),
                                     QStringLiteral("vv"), QStringLiteral("46"));
    const QCommandLineOption fail(QStringLiteral("fail"), QStringLiteral("Fail the next n calls."),
                                  QStringLiteral("n"));
    const QCommandLineOption noReady(QStringLiteral("no-ready"), QStringLiteral("Never report a call done."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Answer nothing."));
    const QCommandLineOption badSums(QStringLiteral("bad-checksums"), QStringLiteral("Send wrong checksums."));
    const QCommandLineOption accept(QStringLiteral("accept-calls"), QStringLiteral("Accept every delivered call."));
    const QCommandLineOption readyMs(QStringLiteral("ready-ms"), QStringLiteral("Delay of KUV READY."),
                                     QStringLiteral("ms"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("A status state, KIND=c (TL, P, LB, BF)."),
                                    QStringLiteral("kind=c"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No trace lines."));
    p.addOptions({version, variant, fail, noReady, silent, badSums, accept, readyMs, status, quiet});
    p.process(app);

    TQx2Device device;
    device.Version = p.value(version);
    device.Variant = p.value(variant) == QLatin1String("-") ? QString() : p.value(variant);
    device.FailDeliveries = p.value(fail).toInt();
    device.NeverReady = p.isSet(noReady);
    device.Silent = p.isSet(silent);
    device.BadChecksums = p.isSet(badSums);
    device.AcceptCalls = p.isSet(accept);
    if (p.isSet(readyMs))
        device.ReadyDelayMs = p.value(readyMs).toInt();
    for (const QString &s : p.values(status))
        if (!device.Control(QStringLiteral("status ") + s.section(QLatin1Char('='), 0, 0) + QLatin1Char(' ') +
                            s.section(QLatin1Char('='), 1)))
            Print(QStringLiteral("! bad --status ") + s);

    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The slave stays open here too, so the line never hangs up between two users of the port.
    Print(QString::fromLocal8Bit(name));

    if (!p.isSet(quiet))
        device.Trace = Print;
    device.Send = [master](const QByteArray &bytes) { WriteAll(master, bytes); };

    QSocketNotifier fromLine(master, QSocketNotifier::Read);
    QObject::connect(&fromLine, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            device.Feed(QByteArray(buffer, int(n)));
        }
    });

    QByteArray control;
    QSocketNotifier fromStdin(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&fromStdin, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            fromStdin.setEnabled(false); // no more control lines; the device goes on
            return;
        }
        control.append(buffer, int(n));
        int nl;
        while ((nl = control.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(control.left(nl)).trimmed();
            control.remove(0, nl + 1);
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("quit")) {
                app.quit();
                return;
            }
            Print(device.Control(line) ? QStringLiteral("ok ") + line : QStringLiteral("! unknown ") + line);
        }
    });

    const int rc = app.exec();
    ::close(master);
    ::close(slave);
    return rc;
}
