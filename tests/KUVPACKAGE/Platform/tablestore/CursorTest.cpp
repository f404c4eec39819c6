// Order, movement, key lookups and filters over a small table whose rows exercise empty values,
// ties, case differences and a descending index.
#include "StoreErrors.h"
#include "StoreFixture.h"

namespace {

class CursorTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        const QVariant null;
        auto row = [&](QVariant code, QVariant sub, QVariant name, QVariant day, QVariant at) {
            add({{"Code", code}, {"Sub", sub}, {"Name", name}, {"Day", day}, {"At", at}});
        };
        row(2, 1, "pear", QDate(2026, 1, 2), QTime(10, 0));
        row(1, 2, "Apple", QDate(2026, 1, 1), QTime(9, 0));
        row(1, null, null, null, null);
        row(2, 0, "apple", QDate(2026, 1, 2), QTime(8, 0));
        row(null, null, "Banana", QDate(2026, 1, 1), null);
        row(1, 1, "cherry", QDate(2026, 1, 3), QTime(12, 0));
        row(3, 5, "APPLE", QDate(2026, 1, 2), QTime(10, 0));
        tbl.setDatabase(db.get());
        tbl.open();
    }
    TTable tbl{nullptr, QStringLiteral("ITEMS.DB")};
};

struct OrderCase {
    const char *indexName;
    const char *indexFields;
    QList<int> expected;
};

TEST_F(CursorTest, RowsFollowTheActiveIndexBothWays)
{
    const OrderCase cases[] = {
        {"", "", {1, 2, 3, 4, 5, 6, 7}}, // primary index
        {"CodeSub", "", {5, 3, 6, 2, 4, 1, 7}}, // compound, empty values first
        {"NameIdx", "", {3, 2, 4, 7, 5, 6, 1}}, // case-insensitive, ties by primary key
        {"Desc", "", {6, 7, 1, 4, 2, 5, 3}}, // descending, empty values last
        {"", "Code;Sub", {5, 3, 6, 2, 4, 1, 7}}, // by the fields an index leads with
        {"", "name", {3, 2, 4, 7, 5, 6, 1}}, // takes that index's case rule
        {"", "Big", {1, 2, 3, 4, 5, 6, 7}}, // no such index: field, then row
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(std::string(c.indexName) + "/" + c.indexFields);
        if (*c.indexFields)
            tbl.setIndexFieldNames(QString::fromLatin1(c.indexFields));
        else
            tbl.setIndexName(QString::fromLatin1(c.indexName));
        EXPECT_EQ(walkForward(tbl), c.expected);
        QList<int> reversed(c.expected.rbegin(), c.expected.rend());
        EXPECT_EQ(walkBackward(tbl), reversed);
    }
}

// A walk that starts on a row found in the middle tries one arm after another (same leading values,
// then the next range, then the empty values); started from every row in turn, either way, it must
// still give exactly the rows after that row in the order, across the empty and non-empty values.
TEST_F(CursorTest, AWalkFromAnyRowGivesTheRestOfTheOrderBothWays)
{
    const OrderCase cases[] = {
        {"CodeSub", "", {5, 3, 6, 2, 4, 1, 7}},
        {"NameIdx", "", {3, 2, 4, 7, 5, 6, 1}},
        {"Desc", "", {6, 7, 1, 4, 2, 5, 3}},
    };
    for (const bool filtered : {false, true}) {
        tbl.setFilter("ID <> 4");
        tbl.setFiltered(filtered);
        for (const OrderCase &c : cases) {
            tbl.setIndexName(QString::fromLatin1(c.indexName));
            QList<int> order = c.expected;
            if (filtered)
                order.removeAll(4);
            for (int from = 0; from < order.size(); ++from) {
                SCOPED_TRACE(std::string(c.indexName) + (filtered ? " filtered" : "") + " from " +
                             std::to_string(order[from]));
                QList<int> ahead, back;
                tbl.gotoBookmark(order[from]);
                for (tbl.next(); !tbl.eof(); tbl.next())
                    ahead << tbl.fieldByName("ID").asInteger();
                tbl.gotoBookmark(order[from]);
                for (tbl.prior(); !tbl.bof(); tbl.prior())
                    back << tbl.fieldByName("ID").asInteger();
                EXPECT_EQ(ahead, order.mid(from + 1));
                EXPECT_EQ(back, QList<int>(order.rbegin() + (order.size() - from), order.rend()));
            }
        }
    }
}

