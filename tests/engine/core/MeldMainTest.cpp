// The engine's main window made in the test: its start sequence on a private database, the
// module list, the stop and the start-up repairs.
#include "Adata.h"
#include "FakeClock.h"
#include "KuvTimeMachine.h"
#include "MeldMain.h"
#include "MeldRebuild.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "logging.h"
#include "settings/PlatformConfig.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Builds the engine's main window, TfrmMeld, inside the test process over a private environment,
// and checks what its construction, settings, module list, stop and error handling leave behind.
// SetUp rebuilds the database before each test. make then creates a window whose terminateProcess
// hook only records the exit code, so a forced end can be observed without the process ending.
// Settings are read back from KUVLOCAL.INI in the data folder, the log from KUVMELD.LOG, and
// tables through separate database connections, so each check sees what the window wrote to disk.
class MeldMainTest : public ::testing::Test {
protected:
    // A rebuild that does not complete fails SetUp, so no test runs on a half-made database.
    void SetUp() override { ASSERT_TRUE(RunRebuild(env.DataDir(), 1).completed); }

    std::unique_ptr<TfrmMeld> make(const QStringList &args = {"kuvmeld"})
    {
        auto form = std::make_unique<TfrmMeld>(args);
        // The lambda captures this, so a window must not outlive the fixture; terminatedWith stays
        // -1 unless the window forces an end.
        form->terminateProcess = [this](int code) { terminatedWith = code; };
        return form;
    }

    QString ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }

    TempKuvEnvironment env;
    int terminatedWith = -1;
};

TEST_F(MeldMainTest, TheIpArgumentSetsTheGatewayPortForThisRunOnly)
{
    struct Case {
        const char *arg;
        int port;
    } cases[] = {{"IP8140", 8140}, {"ip8140", 8140}, {"IP81", 8131}, {"IPx140", -1}, {"IP81409", 8140}, {"", 8131}};
    // Traced from the expectations: the IP prefix is matched in either case, and a two-digit
    // number or no argument leaves the default 8131. A non-digit after IP gives -1, and digits
    // past the fourth are ignored, so IP81409 still gives 8140.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arg);
        auto form = make({"kuvmeld", c.arg});
        ASSERT_FALSE(form->Terminated());
        EXPECT_EQ(form->GatewayPort(), c.port);
        EXPECT_EQ(form->OpenInterfacePort(), 8132);
        // The argument is for this run only: the stored IntPort stays 8131, and no Autostart key
        // is written, so the -1 default comes back.
        EXPECT_EQ(IniReadInteger(ini(), "IP", "IntPort", 0), 8131);
        EXPECT_EQ(IniReadInteger(ini(), "Local", "Autostart", -1), -1);
    }
}

TEST_F(MeldMainTest, PortsAndAutostartComeFromKuvLocalIni)
{
    // OIPort sets the open interface port, and Autostart 1 is read back through KuvMeldState
    // without asking the window.
    IniWriteInteger(ini(), "IP", "OIPort", 9000);
    IniWriteInteger(ini(), "Local", "Autostart", 1);
    auto form = make();
    EXPECT_EQ(form->OpenInterfacePort(), 9000);
    EXPECT_TRUE(KuvMeldState::AutostartKuvLocal());
}

TEST_F(MeldMainTest, TheMarkerStandsBesideTheDataFolder)
{
    const QString programFiles = PlatformConfig().Path(PlatformConfig::kPathProgramFiles);
    struct Case {
        QString dir;
        QString marker;
    } cases[] = {
        {"/srv/kuv/data/", "/srv/kuv/meld.act"},
        {"/srv/kuv/Data", "/srv/kuv/meld.act"},
        {"/srv/KUV/DATA/x", "/srv/KUV/meld.act"},  // the case of the path is kept
        {"/srv/kuv/database", programFiles + "/meld.act"},  // "data" only as a whole component
        {"/srv/database/Data/", "/srv/database/meld.act"},
        {"/srv/kuv/site", programFiles + "/meld.act"},
    };
    // As the cases show, the marker sits in the parent of a path component named data, in any
    // case, with a trailing slash or one more component after it. A folder that only begins with
    // data, or has no such component, sends the marker to the program files path.
    for (const Case &c : cases)
        EXPECT_EQ(TfrmMeld::MarkerPathFor(c.dir), c.marker) << c.dir.toStdString();

    // The window creates its marker when built and deletes it when destroyed; a forced end, as in
    // the stop test, leaves it behind.
    auto form = make();
    EXPECT_EQ(form->MarkerPath(), QDir(env.Root()).filePath("kuv/meld.act"));
    EXPECT_TRUE(QFile::exists(form->MarkerPath()));
    form.reset();
    EXPECT_FALSE(QFile::exists(QDir(env.Root()).filePath("kuv/meld.act")));  // gone with the window
}

