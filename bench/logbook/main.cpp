// Prints how many logbook entries per second the logbook machine writes into a logbook of
// 1,000,000 rows with the diagnostic log on, and the engine's CPU time over 60 s idle on the large
// site: once alone, and once with the local alarm station window up (a local alarm waits) and the
// console linked over DDE. Targets: at least 500 entries per second; idle under 1 % of one core.
// Arguments: "--no-idle" skips the two 60-second idle measurements.
#include "Adata.h"
#include "BenchEngine.h"
#include "EnginePorts.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "LargeSite.h"
#include "ProcessCpu.h"
#include "ScriptedConsole.h"
#include "TestLogbookHost.h"
#include "TxtFile.h"
#include "TypedTables.h"
#include "clock/HandleMessages.h"
#include "logging.h"
#include "tablestore/TableStore.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>
#include <unistd.h>

namespace {

// Counts the logbook lines it is told.
class TCountingSubscriber : public TLogbookSubscriber {
public:
    bool TakesLogbookLine(int) const override { return true; }
    bool SendLogbookLine(const QString &, int) override
    {
        ++lines;
        return true;
    }
    int lines = 0;
};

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
    TTestLogbookHost host;
    TLogbook logbook(host, &log);
    logbook.SetViews(LogbookViewsOf(views));
    TCountingSubscriber subscriber;
    logbook.SetSubscriber(&subscriber);
    tKuvTimeMachine machine;
    machine.SetState(LogbookState::Start);
    machine.DoState = [&](tKuvTimeMachine *m) { logbook.MachineStep(m); };

    // A storm: each alarm writes several entries and diagnostic lines, queued a tick's worth at a
    // time as machines would, and the machine steps in between.
    const int entries = 20000;
    const int perTick = 20;
    QElapsedTimer t;
    t.start();
    for (int queued = 0; queued < entries || logbook.LogbookQueueLength() > 0 || DiagnosticLineCount() > 0;) {
        for (int i = 0; i < perTick && queued < entries; ++i, ++queued) {
            logbook.QueueLogbookEntry(queued % 99 + 1, queued % 20000 + 1, queued % 200 + 1, Now(), Now(), 0, 9,
                                      QStringLiteral("Monteur opgeroepen"), QString(), QString());
            LogDebug(QStringLiteral("Oproep %1").arg(queued), queued % 99 + 1, QStringLiteral("tmOproep"));
        }
        machine.Tick();
    }
    const double seconds = t.elapsed() / 1000.0;
    std::printf("%-48s %8.0f /s  (target >= 500)\n", "logbook entries written", entries / seconds);
    std::printf("%-48s %8d\n", "logbook lines handed to the subscribers", subscriber.lines);
    FreeDiagnosticList();
}

// The engine's CPU time over 60 s after it has settled, printed as a share of one core. The
// caller's events are handled meanwhile, so that a peer it holds keeps its conversations.
void measureIdleShare(QProcess &engine, const char *label)
{
    WaitHandlingMessages(10000); // past the start and the first refreshes
    const double before = ProcessCpuSeconds(engine.processId());
    QElapsedTimer t;
    t.start();
    WaitHandlingMessages(60000);
    const double used = ProcessCpuSeconds(engine.processId()) - before;
    const double wall = t.elapsed() / 1000.0;
    std::printf("%-48s %8.3f s of %.0f s = %.2f %% of one core  (target < 1 %%)\n", label, used, wall,
                100.0 * used / wall);
    std::printf("%s %%: %.2f\n", label, 100.0 * used / wall);
}

void stopEngine(QProcess &engine)
{
    engine.terminate();
    if (!engine.waitForFinished(60000))
        std::printf("the engine did not end within 60 s of its stop\n");
}

void measureIdle(const QString &root, const QString &data)
{
    QProcess engine;
    StartBenchEngine(engine, root, data);
    measureIdleShare(engine, "engine CPU time idle");
    stopEngine(engine);
}

// The anonymous operator, whom the station logs in at its start, and a local alarm that waits for
// its acknowledgement: the engine brings its station window up by itself once that login is done.
void addStationOperatorAndWaitingAlarm(const QString &data)
{
    TDatabase db(data);
    db.open();
    TTableOf<Tbl::Operator> operators(&db);
    operators.open();
    operators.insert();
    operators.fieldByName(Tbl::Operator::OperatorNummer).setValue(1);
    operators.fieldByName(Tbl::Operator::Naam).setValue(QStringLiteral("--"));
    operators.fieldByName(Tbl::Operator::Wachtwoord).setValue(QString());
    operators.fieldByName(Tbl::Operator::Bevoegdheden).setValue(0);
    operators.post();
    operators.close();
    TTableOf<Tbl::Statlok> lok(&db);
    lok.open();
    lok.insert();
    lok.fieldByName(Tbl::Statlok::AlarmVolgnummer).setValue(1);
    lok.fieldByName(Tbl::Statlok::Datum).setValue(QDate::currentDate());
    lok.fieldByName(Tbl::Statlok::Tijd).setValue(QTime::currentTime());
    lok.fieldByName(Tbl::Statlok::AlarmSysNummer).setValue(1);
    lok.fieldByName(Tbl::Statlok::Memo).setValue(QStringLiteral("Pomp 2 loopt warm"));
    lok.post();
    lok.close();
    db.close();
}

// The console links as it does at its start and asks for the channels in use; false when the
// engine never served its conversation or did not answer on the console's own.
bool linkConsole(ScriptedConsole &console)
{
    QElapsedTimer t;
    t.start();
    while (!console.Link()) {
        if (t.elapsed() > 60000)
            return false;
        WaitHandlingMessages(250);
    }
    WaitHandlingMessages(10000, [&] { return console.engineOpened > 0; });
    console.Send(QStringLiteral("GiveUsedPorts"));
    return console.engineOpened == 1 && console.received.value(0).startsWith(QLatin1String("Ports,"));
}

void measureIdleWithStationAndConsole(const QString &root, const QString &data)
{
    addStationOperatorAndWaitingAlarm(data);
    QProcess engine;
    StartBenchEngine(engine, root, data);
    ScriptedConsole console;
    if (!linkConsole(console)) {
        std::printf("the console did not link with the engine\n");
        stopEngine(engine);
        return;
    }
    measureIdleShare(engine, "engine CPU idle with station and console");
    if (console.engineClosed != 0 || !console.client.Linked())
        std::printf("the console's link with the engine broke while idle\n");
    stopEngine(engine);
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
    // The console peer's conversations live where the engine's do.
    qputenv("XDG_RUNTIME_DIR", QDir(root.path()).filePath(QStringLiteral("rt")).toLocal8Bit());
    qputenv("KUV_CONFIG", QDir(root.path()).filePath(QStringLiteral("kuv.ini")).toLocal8Bit());
    BuildLargeSite(data);
    // Fixed ports would meet the engines of other benches and tests on the machine.
    WriteFreeEnginePorts(data);
    measureEntries(data);
    if (!QCoreApplication::arguments().contains(QStringLiteral("--no-idle"))) {
        measureIdle(root.path(), data);
        measureIdleWithStationAndConsole(root.path(), data);
    }
    return 0;
}
