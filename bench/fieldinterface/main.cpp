// The field interface against the NuDam simulator, with 1 and with 30 modules of 16 digital inputs:
// flips an input of the last module again and again and measures from the control line to the
// alarm or rest line reaching a stand-in for the engine's open interface (which answers every
// line "OK"), then leaves the network alone for a while and takes kuvlocal's CPU use.
//
// What the machine's own states allow from an input change to its line: the change can just miss
// a poll, and the reading becomes the debounced value on the (steady counter + 2)th poll that
// returns it, each a full round apart. One round: every module's poll at 9600 baud (command and
// answer, 10 bits a character), the idle scan of addresses 0 and 1 (no answer within 100 ms each,
// 100 ms between them) and the 200 ms pause. The debounced change then waits out the input's delay
// (the default of 2 s its row was made with), which is looked at once a round: one round more.
//
// Then the same in Dupline mode against the Dupline network simulator, with 16 masters of 16 groups
// (256 group rows): a channel of the last group of the last master is switched again and again.
// The driver's event is taken into its row at once and evaluated at the machine's next pace of
// 200 ms. The input rows are made beforehand with a delay of 0: an input's delay is a site's own
// setting, which would only add itself to every figure, while this measures the machine.
// With the argument "dupline" only the Dupline part runs.
#include "FreePort.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "OiLines.h"
#include "ProcessCpu.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "TypedTables.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TableStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChanges = 12;
constexpr int kSteadyCounter = 3;
constexpr int kPollChars = 5 + 8; // "$AA6" CR and "!FFFF00" CR
constexpr double kCharMs = 10.0 * 1000.0 / 9600.0;
constexpr int kScanMs = 100 + 100 + 100;
constexpr int kPauseMs = 200;
constexpr int kCpuWindowMs = 10000;
constexpr int kInputDelayMs = 2000;

int PollBoundMs(int modules)
{
    const double roundMs = modules * kPollChars * kCharMs + 2 * 5 * kCharMs + kScanMs + kPauseMs;
    return int((kSteadyCounter + 3) * roundMs + kInputDelayMs + 0.5);
}

// The engine's open interface as far as the field interface needs it: every line answered "OK",
// each alarm line stamped when it arrives.
class OiStandIn {
public:
    explicit OiStandIn(const QElapsedTimer &clock) : m_clock(clock)
    {
        m_server.listen(QHostAddress::LocalHost, FreePort());
    }
    quint16 Port() const { return m_server.serverPort(); }
    void Pump()
    {
        while (m_server.hasPendingConnections())
            m_sockets.push_back(m_server.nextPendingConnection());
        for (QTcpSocket *s : m_sockets) {
            m_buffer += s->readAll();
            int cr;
            while ((cr = int(m_buffer.indexOf('\r'))) >= 0) {
                const QByteArray line = m_buffer.left(cr).trimmed();
                m_buffer.remove(0, cr + 1);
                if (OiLines::IsAlarmLine(QString::fromLatin1(line)))
                    m_alarms.push_back({QString::fromLatin1(line), m_clock.elapsed()});
                s->write("OK\r");
            }
        }
        m_server.waitForNewConnection(5);
        for (QTcpSocket *s : m_sockets)
            s->waitForReadyRead(1);
    }
    struct Alarm {
        QString line;
        qint64 ms;
    };
    const std::vector<Alarm> &Alarms() const { return m_alarms; }

private:
    const QElapsedTimer &m_clock;
    QTcpServer m_server;
    std::vector<QTcpSocket *> m_sockets;
    QByteArray m_buffer;
    std::vector<Alarm> m_alarms;
};

struct Result {
    qint64 p50 = -1;
    qint64 max = -1;
    double cpu = -1;
};

