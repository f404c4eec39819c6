// Prints how fast the open interface takes alarms on the large site: 10,000 alarm lines of distinct
// alarm definitions from 10 TCP clients at once. The first half is pipelined (each client keeps up
// to 16 lines ahead of their replies), the second half has one line in flight per client (each
// client waits for the reply to one line before it sends the next, as most senders do). Figures:
// alarms per second and the reply time's median and 99th percentile of each, the alarms refused
// because the buffer was full, and the alarms lost (neither numbered nor buffered nor refused once
// the run is over). Targets: at least 2,131 alarms per second pipelined; one in flight at least
// 2,000 alarms per second and p99 under 20 ms; none lost.
//
// With the real engine it then connects 3,000 clients at once with the logbook lines on (each
// alarm's line goes to every client), each sending one alarm and reading everything, and prints
// the engine's resident memory with them connected and again once they have left. Targets: under
// 150 MB, and back under 80 MB.
//
// Then, on a site of its own with a fresh engine, one client sends an alarm every 5 ms (200 a
// second, each waiting for its reply) while the console's own code copies a location of 800 alarms
// and the roster of 40 servicemen, and prints the alarms the engine did not answer "OK" meanwhile.
// Target: 0.
//
// Last, again on a site of its own with a fresh engine, one client fills the alarm buffer with
// 1,000 alarms that call nobody (beside the 99 numbered ones) and then sends an urgent alarm, and
// prints how long that alarm took to be numbered (its master row in Statopr.DB). Target: under
// 1000 ms.
//
// Without arguments the real engine (build/bin/kuvmeld) runs the site; "--in-process" runs the hub
// and the alarm processing inside this program instead (with "--alarms=N", N alarms: a profile under
// callgrind); "--hub-only" runs the hub with a stand-in for the alarm processing that keeps each
// alarm as one buffered row, to show the hub's own cost.
#include "Adata.h"
#include "Alarm.h"
#include "BenchEngine.h"
#include "CommHubLink.h"
#include "ConvInt.h"
#include "EnginePorts.h"
#include "FreePort.h"
#include "KUV_DM.h"
#include "KuvTimeMachine.h"
#include "LargeSite.h"
#include "MailNotification.h"
#include "ModuleList.h"
#include "OiLines.h"
#include "SchemaTables.h"
#include "ServiceEdits.h"
#include "TestLogbookHost.h"
#include "Tvx_Ini.h"
#include "TxtFile.h"
#include "frmComm.h"
#include "kopiefrm.h"
#include "logging.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The hub measured here has no gateway: its command lines go nowhere.
class TNoGateway : public TLineSender {
public:
    void QueuePortCommand(const QString &) override { }
    bool PortLinkOpen() const override { return false; }
    void ClosePortSocket() override { }
};

// Nor a console, nor the engine's timer machines.
class TNoConsole : public TConsoleLink {
public:
    void ResetHold() override { }
    void Shutdown() override { }
    bool ConsoleLinkOpen() const override { return false; }
    void CloseConsoleLink() override { }
};
class TNoTimerMachines : public TCommStartUp {
public:
    void CallOutStartUp() override { }
    void LoadMailSettings() override { }
};

// The hub as the alarm processing reaches it, once it is made; no e-mail notification.
class THubOnceMade : public TCommHubLink {
public:
    bool PokeExtern(const QString &line) override { return hub && hub->PokeExtern(line); }
    void RefreshHeartbeat() override { }
    bool SpeechRetry() const override { return false; }

    TKuvComm *hub = nullptr;
};
class TNoMail : public TMailNotification {
public:
    void UpdateMailLog(int, int, int) override { }
    void LoadMailSettings() override { }
    void ClearMailFault() override { }
};

