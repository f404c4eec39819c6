// nudamsim: a NuDam network behind its master on a pseudo-terminal. The first line on standard
// output is the path of the terminal to use as the master's serial port; then every command in
// and answer out is traced ("< text", "> text"). Modules come from --module AA:model (AA two
// hexadecimal digits, model 6017, 6052 or 6053; repeatable). Standard input takes control lines
// (see TNuDamNetwork::Control), each confirmed with "ok <line>" or "! unknown <line>":
//   add AA model        a module arrives (at 00 or 01 as a new one does)    remove AA
//   input AA n on|off   close or open digital input n                        flip AA n
//   analog AA n value   the value of analog input n (1..8)
//   silent AA on|off    the module stops answering                           garbage AA on|off
//   late AA on|off|ms   the module answers late (on: just after a poll's window of 1.5 s)
//   quit
#include "NuDamNetwork.h"

#include "PtySimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("NuDam network simulator on a pseudo-terminal"));
    p.addHelpOption();
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("A module, AA:model (repeatable)."),
                                    QStringLiteral("AA:model"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No trace lines."));
    p.addOptions({module, quiet});
    p.process(app);

    TNuDamNetwork network;
    for (const QString &m : p.values(module))
        if (!network.Control(QStringLiteral("add ") + m.section(QLatin1Char(':'), 0, 0) + QLatin1Char(' ') +
                             m.section(QLatin1Char(':'), 1))) {
            std::fprintf(stderr, "nudamsim: bad --module %s\n", qPrintable(m));
            return 2;
        }

    TPtySimulator pty;
    pty.feed = [&network](const QByteArray &bytes) { network.Feed(bytes); };
    pty.control = [&network](const QString &line) { return network.Control(line); };
    pty.send = &network.Send;
    network.SendLater = [&network](const QByteArray &bytes, int delayMs) {
        QTimer::singleShot(delayMs, [&network, bytes] {
            if (network.Send)
                network.Send(bytes);
        });
    };
    if (!p.isSet(quiet))
        network.Trace = PrintLine;
    return pty.Run(app);
}
