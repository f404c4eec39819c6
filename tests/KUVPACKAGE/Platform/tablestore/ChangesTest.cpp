// Inserting, editing, deleting and refreshing, and what the store does with each field kind.
#include "StoreErrors.h"
#include "StoreFixture.h"

namespace {

using Changes = StoreTest;

// Each value is written through setValue, then read back after a close and reopen, so it comes
// from the store and not from the edit buffer. Strings are converted by kind: "True" becomes a
// boolean and "2147483647" an integer.
TEST_F(Changes, ValuesAreKeptByFieldKind)
{
    TTable t(db.get(), "Items");
    t.open();
    t.append();
    t.fieldByName("Name").setValue("abcdefghijKLM"); // cut to 10
    t.fieldByName("Note").setValue(QString(500, QLatin1Char('m')));
    t.fieldByName("Flag").setValue("True");
    t.fieldByName("Day").setValue(QDate(2024, 2, 29));
    t.fieldByName("At").setValue(QTime(23, 59, 59, 950)); // what "24:00:00" is stored as
    t.fieldByName("Stamp").setValue(QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0, 5), Qt::LocalTime));
    t.fieldByName("Amount").setValue(2.5);
    t.fieldByName("Code").setValue(-32768);
    t.fieldByName("Big").setValue("2147483647");
    t.post();
    t.close();
    t.open();
    EXPECT_EQ(t.fieldByName("Name").asString(), "abcdefghij");
    EXPECT_EQ(t.fieldByName("Note").asString().size(), 500);
    EXPECT_TRUE(t.fieldByName("Flag").asBoolean());
    EXPECT_EQ(t.fieldByName("Day").asDate(), QDate(2024, 2, 29));
    EXPECT_EQ(t.fieldByName("At").asTime(), QTime(23, 59, 59, 950));
    // Wall-clock fields as given, even in an hour that the local zone skips.
    EXPECT_EQ(t.fieldByName("Stamp").asDateTime().time(), QTime(2, 30, 0, 5));
    EXPECT_EQ(t.fieldByName("Stamp").asDateTime().date(), QDate(2026, 3, 29));
    EXPECT_DOUBLE_EQ(t.fieldByName("Amount").asFloat(), 2.5);
    EXPECT_EQ(t.fieldByName("Code").asInteger(), -32768);
    EXPECT_EQ(t.fieldByName("Big").asInteger(), 2147483647);
    // Empty fields read as zero, empty text, false and the zero date.
    EXPECT_TRUE(t.fieldByName("Sub").isNull());
    EXPECT_EQ(t.fieldByName("Sub").asInteger(), 0);
    EXPECT_EQ(t.fieldByName("1eVeld").asString(), "");
    // An empty date-time reads as 30 December 1899, 00:00 UTC.
    EXPECT_EQ(t.fieldByName("Sub").asDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC));
}

