// The engine's data module: its views on a complete database, the failure that ends the engine,
// and the handler that sends a new alarm status row on its way.
#include "Adata.h"
#include "FakeClock.h"
#include "OproepTimes.h"
#include "SchemaTables.h"
#include "StoreErrors.h"
#include "TempKuvEnvironment.h"
#include "TestChild.h"
#include "TestDatabase.h"
#include "logging.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Each case feeds a data folder to DeriveFolders. When the folder's last component is "data" in
// any case, with or without a trailing slash, base becomes its parent and wav becomes that parent
// plus "/Wav". For example, "/Site/DATA" gives "/Site" and "/Site/Wav". Any other last component,
// such as "other" or "database", falls back to the program files folder for both.
TEST(AdataFolders, WavAndBaseFoldersStandBesideTheDataFolder)
{
    TempKuvEnvironment env;
    const QString programFiles = PlatformConfig().Path(PlatformConfig::kPathProgramFiles);
    struct Case {
        QString dir, wav, base;
    } cases[] = {
        {"/site/data/", "/site/Wav", "/site"},
        {"/Site/DATA", "/Site/Wav", "/Site"},
        {"/site/other", programFiles + "/Wav", programFiles},
        {"/site/database/", programFiles + "/Wav", programFiles}, // "data" only as a whole component
        {"/srv/database/data", "/srv/database/Wav", "/srv/database"},
    };
    for (const Case &c : cases) {
        QString wav, base;
        TKuvData::DeriveFolders(c.dir, wav, base);
        // Streaming the input folder names the failing case in the gtest output.
        EXPECT_EQ(wav, c.wav) << c.dir.toStdString();
        EXPECT_EQ(base, c.base) << c.dir.toStdString();
    }
}

// Each test gets a fresh test database in the temporary environment's data folder, plus a
// diagnostic list that PendingDiagnosticLines reads back. TearDown frees that list again.
class AdataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before its body, so no test runs against a database
        // that could not be made.
        ASSERT_TRUE(MakeTestDatabase(env.DataDir()));
        CreateDiagnosticList();
    }
    void TearDown() override { FreeDiagnosticList(); }

    TempKuvEnvironment env;
};

TEST_F(AdataTest, EveryViewOpensAndTheBuiltinRowsAreWritten)
{
    TKuvData data(env.DataDir());
    // On failure, the diagnostic lines the open wrote are printed, so the cause shows in the test
    // output.
    ASSERT_TRUE(data.Open()) << PendingDiagnosticLines().join("").toStdString();
    EXPECT_FALSE(data.DatabaseNotOpened());
    EXPECT_EQ(data.ViewNames().size(), 65);
    for (const QString &name : data.ViewNames())
        EXPECT_TRUE(data.View(name)->active()) << name.toStdString();
    // Looking a view up by its name gives the same object as the typed member, not a second view.
    EXPECT_EQ(data.View("TBSTATOPR3"), data.tbStatOpr3);
    EXPECT_EQ(data.tbStatOprMain->filter(), "\"ServicemanNummer\" = 0");
    // Unfiltering makes recordCount count every row of the table instead of only those the view's
    // filter lets through.
    data.tbAlarm->setFiltered(false);
    // The count is 61 because BuiltinRows writes system alarm codes 1..19, 50, 81..120 and 200: 19
    // + 1 + 40 + 1.
    EXPECT_EQ(data.tbAlarm->recordCount(), 61); // the system alarms
    // Opening also makes the Wav folder beside the data folder, the same place DeriveFolders
    // derives for a folder named "data".
    EXPECT_TRUE(QDir(QDir(env.DataDir()).filePath("../Wav")).exists());
}

// A site made by an older program lacks the texts that came later: the engine's start adds them
// and keeps the words the site has.
TEST_F(AdataTest, TheStartAddsTheTextsTheSiteLacksAndKeepsItsOwn)
{
    {
        // The scope closes this connection before the module opens the same folder.
        TDatabase db(env.DataDir());
        db.open();
        TTableOf<Tbl::Taal> taal(&db);
        taal.open();
        ASSERT_GT(taal.recordCount(), 0) << "the test database is made with every text";
        // Deleting text 298 stands for a text the site lacks; changing 372 stands for wording the
        // site chose, which the start has to keep.
        ASSERT_TRUE(taal.locate(Tbl::Taal::TextNummer, {298}));
        taal.deleteRecord();
        ASSERT_TRUE(taal.locate(Tbl::Taal::TextNummer, {372}));
        taal.edit();
        taal.fieldByName(Tbl::Taal::Dutch).setValue(QStringLiteral("Van:"));
        taal.post();
    }
    TKuvData data(env.DataDir());
    ASSERT_TRUE(data.Open()) << PendingDiagnosticLines().join("").toStdString();
    auto &taal = *data.tbCommTaal;
    ASSERT_TRUE(taal.locate(Tbl::Taal::TextNummer, {298}));
    // Text 298 is back with the engine's own wording.
    EXPECT_EQ(taal.fieldByName(Tbl::Taal::Dutch).asString(), QStringLiteral("Telefoonnummer:"));
    ASSERT_TRUE(taal.locate(Tbl::Taal::TextNummer, {372}));
    EXPECT_EQ(taal.fieldByName(Tbl::Taal::Dutch).asString(), QStringLiteral("Van:"));
}

