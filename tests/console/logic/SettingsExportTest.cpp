// The settings export: its sections, lines and who may make it.
#include "SettingsExport.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "OperatorAccounts.h"
#include "QtPrinters.h"
#include "TypedTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test inserts its rows through the site first and calls Open after, so the data module
// starts with those rows already present.
class SettingsExportTest : public ::testing::Test {
protected:
    void Open()
    {
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen());
    }
    // Jan has every field and two screen rows, and Piet has only a name and one screen row. The
    // memberships are Jan in group 1 and Piet in groups 1 and 2.
    void Servicemen()
    {
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, "Storing"}});
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 2}, {Tbl::Servgrp::Naam, "Nacht"}});
        site.Insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, 5}, {Tbl::REPORTER::ReporterNaam, "Pieper"}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 1},
                                   {Tbl::Servman::Naam, "Jan"},
                                   {Tbl::Servman::Adres, "Dijk 1"},
                                   {Tbl::Servman::Plaats, "Zwolle"},
                                   {Tbl::Servman::Telnummer, "0612"},
                                   {Tbl::Servman::ReporterID, 5},
                                   {Tbl::Servman::TerugBelTijd, 10}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 2}, {Tbl::Servman::Naam, "Piet"}});
        site.Insert<Tbl::Servopr>(
            {{Tbl::Servopr::ServicemanNummer, 1}, {Tbl::Servopr::Schermnummer, 1}, {Tbl::Servopr::Schermdata, "A1"}});
        site.Insert<Tbl::Servopr>(
            {{Tbl::Servopr::ServicemanNummer, 1}, {Tbl::Servopr::Schermnummer, 2}, {Tbl::Servopr::Schermdata, "A2"}});
        site.Insert<Tbl::Servopr>(
            {{Tbl::Servopr::ServicemanNummer, 2}, {Tbl::Servopr::Schermnummer, 1}, {Tbl::Servopr::Schermdata, "B1"}});
        for (auto [group, man] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 2}})
            site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, group},
                                       {Tbl::Servkrs::ServicermanNummer, man},
                                       {Tbl::Servkrs::PlaatsInGroep, man}});
    }

    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
};

// Each channel from a table of option rows: its kind (field 1), flags (field 3), number (field 2)
// and serviceman (field 4).
TEST_F(SettingsExportTest, TheChannelSectionFollowsTheOptionRows)
{
    site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 7}, {Tbl::Servman::Naam, "Kees"}});
    struct Channel {
        int kind, number, flags, serviceman;
    };
    // Channels of kind 4 are left out of the expected lines, which list only 1, 3, 4 and 10. A
    // serviceman that is unset, or that has no row (99), shows as "-".
    const Channel channels[10] = {{3, 12, 9, 7}, {4, 0, 0, 0}, {0, 5, 0, 0}, {2, 1, 7, 99}, {4, 0, 0, 0},
                                  {4, 0, 0, 0},  {4, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 0},  {1, 2, 8, 7}};
    for (int n = 1; n <= 10; ++n) {
        const Channel &c = channels[n - 1];
        site.SetOption(n, 1, c.kind);
        site.SetOption(n, 2, c.number);
        site.SetOption(n, 3, c.flags);
        if (c.serviceman)
            site.SetOption(n, 4, c.serviceman);
    }
    // Option 15 is a text value, written after an empty line behind text 148.
    TTableOf<Tbl::Optie> check(&site.Db());
    check.open();
    check.insert();
    check.setValue(Tbl::Optie::OptieNummer, 15);
    check.setValue(Tbl::Optie::VeldNummer, 1);
    check.setValue(Tbl::Optie::DataVeldAlpha, "07:30");
    check.post();
    Open();
    const QStringList lines = SettingsExport::ChannelLines(dm->Taal(), site.Db());
    const QStringList expected{
        "",
        dm->Taal().TaalTekst(325),
        QStringList{"Com", dm->Taal().TaalTekst(13), dm->Taal().TaalTekst(17), dm->Taal().TaalTekst(14),
                    dm->Taal().TaalTekst(15), dm->Taal().TaalTekst(16), dm->Taal().TaalTekst(18),
                    dm->Taal().TaalTekst(19), dm->Taal().TaalTekst(20), dm->Taal().TaalTekst(21)}
            .join(';'),
        "1;V;V;V;-;-;V;-;12;Kees",
        "3;-;-;-;-;-;-;V;5;-",
        "4;V;-;V;V;V;-;V;1;-",
        "10;-;V;-;-;-;V;-;2;Kees",
        "",
        dm->Taal().TaalTekst(148) + " 07:30",
    };
    EXPECT_EQ(lines, expected);
}