// fieldIndex matches the whole name regardless of case. A prefix, a longer name, a near miss or an
// empty name gives -1.
TEST_F(Changes, AFieldIsFoundByItsNameInAnyCaseAndByNoOtherName)
{
    TTable t(db.get(), "Items");
    t.open();
    const struct {
        const char *asked;
        const char *found; // nullptr: no field
    } cases[] = {
        {"Name", "Name"},     {"name", "Name"}, {"NOTE", "Note"},   {"nOtE", "Note"}, {"1EVELD", "1eVeld"},
        {"amount", "Amount"}, {"Nam", nullptr}, {"Names", nullptr}, {"", nullptr},    {"Nome", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        const int i = t.fieldIndex(QString::fromLatin1(c.asked));
        if (!c.found) {
            EXPECT_EQ(i, -1);
            continue;
        }
        ASSERT_GE(i, 0);
        EXPECT_EQ(t.fieldDef(i).name, QString::fromLatin1(c.found));
    }
}

// One refused assignment: the field, the value tried and the DbErr code expected.
struct BadValue {
    const char *field;
    QVariant value;
    int code;
};

// Code accepts -32768..32767, so one past either end is refused. Big's limit is 2147483647.
// Malformed text of any kind gives badValue, and each error names the table through StoreErrorOf's
// out parameter.
TEST_F(Changes, ValuesOutsideAFieldsRangeOrKindAreRefused)
{
    const BadValue cases[] = {
        {"Code", 32768, DbErr::maxValue},
        {"Code", -32769, DbErr::minValue},
        {"Big", QVariant(qint64(2147483648LL)), DbErr::maxValue},
        {"Code", "12a", DbErr::badValue},
        {"Day", "31-02-2026", DbErr::badValue},
        {"Flag", "maybe", DbErr::badValue},
        {"Amount", "1,5x", DbErr::badValue},
    };
    TTable t(db.get(), "Items");
    t.open();
    t.append();
    for (const BadValue &c : cases) {
        SCOPED_TRACE(c.field);
        QString table;
        EXPECT_EQ(StoreErrorOf([&] { t.fieldByName(c.field).setValue(c.value); }, &table), c.code)
            << c.value.toString().toStdString();
        EXPECT_EQ(table, "Items");
    }
    t.fieldByName("Name").setValue("");
    EXPECT_TRUE(t.fieldByName("Name").isNull()); // the empty text is stored as empty
    EXPECT_TRUE(RaisesStoreError([&] { t.fieldByName("ID").setValue(5); }, DbErr::readOnly)); // numbered by the table
    // fieldByName alone raises fieldNotFound for an unknown name, before any value is set.
    EXPECT_TRUE(RaisesStoreError([&] { t.fieldByName("Nope"); }, DbErr::fieldNotFound));
    t.cancel();
    // After cancel the table is browsing again, so setting a value is refused.
    EXPECT_TRUE(RaisesStoreError([&] { t.fieldByName("Code").setValue(1); }, DbErr::notEditing)); // not editing
}

// onPostError runs once per refused post and gets the engine code 9729. Fail re-raises the key
// violation and keeps the row in Insert state, so the same row can be mended and posted. Abort
// turns the failure into EAbort.
TEST_F(Changes, KeyViolationRaises9729ThroughThePostErrorEvent)
{
    add({{"Code", 1}, {"Sub", 1}});
    TTable t(db.get(), "Items");
    t.open();
    int events = 0;
    t.onPostError = [&](TTable &tbl, const EDBEngineError &e, DataAction &action) {
        ++events;
        EXPECT_EQ(&tbl, &t);
        EXPECT_EQ(e.errorCode(), 9729);
        action = DataAction::Fail;
    };
    t.insert();
    t.fieldByName("Code").setValue(1);
    t.fieldByName("Sub").setValue(1);
    ASSERT_TRUE(RaisesStoreError([&] { t.post(); }, DbErr::keyViolation)) << "duplicate key accepted";
    EXPECT_EQ(events, 1);
    EXPECT_EQ(t.state(), DataSetState::Insert); // the row is still there to mend or cancel
    t.fieldByName("Sub").setValue(2);
    t.post();
    EXPECT_EQ(t.recordCount(), 2);

    t.onPostError = [](TTable &, const EDBEngineError &, DataAction &a) { a = DataAction::Abort; };
    t.insert();
    t.fieldByName("Code").setValue(1);
    t.fieldByName("Sub").setValue(2);
    EXPECT_THROW(t.post(), EAbort);
    t.cancel();
    EXPECT_EQ(t.recordCount(), 2);
}

// indNaam is a unique index that ignores case, so "BOB" collides with "Bob". A row without the
// required Nr is refused at post with requiredField.
TEST_F(Changes, CaseInsensitiveUniqueIndexRefusesNamesDifferingInCase)
{
    TTableDef d;
    d.name = "People";
    d.fields = {{"Nr", FieldKind::SmallInt, 0, true}, {"Naam", FieldKind::String, 20, false}};
    d.indexes = {{"PeopleIndex1", {"Nr"}, true, true, false, false}, {"indNaam", {"Naam"}, false, true, true, false}};
    db->createTable(d);
    // The table name is matched regardless of case and of a ".db" ending.
    TTable t(db.get(), "people.db");
    t.open();
    t.insert();
    t.fieldByName("Nr").setValue(1);
    t.fieldByName("Naam").setValue("Bob");
    t.post();
    t.insert();
    t.fieldByName("Nr").setValue(2);
    t.fieldByName("Naam").setValue("BOB");
    ASSERT_TRUE(RaisesStoreError([&] { t.post(); }, DbErr::keyViolation));
    t.cancel();
    t.insert();
    t.fieldByName("Naam").setValue("Carl"); // Nr is required
    ASSERT_TRUE(RaisesStoreError([&] { t.post(); }, DbErr::requiredField));
}

// Both tables edit the same row. Because each post writes only the fields it changed, b's post of
// Amount leaves a's new Name in place.
TEST_F(Changes, PostWritesOnlyTheChangedFields)
{
    const int id = add({{"Code", 1}, {"Name", "one"}, {"Amount", 1.0}});
    TTable a(db.get(), "Items"), b(db.get(), "Items");
    a.open();
    b.open();
    a.edit();
    b.edit();
    a.fieldByName("Name").setValue("changed");
    b.fieldByName("Amount").setValue(7.0);
    a.post();
    b.post();
    TTable c(db.get(), "Items");
    c.open();
    ASSERT_TRUE(c.findKey({id}));
    EXPECT_EQ(c.fieldByName("Name").asString(), "changed");
    EXPECT_DOUBLE_EQ(c.fieldByName("Amount").asFloat(), 7.0);
}

// Leaving a row being edited posts it first, so next() ends in Browse with the change kept.
TEST_F(Changes, MovingOffAnEditedRowPostsIt)
{
    add({{"Code", 1}});
    add({{"Code", 2}});
    TTable t(db.get(), "Items");
    t.open();
    t.edit();
    t.fieldByName("Name").setValue("kept");
    t.next();
    EXPECT_EQ(t.state(), DataSetState::Browse);
    t.first();
    EXPECT_EQ(t.fieldByName("Name").asString(), "kept");
    t.insert();
    t.fieldByName("Code").setValue(3);
    t.close(); // a pending insert is saved, not dropped
    t.open();
    EXPECT_EQ(t.recordCount(), 3);
}

// Deleting moves to the following row. Deleting the last row moves to the new last row and sets
// eof. Once the table is empty, bof is set and a further delete raises noCurrentRecord.
TEST_F(Changes, DeleteMovesToTheFollowingRow)
{
    for (int i = 1; i <= 4; ++i)
        add({{"Code", i}});
    TTable t(db.get(), "Items");
    t.open();
    t.moveBy(1);
    t.deleteRecord(); // row 2
    EXPECT_EQ(t.fieldByName("Code").asInteger(), 3);
    EXPECT_FALSE(t.eof());
    t.last();
    t.deleteRecord(); // row 4, the last: the cursor goes to the new last row
    EXPECT_EQ(t.fieldByName("Code").asInteger(), 3);
    EXPECT_TRUE(t.eof());
    t.first();
    while (!t.eof())
        t.deleteRecord();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.bof());
    EXPECT_TRUE(RaisesStoreError([&] { t.deleteRecord(); }, DbErr::noCurrentRecord));
}

