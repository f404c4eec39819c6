// Pushes 10,000 traffic lines through the engine's link -> kuvpoort -> pseudo-terminal -> an
// echoing framed device -> back, one line in flight per port on all ten ports, and prints:
//   lines per second: N
//   added latency p50 ms: N      (round trip minus the device's own time on the wire at 19200
//   added latency p99 ms: N       baud, both ways, and the gateway's 25 ms line cutter; the
//                                 trip ends when the answer reaches this end of the link)
//   cpu ms per line: N           (the gateway's CPU time)
//   added latency p99 ms as read: N  (the trip ending when this process has read the answer)
//   pty hop p99 ms: N            (one hop through a pseudo-terminal alone, before the run: what
//                                 the machine itself takes, twice in each line's trip)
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
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// The engine's end of the link. Each answer is timed by the kernel as it arrives, so that what
// this process itself takes to wake and read does not count as the gateway's.
class Link {
public:
    ~Link()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Connect(quint16 port)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // as the engine's link does
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        return ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }
    int Fd() const { return m_fd; }
    bool Ended() const { return m_ended; }
    bool Write(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    }
    // One line up to its carriage return, if a whole one has come, with the moment its last bytes
    // arrived (the realtime clock, as the kernel stamps it).
    bool ReadLine(QByteArray &line, double &arrivedMs)
    {
        char peek[512];
        const ssize_t seen = ::recv(m_fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
        if (seen == 0 || (seen < 0 && errno != EAGAIN && errno != EINTR))
            m_ended = true;
        const void *cr = seen > 0 ? std::memchr(peek, '\r', size_t(seen)) : nullptr;
        if (!cr)
            return false;
        line.resize(static_cast<const char *>(cr) - peek + 1);
        iovec part{line.data(), size_t(line.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(m_fd, &message, MSG_DONTWAIT) != line.size())
            return false;
        arrivedMs = NowMs();
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec at{};
                std::memcpy(&at, CMSG_DATA(c), sizeof at);
                arrivedMs = double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6;
            }
        }
        line.chop(1);
        return true;
    }
    static double NowMs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

private:
    int m_fd = -1;
    bool m_ended = false;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1) + 0.5)];
}

// The machine's own share: one hop through a pseudo-terminal, as each line makes twice (out to
// its device and back), with no gateway in between: written on one side, read on the other by a
// thread that waits for it.
double PtyHopP99Ms()
{
    PtyPair pty;
    const int slave = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return 0;
    constexpr int kHops = 1000;
    std::vector<double> hops;
    hops.reserve(kHops);
    std::atomic<double> wroteAt = 0;
    std::mutex lock;
    std::condition_variable read;
    int arrived = 0;
    bool stop = false;
    std::thread reader([&] {
        char byte = 0;
        pollfd in{slave, POLLIN, 0};
        for (;;) {
            const bool got = ::poll(&in, 1, 100) == 1 && ::read(slave, &byte, 1) == 1;
            const double at = Link::NowMs();
            const std::lock_guard<std::mutex> hold(lock);
            if (stop)
                return;
            if (got) {
                hops.push_back(at - wroteAt);
                ++arrived;
                read.notify_one();
            }
        }
    });
    for (int hop = 0; hop < kHops; ++hop) {
        // A pause such as a device's between lines, so that the machine may go idle meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        wroteAt = Link::NowMs();
        pty.Write("x");
        // Waiting blocked, as a program waiting for its line does: a waiting loop would keep the
        // processor awake and hide what waking it takes.
        std::unique_lock<std::mutex> wait(lock);
        if (!read.wait_for(wait, std::chrono::seconds(1), [&] { return arrived > hop; }))
            break; // a byte that never came
    }
    {
        const std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    reader.join();
    ::close(slave);
    return Percentile(hops, 0.99);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;

    const double ptyHopP99 = PtyHopP99Ms();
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
        CreateSchemaTables(db, {Tbl::Version::Table.FileName()});
    }
    KuvProgram gateway(env, QStringLiteral("kuvpoort"));
    const quint16 port = FreePort();
    gateway.Start({QStringLiteral("IP%1").arg(port)});
    Link link;
    if (!KuvProgram::WaitUntil([&] { return link.Connect(port); }, 20000)) {
        std::printf("the gateway did not answer\n");
        return 1;
    }
    QByteArray open;
    for (int n = 1; n <= kPorts; ++n)
        open += "Command-OpenPort" + QByteArray::number(n) + '\r';
    link.Write(open);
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
    std::vector<double> addedAsRead; // with this process's own wake-up to read each answer
    addedAsRead.reserve(size_t(total));
    std::array<double, kPorts + 1> sentMs{};
    QElapsedTimer clock;
    clock.start();

    const auto sendNext = [&](int n) {
        if (sent >= total)
            return;
        ++sent;
        sentMs[n] = Link::NowMs();
        link.Write(QByteArray::number(n) + ",QX TEST " + QByteArray::number(sent) + '\r');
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
    QSocketNotifier answers(link.Fd(), QSocketNotifier::Read);
    QObject::connect(&answers, &QSocketNotifier::activated, [&] {
        QByteArray line;
        double arrivedMs = 0;
        while (link.ReadLine(line, arrivedMs)) {
            const int n = line.left(line.indexOf(',')).toInt();
            if (n < 1 || n > kPorts)
                continue;
            const double roundTrip = arrivedMs - sentMs[n];
            added.push_back(roundTrip - devices[n]->heldMs - kCutterMs);
            addedAsRead.push_back(Link::NowMs() - sentMs[n] - devices[n]->heldMs - kCutterMs);
            ++done;
            if (done == total)
                app.quit();
            sendNext(n);
        }
        if (link.Ended()) {
            answers.setEnabled(false);
            app.quit();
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
    std::printf("added latency p99 ms as read: %.2f\n", Percentile(addedAsRead, 0.99));
    std::printf("pty hop p99 ms: %.2f\n", ptyHopP99);
    link.Write("Command-Exit\r");
    gateway.WaitForExit(10000);
    return done == total ? 0 : 1;
}