TEST_F(MeldMainTest, TheModuleCountIsACounterNotAFreeLineAllocator)
{
    auto form = make();
    EXPECT_EQ(form->ModuleLines(), QStringList{"Logging"});
    const int a = form->RegisterModule("A");
    const int b = form->RegisterModule("B");
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    form->SetModuleStatus(b, "B busy");
    // A status for module 0 is dropped, which is why no line reads ignored.
    form->SetModuleStatus(0, "ignored");
    // Unregistering blanks A's line and lowers the count from 3 to 2 without remembering the gap.
    form->UnregisterModule(a);
    EXPECT_EQ(form->ModuleLines(), (QStringList{"Logging", "", "B busy"}));
    // The next module takes the line after the count, which is B's line.
    EXPECT_EQ(form->RegisterModule("C"), 3);
    EXPECT_EQ(form->ModuleLines(), (QStringList{"Logging", "", "C"}));
    form->UnregisterModule(-1);  // lowers the count all the same
    EXPECT_EQ(form->ModuleCount(), 2);
}

TEST_F(MeldMainTest, AStopWaitsForTheModulesAndIsForcedAfter120Seconds)
{
    FakeClock clock;
    auto form = make();
    form->RegisterModule("Stuck");
    // The Stuck module never clears its line, so only the 120 s limit can end this stop.
    form->BeginShutdown();
    EXPECT_TRUE(form->Stopping());
    EXPECT_TRUE(form->CloseTimer->isActive());
    // The close timer checks every 500 ms whether the module lines are blank; CloseTimerTimer is
    // its tick, called by hand below.
    EXPECT_EQ(form->CloseTimer->interval(), 500);
    EXPECT_TRUE(form->windowTitle().endsWith(" [shutting down... please wait for threads to end]"));
    const QDateTime began = form->StopTime();
    form->BeginShutdown();  // a second stop keeps the first stop's time
    EXPECT_EQ(form->StopTime(), began);

    // At exactly 120 s past the stop the window still waits; one more clock step passes the limit,
    // and the hook gets exit code 2.
    clock.advanceSeconds(120);
    form->CloseTimerTimer();
    EXPECT_EQ(terminatedWith, -1);  // still waiting at 120 s
    EXPECT_TRUE(form->CloseTimer->isActive());
    clock.advance(1);
    form->CloseTimerTimer();
    EXPECT_EQ(terminatedWith, 2);  // forced: the marker stays
    EXPECT_TRUE(QFile::exists(form->MarkerPath()));
}

