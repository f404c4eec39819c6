// The start-up repair of the configuration tables.
#include "CheckDatabaseIntegrity.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "KUV_DM.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Reads the given fields of every row through a freshly opened table on the database, so what is
// seen does not depend on the order or filter of the data module's views; rows come in the order
// that fresh table walks, which the expected lists follow.
template <class Table>
QList<QVariantList> TableRows(TDatabase &db, std::initializer_list<TTableField<Table>> fields)
{
    TTableOf<Table> t(&db);
    t.open();
    QList<QVariantList> rows;
    for (t.first(); !t.eof(); t.next()) {
        QVariantList row;
        for (const TTableField<Table> &f : fields)
            row << t.value(f);
        rows << row;
    }
    return rows;
}

// SetUp seeds rows the repair must treat: number 0 in the group and serviceman tables, Servkrs and
// Servopr rows that point at those zero numbers, a location numbered 10000 with an alarm on it,
// nameless group, serviceman, location and alarm rows, and an alarm that points at group 7, which
// does not exist.
class CheckDatabaseIntegrityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 0}, {Tbl::Servgrp::Naam, "nul"}});
        site.Insert<Tbl::Servgrp>(
            {{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, "Eén"}, {Tbl::Servgrp::OproepVolgorde, 1}});
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 2}, {Tbl::Servgrp::OproepVolgorde, 2}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 0}, {Tbl::Servman::Naam, "nul"}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 3}});
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 1}, {Tbl::Servkrs::ServicermanNummer, 3}});
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 0}, {Tbl::Servkrs::ServicermanNummer, 3}});
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 2}, {Tbl::Servkrs::ServicermanNummer, 0}});
        site.Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, 3}, {Tbl::Servopr::Schermnummer, 1}});
        site.Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, 0}, {Tbl::Servopr::Schermnummer, 1}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 9999}, {Tbl::Lokatie::Naam, "Systeem"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 10000}, {Tbl::Lokatie::Naam, "Te hoog"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 5}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 10000}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "weg"}});
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 5},
                                 {Tbl::Alarm::Alarmcode, 4},
                                 {Tbl::Alarm::ServicegroepNummer, 7},
                                 {Tbl::Alarm::Omschrijving, "Pomp"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 5}, {Tbl::Alarm::Alarmcode, 6}, {Tbl::Alarm::ServicegroepNummer, 1}});
    }

    ConsoleSite site;
};

// Expected: the rows with number 0 are gone, and so are location 10000 and its alarm. Each
// nameless row gets a language text plus its number, so group 2 becomes TaalTekst(68) followed by
// " 2". Group 2's OproepVolgorde goes from 2 to 0, alarm 4's unknown group 7 becomes 0, and the
// group and alarm views are left closed.
TEST_F(CheckDatabaseIntegrityTest, DeletesWhatNoFormCouldMakeAndNamesWhatIsNameless)
{
    TdmKuv dm({QStringLiteral("kuv")});
    CheckDatabaseIntegrity(dm);
    TDatabase &db = site.Db();
    TTaal &taal = dm.Taal();
    EXPECT_EQ(TableRows(db, {Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam, Tbl::Servgrp::OproepVolgorde}),
              (QList<QVariantList>{{1, QStringLiteral("Eén"), 1}, {2, taal.TaalTekst(68) + QStringLiteral(" 2"), 0}}));
    EXPECT_EQ(TableRows(db, {Tbl::Servman::ServicemanNummer, Tbl::Servman::Naam}),
              (QList<QVariantList>{{3, taal.TaalTekst(49) + QStringLiteral(" 3")}}));
    EXPECT_EQ(TableRows(db, {Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::ServicermanNummer}),
              (QList<QVariantList>{{1, 3}}));
    EXPECT_EQ(TableRows(db, {Tbl::Servopr::ServicemanNummer}), (QList<QVariantList>{{3}}));
    EXPECT_EQ(
        TableRows(db, {Tbl::Lokatie::Lokatiecode, Tbl::Lokatie::Naam}),
        (QList<QVariantList>{{5, taal.TaalTekst(170) + QStringLiteral(" 5")}, {9999, QStringLiteral("Systeem")}}));
    EXPECT_EQ(TableRows(db,
                        {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode, Tbl::Alarm::ServicegroepNummer,
                         Tbl::Alarm::Omschrijving}),
              (QList<QVariantList>{{5, 4, 0, QStringLiteral("Pomp")},
                                   {5, 6, 1, taal.TaalTekst(169) + QStringLiteral(" 6")}}));
    EXPECT_FALSE(dm.tblServgrp->active());
    EXPECT_FALSE(dm.tblAlarm->active());
}