// Every membership is listed, the first one too; a serviceman with two screen-data rows has one
// field more than one with a single row.
TEST_F(SettingsExportTest, TheServicemanSectionListsEveryMembershipAndBothScreenRows)
{
    Servicemen();
    Open();
    const QStringList lines = SettingsExport::ServicemanLines(dm->Taal(), site.Db());
    // Eleven lines: an empty line and title, then the membership lines with one per membership,
    // then an empty line and title, a header line, and one line per serviceman.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"", dm->Taal().TaalTekst(321)}));
    EXPECT_EQ(lines.mid(3, 3), (QStringList{"Storing;Jan", "Storing;Piet", "Nacht;Piet"}));
    EXPECT_EQ(lines.mid(6, 2), (QStringList{"", dm->Taal().TaalTekst(324)}));
    // The header ends with two screen columns and the callback time.
    EXPECT_TRUE(lines.at(8).endsWith(";NR1;NR2;" + dm->Taal().TaalTekst(109)));
    EXPECT_EQ(lines.at(9), QStringLiteral("Jan;Dijk 1;Zwolle;0612;Pieper;A1;A2;10"));
    // Piet's one screen row leaves the second screen column empty, and his line has one field
    // fewer than Jan's: it has no callback time.
    EXPECT_EQ(lines.at(10), QStringLiteral("Piet;;;;;B1;"));
}

TEST_F(SettingsExportTest, AlarmsShowTheirCodesAsTextsAndAnUnknownGroupAsEmpty)
{
    site.Insert<Tbl::MELDERS>({{Tbl::MELDERS::TypeMelder, 2}, {Tbl::MELDERS::MelderNaam, "Kiezer"}});
    site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12},
                               {Tbl::Lokatie::Naam, "Gemaal; oost"},
                               {Tbl::Lokatie::Plaats, "Kampen"},
                               {Tbl::Lokatie::TypeMelder, 2}});
    site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, "Storing"}});
    site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12},
                             {Tbl::Alarm::Alarmcode, 1},
                             {Tbl::Alarm::Omschrijving, "Pomp"},
                             {Tbl::Alarm::AlarmType, 2},
                             {Tbl::Alarm::Operatormelding, 3},
                             {Tbl::Alarm::LokaalAlarm, 5},
                             {Tbl::Alarm::Oproep, 8},
                             {Tbl::Alarm::ServicegroepNummer, 1},
                             {Tbl::Alarm::AantalMensen, 2}});
    site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12},
                             {Tbl::Alarm::Alarmcode, 2},
                             {Tbl::Alarm::Omschrijving, "Niveau"},
                             {Tbl::Alarm::AlarmType, 9},
                             {Tbl::Alarm::ServicegroepNummer, 6}});
    Open();
    TTaal &t = dm->Taal();
    const QStringList lines = SettingsExport::AlarmLines(t, site.Db());
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines.at(0), t.TaalTekst(319));
    // The name contains ';', so it is quoted to keep the fields apart.
    EXPECT_EQ(lines.at(2), QStringLiteral("\"Gemaal; oost\";;Kampen;;;Kiezer"));
    EXPECT_EQ(lines.at(4), t.TaalTekst(320));
    // Each alarm code field is written as its language text.
    EXPECT_EQ(lines.at(6),
              QStringList({"\"Gemaal; oost\"", "Pomp", t.TaalTekst(67), t.TaalTekst(72), t.TaalTekst(85),
                           t.TaalTekst(80), "Storing", "2"})
                  .join(';'));
    // Alarm type 9 has no text and group 6 does not exist, so their fields are empty.
    EXPECT_EQ(lines.at(7), QStringLiteral("\"Gemaal; oost\";Niveau;;;;;;"));
}

TEST_F(SettingsExportTest, OnlyTheChannelsMakeAFileThatBeginsWithAnEmptyLine)
{
    Servicemen();
    Open();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("inst.csv"));
    SettingsExport::TSections only;
    // Only the channel section stays on.
    only.alarms = only.servicemen = false;
    QString error;
    ASSERT_TRUE(SettingsExport::Write(dm->Taal(), site.Db(), only, file, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with an empty line and uses CRLF line ends. Without the servicemen section,
    // no group name appears.
    EXPECT_TRUE(bytes.startsWith("\r\n" + dm->Taal().TaalTekst(325).toLatin1() + "\r\nCom;"));
    EXPECT_FALSE(bytes.contains("Storing"));

    // A path in a missing folder makes Write fail and fill in the error text.
    EXPECT_FALSE(SettingsExport::Write(dm->Taal(), site.Db(), only, dir.path() + "/geen/inst.csv", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SettingsExportRights, OnlyServiceGroupsOrOptionsMayExport)
{
    using namespace OperatorRights;
    EXPECT_TRUE(SettingsExport::Allowed(kServicegroepen));
    EXPECT_TRUE(SettingsExport::Allowed(kOpties));
    EXPECT_TRUE(SettingsExport::Allowed(kAll));
    EXPECT_FALSE(SettingsExport::Allowed(0));
    // All rights except service groups and options are not enough, so either of those two rights
    // is needed.
    EXPECT_FALSE(SettingsExport::Allowed(kAll & ~(kServicegroepen | kOpties)));
}

} // namespace
