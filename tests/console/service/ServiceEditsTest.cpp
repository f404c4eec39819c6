// Changes to servicemen that span several tables, and the printed group list's lines.
#include "ServiceEdits.h"
#include "ConsoleSite.h"

#include <gtest/gtest.h>

namespace {

// Fixture whose helpers write raw rows into the serviceman, membership, screen and duty tables by
// column name. Rows and Sick read those tables back through their own table objects.
class ServiceEditsTest : public ::testing::Test {
protected:
    void AddServiceman(int number, const QString &name, bool sick = false)
    {
        site.Insert(QStringLiteral("SERVMAN.DB"),
                    {{QStringLiteral("ServicemanNummer"), number},
                     {QStringLiteral("Naam"), name},
                     {QStringLiteral("Ziek"), sick},
                     {QStringLiteral("ReporterID"), 1}});
    }
    void AddMember(int group, int serviceman, int place)
    {
        // The membership table names its serviceman column ServicermanNummer, not ServicemanNummer
        // as the other tables do. The deletion test's table list uses the same spelling, so the
        // counts look in the column that holds the number.
        site.Insert(QStringLiteral("SERVKRS.DB"),
                    {{QStringLiteral("ServicegroepNummer"), group},
                     {QStringLiteral("ServicermanNummer"), serviceman},
                     {QStringLiteral("PlaatsInGroep"), place}});
    }
    void AddScreen(int serviceman, int screen, const QString &data)
    {
        site.Insert(QStringLiteral("SERVOPR.DB"),
                    {{QStringLiteral("ServicemanNummer"), serviceman},
                     {QStringLiteral("Schermnummer"), screen},
                     {QStringLiteral("Schermdata"), data}});
    }
    void AddDuty(int serviceman, QDate day, int schedule)
    {
        site.Insert(QStringLiteral("DNSTKAL.DB"),
                    {{QStringLiteral("Datum"), day},
                     {QStringLiteral("ServicemanNummer"), serviceman},
                     {QStringLiteral("DagindelingNummer"), schedule}});
    }
    // Walks every row and counts those whose field, read as an integer, equals the number. A table
    // with no match gives 0, so the deletion test can tell "none left" from "some left".
    int Rows(const QString &table, const QString &field, int number)
    {
        TTable t(&site.Db(), table);
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            n += t.fieldByName(field).asInteger() == number ? 1 : 0;
        return n;
    }
    // False both when the number has no row (findKey fails) and when the row's Ziek is false, so a
    // deleted man reads as not sick.
    bool Sick(int number)
    {
        TTable t(&site.Db(), QStringLiteral("SERVMAN.DB"));
        t.open();
        return t.findKey({number}) && t.fieldByName(QStringLiteral("Ziek")).asBoolean();
    }
    ConsoleSite site;
};

TEST_F(ServiceEditsTest, DeletingAServicemanLeavesNoRowOfHimBehind)
{
    AddServiceman(1, QStringLiteral("Jansen"));
    AddServiceman(2, QStringLiteral("Pietersen"));
    // Both men get rows in every table (two screens, groups 1 and 3, two duty days). Deleting man
    // 1 must then remove rows in each table while man 2's rows stay.
    for (int man : {1, 2}) {
        AddScreen(man, 1, QStringLiteral("0612345678"));
        AddScreen(man, 2, QStringLiteral("1234"));
        AddMember(1, man, man);
        AddMember(3, man, man);
        AddDuty(man, QDate(2026, 3, 2), 2);
        AddDuty(man, QDate(2026, 3, 3), 3);
    }
    TServiceEdits::DeleteServiceman(site.Db(), 1);
    struct Table {
        const char *name, *field;
    } tables[] = {{"SERVMAN.DB", "ServicemanNummer"},
                  {"SERVOPR.DB", "ServicemanNummer"},
                  {"SERVKRS.DB", "ServicermanNummer"},
                  {"DNSTKAL.DB", "ServicemanNummer"}};
    // For each table there must be no row of man 1 and at least one of man 2. This shows the
    // deletion reached every table and stayed within one man.
    for (const Table &t : tables) {
        EXPECT_EQ(Rows(QLatin1String(t.name), QLatin1String(t.field), 1), 0) << t.name;
        EXPECT_GT(Rows(QLatin1String(t.name), QLatin1String(t.field), 2), 0) << t.name << " of the other man";
    }
}

TEST_F(ServiceEditsTest, AServicemanSelectedInTwoGroupsTurnsSickOnce)
{
    AddServiceman(1, QStringLiteral("Jansen"));
    AddServiceman(2, QStringLiteral("Pietersen"), true);
    // Man 1 is passed twice and man 2 once; the expected count of 2 matches the distinct men. Man
    // 1 goes from not sick to sick. Had he been toggled twice he would end not sick, which the
    // next check would catch. Man 2 goes from sick to not sick.
    EXPECT_EQ(TServiceEdits::ToggleSick(site.Db(), {1, 1, 2}), 2);
    EXPECT_TRUE(Sick(1));
    EXPECT_FALSE(Sick(2));
}

TEST_F(ServiceEditsTest, AnAcceptanceCodeIsFourCharactersAndNeverEmpty)
{
    struct Case {
        const char *code;
        bool valid;
    } cases[] = {{"", false}, {"    ", false}, {"123", false}, {"1234", true}, {" 1234 ", true}, {"12345", false}};
    for (const Case &c : cases)
        EXPECT_EQ(TServiceEdits::AcceptanceCodeValid(QLatin1String(c.code)), c.valid) << '"' << c.code << '"';
}

TEST_F(ServiceEditsTest, TheGroupListHasEveryMemberWhateverHisScreenRows)
{
    site.Insert(QStringLiteral("SERVGRP.DB"),
                {{QStringLiteral("ServiceGroepNummer"), 1},
                 {QStringLiteral("Naam"), QStringLiteral("Storing")},
                 {QStringLiteral("OproepVolgorde"), 0}});
    site.Insert(QStringLiteral("REPORTER.DB"),
                {{QStringLiteral("ReporterID"), 1}, {QStringLiteral("ReporterNaam"), QStringLiteral("GSM")}});
    // Serviceman n has n - 1 screen rows.
    for (int man = 1; man <= 4; ++man) {
        AddServiceman(man, QStringLiteral("Man %1").arg(man));
        AddMember(1, man, man);
        for (int screen = 1; screen < man; ++screen)
            AddScreen(man, screen, QStringLiteral("s%1").arg(screen));
    }
    // From the screen counts: man 1 (no screens) gives one line with both screen fields empty, man
    // 2 one line with s1 only, and man 3 one line s1/s2. Man 4 (three screens) gives three lines,
    // one for each ascending pair: s1/s2, s1/s3 and s2/s3.
    const std::vector<TGroupListLine> lines = TServiceEdits::GroupList(site.Db());
    QStringList shown;
    for (const TGroupListLine &l : lines)
        shown << QStringLiteral("%1:%2/%3/%4").arg(l.servNr).arg(l.schermdata, l.schermdata1, l.reporterNaam);
    EXPECT_EQ(shown.join(QLatin1Char(' ')).toStdString(),
              "1://GSM 2:s1//GSM 3:s1/s2/GSM 4:s1/s2/GSM 4:s1/s3/GSM 4:s2/s3/GSM");
}

} // namespace