Result Run(int modules)
{
    Result r;
    TempKuvEnvironment env;
    KuvProgram engine(env, QStringLiteral("kuvmeld"));
    if (engine.Run({QStringLiteral("CHECKDB")}) != 0) {
        std::fprintf(stderr, "CHECKDB failed\n");
        return r;
    }
    {
        TDatabase db(env.DataDir());
        db.open();
        TTableAppenderOf<Tbl::ND_Mod> t(&db);
        t.open();
        for (int a = 2; a < 2 + modules; ++a) {
            t.append();
            using M = Tbl::ND_Mod;
            t.fieldByName(Tbl::ND_Mod::Address).setValue(a);
            t.fieldByName(Tbl::ND_Mod::Locationcode).setValue(a);
            t.fieldByName(Tbl::ND_Mod::Model).setValue(6053);
            t.fieldByName(Tbl::ND_Mod::Data).setValue(256);
            for (const TTableField<Tbl::ND_Mod> &f : {M::Error, M::LastData, M::ND, M::LND, M::C, M::LDD})
                t.fieldByName(f).setValue(0);
            t.post();
        }
        t.close();
        db.close();
    }
    QElapsedTimer clock;
    clock.start();
    OiStandIn oi(clock);
    const QString ini = QDir(env.DataDir()).filePath(QStringLiteral("KUVLOCAL.INI"));
    IniWriteInteger(ini, QStringLiteral("IP"), QStringLiteral("OIPort"), oi.Port());

    QProcess network;
    network.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/nudamsim"));
    QStringList args{QStringLiteral("--quiet")};
    for (int a = 2; a < 2 + modules; ++a)
        args << QStringLiteral("--module") << QStringLiteral("%1:6053").arg(a, 2, 16, QLatin1Char('0')).toUpper();
    network.setArguments(args);
    network.start();
    network.waitForStarted(10000);
    QDeadlineTimer started(10000);
    while (!network.canReadLine() && !started.hasExpired())
        network.waitForReadyRead(100);
    const QString pty = QString::fromLocal8Bit(network.readLine()).trimmed();
    PlatformConfig(env.ConfigFile()).WriteString(QLatin1String(PlatformConfig::kComPorts), QStringLiteral("COM2"), pty);

    KuvProgram local(env, QStringLiteral("kuvlocal"));
    local.Start({QString::number(kSteadyCounter)});
    const auto pumpUntil = [&](const std::function<bool()> &done, int ms) {
        QDeadlineTimer d(ms);
        while (!done() && !d.hasExpired())
            oi.Pump();
        return done();
    };
    // Running: a few rounds have passed once the watchdog line came (it comes at the first poll).
    QThread::msleep(3000);
    pumpUntil([] { return false; }, 2000);

    const QString last = QStringLiteral("%1").arg(1 + modules, 2, 16, QLatin1Char('0')).toUpper();
    std::vector<qint64> ms;
    for (int i = 0; i < kChanges; ++i) {
        const bool on = i % 2 == 0;
        const size_t before = oi.Alarms().size();
        const qint64 sent = clock.elapsed();
        network.write(
            QStringLiteral("input %1 1 %2\n").arg(last, on ? QStringLiteral("on") : QStringLiteral("off")).toLatin1());
        network.waitForBytesWritten(1000);
        if (!pumpUntil([&] { return oi.Alarms().size() > before; }, 30000)) {
            std::fprintf(stderr, "no alarm line for change %d\n", i);
            break;
        }
        ms.push_back(oi.Alarms()[before].ms - sent);
        network.readAll();
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        r.p50 = ms[ms.size() / 2];
        r.max = ms.back();
    }
    const double cpuBefore = ProcessCpuSeconds(local.Pid());
    const qint64 from = clock.elapsed();
    pumpUntil([] { return false; }, kCpuWindowMs);
    const double cpuAfter = ProcessCpuSeconds(local.Pid());
    r.cpu = 100.0 * (cpuAfter - cpuBefore) / (double(clock.elapsed() - from) / 1000.0);

    local.Signal(SIGTERM);
    local.WaitForExit(30000);
    network.kill();
    network.waitForFinished(5000);
    return r;
}

