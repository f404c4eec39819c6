// How tables are kept in the file and read back: the automatic number as the row id, structures
// another connection changes, stored values that do not fit their field, the classification of the
// storage engine's failures, and query results larger than what a query keeps in memory.
#include "StoreErrors.h"
#include "StoreFixture.h"
#include "tablestore/StoreValues.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Test fixture that adds a helper for filling the Roster table, which is created by the
// secondary-index test rather than by the base fixture.
class StoreSchema : public StoreTest {
protected:
    // Appends one Roster row from the first three entries of r, taken as Day, Man and Plan. It
    // opens a fresh table object on each call, so every row is posted through its own object. r
    // must hold at least three values.
    void InsertRowValues(const QList<int> &r)
    {
        TTable t(db.get(), "Roster");
        t.open();
        t.append();
        t.fieldByName("Day").setValue(r[0]);
        t.fieldByName("Man").setValue(r[1]);
        t.fieldByName("Plan").setValue(r[2]);
        t.post();
    }
};

// Lists the index names that the storage engine itself keeps for a table, read straight from
// sqlite_master rather than from the store's own structure. The table name is pasted into the SQL
// text, so it must not contain a single quote.
QStringList sqlIndexesOf(TDatabase &db, const char *table)
{
    QStringList out;
    TQuery q(&db,
             QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '%1'")
                 .arg(QLatin1String(table)));
    q.open();
    for (; !q.eof(); q.next())
        out << q.fieldByName("name").asString();
    return out;
}

TEST_F(StoreSchema, ThePrimaryIndexOnTheAutomaticNumberIsTheRowIdItself)
{
    // Items declares four indexes, but the engine holds only three, and none of them is
    // ItemsIndex1. The primary index on the AutoInc ID gets no separate engine index.
    const QStringList stored = sqlIndexesOf(*db, "Items");
    EXPECT_EQ(stored.size(), 3) << stored.join(", ").toStdString();
    EXPECT_TRUE(stored.filter("ItemsIndex1").isEmpty());
    // The structure read back still names it, as the primary index on the number.
    TDatabase other(dir.path());
    other.open();
    // The lower-case name with a .db suffix still finds Items.
    const TTableDef def = other.tableDef("items.db");
    ASSERT_EQ(def.indexes.size(), 4);
    const TIndexDef *pk = def.primaryIndex();
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->name, "ItemsIndex1");
    EXPECT_EQ(pk->fields, QStringList{"ID"});
    EXPECT_TRUE(pk->unique);
    EXPECT_EQ(def.indexes.first().name, "ItemsIndex1");
    // Keys on it and numbering work as before.
    add({{"Code", 1}});
    add({{"Code", 2}});
    TTable t(db.get(), "Items");
    t.setIndexName("ItemsIndex1");
    t.open();
    ASSERT_TRUE(t.findKey({2}));
    EXPECT_EQ(t.fieldByName("Code").asInteger(), 2);
    EXPECT_EQ(walkBackward(t), (QList<int>{2, 1}));
}

