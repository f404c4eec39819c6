// Pushes 10,000 traffic lines through the engine's link -> kuvpoort -> pseudo-terminal -> an
// echoing framed device -> back, one line in flight per port on all ten ports, and prints:
//   lines per second: N
//   added latency p50 ms: N      (round trip minus the device's own time on the wire at 19200
//   added latency p99 ms: N       baud, both ways, and the gateway's 25 ms line cutter)
//   cpu ms per line: N           (the gateway's CPU time)
// Target: the gateway adds under 5 ms per line at p99.
// Argument: the number of lines (default 10000).
#include "FreePort.h"
#include "KuvProgram.h"
#include "ProcessCpu.h"
#include "PtyPair.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPorts = 10;
constexpr int kBaud = 19200;
constexpr double kCutterMs = 25.0;

double WireMs(qsizetype bytes) { return double(bytes) * 10.0 * 1000.0 / kBaud; } // start, 8 data, stop

// The device on one port: every framed line comes back framed, after the time the bytes would
// have taken on the wire both ways.
struct Device {
    PtyPair pty;
    QByteArray pending;
    QSocketNotifier *notifier = nullptr;
    double heldMs = 0; // what the device itself took for the line in flight, measured
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;

    std::array<std::unique_ptr<Device>, kPorts + 1> devices;
    QString config = QStringLiteral("[ComPorts]\n");
    for (int n = 1; n <= kPorts; ++n) {
        devices[n] = std::make_unique<Device>();
        config += QStringLiteral("COM%1=%2\n").arg(n).arg(devices[n]->pty.SlavePath());
    }
    TempKuvEnvironment env(config);
    {
        TDatabase db(env.DataDir());
        db.open();
        CreateSchemaTables(db, {QStringLiteral("Version")});
    }
    KuvProgram gateway(env, QStringLiteral("kuvpoort"));
    const quint16 port = FreePort();
    gateway.Start({QStringLiteral("IP%1").arg(port)});
    QTcpSocket link;
    if (!KuvProgram::WaitUntil(
            [&] {
                link.abort();
                link.connectToHost(QHostAddress::LocalHost, port);
                return link.waitForConnected(1000);
            },
            20000)) {
        std::printf("the gateway did not answer\n");
        return 1;
    }
    link.setSocketOption(QAbstractSocket::LowDelayOption, 1); // as the engine's link does
    QByteArray open;
    for (int n = 1; n <= kPorts; ++n)
        open += "Command-OpenPort" + QByteArray::number(n) + '\r';
    link.write(open);
    link.waitForBytesWritten(5000);
    KuvProgram::WaitUntil(
        [&] {
            return KuvProgram::ReadText(env.DataDir() + QStringLiteral("/KUVPOORT.LOG"))
                       .count(QStringLiteral("Poort geopend")) == kPorts;
        },
        20000);

    int sent = 0;
    int done = 0;
    std::vector<double> added;
    added.reserve(size_t(total));
    std::array<QElapsedTimer, kPorts + 1> inFlight;
    QElapsedTimer clock;
    clock.start();

    const auto sendNext = [&](int n) {
        if (sent >= total)
            return;
        ++sent;
        inFlight[n].start();
        link.write(QByteArray::number(n) + ",QX TEST " + QByteArray::number(sent) + '\r');
    };

    for (int n = 1; n <= kPorts; ++n) {
        Device *d = devices[n].get();
        d->notifier = new QSocketNotifier(d->pty.MasterFd(), QSocketNotifier::Read, &app);
        QObject::connect(d->notifier, &QSocketNotifier::activated, [d] {
            d->pending += d->pty.ReadAvailable();
            const qsizetype cr = d->pending.indexOf('\r');
            if (cr < 0)
                return;
            const QByteArray line = d->pending.left(cr);
            d->pending.remove(0, cr + 1);
            const QByteArray answer = line + "\r\n";
            QElapsedTimer held;
            held.start();
            const int wire = int(WireMs(line.size() + 1) + WireMs(answer.size()) + 0.5);
            QTimer::singleShot(wire, Qt::PreciseTimer, [d, answer, held] {
                d->heldMs = double(held.nsecsElapsed()) / 1e6;
                d->pty.Write(answer);
            });
        });
    }
    QObject::connect(&link, &QTcpSocket::readyRead, [&] {
        static QByteArray carry;
        carry += link.readAll();
        qsizetype cr;
        while ((cr = carry.indexOf('\r')) >= 0) {
            const QByteArray line = carry.left(cr);
            carry.remove(0, cr + 1);
            const int n = line.left(line.indexOf(',')).toInt();
            if (n < 1 || n > kPorts)
                continue;
            const double roundTrip = double(inFlight[n].nsecsElapsed()) / 1e6;
            added.push_back(roundTrip - devices[n]->heldMs - kCutterMs);
            ++done;
            if (done == total)
                app.quit();
            sendNext(n);
        }
    });

    const double cpuBefore = ProcessCpuSeconds(gateway.Pid()) * 1000.0;
    for (int n = 1; n <= kPorts; ++n)
        sendNext(n);
    QTimer::singleShot(600000, &app, &QApplication::quit);
    app.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = ProcessCpuSeconds(gateway.Pid()) * 1000.0 - cpuBefore;

    std::printf("lines: %d of %d\n", done, total);
    std::printf("lines per second: %.1f\n", double(done) / seconds);
    std::printf("added latency p50 ms: %.2f\n", Percentile(added, 0.50));
    std::printf("added latency p99 ms: %.2f\n", Percentile(added, 0.99));
    std::printf("cpu ms per line: %.3f\n", done > 0 ? cpu / done : 0.0);
    link.write("Command-Exit\r");
    link.waitForBytesWritten(5000);
    gateway.WaitForExit(10000);
    return done == total ? 0 : 1;
}
