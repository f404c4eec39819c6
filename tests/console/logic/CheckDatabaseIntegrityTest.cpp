// The start-up repair of the configuration tables.
#include "CheckDatabaseIntegrity.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "KUV_DM.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QList<QVariantList> Rows(TDatabase &db, const QString &table, const QStringList &fields)
{
    TTable t(&db, table);
    t.open();
    QList<QVariantList> rows;
    for (t.first(); !t.eof(); t.next()) {
        QVariantList row;
        for (const QString &f : fields)
            row << t.value(f);
        rows << row;
    }
    return rows;
}

class CheckDatabaseIntegrityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.Insert(QStringLiteral("Servgrp"), {{"ServiceGroepNummer", 0}, {"Naam", "nul"}});
        site.Insert(QStringLiteral("Servgrp"), {{"ServiceGroepNummer", 1}, {"Naam", "Eén"}, {"OproepVolgorde", 1}});
        site.Insert(QStringLiteral("Servgrp"), {{"ServiceGroepNummer", 2}, {"OproepVolgorde", 2}});
        site.Insert(QStringLiteral("Servman"), {{"ServicemanNummer", 0}, {"Naam", "nul"}});
        site.Insert(QStringLiteral("Servman"), {{"ServicemanNummer", 3}});
        site.Insert(QStringLiteral("Servkrs"), {{"ServicegroepNummer", 1}, {"ServicermanNummer", 3}});
        site.Insert(QStringLiteral("Servkrs"), {{"ServicegroepNummer", 0}, {"ServicermanNummer", 3}});
        site.Insert(QStringLiteral("Servkrs"), {{"ServicegroepNummer", 2}, {"ServicermanNummer", 0}});
        site.Insert(QStringLiteral("Servopr"), {{"ServicemanNummer", 3}, {"Schermnummer", 1}});
        site.Insert(QStringLiteral("Servopr"), {{"ServicemanNummer", 0}, {"Schermnummer", 1}});
        site.Insert(QStringLiteral("Lokatie"), {{"Lokatiecode", 9999}, {"Naam", "Systeem"}});
        site.Insert(QStringLiteral("Lokatie"), {{"Lokatiecode", 10000}, {"Naam", "Te hoog"}});
        site.Insert(QStringLiteral("Lokatie"), {{"Lokatiecode", 5}});
        site.Insert(QStringLiteral("Alarm"), {{"Lokatiecode", 10000}, {"Alarmcode", 1}, {"Omschrijving", "weg"}});
        site.Insert(QStringLiteral("Alarm"),
                    {{"Lokatiecode", 5}, {"Alarmcode", 4}, {"ServicegroepNummer", 7}, {"Omschrijving", "Pomp"}});
        site.Insert(QStringLiteral("Alarm"), {{"Lokatiecode", 5}, {"Alarmcode", 6}, {"ServicegroepNummer", 1}});
    }

    ConsoleSite site;
};

TEST_F(CheckDatabaseIntegrityTest, DeletesWhatNoFormCouldMakeAndNamesWhatIsNameless)
{
    TdmKuv dm({QStringLiteral("kuv")});
    CheckDatabaseIntegrity(dm);
    TDatabase &db = site.Db();
    TTaal &taal = dm.Taal();
    EXPECT_EQ(Rows(db, QStringLiteral("Servgrp"), {"ServiceGroepNummer", "Naam", "OproepVolgorde"}),
              (QList<QVariantList>{{1, QStringLiteral("Eén"), 1}, {2, taal.TaalTekst(68) + QStringLiteral(" 2"), 0}}));
    EXPECT_EQ(Rows(db, QStringLiteral("Servman"), {"ServicemanNummer", "Naam"}),
              (QList<QVariantList>{{3, taal.TaalTekst(49) + QStringLiteral(" 3")}}));
    EXPECT_EQ(Rows(db, QStringLiteral("Servkrs"), {"ServicegroepNummer", "ServicermanNummer"}),
              (QList<QVariantList>{{1, 3}}));
    EXPECT_EQ(Rows(db, QStringLiteral("Servopr"), {"ServicemanNummer"}), (QList<QVariantList>{{3}}));
    EXPECT_EQ(
        Rows(db, QStringLiteral("Lokatie"), {"Lokatiecode", "Naam"}),
        (QList<QVariantList>{{5, taal.TaalTekst(170) + QStringLiteral(" 5")}, {9999, QStringLiteral("Systeem")}}));
    EXPECT_EQ(Rows(db, QStringLiteral("Alarm"), {"Lokatiecode", "Alarmcode", "ServicegroepNummer", "Omschrijving"}),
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
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("KuvBedien;"))
            messages << QString::fromLatin1(line).section(QLatin1Char(';'), 5, 5);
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

TEST_F(CheckDatabaseIntegrityTest, TheSystemAlarmsStayWhenTheSystemLocationIsMissing)
{
    // A database the engine has not started on since its system location went: the engine puts
    // the location back at its next start, and meanwhile its alarms are how it reports faults.
    {
        TTable t(&site.Db(), QStringLiteral("Lokatie"));
        t.open();
        ASSERT_TRUE(t.locate(QStringLiteral("Lokatiecode"), {9999}));
        t.deleteRecord();
    }
    site.Insert(QStringLiteral("Alarm"), {{"Lokatiecode", 9999}, {"Alarmcode", 3}, {"Omschrijving", "Printer fout"}});
    site.Insert(QStringLiteral("Alarm"), {{"Lokatiecode", 9999}, {"Alarmcode", 12}, {"ServicegroepNummer", 1}});
    site.Insert(QStringLiteral("Alarm"), {{"Lokatiecode", 9998}, {"Alarmcode", 3}, {"Omschrijving", "weg"}});
    TdmKuv dm({QStringLiteral("kuv")});
    CheckDatabaseIntegrity(dm);
    EXPECT_EQ(Rows(site.Db(), QStringLiteral("Alarm"), {"Lokatiecode", "Alarmcode", "Omschrijving"}),
              (QList<QVariantList>{{5, 4, QStringLiteral("Pomp")},
                                   {5, 6, dm.Taal().TaalTekst(169) + QStringLiteral(" 6")},
                                   {9999, 3, QStringLiteral("Printer fout")},
                                   {9999, 12, dm.Taal().TaalTekst(169) + QStringLiteral(" 12")}}));
}

TEST_F(CheckDatabaseIntegrityTest, ASecondRunFindsNothingToDo)
{
    TdmKuv dm({QStringLiteral("kuv")});
    CheckDatabaseIntegrity(dm);
    const qint64 size = QFileInfo(dm.ConsoleLogFile()).size();
    const qint64 version = site.Db().DataVersion();
    CheckDatabaseIntegrity(dm);
    EXPECT_EQ(QFileInfo(dm.ConsoleLogFile()).size(), size);
    EXPECT_EQ(site.Db().DataVersion(), version);
}

} // namespace