// Dupline mode: 16 masters of 16 groups, the simulator's driver over loopback.
Result RunDupline()
{
    constexpr int kNodes = 16;
    constexpr int kGroups = 16;
    Result r;
    TempKuvEnvironment env;
    KuvProgram engine(env, QStringLiteral("kuvmeld"));
    if (engine.Run({QStringLiteral("CHECKDB")}) != 0) {
        std::fprintf(stderr, "CHECKDB failed\n");
        return r;
    }
    {
        TDatabase db(env.DataDir());
        db.open();
        TTableAppenderOf<Tbl::ND_Mod> t(&db);
        t.open();
        using M = Tbl::ND_Mod;
        for (int n = 1; n <= kNodes; ++n)
            for (int g = 1; g <= kGroups; ++g) {
                t.append();
                t.fieldByName(M::Address).setValue(n * 100 + g);
                t.fieldByName(M::Locationcode).setValue(n * 100 + g);
                t.fieldByName(M::Matrix).setValue(QString(QChar(u'A' + g - 1)));
                t.fieldByName(M::Model).setValue(3420);
                for (const TTableField<M> &f : {M::Error, M::Data, M::LastData, M::ND, M::LND, M::C, M::LDD, M::Repeat})
                    t.fieldByName(f).setValue(0);
                t.post();
            }
        t.close();
        TTableAppenderOf<Tbl::ND_Input> inputs(&db);
        inputs.open();
        using I = Tbl::ND_Input;
        const QDateTime now = QDateTime::currentDateTime();
        for (int n = 1; n <= kNodes; ++n)
            for (int g = 1; g <= kGroups; ++g)
                for (int c = 1; c <= 8; ++c) {
                    inputs.append();
                    inputs.fieldByName(I::Address).setValue(n * 100 + g);
                    inputs.fieldByName(I::Input).setValue(c);
                    for (const TTableField<I> &f : {I::DelaySecs, I::LastState, I::CurrentState, I::RepeatMins})
                        inputs.fieldByName(f).setValue(0);
                    inputs.fieldByName(I::NC).setValue(false);
                    inputs.fieldByName(I::LastChange).setValue(now);
                    inputs.fieldByName(I::LastSent).setValue(now);
                    inputs.post();
                }
        inputs.close();
        db.close();
    }
    QElapsedTimer clock;
    clock.start();
    OiStandIn oi(clock);

    QProcess network;
    network.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/duplinesim"));
    network.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--master-port"),
                          QStringLiteral("2"), QStringLiteral("--quiet")});
    network.start();
    network.waitForStarted(10000);
    QDeadlineTimer started(10000);
    while (!network.canReadLine() && !started.hasExpired())
        network.waitForReadyRead(100);
    const QString first = QString::fromLatin1(network.readLine()).trimmed();
    const QString ini = QDir(env.DataDir()).filePath(QStringLiteral("KUVLOCAL.INI"));
    IniWriteInteger(ini, QStringLiteral("IP"), QStringLiteral("OIPort"), oi.Port());
    IniWriteInteger(ini, QStringLiteral("Local"), QStringLiteral("NetType"), 1);
    IniWriteString(ini, QStringLiteral("Dupline"), QStringLiteral("Driver"), QStringLiteral("sim"));
    IniWriteInteger(ini, QStringLiteral("Dupline"), QStringLiteral("Port"), first.mid(5).toInt());

    KuvProgram local(env, QStringLiteral("kuvlocal"));
    local.Start({});
    const auto pumpUntil = [&](const std::function<bool()> &done, int ms) {
        QDeadlineTimer d(ms);
        while (!done() && !d.hasExpired())
            oi.Pump();
        return done();
    };
    // Armed: 2048 channels registered and their first events taken.
    pumpUntil([] { return false; }, 8000);

    std::vector<qint64> ms;
    for (int i = 0; i < kChanges; ++i) {
        const bool on = i % 2 == 0;
        const size_t before = oi.Alarms().size();
        const qint64 sent = clock.elapsed();
        network.write(QStringLiteral("set %1 P1 %2\n")
                          .arg(kNodes)
                          .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                          .toLatin1());
        network.waitForBytesWritten(1000);
        if (!pumpUntil([&] { return oi.Alarms().size() > before; }, 30000)) {
            std::fprintf(stderr, "no alarm line for Dupline change %d\n", i);
            break;
        }
        ms.push_back(oi.Alarms()[before].ms - sent);
        network.readAll();
    }
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        r.p50 = ms[ms.size() / 2];
        r.max = ms.back();
    }
    const double cpuBefore = ProcessCpuSeconds(local.Pid());
    const qint64 from = clock.elapsed();
    pumpUntil([] { return false; }, kCpuWindowMs);
    const double cpuAfter = ProcessCpuSeconds(local.Pid());
    r.cpu = 100.0 * (cpuAfter - cpuBefore) / (double(clock.elapsed() - from) / 1000.0);

    local.Signal(SIGTERM);
    local.WaitForExit(30000);
    network.kill();
    network.waitForFinished(5000);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool duplineOnly = argc > 1 && QByteArray(argv[1]) == "dupline";
    for (int modules : {1, 30}) {
        if (duplineOnly)
            break;
        const Result r = Run(modules);
        std::printf("modules: %d\n", modules);
        std::printf("input change to alarm line ms p50: %lld\n", static_cast<long long>(r.p50));
        std::printf("input change to alarm line ms max: %lld\n", static_cast<long long>(r.max));
        std::printf("poll bound ms: %d\n", PollBoundMs(modules));
        std::printf("kuvlocal CPU %%: %.1f\n", r.cpu);
        std::fflush(stdout);
    }
    const Result d = RunDupline();
    std::printf("dupline masters: 16, groups: 256\n");
    std::printf("dupline event to alarm line ms p50: %lld\n", static_cast<long long>(d.p50));
    std::printf("dupline event to alarm line ms max: %lld\n", static_cast<long long>(d.max));
    std::printf("kuvlocal CPU dupline %%: %.1f\n", d.cpu);
    std::fflush(stdout);
    return 0;
}