// The alarm processing as the hub sees it, its time measured: the real one, or the stand-in given.
class TTimedAlarm : public TAlarmProcessing {
public:
    TTimedAlarm(TAlarm *alarm, std::function<int(const QString &)> standIn, double &processMs)
        : m_alarm(alarm), m_standIn(std::move(standIn)), m_processMs(processMs)
    { }
    int ProcessAlarm(const QString &message) override
    {
        const auto t0 = std::chrono::steady_clock::now();
        const int r = m_alarm ? m_alarm->ProcessAlarm(message) : m_standIn(message);
        m_processMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return r;
    }
    int LastLogNumber() const override { return m_alarm ? m_alarm->LastLogNumber() : 0; }
    int NextLogNumber() override { return m_alarm ? m_alarm->NextLogNumber() : 0; }
    bool AcceptCall(const QString &text) override { return m_alarm && m_alarm->AcceptCall(text); }
    void CloseAlarm(int alarmNumber) override
    {
        if (m_alarm)
            m_alarm->CloseAlarm(alarmNumber);
    }
    void ReleaseAlarmOutput(int alarmNumber) override
    {
        if (m_alarm)
            m_alarm->ReleaseAlarmOutput(alarmNumber);
    }

private:
    TAlarm *m_alarm;
    std::function<int(const QString &)> m_standIn;
    double &m_processMs;
};

constexpr int kClients = 10;
int g_alarms = 10000; // "--alarms=N" sends fewer (a profile under valgrind)
constexpr int kAlarmsPerLocation = 10; // as the large site has them
constexpr int kManyClients = 3000;

// The i-th alarm sent: a definition of the large site that is not under the 24-hour check (every
// 50th definition is).
QPair<int, int> definition(int i)
{
    const int index = i + i / 49 + 1; // skips 0, 50, 100, ...
    return {index / kAlarmsPerLocation + 1, index % kAlarmsPerLocation + 1};
}

// A line as a client writes it: Latin-1, ended by CR.
QByteArray Wire(const QString &line) { return line.toLatin1() + '\r'; }

QByteArray alarmLine(int i)
{
    const auto [location, code] = definition(i);
    return Wire(OiLines::FieldAlarmLine({QString::number(location), QString::number(code), QStringLiteral("A"),
                                         QStringLiteral("1"), QStringLiteral("Bench %1").arg(i)}));
}

struct ClientResult {
    std::vector<double> replyMs;
    int ok = 0;
    int other = 0;
    bool failed = false;
};

// One client: its share of the alarms, at most `window` lines sent ahead of their replies (1: each
// line waits for the reply to the one before), each timed from send to reply.
void runClient(quint16 port, int first, int count, int window, ClientResult &r)
{
    const int fd = ConnectLoopbackSocket(port);
    if (fd < 0) {
        r.failed = true;
        return;
    }
    QByteArray pending;
    char buf[4096];
    std::vector<std::chrono::steady_clock::time_point> sentAt;
    size_t answered = 0;
    while (answered < size_t(count)) {
        while (sentAt.size() < size_t(count) && sentAt.size() - answered < size_t(window)) {
            const QByteArray line = alarmLine(first + int(sentAt.size()));
            sentAt.push_back(std::chrono::steady_clock::now());
            if (::send(fd, line.constData(), size_t(line.size()), 0) != line.size()) {
                r.failed = true;
                ::close(fd);
                return;
            }
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            r.failed = true;
            ::close(fd);
            return;
        }
        pending.append(buf, int(n));
        const auto now = std::chrono::steady_clock::now();
        for (int cr; (cr = int(pending.indexOf('\r'))) >= 0;) {
            const QByteArray reply = pending.left(cr);
            pending.remove(0, cr + 1);
            r.replyMs.push_back(std::chrono::duration<double, std::milli>(now - sentAt[answered++]).count());
            (reply.startsWith("OK") ? r.ok : r.other)++;
        }
    }
    ::close(fd);
}

struct Run {
    double seconds = 0;
    std::vector<double> replyMs;
    int ok = 0;
    int other = 0;
    int failedClients = 0;
};

// Starts the clients on their threads; the caller's event loop serves them until all are done.
Run runClients(quint16 port, int first, int window,
               const std::function<void(const std::function<bool()> &)> &serveUntil)
{
    const int perClient = g_alarms / 2 / kClients;
    std::vector<ClientResult> results(kClients);
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            runClient(port, first + c * perClient, perClient, window, results[size_t(c)]);
            ++done;
        });
    }
    serveUntil([&] { return done.load() == kClients; });
    for (std::thread &th : threads)
        th.join();
    Run run;
    run.seconds = t.elapsed() / 1000.0;
    for (ClientResult &r : results) {
        run.replyMs.insert(run.replyMs.end(), r.replyMs.begin(), r.replyMs.end());
        run.ok += r.ok;
        run.other += r.other;
        run.failedClients += r.failed ? 1 : 0;
    }
    return run;
}

