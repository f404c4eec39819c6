// A row kept by its key: written or deleted only while it holds what was read, whatever another
// program did to it or to its neighbours meanwhile.
#include "KeyedRow.h"

#include "ConsoleSite.h"
#include "HeldWriteLock.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using L = Tbl::Lokatie;
using A = Tbl::Alarm;

class KeyedRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int code : {1, 2, 3})
            site.Insert<L>({{L::Lokatiecode, code}, {L::Naam, QStringLiteral("Gemaal %1").arg(code)}});
        db.open();
    }
    // What another program sees of a location's name; empty when the row is gone.
    QString NameOf(int code)
    {
        site.Db().checkForChanges();
        TTableOf<L> t(&site.Db());
        t.open();
        return t.findKey({code}) ? t.value(L::Naam).toString() : QString();
    }
    void OtherProgram(const QString &sql) { QSqlQuery(site.Db().connection()).exec(sql); }

    ConsoleSite site;
    TDatabase db{site.DataDir()}; // the form's own connection
};

TEST_F(KeyedRowTest, AWriteReachesOnlyTheRowOfItsKey)
{
    auto row = TKeyedRow<L>::Find(db, {2});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Text(L::Naam), QStringLiteral("Gemaal 2"));
    const auto written = row->Write(db, {{L::Naam, QStringLiteral("Nieuw")}});
    EXPECT_EQ(written.Text(L::Naam), QStringLiteral("Nieuw"));
    EXPECT_EQ(NameOf(1), QStringLiteral("Gemaal 1"));
    EXPECT_EQ(NameOf(2), QStringLiteral("Nieuw"));
    EXPECT_EQ(NameOf(3), QStringLiteral("Gemaal 3"));
    // What was written is what the row now holds: a second write from it goes through.
    written.Write(db, {{L::Naam, QStringLiteral("Weer")}});
    EXPECT_EQ(NameOf(2), QStringLiteral("Weer"));
}

