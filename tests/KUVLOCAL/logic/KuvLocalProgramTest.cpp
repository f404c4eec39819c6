// The program object in a private world: its start on the site's database, option 24, the
// watchdog line, the monitor's hold, the address clash shown, and the exception handler's end.
#include "FakeClock.h"
#include "FakeNetworkMachine.h"
#include "KuvLocal.h"
#include "KuvMeldLink.h"
#include "KuvTimeMachine.h"
#include "LocalLog.h"
#include "OptionCatalogue.h"
#include "PendingAlarms.h"
#include "SchemaTables.h"
#include "SocketMachine.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

class KuvLocalProgram : public ::testing::Test {
protected:
    void makeSite()
    {
        TDatabase db(env.DataDir());
        db.open();
        CreateSchemaTables(db);
    }
    bool start()
    {
        program = std::make_unique<TKuvLocal>([this](INetworkHost &, const TKuvLocalSettings &, int netType) {
            if (netType == TKuvLocalSettings::kDupline && !makeDupline)
                return std::unique_ptr<TFakeNetworkMachine>();
            auto m = std::make_unique<TFakeNetworkMachine>();
            (netType == TKuvLocalSettings::kDupline ? dupline : machine) = m.get();
            return m;
        });
        program->EndProgram = [this](int code) { endCode = code; };
        return program->Start({"kuvlocal"});
    }
    // The program's link once the engine has answered its request for the output list.
    TKuvMeldLink &outputListAnswered()
    {
        TKuvMeldLink &link = program->Link();
        link.RequestOutputList();
        for (const QString &line : link.QueuedLines())
            link.LineSent(line);
        link.HandleLine("OK");
        return link;
    }
    std::optional<int> option(int field)
    {
        TDatabase db(env.DataDir());
        db.open();
        TTableOf<Tbl::Optie> t(&db);
        t.open();
        return OptionCatalogue::FindNumeric(t, OptionCatalogue::LocalRecover, field, OptionCatalogue::Local);
    }
    QString log() const { return program->LocalLog().FileName(); }

    TempKuvEnvironment env;
    std::unique_ptr<TKuvLocal> program;
    TFakeNetworkMachine *machine = nullptr; // NuDam
    TFakeNetworkMachine *dupline = nullptr;
    bool makeDupline = true; // false: this program has no Dupline machine
    int endCode = -1;
};

TEST_F(KuvLocalProgram, StartsOnTheSiteWithOption24AndTheMachineAtStateZero)
{
    makeSite();
    ASSERT_TRUE(start()) << program->StartError().toStdString();
    EXPECT_EQ(option(OptionCatalogue::RecoverOn), 0);
    EXPECT_EQ(option(OptionCatalogue::RecoverSeconds), 2);
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->restarts, QList<int>({0}));
    EXPECT_EQ(program->WatchdogLine(), "[KUV WD 09]");
    program->SetGeneralRecover(true);
    program->SetRecoverDelayText("7");
    program->SetRecoverDelayText("7x"); // half typed: kept as it was
    EXPECT_EQ(option(OptionCatalogue::RecoverOn), 1);
    EXPECT_EQ(option(OptionCatalogue::RecoverSeconds), 7);
    EXPECT_EQ(program->RecoverDelaySeconds(), 7);
}

TEST_F(KuvLocalProgram, TheIdNamesTheWatchdogAndTheOutputRequest)
{
    makeSite();
    ASSERT_TRUE(IniWriteInteger(QDir(env.DataDir()).filePath("KUVLOCAL.INI"), "LOCAL", "WDid", 3));
    ASSERT_TRUE(start());
    EXPECT_EQ(program->WatchdogLine(), "[KUV WD 09 3]");
    program->Link().RequestOutputList();
    EXPECT_EQ(program->Link().QueuedLines(), QStringList({"[KUV GETDB 3]"}));
}

TEST_F(KuvLocalProgram, EndsWithItsReasonWithoutADatabaseOrATable)
{
    EXPECT_FALSE(start());
    EXPECT_TRUE(program->StartError().startsWith("Error while connecting to database"));
    {
        TDatabase db(env.DataDir());
        db.open();
        CreateSchemaTables(db, {Tbl::ND_Mod::Table, Tbl::ND_Input::Table});
    }
    EXPECT_FALSE(start());
    EXPECT_EQ(program->StartError(),
              "Error opening database: \rUnable to link table: " + Tbl::Lokatie::Table.FileName() + ", tblLokatie (2)");
}