constexpr int kWindow = 16; // lines in flight per client in the pipelined run

struct Runs {
    Run pipelined; // the first half of the alarms
    Run oneInFlight; // the second half
};

Runs bothRuns(quint16 port, const std::function<void(const std::function<bool()> &)> &serveUntil)
{
    Runs runs;
    runs.pipelined = runClients(port, 0, kWindow, serveUntil);
    runs.oneInFlight = runClients(port, g_alarms / 2, 1, serveUntil);
    return runs;
}

// The alarms the engine refused because every place in its buffer was taken, from its log. The
// buffer keeps one alarm per logbook number (9,900 of them) beside the 99 numbered alarms, so of
// 10,000 alarms that all stay active the last one cannot be kept: the sender hears "ERROR" and still
// has it. Such an alarm is counted apart, not as lost. The engine logs the same line for an alarm it
// raises itself (the call-out's system alarm, tried again at every tick until it is kept): that one
// had no sender here and is counted apart again (refusedOwn).
QSet<QPair<int, int>> refusedBufferFull(const QString &data)
{
    QSet<QPair<int, int>> refused;
    QFile f(QDir(data).filePath(QStringLiteral("KUVMELD.LOG")));
    if (!f.open(QIODevice::ReadOnly))
        return refused;
    static const QByteArray mark = "Alarm buffer full: no free logbook number for [";
    for (const QByteArray &l : f.readAll().split('\n')) {
        const qsizetype at = l.indexOf(mark);
        if (at < 0)
            continue;
        const QList<QByteArray> f2 = l.mid(at + mark.size()).split(']').value(0).split(',');
        refused.insert({f2.value(0).toInt(), f2.value(1).toInt()});
    }
    return refused;
}

// The definitions of the alarms sent by the clients.
QSet<QPair<int, int>> sentDefinitions()
{
    QSet<QPair<int, int>> sent;
    for (int i = 0; i < g_alarms; ++i)
        sent.insert(definition(i));
    return sent;
}

struct Refused {
    int sent = 0; // alarms the clients sent (each answered "ERROR")
    int own = 0; // alarms the engine raised itself
};

Refused refused(const QString &data)
{
    Refused r;
    const QSet<QPair<int, int>> sent = sentDefinitions();
    for (const QPair<int, int> &d : refusedBufferFull(data))
        (sent.contains(d) ? r.sent : r.own)++;
    return r;
}

// The alarms that are neither numbered (a status row) nor buffered, nor refused for a full buffer.
int lostAlarms(const QString &data)
{
    TDatabase db(data);
    db.open();
    QSet<QPair<int, int>> kept;
    TTableOf<Tbl::Statopr> statopr(&db);
    statopr.open();
    for (statopr.first(); !statopr.eof(); statopr.next())
        kept.insert({statopr.fieldByName(Tbl::Statopr::Lokatiecode).asInteger(),
                     statopr.fieldByName(Tbl::Statopr::Alarmcode).asInteger()});
    TTableOf<Tbl::Meld_Buf> buffer(&db);
    buffer.open();
    for (buffer.first(); !buffer.eof(); buffer.next())
        kept.insert({ConvertToInt(buffer.fieldByName(Tbl::Meld_Buf::Lokatiecode).asString().trimmed()),
                     ConvertToInt(buffer.fieldByName(Tbl::Meld_Buf::Alarmcode).asString().trimmed())});
    const QSet<QPair<int, int>> refused = refusedBufferFull(data);
    int lost = 0;
    for (int i = 0; i < g_alarms; ++i)
        lost += kept.contains(definition(i)) || refused.contains(definition(i)) ? 0 : 1;
    return lost;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::min<double>(double(v.size() - 1), p * double(v.size())))];
}