TEST_F(KeyedRowTest, ARowThatAnotherProgramDeletedOrChangedIsRefusedAndNoNeighbourIsTouched)
{
    struct Case {
        const char *what;
        QString sql;
        bool gone;
    } cases[] = {
        {"deleted", QStringLiteral("delete from Lokatie where Lokatiecode = 2"), true},
        {"renamed", QStringLiteral("update Lokatie set Naam = 'Ander' where Lokatiecode = 2"), false},
        {"another field", QStringLiteral("update Lokatie set Plaats = 'Elders' where Lokatiecode = 2"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram(QStringLiteral("delete from Lokatie"));
        for (int code : {1, 2, 3})
            site.Insert<L>({{L::Lokatiecode, code}, {L::Naam, QStringLiteral("Gemaal %1").arg(code)}});
        const auto row = TKeyedRow<L>::Find(db, {2});
        ASSERT_TRUE(row);
        OtherProgram(c.sql);
        const QString before = NameOf(2);
        if (c.gone) {
            EXPECT_THROW(row->Write(db, {{L::Naam, QStringLiteral("Nieuw")}}), ERowGone);
            EXPECT_THROW(row->Delete(db), ERowGone);
            EXPECT_THROW(row->Verify(db), ERowGone);
        } else {
            EXPECT_THROW(row->Write(db, {{L::Naam, QStringLiteral("Nieuw")}}), ERowChanged);
            EXPECT_THROW(row->Delete(db), ERowChanged);
            EXPECT_THROW(row->Verify(db), ERowChanged);
        }
        EXPECT_EQ(NameOf(1), QStringLiteral("Gemaal 1"));
        EXPECT_EQ(NameOf(2), before);
        EXPECT_EQ(NameOf(3), QStringLiteral("Gemaal 3"));
        // Read again, the row is what is there now and takes the write.
        if (!c.gone) {
            const auto now = row->Reread(db);
            ASSERT_TRUE(now);
            now->Write(db, {{L::Naam, QStringLiteral("Nieuw")}});
            EXPECT_EQ(NameOf(2), QStringLiteral("Nieuw"));
        } else {
            EXPECT_FALSE(row->Reread(db));
        }
    }
}

TEST_F(KeyedRowTest, AWriteUnderAnotherProgramsLockFailsAndLeavesTheRowForTheNextTry)
{
    const auto row = TKeyedRow<L>::Find(db, {2});
    ASSERT_TRUE(row);
    db.setBusyTimeout(0);
    {
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        EXPECT_THROW(row->Write(db, {{L::Naam, QStringLiteral("Nieuw")}}), EDBEngineError);
    }
    EXPECT_EQ(NameOf(2), QStringLiteral("Gemaal 2"));
    row->Write(db, {{L::Naam, QStringLiteral("Nieuw")}});
    EXPECT_EQ(NameOf(2), QStringLiteral("Nieuw"));
}

TEST_F(KeyedRowTest, AKeyedWriteInsideACallersTransactionIsUndoneWithIt)
{
    const auto row = TKeyedRow<L>::Find(db, {2});
    ASSERT_TRUE(row);
    {
        TWriteTransaction transaction(db);
        row->Write(db, {{L::Naam, QStringLiteral("Nieuw")}});
        // no commit: a later step of the change failed
    }
    EXPECT_EQ(NameOf(2), QStringLiteral("Gemaal 2"));
}

TEST_F(KeyedRowTest, AnAlarmIsKeptByItsOwnNumberNotByItsPlaceAmongItsNeighbours)
{
    for (int code : {1, 2, 3})
        site.Insert<A>({{A::Lokatiecode, 1}, {A::Alarmcode, code}, {A::Omschrijving, QStringLiteral("A%1").arg(code)}});
    const auto all = TKeyedRow<A>::All(db, Tbl::Eq(A::Lokatiecode, 1));
    ASSERT_EQ(all.size(), 3u);
    const auto middle = all[1];
    EXPECT_EQ(middle.Int(A::Alarmcode), 2);
    // Deleted and made again with the same codes: another row, whatever it holds.
    OtherProgram(QStringLiteral("delete from Alarm where Alarmcode = 2"));
    site.Insert<A>({{A::Lokatiecode, 1}, {A::Alarmcode, 2}, {A::Omschrijving, QStringLiteral("A2")}});
    EXPECT_THROW(middle.Write(db, {{A::Omschrijving, QStringLiteral("Nieuw")}}), ERowGone);
    for (const auto &row : TKeyedRow<A>::All(db))
        EXPECT_NE(row.Text(A::Omschrijving), QStringLiteral("Nieuw"));
}

// A table without a primary index (Outputs.DB) tells a row by every field it has: the row is found
// and written by them, and one that another program changed in any field is another row.
TEST_F(KeyedRowTest, ARowOfATableWithoutAPrimaryIndexIsKeptByAllItsFields)
{
    using O = Tbl::Outputs;
    for (const char *address : {"01-A-1", "01-A-2"})
        site.Insert<O>(
            {{O::LocalID, 2}, {O::Address, QString::fromLatin1(address)}, {O::Description, QStringLiteral("Pomp")}});
    const auto all = TKeyedRow<O>::All(db);
    ASSERT_EQ(all.size(), 2u);
    const auto found = TKeyedRow<O>::Find(db, all[1].Key());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Text(O::Address), QStringLiteral("01-A-2"));
    const auto written = all[1].Write(db, {{O::Description, QStringLiteral("Licht")}});
    EXPECT_EQ(written.Text(O::Description), QStringLiteral("Licht"));
    OtherProgram(QStringLiteral("update Outputs set State = 1 where Address = '01-A-2'"));
    EXPECT_THROW(written.Write(db, {{O::Description, QStringLiteral("Nieuw")}}), ERowGone);
    site.Db().checkForChanges();
    QStringList descriptions;
    for (const auto &row : TKeyedRow<O>::All(site.Db()))
        descriptions << row.Text(O::Description);
    EXPECT_EQ(descriptions, QStringList({"Pomp", "Licht"}));
}

} // namespace
