// Edits while this program holds the database for writing. No other program can change a row then,
// so an edit may start from the row as it was read and a walk may go on past the row it wrote; both
// only while nothing else can have changed the row: the same transaction, no row written since, and
// never outside a write transaction.
#include "StoreFixture.h"

#include <QScopeGuard>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <functional>

namespace {

class WriteTransaction : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        addRows();
        other.open();
        theirs.open();
        mine.setDatabase(db.get());
        writer.setDatabase(db.get());
        mine.open();
        writer.open();
    }
    void TearDown() override
    {
        if (db->inTransaction())
            db->rollback();
    }
    void addRows()
    {
        for (int code = 1; code <= 6; ++code)
            add({{"Code", code}, {"Sub", 10 - code}, {"Name", QStringLiteral("n%1").arg(code)}});
    }
    static void setName(TTable &t, const QString &name)
    {
        t.first();
        t.edit();
        t.fieldByName("Name").setValue(name);
        t.post();
    }

    TDatabase other{dir.path()};
    TTable theirs{&other, QStringLiteral("Items")};
    TTable mine{nullptr, QStringLiteral("Items")};
    TTable writer{nullptr, QStringLiteral("Items")};
};

// Each way the row can change between the read and the edit; the edit must show the row as it is.
TEST_F(WriteTransaction, AnEditStartsFromTheRowAsItIsNowWhateverChangedItSinceItWasRead)
{
    struct Case {
        const char *name;
        std::function<QString()> readThenChange;
    };
    const Case cases[] = {
        {"another program's commit between the read and a new transaction",
         [this] {
             db->beginTransaction();
             mine.first();
             db->commit();
             setName(theirs, "theirs");
             db->beginTransaction();
             return QStringLiteral("theirs");
         }},
        {"this program's write through another table object",
         [this] {
             db->beginTransaction();
             mine.first();
             setName(writer, "writer");
             return QStringLiteral("writer");
         }},
        {"a rollback in between",
         [this] {
             mine.first();
             const QString was = mine.fieldByName("Name").asString();
             db->beginTransaction();
             setName(writer, "undone");
             mine.first();
             db->rollback();
             db->beginTransaction();
             return was;
         }},
        {"another program's commit without a transaction",
         [this] {
             mine.first();
             setName(theirs, "theirs 2");
             return QStringLiteral("theirs 2");
         }},
        {"another program's commit after a read in a transaction begun deferred, before its first write",
         [this] {
             QSqlDatabase conn = db->connection();
             EXPECT_TRUE(conn.transaction());
             mine.first();
             EXPECT_TRUE(conn.commit());
             setName(theirs, "late");
             db->beginTransaction();
             return QStringLiteral("late");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString now = c.readThenChange();
        mine.edit();
        EXPECT_EQ(mine.fieldByName("Name").asString(), now);
        mine.fieldByName("Note").setValue("edited");
        mine.post();
        EXPECT_EQ(mine.fieldByName("Name").asString(), now);
        if (db->inTransaction())
            db->commit();
        theirs.refresh();
        theirs.first();
        EXPECT_EQ(theirs.fieldByName("Name").asString(), now);
        EXPECT_EQ(theirs.fieldByName("Note").asString(), "edited");
    }
}

TEST_F(WriteTransaction, ARowDeletedThroughAnotherTableObjectCannotBeEdited)
{
    db->beginTransaction();
    mine.first();
    writer.first();
    writer.deleteRecord();
    try {
        mine.edit();
        FAIL() << "the edit of a deleted row went through";
    } catch (const EDBEngineError &e) {
        EXPECT_EQ(e.errorCode(), DbErr::recordDeleted);
    }
}

struct WalkCase {
    const char *name;
    const char *index;
    const char *filter;
    bool backward;
    std::function<void(TTable &)> change;
};

// Edits the rows in turn while walking; returns the codes of the rows edited.
QList<int> editWhileWalking(TTable &t, const WalkCase &c)
{
    QList<int> codes;
    if (c.backward)
        t.last();
    else
        t.first();
    while (!(c.backward ? t.bof() : t.eof()) && codes.size() < 20) {
        codes << t.fieldByName("Code").asInteger();
        t.edit();
        c.change(t);
        t.post();
        if (c.backward)
            t.prior();
        else
            t.next();
    }
    return codes;
}

QStringList contents(TDatabase &db)
{
    TTable t(&db, QStringLiteral("Items"));
    t.setIndexName("CodeSub");
    t.open();
    QStringList rows;
    for (t.first(); !t.eof(); t.next())
        rows << QStringLiteral("%1/%2/%3/%4/%5")
                    .arg(t.fieldByName("Code").asString(), t.fieldByName("Sub").asString(),
                         t.fieldByName("Name").asString(), t.fieldByName("Note").asString(),
                         t.fieldByName("Amount").asString());
    return rows;
}

// A walk that goes on past the rows it wrote must pass the same rows, in the same order, as one
// started again from each written row; where the write moves the row, it must start again.
TEST_F(WriteTransaction, EditingWhileWalkingInATransactionPassesTheRowsAsWithoutOne)
{
    const WalkCase cases[] = {
        {"a field outside every index", "", "", false, [](TTable &t) { t.fieldByName("Note").setValue("x"); }},
        {"an indexed field outside the order", "", "", false,
         [](TTable &t) { t.fieldByName("Name").setValue("z" + t.fieldByName("Name").asString()); }},
        {"the order's field, moving the row to the end", "NameIdx", "", false,
         [](TTable &t) { t.fieldByName("Name").setValue("z" + t.fieldByName("Name").asString()); }},
        {"the order's field, moving the row back", "CodeSub", "", true,
         [](TTable &t) { t.fieldByName("Code").setValue(t.fieldByName("Code").asInteger() - 10); }},
        {"a field outside the order on a secondary index", "CodeSub", "", false,
         [](TTable &t) { t.fieldByName("Amount").setValue(2.5); }},
        {"backward on a descending index", "Desc", "", true, [](TTable &t) { t.fieldByName("Note").setValue("back"); }},
        {"under a filter", "", "Code >= 3", false, [](TTable &t) { t.fieldByName("Note").setValue("f"); }},
        {"the filter's field, taking the row out", "", "Code >= 3", false,
         [](TTable &t) { t.fieldByName("Code").setValue(t.fieldByName("Code").asInteger() + 20); }},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](bool inTransaction) {
            mine.close();
            mine.setIndexName(c.index);
            mine.setFilter(c.filter);
            mine.setFiltered(*c.filter != 0);
            writer.emptyTable();
            addRows();
            mine.open();
            if (inTransaction)
                db->beginTransaction();
            const QList<int> codes = editWhileWalking(mine, c);
            if (inTransaction)
                db->commit();
            return std::make_pair(codes, contents(*db));
        };
        const auto plain = run(false);
        const auto held = run(true);
        EXPECT_EQ(held.first, plain.first);
        EXPECT_EQ(held.second, plain.second);
    }
}

// What the first point is for: an edit of a row just read and a move on after its post read the
// database no more than the walk's own step, as a program using the storage engine directly would.
TEST_F(WriteTransaction, EditingWhileWalkingRunsNoStatementButTheUpdates)
{
    int started = 0;
    sqlite3_trace_v2(
        db->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void *count, void *, void *) {
            ++*static_cast<int *>(count);
            return 0;
        },
        &started);
    auto untrace = qScopeGuard([this] { sqlite3_trace_v2(db->handle(), 0, nullptr, nullptr); });
    db->beginTransaction();
    mine.first();
    started = 0;
    QList<int> codes;
    for (int i = 0; i < 4; ++i) {
        codes << mine.fieldByName("Code").asInteger();
        mine.edit();
        mine.fieldByName("Note").setValue("walked");
        mine.post();
        mine.next();
    }
    EXPECT_EQ(started, 4);
    EXPECT_EQ(codes, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(mine.fieldByName("Code").asInteger(), 5);
    db->commit();
}

} // namespace
