// The work of each cursor operation, counted in the storage engine's own steps, must not grow with
// the table: the same moves over a table a hundred times larger may cost only a little more. And
// the moves must still visit the rows in index order when a table is full of ties and empty values.
#include "StoreFixture.h"
#include "StoreWork.h"

#include <QTemporaryDir>

#include <algorithm>

namespace {

// One row as appended: id is the ID the walks are expected to report for it, so the tests rely on
// the i-th post getting ID i + 1.
struct Row {
    int id;
    QVariant code, sub, name, day, at;
};

// Rows with runs of equal leading keys (a day holds hundreds of rows, a code three) and empty values
// in every field; code and sub stay unique together, as their index demands.
Row makeRow(int i)
{
    Row r;
    r.id = i + 1;
    // Codes come in runs of three (i = 3, 4, 5 give 1); the empty ones are only i = 0, 13, …, 286,
    // so the 400- and 40000-row tables both hold 23.
    r.code = i < 300 && i % 13 == 0 ? QVariant() : QVariant(i / 3); // as many empty in every size
    // Within a run of one code, sub is 0, 1, 2; every 29th row has it empty, e.g. i = 58 gives
    // code 19 with no sub, between 57's (19, 0) and 59's (19, 2).
    r.sub = i % 29 == 0 ? QVariant() : QVariant(i % 3);
    r.name = i % 17 == 0 ? QVariant() : QVariant(QStringLiteral("n%1").arg(i % 50));
    // The day moves on only every 500 rows, so the 400-row table has a single day and the
    // 40000-row table eighty, each with hundreds of ties.
    r.day = i % 19 == 0 ? QVariant() : QVariant(QDate(2026, 1, 1).addDays(i / 500));
    // Times repeat every 40 rows and are empty at multiples of 11, so day and time together still
    // tie often.
    r.at = i % 11 == 0 ? QVariant() : QVariant(QTime(0, 0).addSecs(i % 40));
    return r;
}

void fill(TDatabase &db, int rows)
{
    TTableAppender a(&db, "Items");
    a.open();
    db.beginTransaction();
    for (int i = 0; i < rows; ++i) {
        const Row r = makeRow(i);
        a.append();
        a.fieldByName("Code").setValue(r.code);
        a.fieldByName("Sub").setValue(r.sub);
        a.fieldByName("Name").setValue(r.name);
        a.fieldByName("Day").setValue(r.day);
        a.fieldByName("At").setValue(r.at);
        a.post();
    }
    db.commit();
}

// A database of its own with the given number of rows.
struct Sized {
    explicit Sized(int rows)
    {
        db = std::make_unique<TDatabase>(dir.path());
        db->open();
        db->createTable(itemsDef());
        fill(*db, rows);
    }
    // dir is declared before db, so db is destroyed first and the database is closed before the
    // temporary directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<TDatabase> db;
};

// An empty index means the primary index; an empty filter means the test leaves filtering off.
struct ScaleCase {
    const char *what;
    const char *index;
    const char *filter;
    std::function<void(TTable &)> action;
};

void moves(TTable &t, int n, bool forward)
{
    for (int i = 0; i < n; ++i)
        forward ? t.next() : t.prior();
}

TEST(StoreScale, WorkPerOperationDoesNotGrowWithTheTable)
{
    Sized small(400);
    Sized large(40000);
    const QDate day(2026, 1, 1);
    const ScaleCase cases[] = {
        {"isEmpty", "", "", [](TTable &t) { EXPECT_FALSE(t.isEmpty()); }},
        {"isEmpty under a filter on the key", "", "ID <= 3", [](TTable &t) { EXPECT_FALSE(t.isEmpty()); }},
        {"isEmpty under a filter nothing passes", "", "ID < 0", [](TTable &t) { EXPECT_TRUE(t.isEmpty()); }},
        {"count under a filter on the key", "", "ID <= 50", [](TTable &t) { EXPECT_EQ(t.recordCount(), 50); }},
        {"walk a filter on the key to its end", "", "ID <= 50",
         [](TTable &t) {
             int n = 0;
             for (t.first(); !t.eof(); t.next())
                 ++n;
             EXPECT_EQ(n, 50);
         }},
        {"walk a filter that excludes on the key", "", "ID <> 1 and ID < 40",
         [](TTable &t) {
             // IDs 2 to 39 pass, hence 38.
             int n = 0;
             for (t.first(); !t.eof(); t.next())
                 ++n;
             EXPECT_EQ(n, 38);
         }},
        {"walk a filter on a field that may be empty, in its own order", "CodeSub", "Code < 20",
         [](TTable &t) {
             int n = 0;
             for (t.first(); !t.eof(); t.next())
                 ++n;
             // Codes 0 to 19 alone give 60 rows, and empty codes pass too, so only a lower bound
             // is checked.
             EXPECT_GT(n, 20);
         }},
        {"count under a filter on a field that may be empty", "", "Code <= 20",
         [](TTable &t) { EXPECT_GT(t.recordCount(), 0); }},
        {"first and 30 next on the primary index", "", "",
         [](TTable &t) {
             t.first();
             moves(t, 30, true);
         }},
        {"first and 30 next on a compound index", "CodeSub", "",
         [](TTable &t) {
             t.first();
             moves(t, 30, true);
         }},
        {"first and 30 next on a case-insensitive index", "NameIdx", "",
         [](TTable &t) {
             t.first();
             moves(t, 30, true);
         }},
        {"a day found and 60 moves on the descending index", "Desc", "",
         [day](TTable &t) {
             // Day 2026-01-01 holds rows in both tables, so the lookup succeeds in each before
             // moving 60 rows each way through the ties.
             ASSERT_TRUE(t.findKey({day}));
             moves(t, 60, true);
             moves(t, 60, false);
         }},
        {"last and 30 prior on the descending index", "Desc", "",
         [](TTable &t) {
             t.last();
             moves(t, 30, false);
         }},
        {"a key found on the primary index", "", "", [](TTable &t) { EXPECT_TRUE(t.findKey({200})); }},
        {"a partial key found", "CodeSub", "", [](TTable &t) { EXPECT_TRUE(t.findKey({3})); }},
    };
    for (const ScaleCase &c : cases) {
        SCOPED_TRACE(c.what);
        int steps[2] = {0, 0};
        Sized *dbs[2] = {&small, &large};
        for (int k = 0; k < 2; ++k) {
            TTable t(dbs[k]->db.get(), "Items");
            t.setIndexName(QString::fromLatin1(c.index));
            if (*c.filter) {
                t.setFilter(QString::fromLatin1(c.filter));
                t.setFiltered(true);
            }
            t.open();
            // Because of the warm-up run, the measured run starts from where it left the cursor;
            // the moving cases begin with first, last or findKey, so both runs do the same work.
            c.action(t); // once to prepare the statements
            steps[k] = EngineSteps(*dbs[k]->db, [&] { c.action(t); });
        }
        // The large table has 100 times the rows but may cost at most twice the small one's steps
        // plus 500: small 300 allows large 1100, far below a walk over 40000 rows.
        EXPECT_LE(steps[1], 2 * steps[0] + 500) << "small " << steps[0] << ", large " << steps[1];
    }
}

// Same bound for the isEmpty of a reader and of an appender, measured on the first call after open
// with no warm-up run.
TEST(StoreScale, ReadersAndAppendersAskForOneRowRatherThanACount)
{
    Sized small(400);
    Sized large(40000);
    int steps[2][2] = {};
    Sized *dbs[2] = {&small, &large};
    for (int k = 0; k < 2; ++k) {
        TTableReader r(dbs[k]->db.get(), "Items");
        r.open();
        steps[k][0] = EngineSteps(*dbs[k]->db, [&] { EXPECT_FALSE(r.isEmpty()); });
        TTableAppender a(dbs[k]->db.get(), "Items");
        a.open();
        steps[k][1] = EngineSteps(*dbs[k]->db, [&] { EXPECT_FALSE(a.isEmpty()); });
    }
    EXPECT_LE(steps[1][0], 2 * steps[0][0] + 500) << "reader: small " << steps[0][0] << ", large " << steps[1][0];
    EXPECT_LE(steps[1][1], 2 * steps[0][1] + 500) << "appender: small " << steps[0][1] << ", large " << steps[1][1];
}

// The expected order: the fields in turn with empty values lowest, then the number; reversed as a
// whole for a descending index.
QList<int> expectedOrder(QList<Row> rows, const std::function<QVariantList(const Row &)> &key, bool desc)
{
    // Orders two rows field by field as the index should: empty below any value, two empties tied
    // on that field, then ID as the last resort.
    auto less = [&](const Row &a, const Row &b) {
        const QVariantList ka = key(a), kb = key(b);
        for (int i = 0; i < ka.size(); ++i) {
            if (ka[i].isNull() != kb[i].isNull())
                return ka[i].isNull();
            if (ka[i].isNull())
                continue;
            // Collapses the partial ordering to -1, 0, 1; values that compare as unordered count
            // as equal and fall through to the next field.
            const int c = QVariant::compare(ka[i], kb[i]) == QPartialOrdering::Less ? -1
                : QVariant::compare(ka[i], kb[i]) == QPartialOrdering::Greater      ? 1
                                                                                    : 0;
            if (c != 0)
                return c < 0;
        }
        return a.id < b.id;
    };
    // Reversing the whole list for a descending index also reverses the ID tie-break and puts
    // empty values last, as the descending index in the cursor tests does.
    std::stable_sort(rows.begin(), rows.end(), less);
    if (desc)
        std::reverse(rows.begin(), rows.end());
    QList<int> ids;
    for (const Row &r : rows)
        ids << r.id;
    return ids;
}

TEST(StoreScale, MovesFollowTheIndexThroughTiesAndEmptyValues)
{
    // 1200 rows span three days (i / 500 is 0, 1, 2), so the descending index crosses day
    // boundaries as well as ties.
    const int n = 1200;
    Sized s(n);
    QList<Row> rows;
    for (int i = 0; i < n; ++i)
        rows << makeRow(i);
    struct Case {
        const char *index;
        std::function<QVariantList(const Row &)> key;
        bool desc;
    };
    // Names are all lowercase n0 to n49, so a plain comparison gives the order the
    // case-insensitive NameIdx should.
    const Case cases[] = {
        {"CodeSub",
         [](const Row &r) {
             return QVariantList{r.code, r.sub};
         },
         false},
        {"NameIdx", [](const Row &r) { return QVariantList{r.name}; }, false},
        {"Desc",
         [](const Row &r) {
             return QVariantList{r.day, r.at};
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const QList<int> want = expectedOrder(rows, c.key, c.desc);
        TTable t(s.db.get(), "Items");
        t.setIndexName(QString::fromLatin1(c.index));
        t.open();
        EXPECT_EQ(StoreTest::walkForward(t), want);
        EXPECT_EQ(StoreTest::walkBackward(t), QList<int>(want.rbegin(), want.rend()));
        // Moves from the middle of the table, both ways, land on the neighbours.
        t.gotoBookmark(want[n / 2]);
        // From want[600], next must land on want[601] and two priors on want[599].
        t.next();
        EXPECT_EQ(t.fieldByName("ID").asInteger(), want[n / 2 + 1]);
        t.prior();
        t.prior();
        EXPECT_EQ(t.fieldByName("ID").asInteger(), want[n / 2 - 1]);
    }
}

// The filters' treatment of empty values under a key that cannot be empty and one that can.
TEST(StoreScale, FiltersKeepEmptyValuesInTheirPlace)
{
    // With 300 rows every i is below 300, so every 13th code is empty.
    Sized s(300);
    QList<Row> rows;
    for (int i = 0; i < 300; ++i)
        rows << makeRow(i);
    struct Case {
        const char *filter;
        std::function<bool(const Row &)> passes;
    };
    // The predicates spell out the filters' rule: an empty value passes <, <= and <> as lying
    // below any number, and fails >, >= and =.
    const Case cases[] = {
        {"ID <= 20", [](const Row &r) { return r.id <= 20; }},
        {"ID <> 5 and ID < 30", [](const Row &r) { return r.id != 5 && r.id < 30; }},
        {"Code < 30", [](const Row &r) { return r.code.isNull() || r.code.toInt() < 30; }},
        {"Code <= 30", [](const Row &r) { return r.code.isNull() || r.code.toInt() <= 30; }},
        {"Code <> 30", [](const Row &r) { return r.code.isNull() || r.code.toInt() != 30; }},
        {"Code >= 30", [](const Row &r) { return !r.code.isNull() && r.code.toInt() >= 30; }},
        {"Code > 3 and Sub = 1", [](const Row &r) { return !r.code.isNull() && r.code.toInt() > 3 && r.sub == 1; }},
        {"Code < 30 and Sub <> 1",
         [](const Row &r) {
             return (r.code.isNull() || r.code.toInt() < 30) && (r.sub.isNull() || r.sub.toInt() != 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        QList<int> want;
        for (const Row &r : rows)
            if (c.passes(r))
                want << r.id;
        TTable t(s.db.get(), "Items");
        t.setFilter(QString::fromLatin1(c.filter));
        t.setFiltered(true);
        t.open();
        EXPECT_EQ(StoreTest::walkForward(t), want);
        EXPECT_EQ(t.recordCount(), want.size());
        // isEmpty is checked under the filter too, not just the count.
        EXPECT_EQ(t.isEmpty(), want.isEmpty());
    }
}

} // namespace