// A secondary index that may hold equal keys keeps its rows in the walking order (its keys, then
// the primary key), yet reads back with only its own fields.
TEST_F(StoreSchema, SecondaryIndexesReadBackWithTheirOwnFieldsAndWalkInKeyOrder)
{
    TTableDef def;
    def.name = "Roster";
    def.fields = {{"Day", FieldKind::SmallInt, 0, false},
                  {"Man", FieldKind::SmallInt, 0, false},
                  {"Plan", FieldKind::SmallInt, 0, false}};
    // The flags follow the same order as in itemsDef. The last flag is the one set on ByDayMan,
    // the index the expectations below call descending.
    def.indexes = {{"RosterKey", {"Day", "Man", "Plan"}, true, true, false, false},
                   {"ByDay", {"Day"}, false, false, true, false},
                   {"ByDayMan", {"Day", "Man"}, false, false, false, true},
                   {"ByPlan", {"Plan"}, false, false, false, false},
                   {"UniquePlanMan", {"Plan", "Man"}, false, true, false, false}};
    db->createTable(def);
    // Day has equal keys: two rows on day 1 and three on day 2. Among the day-2 rows, {2,1,9} and
    // {2,1,7} also share Man, so ByDay and ByDayMan must break ties on the remaining key fields.
    const QList<QList<int>> rows{{2, 1, 9}, {1, 2, 8}, {2, 1, 7}, {1, 1, 6}, {2, 2, 5}};
    for (const QList<int> &r : rows)
        InsertRowValues(r);
    TDatabase other(dir.path());
    other.open();
    const TTableDef got = other.tableDef("Roster");
    // Equal counts, together with the lookup by name for each wanted index, rule out an extra or a
    // missing index. The order of the indexes is not checked.
    ASSERT_EQ(got.indexes.size(), def.indexes.size());
    for (const TIndexDef &want : def.indexes) {
        SCOPED_TRACE(want.name.toStdString());
        const TIndexDef *g = got.index(want.name);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->fields, want.fields);
        EXPECT_EQ(g->descending, want.descending);
        EXPECT_EQ(g->caseInsensitive, want.caseInsensitive);
        EXPECT_EQ(g->unique, want.unique);
    }
    struct Order {
        const char *index;
        QList<int> plans; // the rows in walking order, by their Plan
    };
    const Order orders[] = {
        {"ByDay", {6, 8, 7, 9, 5}}, // day, then man and plan
        {"ByDayMan", {5, 9, 7, 8, 6}}, // all descending
        {"ByPlan", {5, 6, 7, 8, 9}},
    };
    for (const Order &o : orders) {
        SCOPED_TRACE(o.index);
        TTable t(&other, "Roster");
        t.setIndexName(o.index);
        t.open();
        QList<int> plans;
        for (; !t.eof(); t.next())
            plans << t.fieldByName("Plan").asInteger();
        EXPECT_EQ(plans, o.plans);
    }
}

TEST_F(StoreSchema, StructuresChangedByAnotherConnectionAreSeen)
{
    // Before the change, db sees the four indexes of itemsDef and no Extra table.
    EXPECT_EQ(db->tableDef("Items").indexes.size(), 4);
    EXPECT_FALSE(db->tableExists("Extra"));
    {
        // The block ends the second connection before db looks again, so db must pick up a
        // structure that was written and closed elsewhere.
        TDatabase other(dir.path());
        other.open();
        other.addIndex("Items", {"BigIdx", {"Big"}, false, false, false, false});
        TTableDef extra;
        extra.name = "Extra";
        extra.fields = {{"Nr", FieldKind::Integer, 0, false}};
        other.createTable(extra);
    }
    EXPECT_NE(db->tableDef("Items").index("BigIdx"), nullptr);
    // The name matches in upper case with a .DB suffix.
    EXPECT_TRUE(db->tableExists("EXTRA.DB"));
    TTable t(db.get(), "Items");
    t.setIndexName("BigIdx");
    EXPECT_NO_THROW(t.open());
}

