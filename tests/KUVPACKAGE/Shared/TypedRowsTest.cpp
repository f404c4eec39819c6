// The typed rows through which every program reads a table: whatever the schema stores in a row
// reaches the row's values, so a reader never misses a change another program makes, and a row
// written through its typed row reads back as it was.
#include "AlarmRow.h"
#include "DdeRow.h"
#include "DnstDagRow.h"
#include "DnstKalRow.h"
#include "KuvSchema.h"
#include "LogboekRow.h"
#include "LokatieRow.h"
#include "MeldBufRow.h"
#include "OutputsRow.h"
#include "ServkrsRow.h"
#include "ServmanRow.h"
#include "StatRustRow.h"
#include "StatalrmRow.h"
#include "StatcommRow.h"
#include "StatlokRow.h"
#include "StatoprRow.h"
#include "tablestore/TableStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A value of the field's kind; different seeds give different values.
QVariant Sample(const TFieldDef &f, int seed)
{
    switch (f.kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::AutoInc: return seed * 7;
    case FieldKind::Float: return seed * 1.5;
    case FieldKind::Boolean: return seed % 2 == 0;
    case FieldKind::Date: return QDate(2026, 4, seed);
    case FieldKind::Time: return QTime(seed, 15);
    case FieldKind::DateTime: return QDateTime(QDate(2026, 4, seed), QTime(seed, 30));
    case FieldKind::String:
    case FieldKind::Memo: return QStringLiteral("v%1").arg(seed);
    }
    return {};
}

class TypedRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.open();
    }
    // A table of the schema with one row holding the first sample in every stored field.
    template <class Table>
    std::unique_ptr<TTableOf<Table>> TableWithARow()
    {
        def = TKuvSchema::Def(Table::Table);
        db.createTable(def);
        auto t = std::make_unique<TTableOf<Table>>(&db);
        t->setAutoIncWritable(true); // so that a row's own number is chosen too
        t->open();
        ReplaceRow(*t, {});
        return t;
    }
    // Replaces the one row by one with the first sample in every field but `changed`, which gets
    // the second.
    void ReplaceRow(TTable &t, const QString &changed)
    {
        t.first();
        if (!t.eof())
            t.deleteRecord();
        t.append();
        for (const TFieldDef &f : def.fields)
            t.fieldByName(f.name).setValue(Sample(f, f.name == changed ? 2 : 1));
        t.post();
        t.first();
    }
    // Every stored field, changed alone, changes the row that is read.
    template <class Row, class Table>
    void EveryFieldReachesTheRow()
    {
        const auto t = TableWithARow<Table>();
        const Row before = Row::Read(*t);
        for (const TFieldDef &f : def.fields) {
            ReplaceRow(*t, f.name);
            EXPECT_NE(Row::Read(*t), before) << Table::Table.FileName().toStdString() << " " << f.name.toStdString();
            ReplaceRow(*t, {});
            ASSERT_EQ(Row::Read(*t), before) << f.name.toStdString();
        }
    }
    // A row written through its typed row into an empty row fills every stored field and reads
    // back as it was.
    template <class Row, class Table>
    void AWrittenRowReadsBack()
    {
        const auto t = TableWithARow<Table>();
        Row row = Row::Read(*t);
        t->deleteRecord();
        t->append();
        row.Write(*t);
        t->post();
        t->first();
        for (const TFieldDef &f : def.fields)
            EXPECT_FALSE(t->Untyped().fieldByName(f.name).isNull()) << f.name.toStdString();
        EXPECT_EQ(Row::Read(*t), row);
    }

    QTemporaryDir dir;
    TDatabase db{dir.path()};
    TTableDef def;
};

TEST_F(TypedRows, EveryStoredFieldReachesItsRow)
{
    EveryFieldReachesTheRow<TAlarmRow, Tbl::Alarm>();
    EveryFieldReachesTheRow<TDnstDagRow, Tbl::DNSTDAG>();
    EveryFieldReachesTheRow<TDnstKalRow, Tbl::DNSTKAL>();
    EveryFieldReachesTheRow<TServkrsRow, Tbl::Servkrs>();
    EveryFieldReachesTheRow<TServmanRow, Tbl::Servman>();
    EveryFieldReachesTheRow<TOutputsRow, Tbl::Outputs>();
    EveryFieldReachesTheRow<TStatRustRow, Tbl::StatRust>();
    EveryFieldReachesTheRow<TStatlokRow, Tbl::Statlok>();
    EveryFieldReachesTheRow<TStatoprRow, Tbl::Statopr>();
    EveryFieldReachesTheRow<TStatcommRow, Tbl::Statcomm>();
    EveryFieldReachesTheRow<TStatalrmRow, Tbl::statalrm>();
    EveryFieldReachesTheRow<TMeldBufRow, Tbl::Meld_Buf>();
    EveryFieldReachesTheRow<TDdeRow, Tbl::dde>();
    EveryFieldReachesTheRow<TLokatieRow, Tbl::Lokatie>();
    EveryFieldReachesTheRow<TLogboekRow, Tbl::Logboek>();
}