TEST_F(CheckDatabaseIntegrityTest, LogsEveryDeletionAndEveryEmptyName)
{
    TdmKuv dm({QStringLiteral("kuv")});
    CheckDatabaseIntegrity(dm);
    QFile f(dm.ConsoleLogFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList messages;
    // Keeps only the console's own lines and takes their sixth ';'-separated field, the message
    // text, as laid out by ConsoleLogLine.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("KuvBedien;"))
            messages << QString::fromLatin1(line).section(QLatin1Char(';'), 5, 5);
    // The order follows the tables and, within LOKATIE, the walk: location 5's empty name is
    // logged before location 10000 is deleted. No line is expected for the alarm whose description
    // is filled in or whose group is cleared, nor for group 2's OproepVolgorde.
    EXPECT_EQ(messages,
              (QStringList{
                  "Incorrect record deleted in table SERVGRP",
                  "TBLSERVGRP: field NAAM empty",
                  "Incorrect record deleted in table SERVMAN",
                  "TBLSERVMAN: field NAAM empty",
                  "Incorrect record deleted in table SERVKRS",
                  "Incorrect record deleted in table SERVKRS",
                  "Incorrect record deleted in table SERVOPR",
                  "TBLLOKATIE: field NAAM empty",
                  "Incorrect record deleted in table LOKATIE",
                  "Incorrect record deleted in table ALARM",
              }));
}

// The repair walks every row in primary order, whatever the console's views show, and leaves each
// view with the order and the filter it had.
TEST_F(CheckDatabaseIntegrityTest, TheViewsKeepTheOrderAndFilterTheyHad)
{
    TdmKuv dm({QStringLiteral("kuv")});
    dm.tblLokatie->setIndexName(Tbl::Lokatie::Indexes::NaamIndex);
    dm.tblServgrp->setIndexFieldNames({Tbl::Servgrp::Naam, Tbl::Servgrp::ServiceGroepNummer});
    // This filter hides alarm (10000, 1); its deletion, checked at the end, shows the repair walks
    // the whole table despite the filter.
    const TFilterOf<Tbl::Alarm> hidesTheOrphan = Tbl::Eq(Tbl::Alarm::Lokatiecode, 5);
    dm.tblAlarm->setFilter(hidesTheOrphan);
    dm.tblAlarm->setFiltered(true);
    CheckDatabaseIntegrity(dm);
    EXPECT_EQ(dm.tblLokatie->indexName(), Tbl::Lokatie::Indexes::NaamIndex.Name());
    // Setting index field names leaves the index name empty, and that pair is what must come back.
    EXPECT_EQ(dm.tblServgrp->indexName(), QString());
    EXPECT_EQ(dm.tblServgrp->indexFieldNames(),
              TTableOf<Tbl::Servgrp>::KeysOf({Tbl::Servgrp::Naam, Tbl::Servgrp::ServiceGroepNummer}));
    EXPECT_EQ(dm.tblAlarm->filter(), hidesTheOrphan.Text());
    EXPECT_TRUE(dm.tblAlarm->filtered());
    // A view that was not filtered stays unfiltered.
    EXPECT_FALSE(dm.tblServman->filtered());
    EXPECT_EQ(TableRows(site.Db(), {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}),
              (QList<QVariantList>{{5, 4}, {5, 6}}));
}

// Another program holds the database: the repair stops with the store's error, and the views the
// forms use keep the order and filter they had, as after a finished repair.
TEST_F(CheckDatabaseIntegrityTest, ARepairStoppedByAHeldDatabaseLeavesTheViewsAsTheyWere)
{
    TdmKuv dm({QStringLiteral("kuv")});
    // With no busy wait, the held lock makes the repair's first write fail at once instead of
    // waiting.
    dm.Database().setBusyTimeout(0);
    dm.tblServgrp->setIndexFieldNames({Tbl::Servgrp::Naam, Tbl::Servgrp::ServiceGroepNummer});
    dm.tblServgrp->setFilter(Tbl::Eq(Tbl::Servgrp::OproepVolgorde, 1));
    dm.tblServgrp->setFiltered(true);
    {
        // The lock is scoped so that it is released before the second run below.
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        EXPECT_THROW(CheckDatabaseIntegrity(dm), EDBEngineError);
    }
    EXPECT_EQ(dm.tblServgrp->indexFieldNames(),
              TTableOf<Tbl::Servgrp>::KeysOf({Tbl::Servgrp::Naam, Tbl::Servgrp::ServiceGroepNummer}));
    EXPECT_TRUE(dm.tblServgrp->filtered());
    // After the failure the view is left closed, as after a finished repair.
    EXPECT_EQ(dm.tblServgrp->state(), DataSetState::Inactive);
    // Tried again once the database is free, the repair is done whole.
    CheckDatabaseIntegrity(dm);
    EXPECT_EQ(TableRows(site.Db(), {Tbl::Servgrp::ServiceGroepNummer}), (QList<QVariantList>{{1}, {2}}));
}

TEST_F(CheckDatabaseIntegrityTest, TheSystemAlarmsStayWhenTheSystemLocationIsMissing)
{
    // A database the engine has not started on since its system location went: the engine puts
    // the location back at its next start, and meanwhile its alarms are how it reports faults.
    {
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        ASSERT_TRUE(t.locate(Tbl::Lokatie::Lokatiecode, {9999}));
        t.deleteRecord();
    }
    // These two alarms on the missing location 9999 must stay; alarm 12 is also nameless and gets
    // named like any other.
    site.Insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 9999}, {Tbl::Alarm::Alarmcode, 3}, {Tbl::Alarm::Omschrijving, "Printer fout"}});
    site.Insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 9999}, {Tbl::Alarm::Alarmcode, 12}, {Tbl::Alarm::ServicegroepNummer, 1}});
    // A missing location other than 9999 gets no such exception, so this alarm is deleted.
    site.Insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 9998}, {Tbl::Alarm::Alarmcode, 3}, {Tbl::Alarm::Omschrijving, "weg"}});
    TdmKuv dm({QStringLiteral("kuv")});
    CheckDatabaseIntegrity(dm);
    EXPECT_EQ(TableRows(site.Db(), {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode, Tbl::Alarm::Omschrijving}),
              (QList<QVariantList>{{5, 4, QStringLiteral("Pomp")},
                                   {5, 6, dm.Taal().TaalTekst(169) + QStringLiteral(" 6")},
                                   {9999, 3, QStringLiteral("Printer fout")},
                                   {9999, 12, dm.Taal().TaalTekst(169) + QStringLiteral(" 12")}}));
}

TEST_F(CheckDatabaseIntegrityTest, ASecondRunFindsNothingToDo)
{
    TdmKuv dm({QStringLiteral("kuv")});
    CheckDatabaseIntegrity(dm);
    // Log size and data version are taken after the first run; if both are unchanged after the
    // second, that run neither logged nor wrote anything.
    const qint64 size = QFileInfo(dm.ConsoleLogFile()).size();
    const qint64 version = site.Db().DataVersion();
    CheckDatabaseIntegrity(dm);
    EXPECT_EQ(QFileInfo(dm.ConsoleLogFile()).size(), size);
    EXPECT_EQ(site.Db().DataVersion(), version);
}

} // namespace
