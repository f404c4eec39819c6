// The database's data version: machines that look at a table at a steady pace skip the look while
// it stays the same, so every kind of change, by this program or by another, must move it, and a
// look that changed nothing must not.
#include "StoreFixture.h"

#include <functional>

namespace {

TTableDef extraDef()
{
    TTableDef d;
    d.name = QStringLiteral("Extra");
    d.fields = {{QStringLiteral("X"), FieldKind::Integer, 0, false}};
    return d;
}

class DataVersion : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        add({{"Code", 1}});
        other.open();
        theirs.open();
        mine.setDatabase(db.get());
        mine.open();
    }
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

struct VersionCase {
    const char *name;
    std::function<void()> act;
    bool changes;
};

TEST_F(DataVersion, MovesWithEveryChangeByThisProgramOrAnotherAndOnlyThen)
{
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
        ASSERT_EQ(db->DataVersion(), before) << "asking changes nothing";
        c.act();
        EXPECT_EQ(db->DataVersion() != before, c.changes);
    }
}

TEST_F(DataVersion, AReadKeptOpenDoesNotHideAnotherProgramsChange)
{
    mine.first();
    mine.next(); // the walk keeps its read open
    const qint64 before = db->DataVersion();
    mine.first();
    mine.next();
    add({{"Code", 4}}, &theirs);
    EXPECT_NE(db->DataVersion(), before);
}

} // namespace