void serveLoop(const std::function<bool()> &finished)
{
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (finished())
            QCoreApplication::quit();
    });
    poll.start();
    QCoreApplication::exec();
}

double g_processMs = 0; // time spent in the alarm processing (in this process)

Runs inProcess(const QString &data, quint16 port, bool standIn)
{
    CreateDiagnosticList();
    TKuvData views(data);
    if (!views.Open()) {
        std::printf("the data module did not open\n");
        std::exit(1);
    }
    TTextFile log;
    log.SetFileName(QDir(data).filePath(QStringLiteral("KUVMELD.LOG")));
    TTestLogbookHost host;
    TLogbook logbook(host, &log);
    logbook.SetViews(LogbookViewsOf(views));
    tKuvTimeMachine logbookMachine;
    logbookMachine.SetState(LogbookState::Start);
    logbookMachine.DoState = [&](tKuvTimeMachine *m) { logbook.MachineStep(m); };
    logbookMachine.SetEnabled(true);

    // The stand-in runs without the alarm form, whose buffer timer would take up its rows.
    THubOnceMade hubLink;
    TNoMail noMail;
    std::unique_ptr<TAlarm> alarm =
        standIn ? nullptr : std::make_unique<TAlarm>(views, logbook, TAlarmLinks{hubLink, views, noMail});
    // Without the real alarm processing, each alarm is kept as one buffered row: what the hub
    // costs on its own.
    TTableOf<Tbl::Meld_Buf> buffer(&views.Database());
    buffer.open();
    int buffered = 0;
    const auto keep = [&](const QString &m) {
        const QStringList f = m.split(QLatin1Char(','));
        buffer.insert();
        buffer.fieldByName(Tbl::Meld_Buf::VolgNummer).setValue(++buffered % 30000);
        buffer.fieldByName(Tbl::Meld_Buf::Lokatiecode).setValue(f.value(1));
        buffer.fieldByName(Tbl::Meld_Buf::Alarmcode).setValue(f.value(2));
        buffer.fieldByName(Tbl::Meld_Buf::Tekst).setValue(m);
        buffer.post();
        return 1;
    };
    TNoGateway noGateway;
    TTimedAlarm timedAlarm(alarm.get(), keep, g_processMs);
    TModuleList modules;
    TNoConsole noConsole;
    TNoTimerMachines noTimerMachines;
    TKuvCommSetup s(TKuvCommLinks{noGateway, timedAlarm, modules, noConsole, noTimerMachines});
    s.data = &views;
    s.oiPort = port;
    s.oiAddress = QHostAddress::LocalHost;
    s.serveDde = false;
    TKuvComm hub(s, logbook);
    hubLink.hub = &hub;
    if (alarm)
        alarm->FormCreate();
    hub.FormCreate();
    const Runs run = bothRuns(port, serveLoop);
    hub.FormDestroy();
    logbook.FlushLogbookQueue();
    logbook.WriteDiagnosticLines();
    // Why a line was not answered "OK", from the engine's own log.
    QFile f(QDir(data).filePath(QStringLiteral("KUVMELD.LOG")));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.contains("OI command failed") || l.contains("OI burst"))
            std::printf("engine log: %s\n", l.constData());
    FreeDiagnosticList();
    return run;
}

// The resident memory of a process in MB, from /proc.
double residentMB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

struct ManyClients {
    double connectedMB = -1;
    double leftMB = -1;
    int replied = 0;
    int closedByEngine = 0;
};

