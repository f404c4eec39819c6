// The engine told to stop while its hub restarts the machines: after a link error to the gateway
// (the line sender's restart), when the supervision finds a channel without its machine, or when
// the console ends a hold of the ports. A restart pauses 5 s between stopping and starting the
// machines; a stop at any moment of that pause must end the engine in order: every module line
// released, no machine started again, and nothing freed under the pause that is still running.
#include "Adata.h"
#include "EnginePorts.h"
#include "FakeClock.h"
#include "FakeEngineWindow.h"
#include "KuvEngine.h"
#include "KuvTimeMachine.h"
#include "KuvmeldDdeLink.h"
#include "SchemaTables.h"
#include "SocketMachine.h"
#include "TempKuvEnvironment.h"
#include "TestDatabase.h"
#include "TimerDriver.h"
#include "TvxTimer.h"
#include "frmComm.h"
#include "logging.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

struct PauseCase {
    const char *name;
    qint64 stopAfterMs; // how far into the pause the stop comes
};

void PrintTo(const PauseCase &c, std::ostream *out) { *out << c.name << " (" << c.stopAfterMs << " ms)"; }

class StopDuringRestartTest : public ::testing::TestWithParam<PauseCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestDatabase(env.DataDir()));
        ASSERT_NE(WriteFreeEnginePorts(env.DataDir()).oi, 0);
    }

    void make()
    {
        engine = std::make_unique<TKuvEngine>(window);
        engine->terminateProcess = [this](int code) { terminatedWith = code; };
        engine->startProgram = [](const QString &, const QStringList &) { return qint64(0); };
        engine->Start({"kuvmeld"});
        ASSERT_FALSE(engine->Terminated());
        ASSERT_NE(engine->Comm(), nullptr);
    }

    // Channel 1 connected (option 1 field 1 below 4): the supervision wants a machine for it.
    void connectChannel1()
    {
        TDatabase db(env.DataDir());
        db.open();
        InsertRow<Tbl::Optie>(
            db, {{Tbl::Optie::OptieNummer, 1}, {Tbl::Optie::VeldNummer, 1}, {Tbl::Optie::DataVeldNummeriek, 0}});
    }

    void tickMachines()
    {
        for (tKuvTimeMachine *m :
             {engine->tmmOproep, engine->tmmlogboek, engine->tmmCheckCall, engine->tmmSockets, engine->tmMail})
            if (m->Enabled())
                m->Tick();
    }

    bool anyLine() const { return !engine->ModuleLines().join(QString()).trimmed().isEmpty(); }

    // Runs the restart; once the hub has stopped its machines and pauses, the engine is told to
    // stop at the case's moment of the pause, its machines take their steps and its close timer
    // looks (as their timers would meanwhile), and then the rest of the pause passes.
    void stopDuringPause(const std::function<void()> &restart)
    {
        const qint64 pause = TKuvComm::kRestartWaitMs;
        bool stopped = false;
        QTimer during;
        during.setInterval(0);
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (stopped || !engine->Comm() || !engine->Comm()->MachinesStopped())
                return;
            stopped = true;
            during.stop();
            clock.advance(GetParam().stopAfterMs);
            engine->BeginShutdown();
            for (int i = 0; i < 10; ++i)
                tickMachines();
            // The close timer comes by while the hub still pauses: the hub stays. Should the
            // engine end from here all the same, its own waits see time pass and the test
            // goes on to say so.
            QTimer time;
            time.setInterval(0);
            QObject::connect(&time, &QTimer::timeout, [&] { clock.advance(1000); });
            time.start();
            engine->CloseTimerTimer();
            time.stop();
            closedDuringPause = engine->Terminated() || !engine->Comm();
            clock.advance(pause - GetParam().stopAfterMs + 1);
        });
        during.start();
        restart();
        during.stop();
        ASSERT_TRUE(stopped) << "the hub never paused";
    }

    // After the pause: the machines' next steps release every line and the stop ends in order.
    void expectOrderlyEnd()
    {
        EXPECT_FALSE(closedDuringPause);
        for (int i = 0; i < 20 && anyLine(); ++i)
            tickMachines();
        DrainEvents();
        EXPECT_FALSE(anyLine()) << engine->ModuleLines().join(" | ").toStdString();
        EXPECT_TRUE(engine->Comm() == nullptr || engine->Comm()->Machines().isEmpty());
        clock.advance(500);
        engine->CloseTimerTimer();
        EXPECT_TRUE(engine->Terminated());
        EXPECT_EQ(terminatedWith, -1); // not forced
    }

    TempKuvEnvironment env;
    FakeEngineWindow window;
    FakeClock clock;
    std::unique_ptr<TKuvEngine> engine;
    QString markerPath;
    int terminatedWith = -1;
    bool closedDuringPause = false;
};

TEST_P(StopDuringRestartTest, AStopDuringTheLinkErrorRestartEndsTheEngineInOrder)
{
    connectChannel1();
    make();
    markerPath = engine->MarkerPath();
    ASSERT_EQ(engine->Comm()->Machines().size(), 1);
    // The line sender finds the link to the gateway broken: its step restarts the hub's machines.
    engine->LineSender()->LinkError = true;
    stopDuringPause([&] { engine->tmmSockets->Tick(); });
    EXPECT_TRUE(engine->Comm()->MachinesStopped()); // nothing started after the stop
    expectOrderlyEnd();
    engine.reset();
    EXPECT_FALSE(QFile::exists(markerPath)); // the next start rebuilds nothing
}

TEST_P(StopDuringRestartTest, AStopWhileTheSupervisionRestartsADeadChannelEndsTheEngineInOrder)
{
    make();
    markerPath = engine->MarkerPath();
    ASSERT_TRUE(engine->Comm()->Machines().isEmpty());
    // Channel 1 is connected, but no machine runs for it: the supervision restarts the machines.
    connectChannel1();
    stopDuringPause([&] { engine->Comm()->tmrCheckQX2Timer(); });
    EXPECT_TRUE(engine->Comm()->MachinesStopped());
    EXPECT_FALSE(engine->Comm()->tmrCheckQX2()->Enabled()); // no more supervision once stopping
    expectOrderlyEnd();
    engine.reset();
    EXPECT_FALSE(QFile::exists(markerPath)); // the next start rebuilds nothing
}

TEST_P(StopDuringRestartTest, AStopDuringTheConsolesEndOfHoldEndsTheEngineInOrder)
{
    connectChannel1();
    make();
    markerPath = engine->MarkerPath();
    ASSERT_EQ(engine->Comm()->Machines().size(), 1);
    // The console held the ports and now ends the hold: the machines stop and, after the pause,
    // would start again.
    stopDuringPause([&] { engine->ConsoleLink()->KuvmeldServConvExecuteMacro({QStringLiteral("EndHold")}); });
    EXPECT_TRUE(engine->Comm()->MachinesStopped());
    expectOrderlyEnd();
    engine.reset();
    EXPECT_FALSE(QFile::exists(markerPath)); // the next start rebuilds nothing
}

INSTANTIATE_TEST_SUITE_P(PauseMoments, StopDuringRestartTest,
                         ::testing::Values(PauseCase{"AtItsStart", 0}, PauseCase{"NearItsEnd", 4990}),
                         [](const ::testing::TestParamInfo<PauseCase> &info) { return info.param.name; });

} // namespace
