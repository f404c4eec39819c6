// qx2sim: the line-interface device on a pseudo-terminal. The first line on standard output is
// the path of the terminal to use as the device's serial port; then every line in and out is
// traced ("< text", "> text"). Standard input takes control lines (see TQx2Device::Control):
//   alarm <message>      call in and key in an alarm      accept <digits...>   call in and accept
//   accept-next          accept the next delivered call   accept-calls on|off  accept every call
//   fail [n]             the next n calls fail            no-ready on|off      never report a call done
//   silent on|off        answer nothing                   bad-checksums on|off garble every checksum
//   status TL|P|LB|BF c  the state character of a status  ready-ms <n>         delay of "KUV READY"
//   send <text>          send a line                      quit
//   silent-until <text>  answer nothing until a line that starts with the text comes in, then
//                        answer it and every line after it
#include "Qx2Device.h"

#include "PtySimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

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
            PrintLine(QStringLiteral("! bad --status ") + s);

    TPtySimulator pty;
    pty.feed = [&device](const QByteArray &bytes) { device.Feed(bytes); };
    pty.control = [&device](const QString &line) { return device.Control(line); };
    pty.send = &device.Send;
    if (!p.isSet(quiet))
        device.Trace = PrintLine;
    return pty.Run(app);
}
