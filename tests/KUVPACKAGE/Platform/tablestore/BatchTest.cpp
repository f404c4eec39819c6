// Work done in bulk: transactions, the file released while the lock is kept, whole tables read
// straight through and rows appended without a cursor.
#include "StoreErrors.h"
#include "StoreFixture.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace {

using StoreBatch = StoreTest;

// A second TDatabase on the same directory is a separate connection, so it counts only committed
// rows of Items.
int countIn(const QString &directory)
{
    TDatabase other(directory);
    other.open();
    TTable t(&other, "Items");
    t.open();
    return t.recordCount();
}

TEST_F(StoreBatch, TransactionPublishesOnCommitAndUndoesOnRollback)
{
    // Another connection in this program sees only what is committed.
    db->beginTransaction();
    EXPECT_TRUE(db->inTransaction());
    // Transactions do not nest: a second begin raises sqlError, and the one already open stays
    // active.
    EXPECT_TRUE(RaisesStoreError([&] { db->beginTransaction(); }, DbErr::sqlError));
    add({{"Code", 1}});
    add({{"Code", 2}});
    EXPECT_EQ(countIn(dir.path()), 0);
    db->commit();
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(countIn(dir.path()), 2);

    db->beginTransaction();
    add({{"Code", 3}});
    db->createTable(TTableDef{"Extra", {{"A", FieldKind::Integer, 0, false}}, {}});
    // The rollback undoes the table creation along with the row.
    db->rollback();
    EXPECT_EQ(countIn(dir.path()), 2);
    EXPECT_FALSE(db->tableExists("Extra"));
}

// A key violation inside a transaction refuses that row only. The transaction stays usable, and
// both good rows are committed.
TEST_F(StoreBatch, ARefusedRowInATransactionFailsAlone)
{
    db->beginTransaction();
    add({{"Code", 1}, {"Sub", 1}});
    const auto duplicate = [&] { add({{"Code", 1}, {"Sub", 1}}); };
    ASSERT_TRUE(RaisesStoreError(duplicate, DbErr::keyViolation)) << "duplicate key accepted";
    add({{"Code", 2}, {"Sub", 1}});
    db->commit();
    EXPECT_EQ(countIn(dir.path()), 2);
}

// The database is reopened with open(true). releaseFile then closes its tables and folds the log
// into the file. Another TDatabase is still refused with locked, and reopening the table brings
// the file back.
TEST_F(StoreBatch, ReleasedFileKeepsTheLockAndReopensOnUse)
{
    add({{"Code", 1}});
    db->close();
    db->open(true);
    TTable t(db.get(), "Items");
    t.open();
    db->releaseFile();
    EXPECT_FALSE(t.active());
    EXPECT_FALSE(QFileInfo::exists(db->fileName() + "-wal")); // folded into the file
    TDatabase other(dir.path());
    EXPECT_TRUE(RaisesStoreError([&] { other.open(); }, DbErr::locked));
    t.open();
    EXPECT_EQ(t.recordCount(), 1);
}

// SQLite reads a negative cache_size as a size in kibibytes, so a cache of 4096 reads back as
// -4096.
TEST_F(StoreBatch, CacheSizeAppliesToTheConnection)
{
    db->setCacheSize(4096);
    QSqlQuery q(db->connection());
    ASSERT_TRUE(q.exec("PRAGMA cache_size"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), -4096);
}

// Plain has no index, so its reader returns rows in insertion order (c, a, b). Keyed has an index
// on K, so rows come back by key (1, 2, 3) although they went in as 3, 1, 2. Table names are
// matched regardless of case and of a ".DB" ending.
TEST_F(StoreBatch, ReaderWalksInKeyThenInsertionOrderWithTheStructureOnDisk)
{
    TTableDef plain{"Plain", {{"Name", FieldKind::String, 10, false}, {"N", FieldKind::SmallInt, 0, false}}, {}};
    db->createTable(plain);
    TTableDef keyed{"Keyed",
                    {{"K", FieldKind::SmallInt, 0, false}, {"When", FieldKind::Date, 0, false}},
                    {{"KeyedIndex1", {"K"}, true, true, false, false}}};
    db->createTable(keyed);
    for (const auto &[table, field, values] : std::vector<std::tuple<QString, QString, QVariantList>>{
             {"Plain", "Name", {"c", "a", "b"}}, {"Keyed", "K", {3, 1, 2}}}) {
        TTable t(db.get(), table);
        t.open();
        for (const QVariant &v : values) {
            t.append();
            t.fieldByName(field).setValue(v);
            if (table == "Keyed")
                t.fieldByName("When").setValue(QDate(2024, 1, v.toInt()));
            t.post();
        }
    }
    TTableReader plainReader(db.get(), "PLAIN.DB");
    plainReader.open();
    QStringList names;
    for (; !plainReader.eof(); plainReader.next())
        names << plainReader.fieldByName("Name").asString();
    EXPECT_EQ(names, QStringList({"c", "a", "b"}));

    TTableReader keyedReader(db.get(), "keyed");
    keyedReader.open();
    EXPECT_EQ(keyedReader.fieldNames(), QStringList({"K", "When"}));
    QList<int> keys;
    for (; !keyedReader.eof(); keyedReader.next()) {
        keys << keyedReader.fieldByName("K").asInteger();
        EXPECT_EQ(keyedReader.fieldByName("When").value(), QVariant(QDate(2024, 1, keys.last())));
    }
    EXPECT_EQ(keys, QList<int>({1, 2, 3}));
    // The reader only moves forward: prior raises sqlError, while first() starts the walk over.
    EXPECT_TRUE(RaisesStoreError([&] { keyedReader.prior(); }, DbErr::sqlError));
    keyedReader.first();
    EXPECT_EQ(keyedReader.fieldByName("K").asInteger(), 1);
    EXPECT_EQ(keyedReader.recordCount(), 3);
}