TEST_F(CursorTest, EofAndBofFollowTheClassicRules)
{
    tbl.first();
    EXPECT_TRUE(tbl.bof());
    EXPECT_FALSE(tbl.eof());
    tbl.prior();
    EXPECT_TRUE(tbl.bof());
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 1);
    tbl.last();
    EXPECT_TRUE(tbl.eof());
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 7);
    tbl.next();
    EXPECT_TRUE(tbl.eof());
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 7);
    tbl.first();
    EXPECT_EQ(tbl.moveBy(3), 3);
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 4);
    EXPECT_EQ(tbl.moveBy(-10), -3);
    EXPECT_TRUE(tbl.bof());
    EXPECT_EQ(tbl.recordCount(), 7);

    TTable empty(db.get(), "items");
    empty.setFilter("Code = 99");
    empty.setFiltered(true);
    empty.open();
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(RaisesStoreError([&] { empty.edit(); }, DbErr::noCurrentRecord));
}

struct KeyCase {
    const char *index;
    QVariantList key;
    int expectedId; // 0: not found
};

TEST_F(CursorTest, FindKeyMatchesLeadingFieldsAndLeavesTheCursorOnAMiss)
{
    const KeyCase cases[] = {
        {"CodeSub", {1}, 3},
        {"CodeSub", {1, 1}, 6},
        {"CodeSub", {2, 0}, 4},
        {"CodeSub", {"2", "1"}, 1}, // texts convert to the field's kind
        {"CodeSub", {QVariant()}, 5}, // an empty key value finds the empty field
        {"CodeSub", {1, 3}, 0},
        {"NameIdx", {"APPLE"}, 2}, // case-insensitive index
        {"NameIdx", {"Cherry"}, 6},
        {"NameIdx", {"kiwi"}, 0},
        {"", {5}, 5}, // primary index
        {"Desc", {QDate(2026, 1, 2)}, 7}, // first in descending order
        {"Desc", {QDate(2026, 1, 2), QTime(8, 0)}, 4},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + QVariant(c.key).toStringList().join(',').toStdString());
        tbl.setIndexName(QString::fromLatin1(c.index));
        tbl.first();
        tbl.next();
        const int before = tbl.fieldByName("ID").asInteger();
        // Asking whether the key is there reads no row: the cursor stays even on a hit.
        EXPECT_EQ(tbl.hasKey(c.key), c.expectedId != 0);
        EXPECT_EQ(tbl.fieldByName("ID").asInteger(), before);
        const bool found = tbl.findKey(c.key);
        EXPECT_EQ(found, c.expectedId != 0);
        EXPECT_EQ(tbl.fieldByName("ID").asInteger(), found ? c.expectedId : before);
        if (found) {
            EXPECT_FALSE(tbl.eof());
            tbl.next(); // movement goes on from the row found
            EXPECT_FALSE(tbl.fieldByName("ID").asInteger() == c.expectedId && !tbl.eof());
        }
    }
    tbl.setIndexName("CodeSub");
    tbl.setFilter("Code = 1");
    tbl.setFiltered(true);
    EXPECT_TRUE(tbl.hasKey({1, 1}));
    EXPECT_FALSE(tbl.hasKey({2, 1})); // a row the filter hides is not there
    tbl.setFiltered(false);
    EXPECT_TRUE(RaisesStoreError([&] { tbl.findKey({1, 2, 3}); }, DbErr::badValue));
    EXPECT_TRUE(RaisesStoreError([&] { tbl.hasKey({1, 2, 3}); }, DbErr::badValue));
    EXPECT_TRUE(RaisesStoreError([&] { tbl.setIndexName("NoSuchIndex"); }, DbErr::indexNotFound));
}

TEST_F(CursorTest, LocateSearchesInTheCurrentOrder)
{
    tbl.setIndexName("Desc");
    EXPECT_TRUE(tbl.locate("Name", {"apple"}, {true, false}));
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 7); // APPLE comes first in this order
    EXPECT_TRUE(tbl.locate("Name", {"ap"}, {false, true}));
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 4);
    EXPECT_TRUE(tbl.locate("Code;Sub", {1, 2}));
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 2);
    EXPECT_FALSE(tbl.locate("Name", {"apple%"}, {true, true})); // no wildcard meaning
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 2);
}

struct FilterCase {
    const char *filter;
    bool caseInsensitive;
    QList<int> expected;
};