// Values written by an older program or another tool that are wider than the field now holds.
TEST_F(StoreSchema, StoredValuesThatDoNotFitTheirFieldReadAsEmpty)
{
    // Writes through the engine handle, so the store's own range checks never see these values.
    // Code and 1eVeld are SmallInt and Big is Integer. Row 1 exceeds both ranges, row 2 lies one
    // below each minimum (with text in 1eVeld), and row 3 sits exactly on the limits. 1eVeld is
    // quoted because its name starts with a digit.
    ASSERT_EQ(sqlite3_exec(db->handle(),
                           "INSERT INTO Items (ID, Code, Big, \"1eVeld\") VALUES (1, 99999999999, 99999999999, 40000);"
                           "INSERT INTO Items (ID, Code, Big, \"1eVeld\") VALUES (2, -32769, -2147483649, 'x');"
                           "INSERT INTO Items (ID, Code, Big, \"1eVeld\") VALUES (3, -32768, 2147483647, 32767);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    struct Want {
        QVariant code, big, first;
    };
    // Rows 1 and 2 must read as invalid (empty) values in all three fields, while row 3 keeps its
    // edge values unchanged.
    const Want want[] = {{{}, {}, {}}, {{}, {}, {}}, {-32768, 2147483647, 32767}};
    auto check = [&](TDataSet &ds, const char *how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(ds.fieldByName("Code").asInteger(), 0); // an empty number reads as 0
        // Each pass moves the dataset on by one, so every call of check walks rows 1 to 3 from the
        // dataset's opening position.
        for (int i = 0; i < 3; ++i, ds.next()) {
            SCOPED_TRACE(i);
            ASSERT_FALSE(ds.eof());
            EXPECT_EQ(ds.fieldByName("Code").value(), want[i].code);
            EXPECT_EQ(ds.fieldByName("Big").value(), want[i].big);
            EXPECT_EQ(ds.fieldByName("1eVeld").value(), want[i].first);
        }
    };
    TTable t(db.get(), "Items");
    t.open();
    check(t, "table");
    TTableReader r(db.get(), "Items");
    r.open();
    check(r, "reader");
    // The query names the table with a .DB suffix and still reads the same rows.
    TQuery q(db.get(), "SELECT Code, Big, \"1eVeld\" FROM Items.DB ORDER BY ID");
    q.open();
    check(q, "query");
}

// Whatever a column holds (each storage class, numbers too wide for their field, text in other forms,
// bytes), the reader, a query and a table read the same typed value for every kind of field, and the
// reader's raw value is the value as the file holds it.
TEST_F(StoreSchema, EveryStoredFormReadsTheSameThroughTheReaderAQueryAndATable)
{
    // Each literal is inserted into one row. Because ID is left to the engine, the rows get IDs 1
    // to 15 in this order, which the lookup further down relies on.
    const char *const stored[] = {"NULL",
                                  "7",
                                  "40000",
                                  "3000000000",
                                  "2.5",
                                  "'true'",
                                  "''",
                                  "'abc'",
                                  "'2024-02-03'",
                                  "'10:11:12.013'",
                                  "'2024-02-03 10:11:12.013'",
                                  "'2024-02-03T10:11'",
                                  "' 12 '",
                                  "x'00ff'",
                                  "'Ünïcode tekst'"};
    for (const char *literal : stored) {
        // Puts the same literal into all eleven non-ID columns. For example, 7 becomes "VALUES (7,
        // 7, …, 7)": the literal followed by a comma, ten times, then the literal once more.
        const QByteArray sql =
            QByteArray("INSERT INTO Items (Code, Sub, Name, Flag, Day, At, Stamp, Amount, Note, Big, "
                       "\"1eVeld\") VALUES (") +
            QByteArray(literal).append(", ").repeated(10) + literal + ")";
        ASSERT_EQ(sqlite3_exec(db->handle(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.constData();
    }
    // The value as the file holds it, read straight from the storage engine.
    sqlite3_stmt *plain = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db->handle(), "SELECT * FROM Items ORDER BY ID", -1, &plain, nullptr), SQLITE_OK);
    // Turns a column of the plain statement into the value the engine stores: an integer as
    // qint64, a real as double, text as QString, a blob as bytes, and NULL as an invalid QVariant.
    auto storedValue = [&](int i) -> QVariant {
        switch (sqlite3_column_type(plain, i)) {
        case SQLITE_INTEGER: return qint64(sqlite3_column_int64(plain, i));
        case SQLITE_FLOAT: return sqlite3_column_double(plain, i);
        case SQLITE_TEXT: return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(plain, i)));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(plain, i)), sqlite3_column_bytes(plain, i));
        default: return {};
        }
    };
    // Equality alone would let an int 7 match a qint64 7, so the type id must match too.
    auto same = [](const QVariant &a, const QVariant &b) { return a.typeId() == b.typeId() && a == b; };

    TTableReader reader(db.get(), "Items");
    reader.open();
    TTable table(db.get(), "Items");
    table.open();
    TQuery query(db.get(), "SELECT * FROM Items.DB ORDER BY ID");
    query.open();
    int rows = 0;
    // Reader, table and query advance together, one row per pass, alongside the plain statement.
    // The checks assume all four return the rows in ID order.
    for (; !reader.eof(); reader.next(), table.next(), query.next(), ++rows) {
        SCOPED_TRACE(stored[rows]);
        ASSERT_EQ(sqlite3_step(plain), SQLITE_ROW);
        ASSERT_FALSE(table.eof());
        ASSERT_FALSE(query.eof());
        // The reader's row id is the AutoInc value, which is the row id itself.
        EXPECT_EQ(reader.rowId(), reader.fieldByName("ID").asLargeInt());
        // Column i of SELECT * is compared with reader field i, so this relies on the reader's
        // fields being in the table's column order.
        for (int i = 0; i < reader.fieldCount(); ++i) {
            SCOPED_TRACE(reader.fieldDef(i).name.toStdString());
            const QVariant raw = storedValue(i);
            const QVariant value = reader.field(i).value();
            EXPECT_TRUE(same(reader.rawValue(i), raw)) << reader.rawValue(i).toString().toStdString();
            // The reader's typed value must be exactly what StoreValues::fromStorage makes of the
            // raw value for that field's kind.
            EXPECT_TRUE(same(value, StoreValues::fromStorage(reader.fieldDef(i).kind, raw)));
            EXPECT_TRUE(same(table.field(i).value(), value)) << table.field(i).asString().toStdString();
            EXPECT_TRUE(same(query.field(i).value(), value)) << query.field(i).asString().toStdString();
            EXPECT_EQ(query.field(i).asString(), reader.field(i).asString());
        }
    }
    // Together with the two eof checks below, this shows all three datasets ended after the same
    // 15 rows.
    EXPECT_EQ(rows, int(std::size(stored)));
    EXPECT_TRUE(table.eof());
    EXPECT_TRUE(query.eof());
    sqlite3_finalize(plain);

    // What some of them read as, by the rules of their field.
    auto at = [&](const char *literal, const char *field) {
        // The row index is the literal's position in stored. For example, "40000" is at index 2,
        // so the reader moves two rows on from the first.
        const int row = int(std::find_if(std::begin(stored), std::end(stored),
                                         [&](const char *s) { return qstrcmp(s, literal) == 0; }) -
                            std::begin(stored));
        reader.first();
        reader.moveBy(row);
        return reader.fieldByName(field).value();
    };
    EXPECT_TRUE(same(at("7", "Code"), QVariant(7)));
    EXPECT_TRUE(same(at("7", "Flag"), QVariant(true)));
    EXPECT_TRUE(same(at("7", "Amount"), QVariant(7.0)));
    EXPECT_TRUE(same(at("7", "Name"), QVariant(QStringLiteral("7"))));
    // 40000 is outside SmallInt, so Code is empty, but the same value fits Integer in Big.
    // 3000000000 exceeds Integer as well.
    EXPECT_FALSE(at("40000", "Code").isValid());
    EXPECT_TRUE(same(at("40000", "Big"), QVariant(40000)));
    EXPECT_FALSE(at("3000000000", "Big").isValid());
    EXPECT_TRUE(same(at("'true'", "Flag"), QVariant(true)));
    // An empty string in a Memo field stays an empty string, whereas NULL reads as an invalid
    // value.
    EXPECT_TRUE(same(at("''", "Note"), QVariant(QString(""))));
    EXPECT_FALSE(at("NULL", "Note").isValid());
    EXPECT_TRUE(same(at("'2024-02-03'", "Day"), QVariant(QDate(2024, 2, 3))));
    EXPECT_TRUE(same(at("'10:11:12.013'", "At"), QVariant(QTime(10, 11, 12, 13))));
    // The date and time text with a T separator reads as a UTC date-time.
    EXPECT_TRUE(
        same(at("'2024-02-03T10:11'", "Stamp"), QVariant(QDateTime(QDate(2024, 2, 3), QTime(10, 11), Qt::UTC))));
    EXPECT_TRUE(same(at("'Ünïcode tekst'", "Note"), QVariant(QStringLiteral("Ünïcode tekst"))));
}

