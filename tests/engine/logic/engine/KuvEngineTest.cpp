// The engine made in the test, with no window: its start sequence on a private database, the
// module list, the stop and the start-up repairs, and what it asks of its window layer.
#include "KuvEngine.h"
#include "Adata.h"
#include "EnginePorts.h"
#include "FakeClock.h"
#include "FakeEngineWindow.h"
#include "HeldWriteLock.h"
#include "KuvTimeMachine.h"
#include "ReadOnlyPath.h"
#include "SchemaTables.h"
#include "ShownLines.h"
#include "TempKuvEnvironment.h"
#include "TestChild.h"
#include "TestDatabase.h"
#include "Tvx_Ini.h"
#include "TypedTables.h"
#include "Watchdog.h"
#include "application/ApplicationTitle.h"
#include "frmComm.h"
#include "logging.h"
#include "settings/PlatformConfig.h"
#include "widgets/TVXButton.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class KuvEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestDatabase(env.DataDir()));
        ports = WriteFreeEnginePorts(env.DataDir());
        ASSERT_NE(ports.oi, 0);
    }

    std::unique_ptr<TKuvEngine> make(const QStringList &args = {"kuvmeld"})
    {
        auto engine = std::make_unique<TKuvEngine>(window);
        engine->terminateProcess = [this](int code) { terminatedWith = code; };
        // No gateway is started from a test.
        engine->startProgram = [](const QString &, const QStringList &) { return qint64(0); };
        engine->Start(args);
        return engine;
    }

    QString ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }

    // The module lines of the engine's five timer machines, in the order the hub registers them.
    static QStringList machineLines() { return {"Oproepen", "Logging", "CheckCall", "Sockets", "e-mail"}; }
    // One tick of every timer machine, as their timers would give it.
    static void tickMachines(TKuvEngine &engine)
    {
        for (tKuvTimeMachine *m :
             {engine.tmmOproep, engine.tmmlogboek, engine.tmmCheckCall, engine.tmmSockets, engine.tmMail})
            m->Tick();
    }

    TempKuvEnvironment env;
    FakeEngineWindow window; // outlives the engines the cases make
    EnginePorts ports;
    int terminatedWith = -1;
};