TEST_F(KuvLocalProgram, TheMonitorHoldsWhileHoldWindowIsOnAndKeepsTwoHundredLines)
{
    makeSite();
    ASSERT_TRUE(start());
    for (int i = 0; i < 250; ++i)
        program->Monitor(QString::number(i));
    EXPECT_EQ(program->MonitorLines().size(), TKuvLocal::kMonitorLines);
    EXPECT_EQ(program->MonitorLines().first(), "50");
    program->SetHoldWindow(true);
    program->Monitor("held");
    EXPECT_EQ(program->MonitorLines().last(), "249");
}

TEST_F(KuvLocalProgram, AnAddressClashIsLoggedAndShown)
{
    makeSite();
    ASSERT_TRUE(start());
    QString shown;
    QObject::connect(program.get(), &TKuvLocal::AddressClash, [&](int, const QString &t) { shown = t; });
    program->ReportAddressClash(12, "Module address 12 clashes with location code 12 in use");
    EXPECT_EQ(shown, "Module address 12 clashes with location code 12 in use");
    EXPECT_EQ(program->StatusPanelText(2), shown);
    EXPECT_TRUE(program->DebugLines().contains(shown));
    QFile f(log());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("clashes with location code 12"));
}

TEST_F(KuvLocalProgram, AStormOfExceptionsEndsTheProgramButDatabaseErrorsDoNot)
{
    makeSite();
    FakeClock clock;
    ASSERT_TRUE(start());
    for (int i = 0; i < 150; ++i)
        program->LogException("tblND_Mod", EDBEngineError(DbErr::keyViolation, "Key violation", "ND_Mod"));
    EXPECT_EQ(endCode, -1);
    program->Storm().Reset();
    for (int i = 0; i <= TExceptionStorm::kLimit; ++i) {
        clock.advance(100);
        program->LogException("NuDamTaskStateMachine", std::runtime_error("boom"));
    }
    EXPECT_EQ(endCode, 1);
    EXPECT_FALSE(program->MainTimer()->Enabled());
    QFile f(log());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("><NuDamTaskStateMachine><boom><Exception>\r\n"));
}

struct StepErrorCase {
    const char *name;
    bool databaseError;
    bool ends;
};

class StepErrors : public KuvLocalProgram, public ::testing::WithParamInterface<StepErrorCase> { };