// The engine and the console append their logbook lines through the same entry: what each writes
// reads back as it was written, the record number the table's, and a text left empty is stored as
// no text, as the tools that read the logbook file expect.
TEST_F(TypedRows, ALogbookEntryWrittenThroughItsRowReadsBackAsWritten)
{
    struct Case {
        const char *name;
        TLogboekRow entry;
    };
    const auto entry = [](int volgnummer, int sysNr, int serviceman, int op, int actie, const QString &gebeurtenis,
                          const QString &memo, const QString &oiText) {
        TLogboekRow r;
        r.datum = QDate(2026, 12, 15);
        r.tijd = QTime(15, 40, 7);
        r.alarmVolgnummer = volgnummer;
        r.alarmSysNr = sysNr;
        r.servicemanNummer = serviceman;
        r.operatorNummer = op;
        r.sysActieNummer = actie;
        r.gebeurtenis = gebeurtenis;
        r.memo = memo;
        r.oiText = oiText;
        return r;
    };
    const Case cases[] = {
        {"an alarm's line of the engine",
         entry(17, 4, 0, 0, 1, QStringLiteral("Alarm"), QStringLiteral("in alarm"), QStringLiteral("Pump 3 failed"))},
        {"a call of a serviceman", entry(17, 4, 12, 0, 5, QStringLiteral("Gebeld"), QString(), QString())},
        {"an operator's action of the console",
         entry(1, 2, 0, 7, 99, QStringLiteral("Location changed"), QStringLiteral("memo"), QString())},
        {"nothing but zeros and empty texts", entry(0, 0, 0, 0, 0, QString(), QString(), QString())},
    };
    const auto t = TableWithARow<Tbl::Logboek>();
    t->setAutoIncWritable(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t->append();
        c.entry.Write(*t);
        t->post();
        TLogboekRow read = TLogboekRow::Read(*t);
        EXPECT_GT(read.recordNo, 0);
        read.recordNo = 0;
        EXPECT_EQ(read, c.entry);
        using L = Tbl::Logboek;
        const std::pair<TTableField<L>, QString> texts[] = {
            {L::Gebeurtenis, c.entry.gebeurtenis}, {L::Memo, c.entry.memo}, {L::OIText, c.entry.oiText}};
        for (const auto &[field, text] : texts)
            EXPECT_EQ(t->fieldByName(field).isNull(), text.isEmpty()) << field.Name().toStdString();
    }
}

TEST_F(TypedRows, ARowWrittenThroughItsTypedRowReadsBackWhole)
{
    AWrittenRowReadsBack<TDnstDagRow, Tbl::DNSTDAG>();
    AWrittenRowReadsBack<TDnstKalRow, Tbl::DNSTKAL>();
    AWrittenRowReadsBack<TServkrsRow, Tbl::Servkrs>();
    AWrittenRowReadsBack<TStatRustRow, Tbl::StatRust>();
    AWrittenRowReadsBack<TMeldBufRow, Tbl::Meld_Buf>();
}

// A new status row gets the fields it starts with; a master row leaves its time-out and retry
// count empty, and every row leaves the call-out's working fields empty, a local-alarm timer
// among them that then reads as not running.
TEST_F(TypedRows, ANewStatusRowStartsWithItsOwnFieldsAndTheRestEmpty)
{
    const auto t = TableWithARow<Tbl::Statopr>();
    const TStatoprRow sample = TStatoprRow::Read(*t);
    using S = Tbl::Statopr;
    const TTableField<S> starting[] = {S::AlarmVolgNummer,   S::Datum,       S::Tijd,      S::OproepState,
                                       S::ServicemanNummer,  S::Lokatiecode, S::Alarmcode, S::AlarmType,
                                       S::LogboekVolgnummer, S::Gebeld,      S::OIText};
    const TTableField<S> callOnly[] = {S::TimeOutTimer, S::RetryCounter};
    for (const int serviceman : {0, 4}) {
        TStatoprRow row = sample;
        row.servicemanNummer = serviceman;
        t->deleteRecord();
        t->insert();
        row.WriteNew(*t);
        t->post();
        t->first();
        for (const auto &f : starting)
            EXPECT_FALSE(t->fieldByName(f).isNull()) << f.Name().toStdString();
        for (const auto &f : callOnly)
            EXPECT_EQ(t->fieldByName(f).isNull(), serviceman == 0) << f.Name().toStdString() << " " << serviceman;
        const TStatoprRow read = TStatoprRow::Read(*t);
        EXPECT_EQ(read.servicemanNummer, serviceman);
        EXPECT_EQ(read.oiText, sample.oiText);
        EXPECT_EQ(read.datum, sample.datum);
        EXPECT_EQ(read.timeOutTimer, serviceman == 0 ? 0 : sample.timeOutTimer);
        EXPECT_EQ(read.retryCounter, serviceman == 0 ? 0 : sample.retryCounter);
        EXPECT_TRUE(t->fieldByName(S::LokATimer).isNull());
        EXPECT_EQ(read.lokATimer, -1);
        EXPECT_FALSE(read.ProgressStored(*t)) << "empty working fields count as not written";
    }
}

