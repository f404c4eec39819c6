// What another program sees: its posts after a refresh, and the exclusive open that it blocks
// while it is connected, whether it ends in order or is killed.
#include "StoreFixture.h"

#include "HeldWriteLock.h"
#include "StoreErrors.h"
#include "TestChild.h"
#include "tablestore/TBusyWait.h"

#include <QElapsedTimer>

namespace {

// The other program posts into the table, then stays connected until told to end.
KUV_TEST_CHILD_ROLE(StorePost)
{
    TDatabase db(args.value(0));
    db.open();
    TTable t(&db, "Items");
    t.open();
    t.findKey({1});
    t.edit();
    t.fieldByName("Name").setValue("other");
    t.post();
    t.append();
    t.fieldByName("Code").setValue(42);
    t.post();
    SignalChildReady();
    ReadParentLine();
    return 0;
}

using StoreProcesses = StoreTest;

TEST_F(StoreProcesses, AnotherProgramsPostIsSeenAfterRefresh)
{
    add({{"Code", 1}});
    TTable t(db.get(), "Items");
    t.open();
    TestChild other("StorePost", {dir.path()});
    ASSERT_TRUE(other.Start());
    EXPECT_EQ(t.fieldByName("Name").asString(), "");
    t.refresh();
    EXPECT_EQ(t.fieldByName("Name").asString(), "other");
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_TRUE(t.findKey({2}));
    EXPECT_EQ(t.fieldByName("Code").asInteger(), 42);
    other.Tell("end");
    EXPECT_EQ(other.WaitForExit(), 0);
}

// How long a write waits for another program's is each program's own setting; after a refusal
// nothing is left half done and the same write succeeds once the other is through.
TEST_F(StoreProcesses, AWriteWaitsForAnotherProgramsWriteOnlyAsLongAsItsDatabaseIsSet)
{
    add({{"Code", 1}});
    EXPECT_EQ(db->busyTimeout(), TDatabase::kDefaultBusyTimeoutMs);
    HeldWriteLock other(dir.path());
    ASSERT_TRUE(other.Held());
    TDatabase later(dir.path());
    later.setBusyTimeout(50); // before its connection is made
    later.open();
    db->setBusyTimeout(50); // on the connection it has
    TTable t(db.get(), "Items");
    t.open();
    auto post = [&] {
        t.append();
        t.fieldByName("Code").setValue(2);
        t.post();
    };
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(RaisesStoreError([&] { db->beginTransaction(); }, DbErr::locked));
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(RaisesStoreError(post, DbErr::locked, "Items"));
    t.cancel();
    EXPECT_TRUE(RaisesStoreError([&] { later.beginTransaction(); }, DbErr::locked));
    // Far below the ten seconds of one wait with the default.
    EXPECT_LT(waited.elapsed(), 5000);

    other.Release();
    db->beginTransaction();
    post();
    db->commit();
    t.refresh();
    EXPECT_EQ(t.recordCount(), 2);
}

// Work that must not be refused waits longer for the time it runs; the program's own short wait
// comes back after it, also when the work fails, and a shorter wait inside never shortens it.
TEST_F(StoreProcesses, ALongerWaitHoldsForItsScopeOnly)
{
    add({{"Code", 1}});
    db->setBusyTimeout(50);
    HeldWriteLock other(dir.path());
    ASSERT_TRUE(other.Held());
    {
        const TBusyWait outer(*db, 1000);
        EXPECT_EQ(db->busyTimeout(), 1000);
        {
            const TBusyWait inner(*db, 100);
            EXPECT_EQ(db->busyTimeout(), 1000);
        }
        EXPECT_EQ(db->busyTimeout(), 1000);
        QElapsedTimer waited;
        waited.start();
        EXPECT_TRUE(RaisesStoreError([&] { db->beginTransaction(); }, DbErr::locked));
        // The other write outlasts the longer wait, which was taken in full.
        EXPECT_GE(waited.elapsed(), 900);
    }
    EXPECT_EQ(db->busyTimeout(), 50);
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(RaisesStoreError([&] { db->beginTransaction(); }, DbErr::locked));
    EXPECT_LT(waited.elapsed(), 900);
}

TEST_F(StoreProcesses, ExclusiveOpenIsRefusedWhileAnotherProgramIsConnected)
{
    db->close();
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        TestChild other("HoldDatabase", {dir.path()});
        ASSERT_TRUE(other.Start());
        TDatabase mine(dir.path());
        ASSERT_TRUE(RaisesStoreError([&] { mine.open(true); }, DbErr::locked))
            << "exclusive open while another program is connected";
        mine.open(); // a shared open is fine
        TTable t(&mine, "Items");
        t.setExclusive(true);
        EXPECT_TRUE(RaisesStoreError([&] { t.open(); }, DbErr::locked));
        mine.close();
        if (killed) {
            other.Kill();
        } else {
            other.Tell("end");
            EXPECT_EQ(other.WaitForExit(), 0);
        }
        mine.open(true);
        EXPECT_TRUE(mine.isExclusive());
        // While held exclusively, nobody else gets in.
        TDatabase third(dir.path());
        EXPECT_TRUE(RaisesStoreError([&] { third.open(); }, DbErr::locked));
        mine.close();
        third.open();
        third.close();
    }
}

TEST_F(StoreProcesses, AnExclusiveTableHoldsTheDatabaseOnlyWhileOpen)
{
    TDatabase other(dir.path());
    TTable t(db.get(), "Items");
    t.setExclusive(true);
    t.open();
    EXPECT_TRUE(RaisesStoreError([&] { other.open(); }, DbErr::locked));
    t.close();
    other.open();
    EXPECT_TRUE(other.isOpen());
}

} // namespace
