// The database file kept current: what the storage engine's log holds goes into the file at a
// checkpoint, when the program's database is quiet, and at its close, so that a copy of the file
// alone (a backup taken while the programs run) holds every committed row.
#include "StoreFixture.h"

#include <QFile>
#include <QSqlQuery>

namespace {

class Checkpoint : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(db->checkpoint()); // the table itself is in the file
    }
    // The rows of Items in a copy of the database file alone, without its log.
    int rowsInACopyOfTheFile()
    {
        QTemporaryDir copyDir;
        const QString copy = TDatabase::fileNameIn(copyDir.path());
        if (!QFile::copy(db->fileName(), copy))
            return -1;
        TDatabase copied(copyDir.path());
        copied.open();
        TTable t(&copied, QStringLiteral("Items"));
        t.open();
        return t.recordCount();
    }
    void addRows(int n)
    {
        TTable t(db.get(), QStringLiteral("Items"));
        t.open();
        for (int i = 0; i < n; ++i)
            add({{"Code", ++lastCode}}, &t);
    }
    int lastCode = 0;
};

TEST_F(Checkpoint, ACheckpointPutsTheRowsIntoTheFileEvenWithAWalkOfThisProgramOpen)
{
    addRows(5);
    EXPECT_EQ(rowsInACopyOfTheFile(), 0); // all in the log
    // A table of this program stands in the middle of a walk, holding the read of its start.
    TTable walking(db.get(), QStringLiteral("Items"));
    walking.open();
    walking.next();
    addRows(3);
    EXPECT_TRUE(db->checkpoint());
    EXPECT_EQ(rowsInACopyOfTheFile(), 8);
    walking.next(); // the walk goes on, reading afresh
    EXPECT_EQ(walking.fieldByName("Code").asInteger(), 3);
}

TEST_F(Checkpoint, AReadOfAnotherProgramHoldsBackWhatCameAfterItUntilItEnds)
{
    addRows(3);
    ASSERT_TRUE(db->checkpoint());
    TDatabase other(dir.path());
    other.open();
    {
        QSqlQuery reading(other.connection());
        ASSERT_TRUE(reading.exec("SELECT Code FROM Items"));
        ASSERT_TRUE(reading.next()); // a read left open
        addRows(4);
        EXPECT_FALSE(db->checkpoint());
        EXPECT_EQ(rowsInACopyOfTheFile(), 3);
    }
    EXPECT_TRUE(db->checkpoint());
    EXPECT_EQ(rowsInACopyOfTheFile(), 7);
}

// A caller at a steady pace: the copy is made when anything was written since the last one.
TEST_F(Checkpoint, WhenChangedCopiesOnlyWhatCameSinceTheLastCopy)
{
    struct Step {
        int rows; // written before the call
        bool copied;
        int inFile;
    } const steps[] = {{0, true, 0}, {0, false, 0}, {2, true, 2}, {0, false, 2}, {1, true, 3}, {0, false, 3}};
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(++n);
        addRows(s.rows);
        EXPECT_EQ(db->checkpointWhenChanged(), s.copied);
        EXPECT_EQ(rowsInACopyOfTheFile(), s.inFile);
    }
}

TEST_F(Checkpoint, ClosingWhileAnotherProgramIsConnectedLeavesTheRowsInTheFile)
{
    TDatabase other(dir.path());
    other.open();
    TTable theirs(&other, QStringLiteral("Items"));
    theirs.open();
    addRows(6);
    db->close();
    EXPECT_TRUE(QFile::exists(db->fileName() + "-wal")); // the other program's connection keeps the log
    db->open();
    EXPECT_EQ(rowsInACopyOfTheFile(), 6);
}

} // namespace
