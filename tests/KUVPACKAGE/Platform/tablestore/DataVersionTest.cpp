// The database's data version: machines that look at a table at a steady pace skip the look while
// it stays the same, so every kind of change, by this program or by another, must move it, and a
// look that changed nothing must not.
#include "StoreFixture.h"

#include <functional>

namespace {

// Definition of a second table with one integer field X; the tests use it to make a new table and,
// in TableVersion, as the other table this program writes to.
TTableDef extraDef()
{
    TTableDef d;
    d.name = QStringLiteral("Extra");
    d.fields = {{QStringLiteral("X"), FieldKind::Integer, 0, false}};
    return d;
}

// Plays two programs on one database directory: mine works through the fixture's db, while theirs
// works through other, a second TDatabase opened on the same path.
class DataVersion : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The seeded row gives setCode a row to land on even before any case has added one.
        add({{"Code", 1}});
        other.open();
        theirs.open();
        mine.setDatabase(db.get());
        mine.open();
    }
    // Edits whichever row comes first in t's current order and posts it; by then earlier cases may
    // have added rows, so it need not be the seeded one.
    static void setCode(TTable &t, int code)
    {
        t.first();
        t.edit();
        t.fieldByName("Code").setValue(code);
        t.post();
    }

    TDatabase other{dir.path()};
    TTable theirs{&other, QStringLiteral("Items")};
    TTable mine{nullptr, QStringLiteral("Items")};
};

// changes says whether the version must differ after act has run; neither the direction nor the
// size of the step is checked.
struct VersionCase {
    const char *name;
    std::function<void()> act;
    bool changes;
};

TEST_F(DataVersion, MovesWithEveryChangeByThisProgramOrAnotherAndOnlyThen)
{
    // The cases run in order on shared state: the uncommitted edit leaves a transaction open that
    // the next case commits, so they cannot be reordered or run alone.
    const VersionCase cases[] = {
        {"nothing", [] {}, false},
        {"reading and walking", [this] { walkForward(mine); }, false},
        {"another program's insert",
         [this] {
             add({{"Code", 2}}, &theirs);
         },
         true},
        {"another program's edit", [this] { setCode(theirs, 7); }, true},
        {"another program's delete",
         [this] {
             theirs.last();
             theirs.deleteRecord();
         },
         true},
        {"this program's insert",
         [this] {
             add({{"Code", 3}}, &mine);
         },
         true},
        {"this program's edit", [this] { setCode(mine, 8); }, true},
        {"this program's edit not yet committed",
         [this] {
             // The version must move as soon as the edit is posted inside the transaction, not
             // only at commit.
             db->beginTransaction();
             setCode(mine, 9);
         },
         true},
        {"... and its commit", [this] { db->commit(); }, true},
        {"this program's new table", [this] { db->createTable(extraDef()); }, true},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = db->DataVersion();
        // Reading the version twice must give the same value, or every case would look like a
        // change.
        ASSERT_EQ(db->DataVersion(), before) << "asking changes nothing";
        c.act();
        EXPECT_EQ(db->DataVersion() != before, c.changes);
    }
}

TEST_F(DataVersion, AReadKeptOpenDoesNotHideAnotherProgramsChange)
{
    mine.first();
    mine.next(); // the walk keeps its read open
    // before is taken while the walk's read is open; the walk is then restarted and another
    // program inserts, which must show although this program's read may still be held.
    const qint64 before = db->DataVersion();
    mine.first();
    mine.next();
    add({{"Code", 4}}, &theirs);
    EXPECT_NE(db->DataVersion(), before);
}

} // namespace

// A table's own version: a structure kept beside one table (the alarm numbers in use) must see
// every change of that table's rows by any way, also one that is taken back, and should not be
// read again for changes of other tables made by this program.
class TableVersion : public DataVersion {
protected:
    void SetUp() override
    {
        DataVersion::SetUp();
        db->createTable(extraDef());
        extra.setDatabase(db.get());
        extra.open();
    }
    // The version of Items alone, as opposed to the DataVersion the tests above ask for.
    qint64 version() { return db->TableVersion(QStringLiteral("Items")); }
    void addExtra(TTable &t)
    {
        t.append();
        t.fieldByName("X").setValue(1);
        t.post();
    }

    TTable extra{nullptr, QStringLiteral("Extra")};
};

TEST_F(TableVersion, MovesWithEveryChangeOfTheTablesRowsAndNotWithThisProgramsOtherTables)
{
    const VersionCase cases[] = {
        {"nothing", [] {}, false},
        {"reading, walking and looking up",
         [this] {
             // Reads through a cursor, a key lookup and a plain SQL query; none of them may move
             // the version.
             walkForward(mine);
             mine.hasKey({1});
             TQuery q(db.get(), QStringLiteral("SELECT COUNT(*) FROM Items"));
             q.open();
         },
         false},
        {"this program's row in another table", [this] { addExtra(extra); }, false},
        {"this program's insert",
         [this] {
             add({{"Code", 3}}, &mine);
         },
         true},
        {"this program's insert through another table object",
         [this] {
             add({{"Code", 4}});
         },
         true},
        {"this program's edit", [this] { setCode(mine, 8); }, true},
        {"this program's delete",
         [this] {
             mine.last();
             mine.deleteRecord();
         },
         true},
        {"this program's appender",
         [this] {
             TTableAppender a(db.get(), QStringLiteral("Items"));
             a.open();
             a.append();
             a.fieldByName("Code").setValue(5);
             a.post();
         },
         true},
        {"an insert not yet committed",
         [this] {
             // The insert must move the version before commit, and the following rollback must
             // move it again, since the row is taken back.
             db->beginTransaction();
             add({{"Code", 6}}, &mine);
         },
         true},
        {"... and its rollback", [this] { db->rollback(); }, true},
        {"a row of another table in a transaction rolled back",
         [this] {
             db->beginTransaction();
             addExtra(extra);
             db->rollback();
         },
         true}, // a rollback may take back rows of any table
        {"another program's insert",
         [this] {
             add({{"Code", 2}}, &theirs);
         },
         true},
        {"another program's delete",
         [this] {
             theirs.last();
             theirs.deleteRecord();
         },
         true},
        {"this program empties the table", [this] { mine.emptyTable(); }, true},
        {"the table dropped and made again",
         [this] {
             add({{"Code", 7}}, &mine);
             const qint64 withRow = version();
             // mine is closed before Items is dropped; the loop reopens it for any case that
             // leaves it closed.
             mine.close();
             db->dropTable(QStringLiteral("Items"));
             db->createTable(itemsDef());
             // Checked inside the case too, against the version with the new row, so a drop and
             // re-create that landed back on that number would fail.
             EXPECT_NE(version(), withRow);
         },
         true},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = version();
        ASSERT_EQ(version(), before) << "asking changes nothing";
        c.act();
        EXPECT_EQ(version() != before, c.changes);
        if (!mine.active())
            mine.open();
    }
}

TEST_F(TableVersion, AReadKeptOpenShowsAnotherProgramsChangeOnceItEnds)
{
    mine.first();
    mine.next(); // the walk keeps its read open
    const qint64 before = version();
    add({{"Code", 4}}, &theirs);
    // Unlike the database-wide version, this one is asked only after the kept reads are ended,
    // which is when the other program's insert must show.
    db->endKeptReads();
    EXPECT_NE(version(), before);
}