// On an empty table the reader is at its end right after opening, and a field reads as an invalid
// QVariant, not as zero.
TEST_F(StoreBatch, ReaderOfAnEmptyTableIsAtItsEnd)
{
    TTableReader r(db.get(), "Items");
    r.open();
    EXPECT_TRUE(r.eof());
    EXPECT_FALSE(r.fieldByName("Code").value().isValid());
}

// The appender checks and converts values as a table does. "12" becomes 12, Name is cut to 10
// characters, "x" is refused for Sub and 40000 is beyond its range. The number field ID can be set
// only after setAutoIncWritable(true).
TEST_F(StoreBatch, AppenderConvertsChecksAndRefusesAsAPostDoes)
{
    TTableAppender a(db.get(), "items");
    a.open();
    a.append();
    EXPECT_TRUE(RaisesStoreError([&] { a.fieldByName("ID").setValue(7); }, DbErr::readOnly)); // numbered by the table
    a.setAutoIncWritable(true);
    a.fieldByName("ID").setValue(7);
    a.fieldByName("Code").setValue("12");
    a.fieldByName("Name").setValue("longer than ten");
    EXPECT_TRUE(RaisesStoreError([&] { a.fieldByName("Sub").setValue("x"); }, DbErr::badValue));
    EXPECT_TRUE(RaisesStoreError([&] { a.fieldByName("Sub").setValue(40000); }, DbErr::maxValue));
    a.post();

    a.setAutoIncWritable(false);
    a.append();
    a.fieldByName("Code").setValue(12); // CodeSub is unique: (12, empty) is new
    a.fieldByName("Sub").setValue(1);
    a.post();
    a.append();
    a.fieldByName("Code").setValue(12);
    a.fieldByName("Sub").setValue(1);
    ASSERT_TRUE(RaisesStoreError([&] { a.post(); }, DbErr::keyViolation)) << "duplicate key accepted";
    // After a refused post the appender is no longer in append mode, so a second post raises
    // notEditing.
    EXPECT_TRUE(RaisesStoreError([&] { a.post(); }, DbErr::notEditing)); // the refused row is gone
    a.close();

    TTable t(db.get(), "Items");
    t.open();
    EXPECT_EQ(t.recordCount(), 2);
    ASSERT_TRUE(t.findKey({7}));
    EXPECT_EQ(t.fieldByName("Code").asInteger(), 12);
    EXPECT_EQ(t.fieldByName("Name").asString(), "longer tha");
    EXPECT_TRUE(t.fieldByName("Sub").isNull());
    t.last();
    // The next automatic number continues above the 7 that was written directly, giving 8.
    EXPECT_EQ(t.fieldByName("ID").asInteger(), 8); // numbered above the kept number
}

// Required field A is left empty; the refusal comes at post, not when the other field is set.
TEST_F(StoreBatch, AppenderRefusesAnEmptyRequiredField)
{
    db->createTable(TTableDef{"Req", {{"A", FieldKind::SmallInt, 0, true}, {"B", FieldKind::SmallInt, 0, false}}, {}});
    TTableAppender a(db.get(), "Req");
    a.open();
    a.append();
    a.fieldByName("B").setValue(1);
    ASSERT_TRUE(RaisesStoreError([&] { a.post(); }, DbErr::requiredField)) << "empty required field accepted";
}

// Closing the database makes every open reader and appender inactive.
TEST_F(StoreBatch, ClosingTheDatabaseClosesReadersAndAppenders)
{
    TTableReader r(db.get(), "Items");
    TTableAppender a(db.get(), "Items");
    r.open();
    a.open();
    db->close();
    EXPECT_FALSE(r.active());
    EXPECT_FALSE(a.active());
}

} // namespace
