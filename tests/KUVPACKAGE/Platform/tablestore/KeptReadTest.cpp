// A run of moves keeps one read of the database open. What another program writes meanwhile must
// show at refresh and once control returns to the event loop, and this program's own writes must
// never fail or wait because of that read.
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace {

class KeptRead : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        for (int code = 1; code <= 3; ++code)
            add({{"Code", code}});
        other.open();
        mine.setDatabase(db.get());
        side.setDatabase(db.get());
        mine.open();
        theirs.open();
        // Both of this program's tables stand in the middle of a walk.
        side.open();
        side.next();
        mine.next();
    }
    // Walks on from where the table stands and returns the codes it passes.
    static QList<int> walkOn(TTable &t)
    {
        QList<int> codes;
        for (t.next(); !t.eof(); t.next())
            codes << t.fieldByName("Code").asInteger();
        return codes;
    }
    void theirInsert(int code)
    {
        theirs.append();
        theirs.fieldByName("Code").setValue(code);
        theirs.post();
    }
    static void turnEventLoop() { QCoreApplication::processEvents(); }

    TDatabase other{dir.path()};
    TTable mine{nullptr, QStringLiteral("Items")};
    TTable side{nullptr, QStringLiteral("Items")};
    TTable theirs{&other, QStringLiteral("Items")};
};

struct SeenCase {
    const char *name;
    void (*makeVisible)(TTable &mine);
};

TEST_F(KeptRead, AnotherProgramsInsertShowsAfterRefreshOrAnEventLoopTurn)
{
    const SeenCase cases[] = {
        {"refresh", [](TTable &t) { t.refresh(); }},
        {"event loop turn", [](TTable &) { turnEventLoop(); }},
        {"database change check", [](TTable &t) { t.database()->checkForChanges(); }},
    };
    int code = 10;
    for (const SeenCase &c : cases) {
        SCOPED_TRACE(c.name);
        mine.first();
        mine.next();
        side.first();
        side.next(); // another walk on the same connection must not hold the old state either
        theirInsert(++code);
        c.makeVisible(mine);
        const QList<int> seen = walkOn(mine);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.last(), code);
        EXPECT_EQ(seen.first(), 3);
    }
}

TEST_F(KeptRead, OwnWritesGoThroughWhileAWalkHoldsAnOlderState)
{
    theirInsert(20); // the walks' state is now older than the file
    // A post on another table of this program, an edit of the walked table, and a transaction.
    TTable writer(db.get(), "Items");
    writer.open();
    writer.append();
    writer.fieldByName("Code").setValue(21);
    EXPECT_NO_THROW(writer.post());

    mine.next();
    mine.edit();
    mine.fieldByName("Name").setValue("mine");
    EXPECT_NO_THROW(mine.post());

    EXPECT_NO_THROW(db->beginTransaction());
    side.edit();
    side.fieldByName("Name").setValue("side");
    side.post();
    EXPECT_NO_THROW(db->commit());

    theirs.refresh();
    theirs.first();
    QStringList names;
    QList<int> codes;
    for (; !theirs.eof(); theirs.next()) {
        codes << theirs.fieldByName("Code").asInteger();
        names << theirs.fieldByName("Name").asString();
    }
    EXPECT_EQ(codes, (QList<int>{1, 2, 3, 20, 21}));
    EXPECT_EQ(names, (QStringList{"", "side", "mine", "", ""}));
}

TEST_F(KeptRead, TheLogIsCheckpointedAfterAnEventLoopTurn)
{
    // Their rows go to the log; the walk's older state keeps a checkpoint from copying them back.
    for (int code = 30; code < 40; ++code)
        theirInsert(code);
    auto checkpoint = [this] {
        QSqlQuery q(other.connection());
        EXPECT_TRUE(q.exec("PRAGMA wal_checkpoint(PASSIVE)"));
        EXPECT_TRUE(q.next());
        return std::make_pair(q.value(1).toInt(), q.value(2).toInt()); // frames in the log, copied
    };
    const auto held = checkpoint();
    EXPECT_LT(held.second, held.first);
    turnEventLoop();
    const auto after = checkpoint();
    EXPECT_EQ(after.second, after.first);
    EXPECT_EQ(walkOn(mine).last(), 39);
}

} // namespace