TEST_F(AdataTest, AMissingTableIsNamedAndTheModuleReportsItWasNotOpened)
{
    {
        TDatabase db(env.DataDir());
        db.open();
        // With this table gone, Open must fail at linking its view, and no later view is expected
        // to be opened.
        db.dropTable(Tbl::Servkrs::Table);
    }
    TKuvData data(env.DataDir());
    EXPECT_FALSE(data.Open());
    EXPECT_TRUE(data.DatabaseNotOpened());
    const QStringList lines = PendingDiagnosticLines();
    // Exactly one line names the table's file and the view.
    ASSERT_EQ(lines.filter(";Unable to link table: " + Tbl::Servkrs::Table.FileName() + ", tbServKrs (4);").size(), 1)
        << lines.join("").toStdString();
    // Only one error line is written for the whole failed open.
    EXPECT_EQ(lines.filter(";Error: ").size(), 1);
    // The window layer shows it; the data module has no windows.
    EXPECT_EQ(data.OpenErrorMessage(),
              "Error opening database: \rUnable to link table: " + Tbl::Servkrs::Table.FileName() + ", tbServKrs (4)");
}

// Another program that writes for a moment (args: the data directory, how long in ms): it holds the
// database's write lock from before it reports ready until it commits.
KUV_TEST_CHILD_ROLE(HoldWriteLock)
{
    // The transaction is begun before the append, so the row posted below keeps the write lock
    // until commit.
    TDatabase db(args.value(0));
    db.open();
    db.beginTransaction();
    TTableOf<Tbl::Version> version(&db);
    version.open();
    version.append();
    version.fieldByName(Tbl::Version::ModuleNaam).setValue(QStringLiteral("other"));
    version.post();
    // Readiness is signalled only after the post, so the parent's Open starts while the lock is
    // held.
    SignalChildReady();
    // The second argument is the time in milliseconds to hold the lock before committing.
    QThread::msleep(args.value(1).toULong());
    db.commit();
    return 0;
}

TEST_F(AdataTest, TheModuleOpensWhileAnotherProgramHoldsTheWriteLockForAMoment)
{
    // The child holds the lock for 2000 ms after it reports ready. Open below is expected to
    // succeed rather than fail on the lock.
    TestChild other("HoldWriteLock", {env.DataDir(), "2000"});
    ASSERT_TRUE(other.Start());
    TKuvData data(env.DataDir());
    EXPECT_TRUE(data.Open()) << PendingDiagnosticLines().join("").toStdString();
    // An exit code of 0 means the child ran to its commit.
    EXPECT_EQ(other.WaitForExit(), 0);
    data.tbAlarm->setFiltered(false);
    // All 61 system alarms present shows the built-in rows were written once the lock was free.
    EXPECT_EQ(data.tbAlarm->recordCount(), 61); // the built-in rows were written after the wait
}

TEST_F(AdataTest, FailedWritesNameTheirTableAndFail)
{
    TKuvData data(env.DataDir());
    ASSERT_TRUE(data.Open());
    auto *alarm = data.tbAlarm;
    alarm->first();
    const int loc = alarm->fieldByName(Tbl::Alarm::Lokatiecode).asInteger();
    const int code = alarm->fieldByName(Tbl::Alarm::Alarmcode).asInteger();
    // The new row copies the first row's location and code, so posting it must break the table's
    // key.
    alarm->insert();
    alarm->fieldByName(Tbl::Alarm::Lokatiecode).setValue(loc);
    alarm->fieldByName(Tbl::Alarm::Alarmcode).setValue(code);
    EXPECT_TRUE(RaisesStoreError([&] { alarm->post(); }, DbErr::keyViolation));
    // Cancel drops the unposted insert so the view is not left in insert state.
    alarm->cancel();
    // The view's post-error handler logs exactly one line naming the alarm table's file.
    EXPECT_EQ(PendingDiagnosticLines().filter(";Error posting record in: " + Tbl::Alarm::Table.FileName() + ";").size(),
              1);
    EXPECT_TRUE(bool(data.tbLogBoek->onPostError));
    EXPECT_FALSE(bool(data.tblMailAlarm->onPostError)); // a view without handlers
}

// One posted status row and what the post handler must leave behind. state is the expected
// OproepState. switched says whether output A7's State goes up by one.
struct NewRowCase {
    int volg;
    int alarmcode; // of location 1; 0: an alarm that does not exist
    int state;
    int timeout; // -1: not set
    bool switched;
};

