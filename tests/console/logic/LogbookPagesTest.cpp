// The logbook as the viewer reads it: its filters, the looked-up names, pages read only where rows
// are shown, and the memo rules.
#include "LogbookPages.h"
#include "ConsoleSite.h"
#include "KeyedRow.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <gtest/gtest.h>

namespace {

// Tests TLogbookPages, the viewer's paged read of the logbook, and LogbookMemo, the memo rules.
// SetUp adds two locations with three alarms, plus one serviceman and one operator, so the
// location and alarm filters and the name lookups have known answers. Add writes a log row at ten
// o'clock with the given number, alarm system number, names, interface text and kind. Events opens
// fresh pages with a filter and collects each row's event text, so a case checks both which rows
// pass and their order.
class LogbookPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 14}, {Tbl::Lokatie::Naam, "Zuivering"}});
        // Alarm system numbers 1 and 2 at location 12, 3 at 14.
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 2}, {Tbl::Alarm::Omschrijving, "Niveau"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 14}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Filter"}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 4}, {Tbl::Servman::Naam, "Jan"}});
        site.Insert<Tbl::Operator>({{Tbl::Operator::OperatorNummer, 2}, {Tbl::Operator::Naam, "Beheer"}});
    }
    void Add(const QDate &day, int number, int alarm, const QString &event, const QVariant &serviceman = {},
             const QVariant &op = {}, const QString &oiText = {}, int kind = 9)
    {
        site.Insert<Tbl::Logboek>({{Tbl::Logboek::Datum, day},
                                   {Tbl::Logboek::Tijd, QTime(10, 0)},
                                   {Tbl::Logboek::AlarmVolgnummer, number},
                                   {Tbl::Logboek::AlarmSysNr, alarm},
                                   {Tbl::Logboek::ServicemanNummer, serviceman},
                                   {Tbl::Logboek::OperatorNummer, op},
                                   {Tbl::Logboek::SysActieNummer, kind},
                                   {Tbl::Logboek::Gebeurtenis, event},
                                   {Tbl::Logboek::OIText, oiText}});
    }
    QStringList Events(const TLogbookFilter &filter)
    {
        TLogbookPages pages(site.Db());
        pages.SetFilter(filter);
        QStringList events;
        for (int i = 0; i < pages.RowCount(); ++i)
            events << pages.Row(i).gebeurtenis;
        return events;
    }

    ConsoleSite site;
    const QDate today{2024, 6, 10};
};