TEST_P(StepErrors, AFailingMachineStepIsLoggedAndOnlyAStormOfOtherErrorsEndsTheProgram)
{
    makeSite();
    FakeClock clock;
    ASSERT_TRUE(start());
    program->MainTimer()->Tick(); // asks for the output list
    program->Link().HandleLine("OK"); // which has arrived: the machine runs
    const bool db = GetParam().databaseError;
    machine->onStep = [db] {
        if (db)
            throw EDBEngineError(DbErr::keyViolation, "Key violation", "ND_Mod");
        throw std::runtime_error("Panic");
    };
    for (int i = 0; i <= TExceptionStorm::kLimit; ++i) {
        clock.advance(100);
        program->MainTimer()->Tick();
    }
    EXPECT_EQ(machine->steps, TExceptionStorm::kLimit + 1);
    EXPECT_EQ(endCode == 1, GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StepErrors,
                         ::testing::Values(StepErrorCase{"DatabaseError", true, false},
                                           StepErrorCase{"OtherError", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// While its machine waits, the network task sleeps; what the window asks and what the port
// receives wake it at once.
TEST_F(KuvLocalProgram, TheWindowsRequestsWakeASleepingNetworkTask)
{
    makeSite();
    ASSERT_TRUE(start());
    TKuvMeldLink &link = outputListAnswered();
    ASSERT_FALSE(link.OutputListRequested());
    machine->portOpen = true;
    tKuvTimeMachine *tmmMain = program->MainTimer();
    const std::pair<const char *, std::function<void()>> requests[] = {
        {"Search Modules", [this] { program->RequestSearch(); }},
        {"Edit settings", [this] { program->SetEditSettings(false); }},
        {"Port:", [this] { program->SetComPortIndex(program->ComPortIndex() + 1); }},
        {"bytes on the port", [this] { program->WakeNetwork(); }},
    };
    for (const auto &[name, request] : requests) {
        SCOPED_TRACE(name);
        machine->nextDue = INetworkMachine::kUntilWoken;
        tmmMain->Tick();
        ASSERT_TRUE(tmmMain->Resting());
        ASSERT_FALSE(tmmMain->Armed());
        request();
        EXPECT_FALSE(tmmMain->Resting());
        EXPECT_EQ(tmmMain->RemainingMs(), 0);
    }
}

TEST_F(KuvLocalProgram, ChoosingAnotherPortOpensItInNuDamMode)
{
    makeSite();
    ASSERT_TRUE(start());
    program->SetComPortIndex(program->ComPortIndex());
    EXPECT_EQ(machine->opens, 0);
    program->SetComPortIndex(4);
    EXPECT_EQ(machine->opens, 1);
    EXPECT_EQ(program->ComPortIndex(), 4);
}

// A store that cannot be written (the log, the pending alarm lines, a table of the database) is one
// failure alarm to the engine however many fail, and one return to rest once every one writes again.
TEST_F(KuvLocalProgram, DataThatCannotBeWrittenIsOneFailureAlarmUntilEveryStoreWritesAgain)
{
    makeSite();
    ASSERT_TRUE(start());
    const QString logFile = log();
    const QString pendingFile = QDir(env.DataDir()).filePath(TPendingAlarms::kFileName);
    QFile::remove(logFile);
    QFile::remove(pendingFile);
    // Folders in the files' places: no write can make them files.
    ASSERT_TRUE(QDir().mkdir(logFile));
    ASSERT_TRUE(QDir().mkdir(pendingFile));
    TKuvMeldLink &link = program->Link();

    program->Log("a line");
    EXPECT_EQ(program->FailingStores(), QStringList({"KUVLOCAL.LOG", "kuvlocal.pending"}));
    // A rule of a table is no failure of the store; the storage engine's own failure is.
    program->LogException("NuDamTaskStateMachine", EDBEngineError(DbErr::keyViolation, "Key violation", "ND_Mod"));
    EXPECT_EQ(program->FailingStores().size(), 2);
    program->LogException("NuDamTaskStateMachine",
                          EDBEngineError(DbErr::sqlError, "database or disk is full", "ND_Mod"));
    EXPECT_EQ(program->FailingStores(), QStringList({"KUVLOCAL.LOG", "kuvlocal.pending", "database"}));
    EXPECT_EQ(link.QueuedLines(), QStringList({TKuvLocal::kStoreFailedAlarm}));
    EXPECT_EQ(link.Pending().Lines(), QStringList({TKuvLocal::kStoreFailedAlarm}));

    ASSERT_TRUE(QDir().rmdir(logFile));
    program->Log("the log again");
    ASSERT_TRUE(QDir().rmdir(pendingFile));
    link.LineSent(TKuvLocal::kStoreFailedAlarm);
    link.HandleLine("OK"); // the failure alarm answered: the pending file is written
    EXPECT_EQ(program->FailingStores(), QStringList({"database"}));
    program->StoreWorks(Tbl::ND_Input::Table);
    EXPECT_TRUE(program->FailingStores().isEmpty());
    EXPECT_EQ(link.QueuedLines(), QStringList({TKuvLocal::kStoreFailedAlarm, TKuvLocal::kStoreWorksAgain}));
    EXPECT_EQ(link.Pending().Lines(), QStringList({TKuvLocal::kStoreWorksAgain}));

    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("Data written again (KUVLOCAL.LOG)")) << text.toStdString();
    EXPECT_TRUE(text.contains("Data written again (ND_Input.DB)")) << text.toStdString();
}

// On a Dupline network the Dupline machine runs (restarted at 0 at the start); its output sync is
// not listed as sent, and the engine's "OK" to it ends the sync.
TEST_F(KuvLocalProgram, ADuplineNetworkRunsTheDuplineMachineAndItsSyncEndsWithTheEnginesOk)
{
    makeSite();
    ASSERT_TRUE(IniWriteInteger(QDir(env.DataDir()).filePath("KUVLOCAL.INI"), "Local", "NetType", 1));
    ASSERT_TRUE(start());
    ASSERT_NE(dupline, nullptr);
    EXPECT_EQ(dupline->restarts, QList<int>({0}));
    TKuvMeldLink &link = outputListAnswered();
    program->MainTimer()->Tick();
    EXPECT_EQ(dupline->steps, 1);
    EXPECT_EQ(machine->steps, 0);
    program->RequestOutputSync();
    EXPECT_TRUE(program->OutputSyncRunning());
    EXPECT_EQ(link.QueuedLines().filter("[KUV SYNCDB"), QStringList({"[KUV SYNCDB 0]"}));
    EXPECT_TRUE(program->DebugLines().filter("SYNCDB").isEmpty());
    link.LineSent("[KUV SYNCDB 0]");
    link.HandleLine("[KUV OUTPUT 01-A-1,2,0,1]");
    EXPECT_TRUE(program->OutputSyncRunning());
    link.HandleLine("OK");
    EXPECT_FALSE(program->OutputSyncRunning());
}

// The chosen network's machine makes what it needs at the start, before the engine's output list,
// so that settings that leave it unable to start are said at once; a network that cannot start is
// said in the log, the message list and the status bar every time, and to the engine once.
TEST_F(KuvLocalProgram, TheChosenNetworkIsPreparedAtTheStartAndOneThatCannotStartTellsTheEngineOnce)
{
    makeSite();
    ASSERT_TRUE(IniWriteInteger(QDir(env.DataDir()).filePath("KUVLOCAL.INI"), "Local", "NetType", 1));
    ASSERT_TRUE(start());
    EXPECT_EQ(dupline->prepared, 1);
    EXPECT_EQ(machine->prepared, 0) << "NuDam is not the network chosen";
    const QString why = "Dupline network cannot start: KUVLOCAL.INI has no section [Dupline]";
    program->NetworkCannotStart(why);
    program->NetworkCannotStart(why); // the window chose Dupline again
    EXPECT_EQ(program->DebugLines().filter(why).size(), 2);
    EXPECT_EQ(program->StatusPanelText(2), why);
    EXPECT_EQ(program->Link().QueuedLines().filter("[KUV RCVALARM 00,9999091]").size(), 1);
    QFile logFile(log());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray text = logFile.readAll();
    EXPECT_EQ(text.count(why.toLatin1()), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("Send IP SysteemAlarm [KUV RCVALARM 00,9999091]")) << text.toStdString();
}

// A network type that cannot run here is said in the log, the message list and the status bar,
// each time the task comes to it; an unknown type falls back to NuDam and says that.
struct NetTypeCase {
    const char *name;
    const char *value;
    int panel;
    const char *shown;
};

class NetTypes : public KuvLocalProgram, public ::testing::WithParamInterface<NetTypeCase> { };

TEST_P(NetTypes, ANetworkThatCannotStartIsSaid)
{
    const NetTypeCase &c = GetParam();
    makeSite();
    const QString ini = QDir(env.DataDir()).filePath("KUVLOCAL.INI");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The program's own keys under one spelling of the section, another program's under the other.
    f.write(QByteArray("[LOCAL]\r\nAutostart=1\r\n[Local]\r\nNetType=") + c.value + "\r\n");
    f.close();
    makeDupline = false;
    ASSERT_TRUE(start());
    outputListAnswered();
    program->MainTimer()->Tick();
    EXPECT_EQ(program->StatusPanelText(c.panel), QString::fromLatin1(c.shown));
    QFile logFile(log());
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logFile.readAll().contains(QByteArray(c.shown))) << c.shown;
    if (c.panel == 1) {
        EXPECT_EQ(machine->steps, 0);
        EXPECT_TRUE(program->DebugLines().contains(QString::fromLatin1(c.shown)));
        // Said once, and again after hold mode (which clears the status bar).
        program->MainTimer()->Tick();
        EXPECT_EQ(program->DebugLines().filter(QString::fromLatin1(c.shown)).size(), 1);
        program->SetEditSettings(true);
        program->MainTimer()->Tick();
        EXPECT_EQ(program->StatusPanelText(1), "On hold");
        program->SetEditSettings(false);
        program->MainTimer()->Tick();
        program->MainTimer()->Tick();
        EXPECT_EQ(program->StatusPanelText(1), QString::fromLatin1(c.shown));
    } else {
        EXPECT_GT(machine->steps, 0) << "NuDam runs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, NetTypes,
    ::testing::Values(
        NetTypeCase{"Dupline", "1", 1, "Dupline network cannot start: this KuvLocal has no Dupline master driver"},
        NetTypeCase{"Unknown", "7", 2, "KUVLOCAL.INI: Nettype=7 is outside 0-1, 0 used"},
        NetTypeCase{"NoNumber", "Dupline", 2, "KUVLOCAL.INI: Nettype=Dupline is no whole number, 0 used"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