TEST_F(StoreSchema, FailuresAreClassifiedByTheEnginesResultCode)
{
    struct Case {
        const char *what;
        std::function<void()> action;
        int code;
    };
    // Seeds Code 1 / Sub 1 so that the two duplicate cases run into the unique CodeSub index.
    add({{"Code", 1}, {"Sub", 1}});
    const Case cases[] = {
        // A name holding the words of another failure does not change what the failure is.
        {"query on a missing table named like a lock",
         [&] {
             // The table name reads like a lock failure, yet the failure must still be a plain SQL
             // error. The class comes from the engine's result code, not from the message text.
             TQuery q(db.get(), "SELECT * FROM database_is_locked_busy");
             q.open();
         },
         DbErr::sqlError},
        {"query with a syntax error", [&] { TQuery(db.get(), "SELEC 1 UNIQUE constraint").open(); }, DbErr::sqlError},
        {"duplicate through a table",
         [&] {
             add({{"Code", 1}, {"Sub", 1}});
         },
         DbErr::keyViolation},
        {"duplicate through the appender",
         [&] {
             TTableAppender a(db.get(), "Items");
             a.open();
             a.append();
             a.fieldByName("Code").setValue(1);
             a.fieldByName("Sub").setValue(1);
             a.post();
         },
         DbErr::keyViolation},
        {"another connection holds the write lock",
         [&] {
             sqlite3 *other = nullptr;
             // A plain engine connection on the same file takes the write lock with BEGIN
             // IMMEDIATE and keeps it until it is closed.
             ASSERT_EQ(sqlite3_open(TDatabase::fileNameIn(dir.path()).toUtf8().constData(), &other), SQLITE_OK);
             sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
             // A busy timeout of 1 ms makes beginTransaction give up almost at once instead of
             // waiting for the lock.
             sqlite3_busy_timeout(db->handle(), 1);
             // The other connection is closed whether or not beginTransaction throws. The
             // exception is rethrown so that RaisesStoreError can check its code.
             try {
                 db->beginTransaction();
             } catch (...) {
                 sqlite3_close(other);
                 throw;
             }
             sqlite3_close(other);
         },
         DbErr::locked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(RaisesStoreError(c.action, c.code));
    }
}

// Appends n rows in one transaction with Big set to 0…n-1. On an empty Items table the IDs are
// 1…n, so Big is always ID - 1; for example, n = 3 gives IDs 1, 2, 3 with Big 0, 1, 2.
void appendRows(TDatabase &db, int n)
{
    TTableAppender a(&db, "Items");
    a.open();
    db.beginTransaction();
    for (int i = 0; i < n; ++i) {
        a.append();
        a.fieldByName("Big").setValue(i);
        a.post();
    }
    db.commit();
}

// A query walked part way keeps the state of the database it started on; this program's own write
// must still wait for and follow another program's, not fail because of that older state.
TEST_F(StoreSchema, WritesGetThroughWhileALargeQueryIsHalfWalked)
{
    // Three windows' worth of rows, so the query cannot hold the whole result at once.
    const int n = 3 * TQuery::kWindow;
    appendRows(*db, n);
    TQuery q(db.get(), "SELECT ID FROM Items ORDER BY ID");
    q.open();
    // moveBy returns the number of rows actually moved. After 100 moves from ID 1, the current row
    // is ID 101.
    EXPECT_EQ(q.moveBy(100), 100);
    {
        // The other connection edits the first row and commits, then is closed at the end of the
        // block, all while the query is still open part way.
        TDatabase other(dir.path());
        other.open();
        TTable t(&other, "Items");
        t.open();
        t.edit();
        t.fieldByName("Name").setValue("other");
        t.post();
    }
    TTable mine(db.get(), "Items");
    mine.open();
    mine.edit();
    mine.fieldByName("Code").setValue(5);
    // This program's own edit and a new transaction must both succeed after the other program's
    // write.
    EXPECT_NO_THROW(mine.post());
    EXPECT_NO_THROW(db->beginTransaction());
    db->commit();
    // The query goes on from where it was.
    int expect = 101;
    for (; !q.eof(); q.next())
        ASSERT_EQ(q.fieldByName("ID").asInteger(), expect++);
    EXPECT_EQ(expect, n + 1);
}

TEST_F(StoreSchema, ALargeQueryResultIsWalkedBothWaysThroughItsWindow)
{
    // Five rows beyond three windows, so the last window is only partly filled.
    const int n = 3 * TQuery::kWindow + 5;
    appendRows(*db, n);
    TQuery q(db.get(), "SELECT ID, Big FROM Items ORDER BY ID");
    q.open();
    // The count is known before the walk and is the same after it.
    EXPECT_EQ(q.recordCount(), n);
    EXPECT_FALSE(q.isEmpty());
    int expect = 1;
    for (; !q.eof(); q.next())
        ASSERT_EQ(q.fieldByName("ID").asInteger(), expect++);
    EXPECT_EQ(expect, n + 1);
    EXPECT_EQ(q.recordCount(), n);
    q.last();
    // The last row has ID n and therefore Big n - 1.
    EXPECT_EQ(q.fieldByName("Big").asInteger(), n - 1);
    expect = n;
    for (; !q.bof(); q.prior())
        ASSERT_EQ(q.fieldByName("ID").asInteger(), expect--);
    EXPECT_EQ(expect, 0);
    q.first();
    EXPECT_EQ(q.fieldByName("ID").asInteger(), 1);
    // From the first row, a move of n + 10 is cut short at n - 1 rows, and the query ends at eof.
    EXPECT_EQ(q.moveBy(n + 10), n - 1);
    EXPECT_TRUE(q.eof());
}

// Values given for a query's placeholders stay bound through its count, through a run again after
// this program wrote, and are never read as part of the statement.
TEST_F(StoreSchema, AQueryKeepsItsBoundValuesThroughCountAndRunAgain)
{
    const int n = 3 * TQuery::kWindow + 5;
    appendRows(*db, n);
    const int from = 10;
    // Big in [10, 2·kWindow + 13) selects 2·kWindow + 3 rows, more than one window.
    const int till = from + 2 * TQuery::kWindow + 3;
    TQuery q(db.get(), "SELECT ID, Big FROM Items WHERE Big >= ? AND Big < ? ORDER BY ID");
    q.setParams({from, till});
    q.open();
    EXPECT_EQ(q.recordCount(), till - from);
    EXPECT_EQ(q.moveBy(100), 100);
    TTable mine(db.get(), "Items");
    mine.open();
    mine.edit();
    mine.fieldByName("Code").setValue(5);
    mine.post();
    // Big equals ID - 1, so the row reached after 100 moves holds Big from + 100. The walk must
    // continue with the bounds still applied after this program's own write.
    int expect = from + 100;
    for (; !q.eof(); q.next())
        ASSERT_EQ(q.fieldByName("Big").asInteger(), expect++);
    EXPECT_EQ(expect, till);

    TQuery text(db.get(), "SELECT COUNT(*) FROM Items WHERE Name = ? OR Name IS NULL");
    // The quote and the OR are bound as a value, not as SQL. No Name equals that text, and
    // appendRows sets no Name, so the IS NULL branch counts all n rows.
    text.setParams({QStringLiteral("x' OR 1=1 --")});
    text.open();
    EXPECT_EQ(text.field(0).asInteger(), n);
    TQuery none(db.get(), "SELECT COUNT(*) FROM Items WHERE Name = ?");
    none.setParams({QStringLiteral("x' OR 1=1 --")});
    none.open();
    // Without the IS NULL branch, nothing matches.
    EXPECT_EQ(none.field(0).asInteger(), 0);
}

} // namespace
