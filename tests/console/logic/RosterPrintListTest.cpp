// The lines of the printed duty roster, read from the tables.
#include "RosterPrintList.h"
#include "ConsoleSite.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh ConsoleSite, so the rows inserted by the helpers below are all that the
// tables hold.
class RosterPrintListTest : public ::testing::Test {
protected:
    void AddGroup(int number, const QString &name)
    {
        site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, number}, {Tbl::Servgrp::Naam, name}});
    }
    void AddServiceman(int number, const QString &name)
    {
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, number}, {Tbl::Servman::Naam, name}});
    }
    // The place, not the insertion order, fixes the order within a group: serviceman 2 at place 1
    // precedes serviceman 1 at place 2 in the expectation.
    void AddMember(int group, int serviceman, int place)
    {
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, group},
                                   {Tbl::Servkrs::ServicermanNummer, serviceman},
                                   {Tbl::Servkrs::PlaatsInGroep, place}});
    }
    // Both lines always get the same fixed times and only their active flags vary, so a schedule
    // with neither line active stands for a day without duty.
    void AddSchedule(int number, const QString &name, bool line1, bool line2)
    {
        site.Insert<Tbl::DNSTDAG>({{Tbl::DNSTDAG::DagindelingNummer, number},
                                   {Tbl::DNSTDAG::Naam, name},
                                   {Tbl::DNSTDAG::EersteLijnActief, line1},
                                   {Tbl::DNSTDAG::EersteLijnStart, QTime(7, 0)},
                                   {Tbl::DNSTDAG::EersteLijnStop, QTime(19, 0)},
                                   {Tbl::DNSTDAG::TweedeLijnActief, line2},
                                   {Tbl::DNSTDAG::TweedeLijnStart, QTime(19, 30)},
                                   {Tbl::DNSTDAG::TweedeLijnStop, QTime(6, 45)}});
    }
    void AddDuty(int serviceman, QDate day, int schedule)
    {
        site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, day},
                                   {Tbl::DNSTKAL::ServicemanNummer, serviceman},
                                   {Tbl::DNSTKAL::DagindelingNummer, schedule}});
    }
    ConsoleSite site;
};

TEST_F(RosterPrintListTest, EachDutyIsListedOncePerGroupByDateGroupNameAndPlace)
{
    // Compared case-sensitively, "Storing" would come first because 'S' precedes 'b'.
    AddGroup(1, QStringLiteral("Storing"));
    AddGroup(2, QStringLiteral("brand")); // sorts before "Storing" whatever its case
    AddServiceman(1, QStringLiteral("Jansen"));
    AddServiceman(2, QStringLiteral("Pietersen"));
    AddServiceman(3, QStringLiteral("Zonder groep"));
    AddMember(1, 1, 2);
    AddMember(1, 2, 1);
    AddMember(2, 1, 1);
    AddMember(7, 2, 3); // a group that is gone: no line
    AddSchedule(1, QStringLiteral("Geen dienst"), false, false);
    AddSchedule(2, QStringLiteral("Dag"), true, false);
    const QDate day(2026, 3, 2);
    // This duty is inserted before the start day's duties, so the expectation also checks that
    // lines are ordered by date rather than by insertion.
    AddDuty(1, day.addDays(1), 2);
    AddDuty(1, day, 2);
    AddDuty(2, day, 2);
    AddDuty(3, day, 2); // in no group: not listed
    AddDuty(2, day.addDays(1), 1); // no duty: not listed
    // The expectation has no line at offset 2, so such a duty is dropped rather than listed with
    // an empty schedule name.
    AddDuty(2, day.addDays(2), 9); // a schedule that is gone
    QStringList shown;
    // %1 takes the day offset from the start, the two-string arg fills %2 and %3 in turn, and the
    // last arg fills %4.
    for (const TRosterPrintLine &l : TRosterPrintList::Lines(site.Db()))
        shown << QStringLiteral("%1:%2:%3:%4")
                     .arg(day.daysTo(l.datum))
                     .arg(l.servicegroepNaam, l.servicemanNaam)
                     .arg(l.dagindelingNaam);
    // Jansen appears once for each of his two groups on offsets 0 and 1, while Pietersen appears
    // only at offset 0, because his offset 1 schedule has no active line and his offset 2 schedule
    // does not exist.
    EXPECT_EQ(
        shown.join(u' ').toStdString(),
        "0:brand:Jansen:Dag 0:Storing:Pietersen:Dag 0:Storing:Jansen:Dag 1:brand:Jansen:Dag 1:Storing:Jansen:Dag");
}

} // namespace