TEST_F(AdataTest, ANewAlarmStatusRowMovesOnWithItsDelayAndOutput)
{
    // A fixed clock makes TimeOfDayUnits return the same value here as inside the handler, so the
    // expected timeout can be computed.
    FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC));
    TKuvData data(env.DataDir());
    ASSERT_TRUE(data.Open());
    // The output of alarm 3, and one at another address of the same interface.
    InsertRow<Tbl::Outputs>(
        data.Database(),
        {{Tbl::Outputs::Address, "A7"}, {Tbl::Outputs::LocalID, 4}, {Tbl::Outputs::Type, 1}, {Tbl::Outputs::State, 0}});
    InsertRow<Tbl::Outputs>(
        data.Database(),
        {{Tbl::Outputs::Address, "A8"}, {Tbl::Outputs::LocalID, 4}, {Tbl::Outputs::Type, 1}, {Tbl::Outputs::State, 0}});
    // Each call opens a fresh table, so it reads what the handler stored rather than a cached
    // view.
    const auto outputStates = [&] {
        QList<int> states;
        TTableOf<Tbl::Outputs> outputs(&data.Database());
        outputs.open();
        for (const char *address : {"A7", "A8"}) {
            EXPECT_TRUE(outputs.locate(Tbl::Outputs::Address, {QString::fromLatin1(address)}));
            states << outputs.fieldByName(Tbl::Outputs::State).asInteger();
        }
        return states;
    };
    auto *alarm = data.tbAlarm;
    auto addAlarm = [&](int code, const TFieldValues<Tbl::Alarm> &extra) {
        alarm->insert();
        alarm->fieldByName(Tbl::Alarm::Lokatiecode).setValue(1);
        alarm->fieldByName(Tbl::Alarm::Alarmcode).setValue(code);
        for (const auto &v : extra)
            alarm->setValue(v.field, v.value);
        alarm->post();
    };
    // Alarm 1 is plain, alarm 2 has a call delay of 5, and alarm 3 drives local output A7 on
    // interface 4.
    addAlarm(1, {});
    addAlarm(2, {{Tbl::Alarm::UseCallDelay, 1}, {Tbl::Alarm::CallDelay, 5}});
    addAlarm(3, {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::LocalID, 4}, {Tbl::Alarm::OutputAddress, "A7"}});
    const int now = TimeOfDayUnits();
    // Trace of the cases. Volg 10 (alarm 1) and 11 (alarm 99, which does not exist) both become
    // state 1. Volg 12 (alarm 2, delay 5) becomes state 2 with TimeOutTimer now + 50. Volg 13
    // (alarm 3) becomes state 1 and raises A7 by one. Volg 0 stays at state 0.
    const NewRowCase cases[] = {
        {10, 1, 1, -1, false}, {11, 0, 1, -1, false}, {12, 2, 2, now + 50, false},
        {13, 3, 1, -1, true},  {0, 1, 0, -1, false},
    };
    for (const NewRowCase &c : cases) {
        SCOPED_TRACE(c.volg);
        const QList<int> before = outputStates();
        auto *t = data.tbStatOpr3;
        t->insert();
        t->fieldByName(Tbl::Statopr::AlarmVolgNummer).setValue(c.volg);
        t->fieldByName(Tbl::Statopr::Lokatiecode).setValue(1);
        // A code of 0 in the case table is posted as alarm 99, which location 1 does not have.
        t->fieldByName(Tbl::Statopr::Alarmcode).setValue(c.alarmcode == 0 ? 99 : c.alarmcode);
        // Every row is posted with OproepState 0; any other value read back was set by the post
        // handler.
        t->fieldByName(Tbl::Statopr::OproepState).setValue(0);
        t->fieldByName(Tbl::Statopr::ServicemanNummer).setValue(0);
        t->post();
        // A separate table reads the stored row, not the view's buffer.
        TTableOf<Tbl::Statopr> check(&data.Database());
        check.open();
        ASSERT_TRUE(check.locate(Tbl::Statopr::AlarmVolgNummer, {c.volg}));
        EXPECT_EQ(check.fieldByName(Tbl::Statopr::OproepState).asInteger(), c.state);
        if (c.timeout >= 0) {
            EXPECT_EQ(check.fieldByName(Tbl::Statopr::TimeOutTimer).asInteger(), c.timeout);
        }
        // A8 must stay at 0 in every case.
        EXPECT_EQ(outputStates(), (QList<int>{before[0] + (c.switched ? 1 : 0), 0}));
        // Emptying the table between cases leaves only the next case's row for locate to find.
        check.emptyTable();
    }
}

} // namespace

namespace {

// The data folder does not exist, and no pointer is set before Open. This test therefore shows the
// constructor alone fills no view.
TEST(AdataViews, EveryViewPointerIsNullUntilTheModuleOpens)
{
    TKuvData data(QStringLiteral("/nonexistent/data"));
    const TTable *const views[] = {
        data.tbStatOpr,      data.tbStatOpr3,       data.tbStatOprDebug, data.tbAlarm,
        data.tbalarmlookup,  data.tbServMan,        data.tbLogBoek,      data.tblVersion,
        data.tbCommStatComm, data.tbCommStatComm2,  data.tbCommTaal,     data.tblOutputOpt,
        data.tblSpeechWords, data.tbOperatorLookup, data.tblMeldBuf2,    data.tbAlarmSearch,
    };
    for (const TTable *view : views)
        EXPECT_EQ(view, nullptr);
}

} // namespace
