// Prints how many logbook entries per second the logbook machine writes into a logbook of
// 1,000,000 rows with the diagnostic log on, and the engine's CPU time over 60 s idle on the large
// site. Targets: at least 500 entries per second; idle under 1 % of one core.
// Arguments: "--no-idle" skips the 60-second idle measurement.
#include "Adata.h"
#include "BenchEngine.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "LargeSite.h"
#include "ProcessCpu.h"
#include "TxtFile.h"
#include "logging.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

void measureEntries(const QString &data)
{
    CreateDiagnosticList();
    TKuvData views(data);
    if (!views.Open()) {
        std::printf("the data module did not open\n");
        return;
    }
    TTextFile log;
    log.SetFileName(QDir(data).filePath(QStringLiteral("KUVMELD.LOG")));
    BindLogbookViews(views, log);
    LoggingContext &ctx = Logging();
    int lines = 0;
    ctx.sendLogbookLine = [&](const QString &, int) { ++lines; };
    tKuvTimeMachine machine;
    machine.SetState(LogbookState::Start);
    machine.DoState = [&](tKuvTimeMachine *m) { LogbookMachine(m, &log); };

    // A storm: each alarm writes several entries and diagnostic lines, queued a tick's worth at a
    // time as machines would, and the machine steps in between.
    const int entries = 20000;
    const int perTick = 20;
    QElapsedTimer t;
    t.start();
    for (int queued = 0; queued < entries || LogbookQueueLength() > 0 || DiagnosticLineCount() > 0;) {
        for (int i = 0; i < perTick && queued < entries; ++i, ++queued) {
            QueueLogbookEntry(queued % 99 + 1, queued % 20000 + 1, queued % 200 + 1, Now(), Now(), 0, 9,
                              QStringLiteral("Monteur opgeroepen"), QString(), QString());
            LogDebug(QStringLiteral("Oproep %1").arg(queued), queued % 99 + 1, QStringLiteral("tmOproep"));
        }
        machine.Tick();
    }
    const double seconds = t.elapsed() / 1000.0;
    std::printf("%-48s %8.0f /s  (target >= 500)\n", "logbook entries written", entries / seconds);
    std::printf("%-48s %8d\n", "logbook lines handed to the subscribers", lines);
    Logging() = LoggingContext();
    ClearLoggingQueues();
}

void measureIdle(const QString &root, const QString &data)
{
    QProcess engine;
    StartBenchEngine(engine, root, data);
    QThread::sleep(10); // past the start and the first refreshes
    const double before = ProcessCpuSeconds(engine.processId());
    QElapsedTimer t;
    t.start();
    QThread::sleep(60);
    const double used = ProcessCpuSeconds(engine.processId()) - before;
    const double wall = t.elapsed() / 1000.0;
    std::printf("%-48s %8.3f s of %.0f s = %.2f %% of one core  (target < 1 %%)\n", "engine CPU time idle", used, wall,
                100.0 * used / wall);
    engine.terminate();
    engine.waitForFinished(60000);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString data = QDir(root.path()).filePath(QStringLiteral("site/data"));
    QDir().mkpath(data);
    QDir().mkpath(QDir(root.path()).filePath(QStringLiteral("rt")));
    QFile::setPermissions(QDir(root.path()).filePath(QStringLiteral("rt")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("KUV_CONFIG", QDir(root.path()).filePath(QStringLiteral("kuv.ini")).toLocal8Bit());
    BuildLargeSite(data);
    measureEntries(data);
    if (!QCoreApplication::arguments().contains(QStringLiteral("--no-idle")))
        measureIdle(root.path(), data);
    return 0;
}