TEST_F(LogbookPagesTest, EachFilterLetsThroughItsRowsOnly)
{
    Add(today.addDays(-1), 500, 1, "gisteren-500-pomp");
    Add(today, 1500, 1, "vandaag-1500-pomp");
    Add(today, 2000, 2, "vandaag-2000-niveau");
    Add(today, 999, 3, "vandaag-999-filter");
    Add(today.addDays(1), 3000, 3, "morgen-3000-filter");
    // Alarm system number 0 matches no alarm, so this row passes only filters that ask nothing
    // about location or alarm.
    Add(today, 7, 0, "geen alarm");

    struct Case {
        const char *name;
        TLogbookFilter filter;
        QStringList events;
    };
    TLogbookFilter dates;
    // With from and till on the same day, only that whole day is kept.
    dates.from = dates.till = today;
    TLogbookFilter numbers;
    numbers.numberFrom = 1000;
    numbers.numberTill = 9999;
    TLogbookFilter location;
    location.location = 12;
    // alarmSysNr is set on top of location 12, and only the niveau row has system number 2.
    TLogbookFilter alarm = location;
    alarm.alarmSysNr = 2;
    // Every field set must hold. Today's rows numbered 1000 to 9999 are both at location 12, so
    // with location 14 nothing is left.
    TLogbookFilter all3 = dates;
    all3.numberFrom = 1000;
    all3.numberTill = 9999;
    all3.location = 14;
    TLogbookFilter upTo;
    // upTo keeps rows up to and including the given day, so only tomorrow's row drops out.
    upTo.upTo = today;
    const Case cases[] = {
        {"none",
         {},
         {"gisteren-500-pomp", "vandaag-1500-pomp", "vandaag-2000-niveau", "vandaag-999-filter", "morgen-3000-filter",
          "geen alarm"}},
        {"today", dates, {"vandaag-1500-pomp", "vandaag-2000-niveau", "vandaag-999-filter", "geen alarm"}},
        {"numbers 1000-9999", numbers, {"vandaag-1500-pomp", "vandaag-2000-niveau", "morgen-3000-filter"}},
        {"location 12", location, {"gisteren-500-pomp", "vandaag-1500-pomp", "vandaag-2000-niveau"}},
        {"alarm 2", alarm, {"vandaag-2000-niveau"}},
        {"today, numbers, location 14", all3, {}},
        {"up to today",
         upTo,
         {"gisteren-500-pomp", "vandaag-1500-pomp", "vandaag-2000-niveau", "vandaag-999-filter", "geen alarm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Events(c.filter), c.events);
        TLogbookPages pages(site.Db());
        pages.SetFilter(c.filter);
        // RowCount from separate pages must agree with the rows Events read.
        EXPECT_EQ(pages.RowCount(), c.events.size());
    }
}

TEST_F(LogbookPagesTest, NamesAreLookedUpAndTheOperatorWinsOverTheServiceman)
{
    // The arguments after the event are serviceman, operator and interface text. This row has both
    // names, and the operator is shown.
    Add(today, 1, 1, "beide", 4, 2, "Tekst van de interface");
    Add(today, 2, 3, "serviceman", 4, {}, "  ");
    // Alarm 99, serviceman 77 and operator 88 do not exist. The location stays an invalid
    // QVariant, OprServ is empty and the message falls back to ".".
    Add(today, 3, 99, "onbekend alarm", 77, 88);
    TLogbookPages pages(site.Db());
    pages.SetFilter({});
    ASSERT_EQ(pages.RowCount(), 3);
    const TLogbookRow &both = pages.Row(0);
    EXPECT_EQ(both.lokNr.toInt(), 12);
    EXPECT_EQ(both.lokOms, QStringLiteral("Gemaal"));
    EXPECT_EQ(both.alarmCode.toInt(), 1);
    EXPECT_EQ(both.OprServ(), QStringLiteral("O: Beheer"));
    // TextMelding(true) prefers the interface text. With false, or with a text of only spaces as
    // in row 1, it is built as location name, '.', alarm description.
    EXPECT_EQ(both.TextMelding(true), QStringLiteral("Tekst van de interface"));
    EXPECT_EQ(both.TextMelding(false), QStringLiteral("Gemaal.Pomp"));
    EXPECT_EQ(pages.Row(1).OprServ(), QStringLiteral("S: Jan"));
    EXPECT_EQ(pages.Row(1).TextMelding(true), QStringLiteral("Zuivering.Filter"));
    const TLogbookRow &unknown = pages.Row(2);
    EXPECT_FALSE(unknown.lokNr.isValid());
    EXPECT_EQ(unknown.OprServ(), QString());
    EXPECT_EQ(unknown.TextMelding(true), QStringLiteral("."));
}

// Rows are read a page at a time where they are asked for, from either end, and in the order of
// their record numbers.
TEST_F(LogbookPagesTest, RowsAreReadInPagesFromEitherEnd)
{
    // 37 rows past seven full pages leaves a last page that is only partly filled.
    const int rows = 7 * TLogbookPages::kPageRows + 37;
    {
        TTableAppenderOf<Tbl::Logboek> a(&site.Db());
        a.open();
        site.Db().beginTransaction();
        for (int i = 0; i < rows; ++i) {
            a.append();
            a.setValue(Tbl::Logboek::Datum, today);
            // i % 9999 + 1 keeps every number within 1..9999.
            a.setValue(Tbl::Logboek::AlarmVolgnummer, i % 9999 + 1);
            a.setValue(Tbl::Logboek::Gebeurtenis, QString::number(i));
            a.post();
        }
        site.Db().commit();
    }
    TLogbookPages pages(site.Db());
    pages.SetFilter({});
    ASSERT_EQ(pages.RowCount(), rows);
    EXPECT_EQ(pages.Row(rows - 1).gebeurtenis, QString::number(rows - 1));
    // RowCount and the last row together have read one page, so the count is not got by reading
    // every page.
    EXPECT_EQ(pages.PagesRead(), 1);
    // Indices from both ends and across the range must each give the row written at that position,
    // whatever page they fall in.
    for (int i : {0, 99, 100, 399, 400, 401, 699, 700, rows - 2, rows - 1})
        EXPECT_EQ(pages.Row(i).gebeurtenis, QString::number(i)) << i;
    // An index past the end gives an empty row with record number 0, and no exception.
    EXPECT_EQ(pages.Row(rows).recordNo, 0);

    // A row added by another program shows after a refresh, not before.
    site.Insert<Tbl::Logboek>({{Tbl::Logboek::Gebeurtenis, "nieuw"}});
    EXPECT_EQ(pages.RowCount(), rows);
    // Refresh reports true when it found a change, and false on a second call with nothing new.
    EXPECT_TRUE(pages.Refresh());
    EXPECT_EQ(pages.RowCount(), rows + 1);
    EXPECT_EQ(pages.Row(rows).gebeurtenis, QStringLiteral("nieuw"));
    EXPECT_FALSE(pages.Refresh());
}

TEST_F(LogbookPagesTest, MemosAreCutAndTheConsolesOwnEventsTakeNone)
{
    Add(today, 1, 1, "centrale");
    // Kind 99 with alarm 0 and an operator. This row's memo is not editable, while the kind-9
    // row's is.
    Add(today, 2, 0, "operator", {}, 2, {}, 99);
    TLogbookPages pages(site.Db());
    pages.SetFilter({});
    EXPECT_TRUE(LogbookMemo::Editable(&pages.Row(0)));
    EXPECT_FALSE(LogbookMemo::Editable(&pages.Row(1)));
    EXPECT_FALSE(LogbookMemo::Editable(nullptr));
    const QString long450(450, QLatin1Char('x'));
    // Cut keeps the first 400 characters and leaves shorter texts as they are.
    EXPECT_EQ(LogbookMemo::Cut(long450).size(), 400);
    EXPECT_EQ(LogbookMemo::Cut(QStringLiteral("kort")), QStringLiteral("kort"));
    // Write takes the record number, the memo the row is expected to hold now, and the new memo.
    // The new memo is stored cut to 400.
    LogbookMemo::Write(site.Db(), pages.Row(0).recordNo, QString(), long450);
    pages.Reload();
    EXPECT_EQ(pages.Row(0).memo, long450.left(400));
    EXPECT_THROW(LogbookMemo::Write(site.Db(), 12345, QString(), QStringLiteral("weg")), ERowGone);
}

TEST_F(LogbookPagesTest, AMemoIsWrittenOnlyWhileTheEntryHoldsTheMemoShown)
{
    Add(today, 1, 1, "eerste");
    Add(today, 2, 1, "tweede");
    TLogbookPages pages(site.Db());
    pages.SetFilter({});
    const qint64 first = pages.Row(0).recordNo;
    const qint64 second = pages.Row(1).recordNo;
    // The first write expects an empty memo and finds one, so it is stored.
    LogbookMemo::Write(site.Db(), first, QString(), QStringLiteral("van de console"));
    // Another console wrote its memo meanwhile: this one is refused, not written over it.
    EXPECT_THROW(LogbookMemo::Write(site.Db(), first, QString(), QStringLiteral("van een ander")), ERowChanged);
    pages.Reload();
    EXPECT_EQ(pages.Row(0).memo, QStringLiteral("van de console"));
    // The refused write touched no other row: the second keeps its empty memo and its record
    // number.
    EXPECT_TRUE(pages.Row(1).memo.isEmpty());
    EXPECT_EQ(pages.Row(1).recordNo, second);
}

TEST_F(LogbookPagesTest, AnEntryIsFoundByItsNumberAndAFilteredViewKeepsToItsEntries)
{
    for (int i = 1; i <= 5; ++i)
        Add(today, i, 1, QStringLiteral("regel %1").arg(i));
    TLogbookPages pages(site.Db());
    TLogbookFilter filter;
    filter.numberFrom = 2;
    filter.numberTill = 100;
    // lastRecord, taken before filtering, keeps rows added later out of this view, even after a
    // refresh.
    filter.lastRecord = pages.LastRecordNo();
    pages.SetFilter(filter);
    ASSERT_EQ(pages.RowCount(), 4);
    const qint64 third = pages.Row(1).recordNo; // number 3
    EXPECT_EQ(pages.IndexOf(third), 1);
    // The test takes the record just before number 2's as number 1's, which the filter leaves out,
    // so there is no index.
    EXPECT_EQ(pages.IndexOf(pages.Row(0).recordNo - 1), std::nullopt); // number 1: filtered out

    // Another program deletes number 2 and adds a sixth: the view loses the one, not takes the other.
    site.Insert<Tbl::Logboek>({{Tbl::Logboek::AlarmVolgnummer, 6}, {Tbl::Logboek::Gebeurtenis, "regel 6"}});
    {
        TTableOf<Tbl::Logboek> log(&site.Db());
        log.open();
        ASSERT_TRUE(log.findKey({pages.Row(0).recordNo}));
        log.deleteRecord();
    }
    // After the refresh the deleted row is gone, and row 6, past lastRecord, is not taken. The
    // count drops to 3 and number 3 moves to index 0.
    EXPECT_TRUE(pages.Refresh());
    EXPECT_EQ(pages.RowCount(), 3);
    EXPECT_EQ(pages.IndexOf(third), 0);
    EXPECT_EQ(pages.Row(0).gebeurtenis, QStringLiteral("regel 3"));
    EXPECT_EQ(pages.Row(2).gebeurtenis, QStringLiteral("regel 5"));
}

} // namespace