// Deleting the row with the highest number does not free that number: the next add still gets a
// higher one.
TEST_F(Changes, AutomaticNumbersAreNeverReused)
{
    add({{"Code", 1}});
    const int second = add({{"Code", 2}});
    TTable t(db.get(), "Items");
    t.open();
    t.last();
    t.deleteRecord();
    EXPECT_GT(add({{"Code", 3}}), second);

    // A copy that keeps old numbers: later numbers go on above them.
    TTable copy(db.get(), "Items");
    copy.setAutoIncWritable(true);
    copy.open();
    copy.append();
    copy.fieldByName("ID").setValue(100);
    copy.post();
    EXPECT_EQ(copy.fieldByName("ID").asInteger(), 100);
    // A number written directly (100) raises the counter, so the next automatic number is 101.
    EXPECT_EQ(add({{"Code", 4}}), 101);
}

// mine sits on Code 2 in CodeSub order while another connection changes and then deletes that row.
// refresh re-reads the row by its key, or by its successor (Code 3) once the row has gone.
TEST_F(Changes, RefreshShowsOtherConnectionsAndKeepsTheRowByKey)
{
    for (int i = 1; i <= 3; ++i)
        add({{"Code", i}});
    TDatabase other(dir.path());
    other.open();
    TTable mine(db.get(), "Items"), theirs(&other, "Items");
    mine.open();
    theirs.open();
    mine.setIndexName("CodeSub");
    mine.first();
    mine.next(); // Code 2
    theirs.findKey({2});
    theirs.edit();
    theirs.fieldByName("Name").setValue("theirs");
    theirs.post();
    EXPECT_EQ(mine.fieldByName("Name").asString(), "");
    mine.refresh();
    EXPECT_EQ(mine.fieldByName("Name").asString(), "theirs");
    theirs.deleteRecord();
    mine.refresh();
    EXPECT_EQ(mine.fieldByName("Code").asInteger(), 3); // the successor of the row that went
    // A pending edit is saved by a refresh.
    mine.edit();
    mine.fieldByName("Name").setValue("saved");
    mine.refresh();
    theirs.refresh();
    theirs.findKey({3});
    EXPECT_EQ(theirs.fieldByName("Name").asString(), "saved");
    // An edit starts from the row as it is now.
    theirs.edit();
    theirs.fieldByName("Amount").setValue(3.0);
    theirs.post();
    // Starting an edit re-reads the row, so it shows the Amount of 3.0 that theirs posted after
    // mine's last refresh.
    mine.edit();
    EXPECT_DOUBLE_EQ(mine.fieldByName("Amount").asFloat(), 3.0);
    mine.cancel();
}