// Every client sends one alarm; all are read until each has its reply and the logbook lines have
// stopped coming for a second.
ManyClients manyClients(quint16 port, qint64 enginePid)
{
    ManyClients r;
    std::vector<pollfd> fds;
    std::vector<QByteArray> got(kManyClients);
    std::vector<bool> replied(kManyClients, false);
    for (int i = 0; i < kManyClients; ++i) {
        const int fd = ConnectLoopbackSocket(port);
        if (fd < 0)
            break;
        const QByteArray line =
            Wire(OiLines::FieldAlarmLine({QString::number(definition(i).first), QString::number(definition(i).second),
                                          QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("Many %1").arg(i)}));
        ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
        fds.push_back({fd, POLLIN, 0});
    }
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    char buf[65536];
    while (quiet.elapsed() < 1000 && total.elapsed() < 300000) {
        if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                ++r.closedByEngine;
                continue;
            }
            quiet.restart();
            if (replied[i])
                continue;
            got[i].append(buf, int(n));
            // The reply is the line that is no logbook line.
            for (const QByteArray &l : got[i].split('\r'))
                if (!l.trimmed().isEmpty() && !l.trimmed().startsWith('[') && got[i].contains('\r'))
                    replied[i] = true;
            if (!replied[i] && got[i].lastIndexOf('\r') >= 0)
                got[i].remove(0, got[i].lastIndexOf('\r') + 1);
        }
    }
    r.replied = int(std::count(replied.begin(), replied.end(), true));
    r.connectedMB = residentMB(enginePid);
    for (pollfd &p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    // The engine gives the memory back a moment after the clients have gone.
    QThread::msleep(3000);
    r.leftMB = residentMB(enginePid);
    return r;
}

// The site takes its alarms itself (no outside client to forward them to).
void TakeItsOwnAlarms(const QString &data)
{
    TDatabase db(data);
    db.open();
    InsertRow<Tbl::dde>(
        db, {{Tbl::dde::ProcesAlarm, true}, {Tbl::dde::SendToYours, false}, {Tbl::dde::LB_Callback, false}});
}

// A client socket to the engine's open interface once the engine listens there; -1 when the engine
// ended or did not listen within three minutes.
int ConnectWhenListening(const QProcess &engine, quint16 port)
{
    QElapsedTimer t;
    t.start();
    int fd = -1;
    while ((fd = ConnectLoopbackSocket(port)) < 0 && t.elapsed() < 180000 && engine.state() == QProcess::Running)
        QThread::msleep(100);
    return fd;
}

ManyClients g_many;
Refused g_refused;
int g_lost = 0;

Runs withEngine(const QString &root, const QString &data)
{
    const quint16 port = WriteFreeEnginePorts(data).oi;
    if (port == 0) {
        std::printf("KUVLOCAL.INI could not be written\n");
        std::exit(1);
    }
    // Room for all the clients at once, in the engine (which inherits the limit) and here.
    IniWriteInteger(QDir(data).filePath(QStringLiteral("KUVLOCAL.INI")), QStringLiteral("IP"),
                    QStringLiteral("MaxClients"), kManyClients + 10);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 2 * kManyClients + 1024));
    ::setrlimit(RLIMIT_NOFILE, &files);
    QProcess engine;
    StartBenchEngine(engine, root, data);
    int fd = ConnectWhenListening(engine, port);
    if (fd < 0) {
        std::printf("the engine did not open its open interface port\n");
        std::exit(1);
    }
    ::close(fd);
    const Runs run = bothRuns(port, [](const std::function<bool()> &finished) {
        while (!finished())
            QThread::msleep(5);
    });
    // The alarms' fate before the many clients send theirs (the log a moment later, once the
    // engine has written its lines).
    QThread::msleep(3000);
    g_refused = refused(data);
    g_lost = lostAlarms(data);
    // The logbook lines on, for every client.
    if ((fd = ConnectLoopbackSocket(port)) >= 0) {
        const QByteArray on =
            Wire(OiLines::SettingLine(OiLines::TCommand::SetIp, QStringLiteral("KUVLOGS"), QStringLiteral("1")));
        ::send(fd, on.constData(), size_t(on.size()), MSG_NOSIGNAL);
        char reply[64];
        ::recv(fd, reply, sizeof reply, 0);
        ::close(fd);
    }
    g_many = manyClients(port, engine.processId());
    engine.terminate();
    if (!engine.waitForFinished(180000))
        engine.kill();
    return run;
}

// The console's copies beside a fresh engine on a site of their own: a location of 800 alarms and
// 40 servicemen with 30 days of roster.
constexpr int kCopyAlarms = 800;
constexpr int kCopyServicemen = 40;
constexpr int kCopyRosterDays = 30;
constexpr int kCopyCode = 100;
constexpr int kSendEveryMs = 5;

struct CopyRun {
    int sent = 0;
    int refused = 0; // replies but "OK"
    bool copied = false;
};