TEST_F(KuvEngineTest, TheIpArgumentSetsTheGatewayPortForThisRunOnly)
{
    // No link port in the file: the engine puts its default there, never the argument's. Nothing
    // reaches the gateway here (its machine does not tick), so the default port is not used.
    QFile::remove(ini());
    IniWriteInteger(ini(), "IP", "OIPort", ports.oi);
    struct Case {
        const char *arg;
        int port;
        bool logged; // a value that is no port is ignored, and said
    } cases[] = {{"IP8140", 8140, false},  {"ip8140", 8140, false},  {"IP81", 8131, false},
                 {"IPx140", 8131, true},   {"IP0000", 8131, true},   {"IP-001", 8131, true},
                 {"IP81409", 8140, false}, {"IP70000", 7000, false}, {"", 8131, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        auto engine = make({"kuvmeld", c.arg});
        ASSERT_FALSE(engine->Terminated());
        EXPECT_EQ(engine->GatewayPort(), c.port);
        EXPECT_EQ(PendingDiagnosticLines().filter("Gateway port argument ignored").size(), c.logged ? 1 : 0);
        EXPECT_EQ(engine->OpenInterfacePort(), ports.oi);
        EXPECT_EQ(IniReadInteger(ini(), "IP", "IntPort", 0), 8131);
        EXPECT_EQ(IniReadInteger(ini(), "Local", "Autostart", -1), -1);
    }
}

TEST_F(KuvEngineTest, PortsAndAutostartComeFromKuvLocalIni)
{
    IniWriteInteger(ini(), "Local", "Autostart", 1);
    auto engine = make();
    EXPECT_EQ(engine->OpenInterfacePort(), ports.oi);
    EXPECT_EQ(engine->GatewayPort(), ports.link);
    EXPECT_TRUE(engine->AutostartKuvLocal());
}

// "Autostart" is read under "LOCAL" and written under "Local", and the field interface writes
// both spellings too: one section. A value that cannot be used falls back to off, and is said.
TEST_F(KuvEngineTest, AutostartIsFoundInEitherSpellingAndABadValueIsSaid)
{
    struct Case {
        const char *name;
        const char *lines; // after the ports, which every case has
        bool autostart;
        int said; // lines naming Autostart in the log
    } cases[] = {
        {"second of two spellings", "[LOCAL]\r\nWDid=2\r\n[Local]\r\nAutostart=1\r\n", true, 0},
        {"first of two spellings", "[Local]\r\nAutostart=1\r\n[LOCAL]\r\nWDid=2\r\n", true, 0},
        {"off", "[LOCAL]\r\nAutostart=0\r\n", false, 0},
        {"not set", "[LOCAL]\r\nWDid=2\r\n", false, 1},
        {"no number", "[Local]\r\nAutostart=yes\r\n", false, 1},
        {"out of range", "[Local]\r\nAutostart=2\r\n", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[IP]\r\nOIPort=%1\r\nIntPort=%2\r\n").arg(ports.oi).arg(ports.link).toLatin1() +
                c.lines);
        f.close();
        auto engine = make();
        ASSERT_FALSE(engine->Terminated());
        EXPECT_EQ(engine->AutostartKuvLocal(), c.autostart);
        EXPECT_EQ(PendingDiagnosticLines().filter("Autostart").size(), c.said)
            << PendingDiagnosticLines().join('\n').toStdString();
    }
}

TEST_F(KuvEngineTest, WithoutKuvLocalIniTheDefaultPortsAreWrittenAndUsed)
{
    // A check run reads and writes the file as every start does, and listens on nothing.
    QFile::remove(ini());
    auto engine = make({"kuvmeld", "CHECKDB"});
    EXPECT_EQ(engine->ExitCode(), 0);
    EXPECT_EQ(engine->OpenInterfacePort(), 8132);
    EXPECT_EQ(engine->GatewayPort(), 8131);
    EXPECT_EQ(IniReadInteger(ini(), "IP", "OIPort", 0), 8132);
    EXPECT_EQ(IniReadInteger(ini(), "IP", "IntPort", 0), 8131);
    EXPECT_EQ(IniReadInteger(ini(), "Local", "Autostart", -1), -1);
}

TEST_F(KuvEngineTest, TheMarkerStandsBesideTheDataFolder)
{
    const QString programFiles = PlatformConfig().Path(PlatformConfig::kPathProgramFiles);
    struct Case {
        QString dir;
        QString marker;
    } cases[] = {
        {"/srv/kuv/data/", "/srv/kuv/meld.act"},           {"/srv/kuv/Data", "/srv/kuv/meld.act"},
        {"/srv/KUV/DATA/x", "/srv/KUV/meld.act"}, // the case of the path is kept
        {"/srv/kuv/database", programFiles + "/meld.act"}, // "data" only as a whole component
        {"/srv/database/Data/", "/srv/database/meld.act"}, {"/srv/kuv/site", programFiles + "/meld.act"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TKuvEngine::MarkerPathFor(c.dir), c.marker) << c.dir.toStdString();

    auto engine = make();
    EXPECT_EQ(engine->MarkerPath(), QDir(env.Root()).filePath("kuv/meld.act"));
    EXPECT_TRUE(QFile::exists(engine->MarkerPath()));
    engine.reset();
    EXPECT_FALSE(QFile::exists(QDir(env.Root()).filePath("kuv/meld.act"))); // gone with the engine
}

TEST_F(KuvEngineTest, TheModuleCountIsACounterNotAFreeLineAllocator)
{
    auto engine = make();
    const QStringList machines = machineLines();
    EXPECT_EQ(engine->ModuleLines(), machines);
    const int a = engine->RegisterModule("A");
    const int b = engine->RegisterModule("B");
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 7);
    engine->SetModuleStatus(b, "B busy");
    engine->SetModuleStatus(0, "ignored");
    engine->UnregisterModule(a);
    EXPECT_EQ(engine->ModuleLines(), (machines + QStringList{"", "B busy"}));
    // The next module takes the line after the count, which is B's line.
    EXPECT_EQ(engine->RegisterModule("C"), 7);
    EXPECT_EQ(engine->ModuleLines(), (machines + QStringList{"", "C"}));
    engine->UnregisterModule(-1); // lowers the count all the same
    EXPECT_EQ(engine->ModuleCount(), 6);
}

TEST_F(KuvEngineTest, AStopWaitsForTheModulesAndIsForcedAfter120Seconds)
{
    FakeClock clock;
    auto engine = make();
    engine->RegisterModule("Stuck");
    engine->BeginShutdown();
    EXPECT_TRUE(engine->Stopping());
    EXPECT_TRUE(engine->CloseTimer->isActive());
    const QDateTime began = engine->StopTime();
    engine->BeginShutdown(); // a second stop keeps the first stop's time
    EXPECT_EQ(engine->StopTime(), began);

    clock.advanceSeconds(120);
    engine->CloseTimerTimer();
    EXPECT_EQ(terminatedWith, -1); // still waiting at 120 s
    EXPECT_TRUE(engine->CloseTimer->isActive());
    clock.advance(1);
    engine->CloseTimerTimer();
    EXPECT_EQ(terminatedWith, 2); // forced: the marker stays
    EXPECT_TRUE(QFile::exists(engine->MarkerPath()));
    // ...and the log says why the engine ended that way.
    QFile log(QDir(env.DataDir()).filePath("KUVMELD.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains("Forced stop: not every machine ended within 120 s"));
}

TEST_F(KuvEngineTest, AStopWithEveryModuleLineBlankEndsAtTheNextTick)
{
    FakeClock clock;
    auto engine = make();
    const QString log = QDir(env.DataDir()).filePath("KUVMELD.LOG");
    engine->BeginShutdown();
    // Each machine ends at its next step (the logbook machine once it wrote what is queued) and
    // leaves its line.
    for (int i = 0; i < 10 && !engine->ModuleLines().join("").isEmpty(); ++i)
        tickMachines(*engine);
    EXPECT_EQ(engine->ModuleLines().join("").trimmed(), "");
    engine->Logbook().QueueLogbookEntry(0, 0, 0, clock.localNow(), clock.localNow(), 0, 15, "late entry", "", "");
    engine->CloseTimerTimer();
    EXPECT_TRUE(engine->Terminated());
    EXPECT_EQ(terminatedWith, -1);
    EXPECT_EQ(engine->Logbook().LogbookQueueLength(), 0); // written before the tables closed
    const QStringList lines = QString::fromLatin1([&] {
                                  QFile f(log);
                                  f.open(QIODevice::ReadOnly);
                                  return f.readAll();
                              }())
                                  .split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(";;;Einde Kuvmeld;"));
    EXPECT_EQ(lines.filter("Shutting down ...").size(), 1) << lines.join("\n").toStdString();

    TDatabase db(env.DataDir());
    db.open();
    TTableOf<Tbl::Logboek> logboek(&db);
    logboek.open();
    EXPECT_TRUE(logboek.locate(Tbl::Logboek::Gebeurtenis, {"late entry"}));
}

// The stop lets the data module go: no control tick may come after it, neither from the timer
// still running nor from a tick whose receiver waited while the stop finished (a tick then read the
// freed data module, which the sanitizers caught as the engine ended with code 1 after SIGTERM).
TEST_F(KuvEngineTest, NoControlTickComesAfterTheStopLetTheDataGo)
{
    for (const bool stopInsideATick : {false, true}) {
        SCOPED_TRACE(stopInsideATick ? "the stop finishes inside a tick" : "the stop finishes between ticks");
        FakeClock clock;
        auto engine = make();
        ASSERT_TRUE(engine->ControlTimer->isActive());
        int ticksWithoutData = 0;
        bool stopping = false;
        QObject::connect(engine.get(), &TKuvEngine::controlTick, engine.get(), [&] {
            if (!engine->Data())
                ++ticksWithoutData;
            if (stopInsideATick && stopping && !engine->Terminated())
                engine->CloseTimerTimer(); // as a nested wait of the receiver would let it run
        });
        engine->BeginShutdown();
        for (int i = 0; i < 10 && !engine->ModuleLines().join("").trimmed().isEmpty(); ++i)
            tickMachines(*engine);
        stopping = true;
        if (stopInsideATick)
            engine->ControlTimerTimer();
        else
            engine->CloseTimerTimer();
        ASSERT_TRUE(engine->Terminated());
        EXPECT_FALSE(engine->ControlTimer->isActive());
        EXPECT_EQ(ticksWithoutData, 0);
    }
}

TEST_F(KuvEngineTest, TheExceptionHandlerWritesItsLineAndEndsTheProgram)
{
    struct Case {
        std::function<void()> raise;
        const char *line;
        QStringList shown; // the errors the window shows
    } cases[] = {
        {[] { throw EDBEngineError(DbErr::keyViolation, "Key violation", "Alarm"); },
         "<BDEError><Key violation Table: Alarm><EDBEngineError>",
         {"Error opening database (Database Engine)\r\nKey violation Table: Alarm"}},
        {[] { throw EKuvDbError("no link"); },
         "<KuvDbError><no link><EKuvDbError>",
         {"Error opening database (Application Data)\r\nno link"}},
        {[] { throw std::runtime_error("odd"); }, "><odd><std::runtime_error>", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto engine = make();
        window.errors.clear();
        try {
            c.raise();
        } catch (const std::exception &e) {
            const char *cls = dynamic_cast<const EDBEngineError *>(&e) ? "EDBEngineError"
                : dynamic_cast<const EKuvDbError *>(&e)                ? "EKuvDbError"
                                                                       : "std::runtime_error";
            engine->EngineExceptionHandler(&e, cls);
        }
        EXPECT_TRUE(engine->Terminated());
        QFile f(QDir(env.DataDir()).filePath("KUVMELD.LOG"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString last = QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts).last();
        EXPECT_TRUE(last.endsWith(QString::fromLatin1(c.line) + ";")) << last.toStdString();
        EXPECT_EQ(window.errors, c.shown);
    }
}

// The rebuild runs in the window layer in the mode its reason asks for: the operator's check, the
// automatic check, and the silent one after a start whose engine did not stop in order.
TEST_F(KuvEngineTest, EachRebuildRunsThroughTheWindowInItsMode)
{
    const QString marker = QDir(env.Root()).filePath("kuv/meld.act");
    struct Case {
        const char *name;
        QStringList args;
        bool markerLeft; // by an engine that did not stop in order
        int mode;
        bool runs; // the engine runs on after it
    } cases[] = {
        {"operator's check", {"kuvmeld", "CHECKUSER"}, false, RebuildMode::Manual, false},
        {"automatic check", {"kuvmeld", "checkdb"}, false, RebuildMode::Automatic, false},
        {"after an unclean stop", {"kuvmeld"}, true, RebuildMode::Silent, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.markerLeft)
            QFile(marker).open(QIODevice::WriteOnly);
        window.rebuilds.clear();
        auto engine = make(c.args);
        EXPECT_EQ(window.rebuilds, QList<int>{c.mode});
        EXPECT_EQ(engine->Terminated(), !c.runs);
        EXPECT_EQ(engine->ExitCode(), 0);
    }
    // A start on a database that needs nothing rebuilds nothing.
    window.rebuilds.clear();
    auto engine = make();
    EXPECT_TRUE(window.rebuilds.isEmpty());
}

TEST_F(KuvEngineTest, TheWindowMakesTheOperatorsFormsOnceTheDataIsOpenAndGivesTheVersion)
{
    window.version = {"5.4.0.0", "5.4"};
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    EXPECT_EQ(window.operatorForms, QList<bool>{true});
    EXPECT_EQ(engine->FullVersionText(), "5.4.0.0");
    EXPECT_EQ(ApplicationTitle(), "KUVmeld (5.4.0.0)");
    EXPECT_EQ(PendingDiagnosticLines().filter("Kuvmeld versie:5.4.0.0").size(), 1);
    TTableOf<Tbl::Version> version(&engine->Data()->Database());
    version.open();
    ASSERT_TRUE(version.locate(Tbl::Version::ModuleNaam, {"KUVmeld"}));
    EXPECT_EQ(version.fieldByName(Tbl::Version::VersionInfo).asString(), "5.4");
    window.operatorForms.clear();
    auto check = make({"kuvmeld", "CHECKDB"}); // refused: this engine holds the database
    EXPECT_TRUE(window.operatorForms.isEmpty());
}

// What stops a start is shown to the person at the machine, in the window layer.
TEST_F(KuvEngineTest, ACheckRefusedBecauseAnEngineRunsIsShown)
{
    auto first = make();
    ASSERT_FALSE(first->Terminated());
    auto check = make({"kuvmeld", "CHECKDB"});
    EXPECT_NE(check->ExitCode(), 0);
    EXPECT_EQ(window.messages, QStringList{"KuvMeld must be closed before rebuilding the database"});
    EXPECT_TRUE(window.rebuilds.isEmpty());
}

TEST_F(KuvEngineTest, OldVersionsLoseTheCallBackOfSpeechReporters)
{
    struct Case {
        const char *stored; // nullptr: no row
        bool reset;
    } cases[] = {{nullptr, true},     {"3.9.0.0", true}, {"4.0.10.0", true}, {"4.0.11", true},
                 {"4.0.11.0", false}, {"5.2", false},    {"4.1.0.0", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        {
            TDatabase db(env.DataDir());
            db.open();
            TTableOf<Tbl::Version> version(&db);
            TTableOf<Tbl::Servman> servman(&db);
            version.open();
            version.emptyTable();
            if (c.stored) {
                version.insert();
                version.fieldByName(Tbl::Version::ModuleNaam).setValue("KUVmeld");
                version.fieldByName(Tbl::Version::VersionInfo).setValue(c.stored);
                version.post();
            }
            servman.open();
            servman.emptyTable();
            const int rows[][3] = {{1, 9, 1}, {2, 10, 1}, {3, 11, 1}, {4, 1, 1}, {5, 9, 0}};
            for (const auto &r : rows) {
                servman.insert();
                servman.fieldByName(Tbl::Servman::ServicemanNummer).setValue(r[0]);
                servman.fieldByName(Tbl::Servman::ReporterID).setValue(r[1]);
                servman.fieldByName(Tbl::Servman::Terugbellen).setValue(r[2]);
                servman.post();
            }
        }
        auto engine = make();
        ASSERT_FALSE(engine->Terminated());
        auto *servman = engine->Data()->tbServMan;
        servman->refresh();
        QList<int> flags;
        for (servman->first(); !servman->eof(); servman->next())
            flags << servman->fieldByName(Tbl::Servman::Terugbellen).asInteger();
        EXPECT_EQ(flags, c.reset ? (QList<int>{0, 0, 0, 1, 0}) : (QList<int>{1, 1, 1, 1, 0}));
    }
}

TEST_F(KuvEngineTest, ATimerMachineWhoseStepFailsIsLoggedOnceAndRunsOn)
{
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    int steps = 0;
    engine->tmmCheckCall->SetState(3);
    engine->tmmCheckCall->DoState = [&](tKuvTimeMachine *) {
        ++steps;
        throw EDBEngineError(DbErr::keyViolation, "Key violation", "STATOPR.DB");
    };
    engine->tmmCheckCall->SetEnabled(true);
    ShownLines shown;
    engine->tmmCheckCall->Tick();
    engine->tmmCheckCall->Tick();
    EXPECT_EQ(steps, 2); // tried again at the next tick
    EXPECT_TRUE(engine->tmmCheckCall->Enabled());
    EXPECT_EQ(shown.Count("tmmCheckCall step failed in state 3: Key violation Table: STATOPR.DB"), 1);
    EXPECT_FALSE(engine->Terminated());
}

// Another program's write holds the database: the engine's one thread waits only briefly, the
// step keeps its work and logs once, and a later tick does it once the other is through.
TEST_F(KuvEngineTest, AStepThatFindsTheDatabaseHeldGivesTheThreadBackAndIsDoneLater)
{
    FakeClock clock;
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    EXPECT_EQ(engine->Data()->Database().busyTimeout(), TKuvData::kStepBusyTimeoutMs);
    engine->Logbook().Clear();
    FreeDiagnosticList();
    CreateDiagnosticList();
    engine->Logbook().QueueLogbookEntry(0, 0, 0, clock.localNow(), clock.localNow(), 0, 15, "while held", "", "");
    engine->tmmlogboek->SetState(LogbookState::CheckQueue);
    {
        HeldWriteLock other(env.DataDir());
        ASSERT_TRUE(other.Held());
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < 3; ++i) {
            engine->tmmlogboek->Tick();
            clock.advanceSeconds(1);
        }
        EXPECT_LT(waited.elapsed(), 5000); // one wait of the default is ten seconds
        EXPECT_EQ(engine->Logbook().LogbookQueueLength(), 1);
        EXPECT_EQ(PendingDiagnosticLines().filter("Logbook write failed, 1 entries kept: database is locked").size(),
                  1);
    }
    for (int i = 0; i < 3; ++i)
        engine->tmmlogboek->Tick();
    EXPECT_EQ(engine->Logbook().LogbookQueueLength(), 0);
    auto *logboek = engine->Data()->tbLogBoek;
    logboek->refresh();
    EXPECT_TRUE(logboek->locate(Tbl::Logboek::Gebeurtenis, {"while held"}));
}

// The call-out and check-call machines are made before the hub, and reach it through the engine:
// the call-out's tick is the hub's heartbeat, and the stop flag they read is the engine's.
TEST_F(KuvEngineTest, TheMachinesMadeBeforeTheHubReachItAndTheEnginesStop)
{
    FakeClock clock;
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    ASSERT_NE(engine->Comm(), nullptr);
    clock.advanceSeconds(30);
    engine->tmmOproep->Tick();
    EXPECT_EQ(engine->Comm()->Heartbeat(), clock.utcNow());
    const QList<tKuvTimeMachine *> machines{engine->tmmOproep, engine->tmmCheckCall, engine->tmmSockets};
    for (tKuvTimeMachine *m : machines)
        ASSERT_GT(m->Module, 0) << m->objectName().toStdString();
    engine->BeginShutdown();
    for (tKuvTimeMachine *m : machines) {
        m->Tick();
        EXPECT_EQ(m->Module, -1) << m->objectName().toStdString();
    }
}

TEST_F(KuvEngineTest, TheWatchdogIsMadeOnceAndOwnedByTheEngine)
{
    auto engine = make();
    // The hub asked for it when it was made; every later request gets the same one.
    TWatchdog *watchdog = engine->Watchdog();
    ASSERT_NE(watchdog, nullptr);
    EXPECT_EQ(engine->StartWatchdog(10), watchdog);
    EXPECT_EQ(engine->StartWatchdog(20), watchdog);
    EXPECT_EQ(watchdog->parent(), nullptr); // one owner: no Qt parent beside the engine's own pointer
    QPointer<TWatchdog> alive(watchdog);
    engine.reset();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(KuvEngineTest, AResetEndsTheCallOutOfItsAlarmOnly)
{
    {
        TDatabase db(env.DataDir());
        db.open();
        InsertRow<Tbl::Alarm>(
            db, {{Tbl::Alarm::Lokatiecode, 3}, {Tbl::Alarm::Alarmcode, 4}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        InsertRow<Tbl::Statopr>(db,
                                {{Tbl::Statopr::AlarmVolgNummer, 7},
                                 {Tbl::Statopr::Lokatiecode, 3},
                                 {Tbl::Statopr::Alarmcode, 4},
                                 {Tbl::Statopr::OproepState, 20},
                                 {Tbl::Statopr::LogboekVolgnummer, 70},
                                 {Tbl::Statopr::OIText, "pomp 3"}});
        InsertRow<Tbl::Statopr>(db,
                                {{Tbl::Statopr::AlarmVolgNummer, 8},
                                 {Tbl::Statopr::OproepState, 20},
                                 {Tbl::Statopr::LogboekVolgnummer, 80}});
        for (int alarm : {7, 7, 8})
            InsertRow<Tbl::Statcomm>(db, {{Tbl::Statcomm::AlarmVolgnummer, alarm}, {Tbl::Statcomm::Priority, 1}});
    }
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    const int alarmSysNr = [&] {
        auto *alarm = engine->Data()->tbAlarm;
        alarm->locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {3, 4});
        return alarm->fieldByName(Tbl::Alarm::AlarmSysNr).asInteger();
    }();
    engine->Logbook().Clear();
    FreeDiagnosticList();
    CreateDiagnosticList();
    auto states = [&] {
        QList<int> out;
        auto *statopr = engine->Data()->tbStatOpr;
        statopr->refresh();
        for (statopr->first(); !statopr->eof(); statopr->next())
            out << statopr->fieldByName(Tbl::Statopr::OproepState).asInteger();
        return out;
    };
    auto jobs = [&] {
        QList<int> out;
        auto *statcomm = engine->Data()->tbCommStatComm;
        statcomm->refresh();
        for (statcomm->first(); !statcomm->eof(); statcomm->next())
            out << statcomm->fieldByName(Tbl::Statcomm::AlarmVolgnummer).asInteger();
        std::sort(out.begin(), out.end());
        return out;
    };

    // An alarm whose status row is gone: no other alarm is touched, and the miss is logged.
    engine->ResetAlarmCallOut(9);
    EXPECT_EQ(states(), (QList<int>{20, 20}));
    EXPECT_EQ(jobs(), (QList<int>{7, 7, 8}));
    EXPECT_EQ(engine->Logbook().LogbookQueueLength(), 0);
    EXPECT_EQ(PendingDiagnosticLines().filter("Reset of alarm 9: no status row").size(), 1);

    engine->ResetAlarmCallOut(7, 5);
    EXPECT_EQ(states(), (QList<int>{255, 20}));
    EXPECT_EQ(jobs(), (QList<int>{-1, -1, 8}));
    ASSERT_EQ(engine->Logbook().LogbookQueueLength(), 1);
    engine->Logbook().FlushLogbookQueue();
    auto *logboek = engine->Data()->tbLogBoek;
    logboek->refresh();
    ASSERT_TRUE(logboek->locate(Tbl::Logboek::AlarmVolgnummer, {70}));
    EXPECT_EQ(logboek->fieldByName(Tbl::Logboek::SysActieNummer).asInteger(), 24);
    EXPECT_EQ(logboek->fieldByName(Tbl::Logboek::AlarmSysNr).asInteger(), alarmSysNr);
    EXPECT_EQ(logboek->fieldByName(Tbl::Logboek::OperatorNummer).asInteger(), 5);
    EXPECT_EQ(logboek->fieldByName(Tbl::Logboek::OIText).asString(), "pomp 3");
}

TEST_F(KuvEngineTest, ARefusedCheckKeepsTheMarkerAndEndsWithAnError)
{
    const QString marker = QDir(env.Root()).filePath("kuv/meld.act");
    QFile(marker).open(QIODevice::WriteOnly);
    {
        TestChild other("HoldDatabase", {env.DataDir()});
        ASSERT_TRUE(other.Start());
        auto engine = make({"kuvmeld", "CHECKDB"});
        EXPECT_TRUE(engine->Terminated());
        EXPECT_NE(engine->ExitCode(), 0);
        engine.reset();
        EXPECT_TRUE(QFile::exists(marker)); // the next start must still rebuild
        other.Tell("end");
    }
    auto engine = make({"kuvmeld", "CHECKDB"});
    EXPECT_EQ(engine->ExitCode(), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(KuvEngineTest, AStartThatCannotWriteEndsWithAnError)
{
    ReadOnlyPath readOnly(QDir(env.DataDir()).filePath("kuv.sqlite"));
    if (!readOnly.Active())
        GTEST_SKIP() << "no immutable files here";
    auto engine = make();
    EXPECT_TRUE(engine->Terminated());
    EXPECT_NE(engine->ExitCode(), 0);
}

TEST_F(KuvEngineTest, OneEnginePerDatabaseWhateverItsRuntimeFolder)
{
    auto first = make();
    ASSERT_FALSE(first->Terminated());
    const QString marker = first->MarkerPath();
    const QString otherRuntime = QDir(env.Root()).filePath("runtime2");
    QDir().mkpath(otherRuntime);
    env.Set("XDG_RUNTIME_DIR", otherRuntime);
    {
        auto second = make();
        EXPECT_TRUE(second->Terminated());
        EXPECT_EQ(second->ExitCode(), 0);
        QFile log(QDir(env.DataDir()).filePath("KUVMELD.LOG"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLatin1(log.readAll()).count("Another KuvMeld runs on the database"), 1);
        auto check = make({"kuvmeld", "CHECKDB"});
        EXPECT_TRUE(check->Terminated());
        EXPECT_NE(check->ExitCode(), 0);
    }
    EXPECT_TRUE(QFile::exists(marker)); // the second engines left the first one's marker
    first.reset();
    auto third = make();
    EXPECT_FALSE(third->Terminated()); // the lock went with the first engine
}

// The lock file is a data file like every other: the owner's only, whatever the umask.
TEST_F(KuvEngineTest, TheLockFileIsTheOwnersOnly)
{
    const QString lock = QDir(env.DataDir()).filePath("meld.lck");
    QFile::remove(lock);
    const mode_t old = ::umask(0);
    auto engine = make();
    ::umask(old);
    ASSERT_FALSE(engine->Terminated());
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
}

TEST_F(KuvEngineTest, AnUnusableRuntimeFolderIsLogged)
{
    const QString runtime = QDir(env.Root()).filePath("runtime-file");
    QDir().mkpath(runtime);
    QFile(QDir(runtime).filePath("kuv")).open(QIODevice::WriteOnly); // a file where the folder goes
    env.Set("XDG_RUNTIME_DIR", runtime);
    auto engine = make();
    EXPECT_EQ(
        PendingDiagnosticLines().filter("The runtime folder for the engine's named objects cannot be used").size(), 1);
}

} // namespace

namespace {

// A datagram socket in the test's own folder, standing in for the service manager's.
class NotifySocket {
public:
    explicit NotifySocket(TempKuvEnvironment &env) : m_path(QDir(env.Root()).filePath("notify"))
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, QFile::encodeName(m_path).constData(), sizeof(addr.sun_path) - 1);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        env.Set("NOTIFY_SOCKET", m_path);
    }
    ~NotifySocket() { ::close(m_fd); }

    // Every message waiting, in order.
    QStringList Messages()
    {
        QStringList out;
        char buf[512];
        for (ssize_t n; (n = ::recv(m_fd, buf, sizeof(buf), 0)) > 0;)
            out << QString::fromLatin1(buf, int(n)).trimmed();
        return out;
    }

private:
    QString m_path;
    int m_fd = -1;
};

TEST_F(KuvEngineTest, TheServiceManagerHearsReadyAndAliveOnlyWhileTheMachinesTick)
{
    NotifySocket manager(env);
    env.Set("WATCHDOG_USEC", "30000000");
    env.Set("WATCHDOG_PID", QString::number(::getpid()));
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    EXPECT_EQ(manager.Messages(), QStringList{"READY=1"});
    EXPECT_TRUE(engine->AliveTimer->isActive());
    EXPECT_EQ(engine->AliveTimer->interval(), 15000);

    engine->ServiceAliveTimer();
    EXPECT_EQ(manager.Messages(), QStringList{}); // no machine has ticked yet
    engine->tmmlogboek->Tick();
    engine->ServiceAliveTimer();
    EXPECT_EQ(manager.Messages(), QStringList{"WATCHDOG=1"});
    engine->ServiceAliveTimer();
    EXPECT_EQ(manager.Messages(), QStringList{}); // nothing ticked since

    engine->BeginShutdown();
    EXPECT_EQ(manager.Messages(), QStringList{"STOPPING=1"});
}

TEST_F(KuvEngineTest, WithoutAServiceManagerNothingIsSent)
{
    env.Unset("NOTIFY_SOCKET");
    env.Unset("WATCHDOG_USEC");
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    EXPECT_FALSE(engine->AliveTimer->isActive());
}

} // namespace

namespace {

// The rows of Lokatie in a copy of the database file alone, without the storage engine's log.
int LocationsInACopyOfTheFile(const QString &dataDir)
{
    QTemporaryDir copyDir;
    if (!QFile::copy(QDir(dataDir).filePath("kuv.sqlite"), QDir(copyDir.path()).filePath("kuv.sqlite")))
        return -1;
    TDatabase copy(copyDir.path());
    copy.open();
    TTableOf<Tbl::Lokatie> t(&copy);
    t.open();
    return t.recordCount();
}

// What the console writes while the engine runs reaches the database file at the next control tick,
// though the console stays connected.
TEST_F(KuvEngineTest, AControlTickPutsWhatOthersWroteIntoTheDatabaseFile)
{
    auto engine = make();
    ASSERT_FALSE(engine->Terminated());
    TDatabase console(env.DataDir());
    console.open();
    {
        TTableOf<Tbl::Lokatie> t(&console);
        t.open();
        for (int code = 301; code <= 320; ++code) {
            t.append();
            t.fieldByName(Tbl::Lokatie::Lokatiecode).setValue(code);
            t.post();
        }
    }
    const int before = LocationsInACopyOfTheFile(env.DataDir());
    tickMachines(*engine); // the engine's own machines write too
    engine->ControlTimerTimer();
    EXPECT_EQ(LocationsInACopyOfTheFile(env.DataDir()), before + 20);
}

} // namespace