TEST_F(CursorTest, FiltersSelectRowsAndConstantsNeverBecomeSql)
{
    add({{"Code", 9}, {"Sub", 9}, {"Name", "O'Brien"}, {"1eVeld", 4}}); // ID 8
    const FilterCase cases[] = {
        {"Code = 1", false, {2, 3, 6}},
        {"Code=1 and Sub>1", false, {2}},
        {"code <> 1", false, {1, 4, 5, 7, 8}}, // an empty value differs from 1
        {"Code < 2", false, {2, 3, 5, 6}}, // and sorts below it
        {"Name = 'apple'", false, {4}},
        {"Name = 'apple'", true, {2, 4, 7}},
        {"Name = ''", false, {3}},
        {"Name > ''", false, {1, 2, 4, 5, 6, 7, 8}},
        {"Name = 'O''Brien'", false, {8}},
        {"Name = 'x'' OR 1=1 --'", false, {}},
        {"Name = \"pear\" AND Code >= 2", false, {1}},
        {"[Name] = 'pear'", false, {1}},
        {"Day >= '2026-01-02'", false, {1, 4, 6, 7}},
        {"1eVeld = 4", false, {8}},
        {"Code = 1; DROP TABLE Items", false, {}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.filter);
        tbl.setFiltered(false);
        tbl.setFilterCaseInsensitive(c.caseInsensitive);
        tbl.setFilter(QString::fromLatin1(c.filter));
        const int error = StoreErrorOf([&] { tbl.setFiltered(true); });
        if (error != 0) {
            EXPECT_EQ(error, DbErr::badFilter);
            EXPECT_TRUE(c.expected.isEmpty());
            continue;
        }
        EXPECT_EQ(walkForward(tbl), c.expected);
        EXPECT_EQ(tbl.recordCount(), c.expected.size());
    }
    tbl.setFiltered(false);
    EXPECT_EQ(tbl.recordCount(), 8); // the table is still there and whole
}

TEST_F(CursorTest, MalformedFiltersAreRefused)
{
    for (const char *f : {"Code =", "Nope = 1", "Code = 1 or Sub = 2", "Code = 'abc'", "Code 1", "= 1"}) {
        SCOPED_TRACE(f);
        tbl.setFiltered(false);
        tbl.setFilter(QString::fromLatin1(f));
        EXPECT_TRUE(RaisesStoreError([&] { tbl.setFiltered(true); }, DbErr::badFilter));
    }
}

TEST_F(CursorTest, BookmarksReturnToARow)
{
    tbl.setIndexName("NameIdx");
    tbl.first();
    tbl.moveBy(2);
    const auto mark = tbl.bookmark();
    const int id = tbl.fieldByName("ID").asInteger();
    tbl.last();
    tbl.gotoBookmark(mark);
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), id);
    tbl.next(); // and the order goes on from there
    EXPECT_EQ(tbl.fieldByName("ID").asInteger(), 7);
    const auto gone = tbl.bookmark();
    tbl.deleteRecord();
    EXPECT_FALSE(tbl.bookmarkValid(gone));
    EXPECT_TRUE(RaisesStoreError([&] { tbl.gotoBookmark(gone); }, DbErr::recordDeleted));
    EXPECT_TRUE(tbl.bookmarkValid(mark));
}

} // namespace

// A value the same as the row before keeps what it decoded to: every change between neighbouring
// rows must still show, to empty and back, in text that differs only beyond ASCII, and between an
// integer and the same digits as text.
TEST(CursorNeighbours, EachRowShowsItsOwnValuesWhateverItSharesWithTheRowBefore)
{
    QTemporaryDir dir;
    TDatabase db(dir.path());
    db.open();
    db.createTable(itemsDef());
    const QVariant empty;
    struct Row {
        QVariant code;
        QVariant name;
        QVariant day;
        QVariant note;
    };
    const QList<Row> rows = {
        {1, "abc", QDate(2026, 1, 2), "12"},
        {1, "abc", QDate(2026, 1, 2), "12"},
        {empty, empty, empty, empty},
        {1, "abc", QDate(2026, 1, 2), "12"},
        {2, "äbc", QDate(2026, 1, 3),
         QString::fromUtf8("\xc3\x83\xc2\xa4")}, // the bytes of the next one, as two letters
        {2, "öbc", QDate(2026, 1, 3), "ä"},
        {2, "abc", QDate(2026, 1, 3), "a"},
        {12, "abd", QDate(2026, 1, 2), "12"},
    };
    TTable t(&db, "Items");
    t.open();
    for (const Row &r : rows) {
        t.append();
        t.fieldByName("Code").setValue(r.code);
        t.fieldByName("Name").setValue(r.name);
        t.fieldByName("Day").setValue(r.day);
        t.fieldByName("Note").setValue(r.note);
        t.post();
    }
    auto check = [&](int at) {
        SCOPED_TRACE(at);
        const Row &r = rows[at];
        EXPECT_EQ(t.fieldByName("Code").value(), r.code.isValid() ? QVariant(r.code.toInt()) : QVariant());
        EXPECT_EQ(t.fieldByName("Name").value(), r.name.isValid() ? QVariant(r.name.toString()) : QVariant());
        EXPECT_EQ(t.fieldByName("Day").value(), r.day);
        EXPECT_EQ(t.fieldByName("Note").value(), r.note.isValid() ? QVariant(r.note.toString()) : QVariant());
    };
    int at = 0;
    for (t.first(); !t.eof(); t.next())
        check(at++);
    EXPECT_EQ(at, rows.size());
    for (t.last(); !t.bof(); t.prior())
        check(--at);
    EXPECT_EQ(at, 0);
}
