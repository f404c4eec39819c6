// duplinesim: a Dupline network behind its masters, served over TCP on loopback in the driver's line
// protocol (see TDuplineNetwork; lines end in LF). The first line on standard output is
// "port <n>", the TCP port it listens on; then every command in, answer and event out is traced
// ("< text", "> text"). Standard input takes control lines (see TDuplineNetwork::Control), each
// confirmed with "ok <line>" or "! unknown <line>":
//   node N on|off        set N ADDR on|off        port P        quit
//   link off             the driver goes away: every client link is closed, none is taken and the
//                        registrations are forgotten (the masters keep their channels)
//   link on              the driver is back on the same TCP port
#include "DuplineNetwork.h"

#include "ControlLines.h"
#include "PtySimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

void Serve(QTcpSocket *client, TDuplineNetwork &network)
{
    while (client->canReadLine()) {
        const QByteArray line = client->readLine().trimmed();
        if (line.isEmpty())
            continue;
        for (const QByteArray &out : network.Command(line))
            client->write(out + '\n');
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Dupline network simulator over TCP on loopback"));
    p.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port to listen on (0: any free one)."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption master(QStringLiteral("master-port"),
                                    QStringLiteral("A serial port with a master (repeatable; default 1)."),
                                    QStringLiteral("n"));
    const QCommandLineOption absent(QStringLiteral("absent"),
                                    QStringLiteral("A node that does not answer (repeatable)."), QStringLiteral("n"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No trace lines."));
    p.addOptions({port, master, absent, quiet});
    p.process(app);

    TDuplineNetwork network;
    if (p.isSet(master)) {
        network.Ports.clear();
        for (const QString &m : p.values(master))
            if (!network.Control(QStringLiteral("port ") + m)) {
                std::fprintf(stderr, "duplinesim: bad --master-port %s\n", qPrintable(m));
                return 2;
            }
    }
    for (const QString &n : p.values(absent))
        if (!network.Control(QStringLiteral("node ") + n + QStringLiteral(" off"))) {
            std::fprintf(stderr, "duplinesim: bad --absent %s\n", qPrintable(n));
            return 2;
        }

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, quint16(p.value(port).toUInt()))) {
        std::fprintf(stderr, "duplinesim: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    PrintLine(QStringLiteral("port %1").arg(server.serverPort()));
    if (!p.isSet(quiet))
        network.Trace = PrintLine;

    QList<QPointer<QTcpSocket>> clients;
    network.Event = [&clients](const QByteArray &line) {
        for (const QPointer<QTcpSocket> &c : clients)
            if (c)
                c->write(line + '\n');
    };
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *client = server.nextPendingConnection()) {
            clients.removeAll(nullptr);
            clients << client;
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, &network] { Serve(client, network); });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    const quint16 listening = server.serverPort();
    const auto control = [&](const QString &line) {
        const QString command = line.simplified();
        if (command == QLatin1String("link off")) {
            server.close();
            network.DriverGone();
            for (const QPointer<QTcpSocket> &c : std::as_const(clients))
                if (c)
                    c->abort();
            clients.clear();
            return true;
        }
        if (command == QLatin1String("link on"))
            return server.isListening() || server.listen(QHostAddress::LocalHost, listening);
        return network.Control(line);
    };
    const TControlLines controlLines(app, control);
    return app.exec();
}