// The structure read back keeps field order, kinds, sizes and required flags. A primary index
// always reads back as unique. Creating an existing table raises sqlError, and opening a missing
// one raises tableNotFound.
TEST_F(Changes, TheStructureReadsBackAsDefinedAndNamesIgnoreCase)
{
    const TTableDef want = itemsDef();
    const TTableDef got = db->tableDef("ITEMS.db");
    EXPECT_EQ(got.name, "Items");
    ASSERT_EQ(got.fields.size(), want.fields.size());
    for (int i = 0; i < want.fields.size(); ++i) {
        SCOPED_TRACE(want.fields[i].name.toStdString());
        EXPECT_EQ(got.fields[i].name, want.fields[i].name);
        EXPECT_EQ(got.fields[i].kind, want.fields[i].kind);
        EXPECT_EQ(got.fields[i].size, want.fields[i].size);
        EXPECT_EQ(got.fields[i].required, want.fields[i].required);
    }
    ASSERT_EQ(got.indexes.size(), want.indexes.size());
    for (const TIndexDef &w : want.indexes) {
        SCOPED_TRACE(w.name.toStdString());
        const TIndexDef *g = got.index(w.name);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->fields, w.fields);
        EXPECT_EQ(g->primary, w.primary);
        EXPECT_EQ(g->unique, w.unique || w.primary);
        EXPECT_EQ(g->caseInsensitive, w.caseInsensitive);
        EXPECT_EQ(g->descending, w.descending);
    }
    EXPECT_TRUE(db->tableExists("items"));
    EXPECT_FALSE(db->tableExists("Nothing"));
    EXPECT_TRUE(RaisesStoreError([&] { db->createTable(want); }, DbErr::sqlError));
    TTable missing(db.get(), "Nothing.DB");
    ASSERT_TRUE(RaisesStoreError([&] { missing.open(); }, DbErr::tableNotFound));
}

} // namespace

namespace {

// onCalcFields fills Label whenever the current row changes and again after a post. Setting Label
// directly raises readOnly, and the calculated field is counted in fieldCount.
TEST_F(Changes, CalculatedFieldsAreFilledForEveryRowAndCannotBeSet)
{
    add({{"Code", 1}, {"Name", "een"}});
    add({{"Code", 2}, {"Name", "twee"}});
    TTable t(db.get(), "Items");
    t.addCalculatedField({"Label", FieldKind::String, 30, false});
    t.onCalcFields = [](TTable &tbl) {
        tbl.fieldByName("Label").setValue(tbl.fieldByName("Name").asString() + "/" +
                                          tbl.fieldByName("Code").asString());
    };
    t.open();
    EXPECT_EQ(t.fieldByName("Label").asString(), "een/1");
    t.next();
    EXPECT_EQ(t.fieldByName("Label").asString(), "twee/2");
    t.edit();
    EXPECT_TRUE(RaisesStoreError([&] { t.fieldByName("Label").setValue("x"); }, DbErr::readOnly));
    t.fieldByName("Name").setValue("drie");
    t.post();
    EXPECT_EQ(t.fieldByName("Label").asString(), "drie/2");
    EXPECT_EQ(t.fieldCount(), itemsDef().fields.size() + 1);
}

} // namespace