// The call-out's working fields are stored only when every one holds the row's value: an empty
// field or any one changed value asks for a write, and the write stores them all.
TEST_F(TypedRows, TheCallOutsWorkingFieldsAreStoredOnlyWhenEachHoldsItsValue)
{
    const auto t = TableWithARow<Tbl::Statopr>();
    const TStatoprRow stored = TStatoprRow::Read(*t);
    EXPECT_TRUE(stored.ProgressStored(*t));
    using Change = void (*)(TStatoprRow &);
    const Change changes[] = {
        [](TStatoprRow &r) { ++r.gebeld; },           [](TStatoprRow &r) { ++r.gemeld; },
        [](TStatoprRow &r) { ++r.gestapt1; },         [](TStatoprRow &r) { ++r.stepped1; },
        [](TStatoprRow &r) { ++r.gestapt2; },         [](TStatoprRow &r) { ++r.stepped2; },
        [](TStatoprRow &r) { r.lokATimer = -1; },     [](TStatoprRow &r) { ++r.groepsGrootte; },
        [](TStatoprRow &r) { r.cyclic = !r.cyclic; },
    };
    for (const Change change : changes) {
        TStatoprRow changed = stored;
        change(changed);
        ASSERT_FALSE(changed.ProgressStored(*t));
        t->edit();
        changed.WriteProgress(*t);
        t->post();
        EXPECT_TRUE(changed.ProgressStored(*t));
        EXPECT_EQ(TStatoprRow::Read(*t), changed);
        t->edit();
        stored.WriteProgress(*t);
        t->post();
    }
    for (const auto &f : {Tbl::Statopr::Gemeld, Tbl::Statopr::LokATimer, Tbl::Statopr::Cyclic}) {
        t->edit();
        t->fieldByName(f).clear();
        t->post();
        EXPECT_FALSE(stored.ProgressStored(*t)) << f.Name().toStdString();
        t->edit();
        stored.WriteProgress(*t);
        t->post();
        EXPECT_TRUE(stored.ProgressStored(*t));
    }
}

// The two duty lines are told apart by index: a change to the second line is seen on the second
// line only, and the first line's fields give the first line.
TEST_F(TypedRows, EachDutyLineReadsItsOwnFields)
{
    const auto t = TableWithARow<Tbl::DNSTDAG>();
    t->edit();
    t->fieldByName(Tbl::DNSTDAG::EersteLijnStart).setValue(QTime(6, 0));
    t->fieldByName(Tbl::DNSTDAG::TweedeLijnStop).setValue(QTime(23, 0));
    t->post();
    EXPECT_EQ(TDnstDagRow::ReadLine(*t, kFirstLine).start, QTime(6, 0));
    EXPECT_EQ(TDnstDagRow::ReadLine(*t, kSecondLine).start, QTime(1, 15));
    EXPECT_EQ(TDnstDagRow::ReadLine(*t, kSecondLine).stop, QTime(23, 0));
    EXPECT_EQ(TDnstDagRow::ReadLine(*t, kFirstLine).stop, QTime(1, 15));
    EXPECT_EQ(TDnstDagRow::Read(*t).lines[kSecondLine], TDnstDagRow::ReadLine(*t, kSecondLine));
}

// A week-hours output is on during the hours its mask of that weekday holds, Monday first.
TEST_F(TypedRows, AWeekHoursOutputIsOnInTheHoursOfItsWeekday)
{
    const auto t = TableWithARow<Tbl::Outputs>();
    t->edit();
    t->fieldByName(Tbl::Outputs::WeekHoursD1).setValue(1 << 8); // Monday 08:00-09:00
    t->fieldByName(Tbl::Outputs::WeekHoursD7).setValue(int(1u << 23)); // Sunday 23:00-24:00
    t->post();
    const TOutputsRow o = TOutputsRow::Read(*t);
    const QDate monday(2026, 3, 2), sunday(2026, 3, 8);
    struct Case {
        QDate date;
        int hour;
        bool on;
    } cases[] = {
        {monday, 8, true},   {monday, 7, false},  {monday, 23, false},
        {sunday, 23, true},  {sunday, 8, false},  {monday.addDays(1), 8, false},
        {monday, 24, false}, {QDate(), 8, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(o.WeekHoursOn(c.date, c.hour), c.on) << c.date.toString().toStdString() << " " << c.hour;
}

} // namespace