TEST_F(MeldMainTest, AStopWithEveryModuleLineBlankEndsAtTheNextTick)
{
    FakeClock clock;
    auto form = make();
    const QString log = QDir(env.DataDir()).filePath("KUVMELD.LOG");
    // No module was registered, so only the Logging line remains, and the logbook machine's ticks
    // clear it; the loop is bounded at ten ticks.
    form->BeginShutdown();
    // The logbook machine writes what is queued, then leaves its line.
    for (int i = 0; i < 10 && !form->ModuleLines().join("").isEmpty(); ++i)
        form->tmmlogboek->Tick();
    EXPECT_EQ(form->ModuleLines().join("").trimmed(), "");
    // An entry queued after the lines went blank must still reach the logbook on the final tick,
    // which ends the window without a forced exit.
    QueueLogbookEntry(0, 0, 0, clock.localNow(), clock.localNow(), 0, 15, "late entry", "", "");
    form->CloseTimerTimer();
    EXPECT_TRUE(form->Terminated());
    EXPECT_EQ(terminatedWith, -1);
    EXPECT_EQ(LogbookQueueLength(), 0);  // written before the tables closed
    // The log is read as Latin-1 and split on CRLF; its last line is the end record, and the
    // shutdown line appears exactly once.
    const QStringList lines = QString::fromLatin1([&] {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(";;;Einde Kuvmeld;"));
    EXPECT_EQ(lines.filter("Shutting down ...").size(), 1) << lines.join("\n").toStdString();

    // A separate connection confirms that the late entry reached LOGBOEK.DB.
    TDatabase db(env.DataDir());
    db.open();
    TTable logboek(&db, "LOGBOEK.DB");
    logboek.open();
    EXPECT_TRUE(logboek.locate("Gebeurtenis", {"late entry"}));
}

TEST_F(MeldMainTest, TheExceptionHandlerWritesItsLineAndEndsTheProgram)
{
    struct Case {
        std::function<void()> raise;
        const char *line;
    } cases[] = {
        {[] { throw EDBEngineError(DbErr::keyViolation, "Key violation", "Alarm"); },
         "<BDEError><Key violation Table: Alarm><EDBEngineError>"},
        {[] { throw EKuvDbError("no link"); }, "<KuvDbError><no link><EKuvDbError>"},
        {[] { throw std::runtime_error("odd"); }, "><odd><std::runtime_error>"},
    };
    // Each case gets a fresh window. The handler writes one line to KUVMELD.LOG and ends the
    // window, and the end of that line depends on the exception's kind and message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto form = make();
        try {
            c.raise();
        } catch (const std::exception &e) {
            // The handler takes the class name as text, so it is worked out here with
            // dynamic_cast, in the order the cases list the kinds.
            const char *cls = dynamic_cast<const EDBEngineError *>(&e) ? "EDBEngineError"
                              : dynamic_cast<const EKuvDbError *>(&e) ? "EKuvDbError"
                                                                      : "std::runtime_error";
            form->EngineExceptionHandler(&e, cls);
        }
        EXPECT_TRUE(form->Terminated());
        QFile f(QDir(env.DataDir()).filePath("KUVMELD.LOG"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString last = QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts).last();
        EXPECT_TRUE(last.endsWith(QString::fromLatin1(c.line) + ";")) << last.toStdString();
    }
}

TEST_F(MeldMainTest, OldVersionsLoseTheCallBackOfSpeechReporters)
{
    struct Case {
        const char *stored;  // nullptr: no row
        bool reset;
    } cases[] = {{nullptr, true}, {"3.9.0.0", true}, {"4.0.10.0", true}, {"4.0.11", true},
                 {"4.0.11.0", false}, {"5.2", false}, {"4.1.0.0", false}};
    // Each case rewrites Version.db and SERVMAN.DB, then builds a window whose start-up repair
    // runs on them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        {
            TDatabase db(env.DataDir());
            db.open();
            TTable version(&db, "Version.db"), servman(&db, "SERVMAN.DB");
            version.open();
            // The Version table is emptied, so the case's row, or no row at all, is all the
            // start-up check sees.
            version.emptyTable();
            if (c.stored) {
                version.insert();
                version.fieldByName("ModuleNaam").setValue("KUVmeld");
                version.fieldByName("VersionInfo").setValue(c.stored);
                version.post();
            }
            servman.open();
            servman.emptyTable();
            // Each row is {ServicemanNummer, ReporterID, Terugbellen}. Reporters 9, 10 and 11 lose
            // the call back on an old version, reporter 1 keeps it, and row 5 already starts at 0.
            const int rows[][3] = {{1, 9, 1}, {2, 10, 1}, {3, 11, 1}, {4, 1, 1}, {5, 9, 0}};
            for (const auto &r : rows) {
                servman.insert();
                servman.fieldByName("ServicemanNummer").setValue(r[0]);
                servman.fieldByName("ReporterID").setValue(r[1]);
                servman.fieldByName("Terugbellen").setValue(r[2]);
                servman.post();
            }
        }
        auto form = make();
        ASSERT_FALSE(form->Terminated());
        TTable *servman = form->Data()->tbServMan;
        // refresh rereads the table that the data module already had open, so the repair's edits
        // are seen.
        servman->refresh();
        QList<int> flags;
        for (servman->first(); !servman->eof(); servman->next())
            flags << servman->fieldByName("Terugbellen").asInteger();
        EXPECT_EQ(flags, c.reset ? (QList<int>{0, 0, 0, 1, 0}) : (QList<int>{1, 1, 1, 1, 0}));
    }
}

} // namespace