// One client, an alarm of the site's first location every 5 ms, each waiting for its reply, until
// told to stop.
void sendSteadily(quint16 port, std::atomic<bool> &stop, CopyRun &r)
{
    const int fd = ConnectLoopbackSocket(port);
    if (fd < 0)
        return;
    QByteArray pending;
    char buf[4096];
    auto next = std::chrono::steady_clock::now();
    for (int code = 2; code <= kCopyAlarms && !stop; ++code) {
        if ((code - 1) % 50 == 0)
            continue; // under the 24-hour check
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(kSendEveryMs);
        const QByteArray line =
            Wire(OiLines::FieldAlarmLine({QStringLiteral("1"), QString::number(code), QStringLiteral("A"),
                                          QStringLiteral("1"), QStringLiteral("Copy %1").arg(code)}));
        if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
            break;
        ++r.sent;
        qsizetype cr = -1;
        while ((cr = pending.indexOf('\r')) < 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            pending.append(buf, int(n));
        }
        r.refused += pending.left(cr) == "OK" ? 0 : 1;
        pending.remove(0, cr + 1);
    }
    ::close(fd);
}

// A world of its own below root: its home folder with the data directory and a runtime folder
// that only the owner may enter.
struct BenchWorld {
    QString home, data;
};

BenchWorld MakeWorld(const QString &root, const QString &name)
{
    BenchWorld w;
    w.home = QDir(root).filePath(name);
    w.data = QDir(w.home).filePath(QStringLiteral("data"));
    const QString rt = QDir(w.home).filePath(QStringLiteral("rt"));
    QDir().mkpath(w.data);
    QDir().mkpath(rt);
    QFile::setPermissions(rt, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return w;
}

CopyRun refusedWhileTheConsoleCopies(const QString &root)
{
    CopyRun r;
    const BenchWorld world = MakeWorld(root, QStringLiteral("copies"));
    const QString &home = world.home;
    const QString &data = world.data;
    LargeSiteSize size;
    size.locations = 2;
    size.alarmsPerLocation = kCopyAlarms;
    size.servicemen = kCopyServicemen;
    size.groups = 4;
    size.rosterDays = kCopyRosterDays;
    size.logbookRows = 0;
    BuildLargeSite(data, size);
    TakeItsOwnAlarms(data);
    const quint16 port = WriteFreeEnginePorts(data).oi;
    QProcess engine;
    StartBenchEngine(engine, home, data);
    int fd = ConnectWhenListening(engine, port);
    if (fd < 0)
        return r;
    ::close(fd);
    std::atomic<bool> stop{false};
    std::thread sender([&] { sendSteadily(port, stop, r); });
    QThread::msleep(500);
    {
        // The console as the operator uses it: the copy form on the second location, then the
        // roster form's copy of every serviceman's 30 days three times over.
        qputenv("KUV_ALIAS_KUV", data.toLocal8Bit());
        TdmKuv dm({QStringLiteral("kuv")});
        // The site has it: without it no copy is made and the run says so (r.copied stays false).
        const auto source = TKeyedRow<Tbl::Lokatie>::Find(dm.Database(), {2});
        int copied = 0;
        if (source) {
            TKopieLok form(dm, *source);
            form.FormShow();
            form.edLokcode->setText(QString::number(kCopyCode));
            form.edNieuweLok->setText(QStringLiteral("Kopie"));
            form.btnKopieerClick();
            copied = form.Result();
        }
        QList<int> men;
        for (int man = 1; man <= kCopyServicemen; ++man)
            men << man;
        const QDate start(2026, 1, 1);
        TServiceEdits::CopyRoster(dm.Database(), men, start, start.addDays(kCopyRosterDays - 1), 3, kCopyRosterDays);
        r.copied = copied == kCopyCode;
    }
    QThread::msleep(500);
    stop = true;
    sender.join();
    engine.terminate();
    if (!engine.waitForFinished(180000))
        engine.kill();
    return r;
}

// The urgent alarm behind a full buffer: 99 alarms that call nobody numbered, 1,000 more buffered.
constexpr int kBufferedSilent = 1000;
constexpr int kSilentLocation = 1;
constexpr int kUrgentLocation = 2;
constexpr int kUrgentCode = 2; // not under the 24-hour check (code 1 of each location is)
constexpr int kUrgentWaitMs = 600000;

// Sends the lines on one connection, at most kWindow ahead of their replies; the replies that
// were not "OK".
int sendAll(int fd, const QList<QByteArray> &lines)
{
    QByteArray pending;
    char buf[4096];
    qsizetype sent = 0, answered = 0;
    int notOk = 0;
    while (answered < lines.size()) {
        while (sent < lines.size() && sent - answered < kWindow) {
            const QByteArray &line = lines[sent++];
            if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
                return int(lines.size() - answered);
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return int(lines.size() - answered);
        pending.append(buf, int(n));
        for (qsizetype cr; (cr = pending.indexOf('\r')) >= 0;) {
            notOk += pending.left(cr) == "OK" ? 0 : 1;
            pending.remove(0, cr + 1);
            ++answered;
        }
    }
    return notOk;
}

// Whether a status row carries the text.
bool numbered(TDatabase &db, const QString &text)
{
    TTableOf<Tbl::Statopr> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next())
        if (t.fieldByName(Tbl::Statopr::OIText).asString() == text)
            return true;
    return false;
}

int bufferedRows(TDatabase &db)
{
    TTableOf<Tbl::Meld_Buf> t(&db);
    t.open();
    return t.recordCount();
}

struct UrgentRun {
    double ms = -1; // -1: not numbered within the wait
    int buffered = 0; // alarms in the buffer when the urgent one was sent
    int notOk = 0;
};

UrgentRun urgentBehindAFullBuffer(const QString &root)
{
    UrgentRun r;
    const BenchWorld world = MakeWorld(root, QStringLiteral("urgent"));
    const QString &home = world.home;
    const QString &data = world.data;
    LargeSiteSize size;
    size.locations = 2;
    size.servicemen = 4;
    size.groups = 1;
    size.rosterDays = 7;
    size.logbookRows = 0;
    BuildLargeSite(data, size);
    TakeItsOwnAlarms(data);
    {
        // The first location's alarms call nobody.
        TDatabase db(data);
        db.open();
        TTableOf<Tbl::Alarm> alarm(&db);
        alarm.open();
        for (alarm.first(); !alarm.eof(); alarm.next()) {
            if (alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger() != kSilentLocation)
                continue;
            alarm.edit();
            alarm.fieldByName(Tbl::Alarm::Oproep).setValue(1);
            alarm.post();
        }
    }
    const quint16 port = WriteFreeEnginePorts(data).oi;
    QProcess engine;
    StartBenchEngine(engine, home, data);
    const int fd = ConnectWhenListening(engine, port);
    if (fd < 0)
        return r;
    QList<QByteArray> silent;
    for (int i = 0; i < kBufferedSilent + 99; ++i)
        silent << Wire(OiLines::FieldAlarmLine({QString::number(kSilentLocation),
                                                QString::number(2 + i % (kAlarmsPerLocation - 1)), QStringLiteral("A"),
                                                QStringLiteral("1"), QStringLiteral("Stil %1").arg(i)}));
    r.notOk = sendAll(fd, silent);
    TDatabase db(data);
    db.open();
    r.buffered = bufferedRows(db);
    const QString text = QStringLiteral("Urgent bench");
    QElapsedTimer t;
    t.start();
    r.notOk += sendAll(fd,
                       {Wire(OiLines::FieldAlarmLine({QString::number(kUrgentLocation), QString::number(kUrgentCode),
                                                      QStringLiteral("T"), QStringLiteral("1"), text}))});
    while (!numbered(db, text) && t.elapsed() < kUrgentWaitMs)
        QThread::msleep(2);
    if (t.elapsed() < kUrgentWaitMs)
        r.ms = double(t.nsecsElapsed()) / 1e6;
    ::close(fd);
    db.close();
    engine.terminate();
    if (!engine.waitForFinished(180000))
        engine.kill();
    if (qEnvironmentVariableIsSet("KUV_BENCH_KEEP_LOG"))
        QFile::copy(QDir(data).filePath(QStringLiteral("KUVMELD.LOG")), qEnvironmentVariable("KUV_BENCH_KEEP_LOG"));
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the console's copy form is a window
    for (const QString &a : QCoreApplication::arguments())
        if (a.startsWith(QStringLiteral("--alarms=")))
            g_alarms = std::max(1, a.mid(9).toInt() / (2 * kClients)) * 2 * kClients;
    const bool standIn = QCoreApplication::arguments().contains(QStringLiteral("--hub-only"));
    const bool local = standIn || QCoreApplication::arguments().contains(QStringLiteral("--in-process"));
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("site/data"));
    QDir().mkpath(data);
    const QString rt = QDir(root.path()).filePath(QStringLiteral("rt"));
    QDir().mkpath(rt);
    QFile::setPermissions(rt, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KUV_CONFIG", QDir(root.path()).filePath(QStringLiteral("kuv.ini")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", rt.toLocal8Bit());
    if (QCoreApplication::arguments().contains(QStringLiteral("--urgent-only"))) {
        // The urgent alarm behind a full buffer alone (its figure while working on the buffer).
        const UrgentRun urgent = urgentBehindAFullBuffer(root.path());
        std::printf("alarms buffered before the urgent alarm: %d\n", urgent.buffered);
        std::printf("urgent alarm numbered after ms with 1000 buffered: %.0f\n", urgent.ms);
        return 0;
    }
    BuildLargeSite(data);
    TakeItsOwnAlarms(data);

    const Runs runs = local ? inProcess(data, FreePort(), standIn) : withEngine(root.path(), data);
    std::printf("engine: %s\n",
                standIn     ? "hub in this process, one buffered row per alarm for the alarm processing"
                    : local ? "hub and alarm processing in this process"
                            : "kuvmeld");
    const Run &run = runs.pipelined;
    std::printf("alarms per second: %.0f\n", run.replyMs.size() / run.seconds);
    std::printf("reply p50 ms: %.2f\n", percentile(run.replyMs, 0.50));
    std::printf("reply p99 ms: %.2f\n", percentile(run.replyMs, 0.99));
    const Run &one = runs.oneInFlight;
    std::printf("alarms per second one in flight: %.0f\n", one.replyMs.size() / one.seconds);
    std::printf("reply p50 ms one in flight: %.2f\n", percentile(one.replyMs, 0.50));
    std::printf("reply p99 ms one in flight: %.2f\n", percentile(one.replyMs, 0.99));
    std::printf("replies OK: %d\n", run.ok + one.ok);
    std::printf("replies other: %d\n", run.other + one.other);
    std::printf("clients failed: %d\n", run.failedClients + one.failedClients);
    if (local)
        std::printf("alarm processing ms per alarm: %.2f\n", g_processMs / g_alarms);
    const Refused r = local ? refused(data) : g_refused;
    std::printf("refused, buffer full: %d\n", r.sent);
    std::printf("engine's own alarms refused, buffer full: %d\n", r.own);
    std::printf("lost: %d\n", local ? lostAlarms(data) : g_lost);
    if (!local) {
        std::printf("clients answered of %d: %d\n", kManyClients, g_many.replied);
        std::printf("clients closed by the engine: %d\n", g_many.closedByEngine);
        std::printf("engine RSS after 3000 clients MB: %.0f\n", g_many.connectedMB);
        std::printf("engine RSS after the clients left MB: %.0f\n", g_many.leftMB);
        const CopyRun copies = refusedWhileTheConsoleCopies(root.path());
        if (!copies.copied)
            std::printf("the console's location copy failed\n");
        std::printf("alarms sent while the console copies: %d\n", copies.sent);
        std::printf("alarms refused while the console copies: %d\n", copies.refused);
        const UrgentRun urgent = urgentBehindAFullBuffer(root.path());
        if (urgent.notOk > 0)
            std::printf("alarms not answered OK while the buffer filled: %d\n", urgent.notOk);
        std::printf("alarms buffered before the urgent alarm: %d\n", urgent.buffered);
        std::printf("urgent alarm numbered after ms with 1000 buffered: %.0f\n", urgent.ms);
    }
    return 0;
}
