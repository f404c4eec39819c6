#include "FieldAccess.h"
#include "KuvSchema.h"
#include "TypedTables.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using A = Tbl::Alarm;

// Alarm.DB with the given (location, code, description) rows, in that order.
class TypedKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.open();
        db.createTable(TKuvSchema::Def(A::Table));
        alarms.open();
        const struct {
            int location;
            int code;
            const char *text;
        } rows[] = {{3, 7, "Pomp"}, {3, 4, "Deur 'oost'"}, {5, 1, "Stuw"}, {5, 9, "Pomp"}};
        for (const auto &r : rows) {
            alarms.append();
            alarms.setValue(A::Lokatiecode, r.location);
            alarms.setValue(A::Alarmcode, r.code);
            alarms.setValue(A::Omschrijving, QString::fromUtf8(r.text));
            alarms.post();
        }
    }
    // The alarm numbers of the rows the table shows, in its order.
    std::vector<int> Numbers() { return Numbers(alarms); }
    static std::vector<int> Numbers(TTableOf<A> &t)
    {
        std::vector<int> out;
        for (t.first(); !t.eof(); t.next())
            out.push_back(FieldAccess::Int(t, A::AlarmSysNr));
        return out;
    }

    QTemporaryDir dir;
    TDatabase db{dir.path()};
    TTableOf<A> alarms{&db};
};

// A locate by one field or by several finds the row whose fields have the values, in the table's order.
TEST_F(TypedKeys, LocateFindsTheRowByItsOwnFields)
{
    ASSERT_TRUE(alarms.locate(A::Omschrijving, {QStringLiteral("Pomp")}));
    EXPECT_EQ(FieldAccess::Int(alarms, A::AlarmSysNr), 1);
    ASSERT_TRUE(alarms.locate({A::Lokatiecode, A::Omschrijving}, {5, QStringLiteral("Pomp")}));
    EXPECT_EQ(FieldAccess::Int(alarms, A::AlarmSysNr), 4);
    EXPECT_FALSE(alarms.locate({A::Lokatiecode, A::Alarmcode}, {3, 1}));
}

// An order by several fields and an index of the schema by its constant put the rows in their order.
TEST_F(TypedKeys, OrderAndIndexFollowTheirFields)
{
    alarms.setIndexFieldNames({A::Lokatiecode, A::Alarmcode});
    EXPECT_EQ(Numbers(), (std::vector<int>{2, 1, 3, 4}));
    alarms.setIndexFieldNames(A::Omschrijving);
    EXPECT_EQ(alarms.indexFieldNames(), QStringLiteral("Omschrijving"));
    alarms.setIndexName(A::Indexes::Alarm);
    EXPECT_EQ(alarms.indexName(), QStringLiteral("Alarm"));
    EXPECT_EQ(Numbers(), (std::vector<int>{2, 1, 3, 4}));
}

// A filter made of fields selects the rows its terms select, a text constant with a quote in it
// matched as written.
TEST_F(TypedKeys, FiltersSelectByTheirTerms)
{
    struct Case {
        const char *what;
        TFilterOf<A> filter;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"equal", Tbl::Eq(A::Lokatiecode, 5), {3, 4}},
        {"not equal", Tbl::Ne(A::Lokatiecode, 5), {1, 2}},
        {"both terms", Tbl::Eq(A::Lokatiecode, 3) && Tbl::Gt(A::Alarmcode, 4), {1}},
        {"range", Tbl::Ge(A::Alarmcode, 4) && Tbl::Le(A::Alarmcode, 7), {1, 2}},
        {"below", Tbl::Lt(A::Alarmcode, 4), {3}},
        {"text", Tbl::Eq(A::Omschrijving, QStringLiteral("Pomp")), {1, 4}},
        {"text with quotes", Tbl::Eq(A::Omschrijving, QStringLiteral("Deur 'oost'")), {2}},
    };
    for (const Case &c : cases) {
        alarms.setFilter(c.filter);
        alarms.setFiltered(true);
        EXPECT_EQ(Numbers(), c.rows) << c.what << ": " << c.filter.Text().toStdString();
    }
}

// A view kept and put back has the order and filter it was found with, whatever was done to it in
// between, open or closed: the same index (by name or by fields), filter text and filter switch,
// and so the same rows in the same order.
TEST_F(TypedKeys, AKeptViewIsPutBackAsItWasFound)
{
    struct Case {
        const char *what;
        std::function<void(TTableOf<A> &)> found;
    };
    const Case cases[] = {
        {"no order", [](TTableOf<A> &) {}},
        {"an index by name", [](TTableOf<A> &t) { t.setIndexName(A::Indexes::Alarm); }},
        {"a field order", [](TTableOf<A> &t) { t.setIndexFieldNames({A::Alarmcode}); }},
        {"a filter",
         [](TTableOf<A> &t) {
             t.setFilter(Tbl::Eq(A::Lokatiecode, 5));
             t.setFiltered(true);
         }},
        {"a filter that is off", [](TTableOf<A> &t) { t.setFilter(Tbl::Eq(A::Lokatiecode, 5)); }},
        {"an index by name and a filter",
         [](TTableOf<A> &t) {
             t.setIndexName(A::Indexes::Alarm);
             t.setFilter(Tbl::Ge(A::Alarmcode, 4));
             t.setFiltered(true);
         }},
    };
    for (const bool closedBetween : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(closedBetween ? "closed in between" : "open throughout");
            TTableOf<A> t(&db);
            c.found(t);
            t.open();
            const std::vector<int> rows = Numbers(t);
            const TTable::KeptView kept = t.keptView();
            if (closedBetween)
                t.close();
            t.setIndexFieldNames({A::Omschrijving, A::Lokatiecode});
            t.setFilter(Tbl::Ne(A::Alarmcode, 9));
            t.setFiltered(true);
            if (!closedBetween) {
                ASSERT_NE(Numbers(t), rows); // the change in between shows
            }
            t.restoreView(kept);
            t.open();
            TTableOf<A> fresh(&db);
            c.found(fresh);
            EXPECT_EQ(t.indexName(), fresh.indexName());
            EXPECT_EQ(t.indexFieldNames(), fresh.indexFieldNames());
            EXPECT_EQ(t.filter(), fresh.filter());
            EXPECT_EQ(t.filtered(), fresh.filtered());
            EXPECT_EQ(Numbers(t), rows);
        }
}

// Putting back a view that was not changed leaves the cursor where it stands.
TEST_F(TypedKeys, PuttingBackAnUnchangedViewKeepsTheRow)
{
    alarms.setIndexName(A::Indexes::Alarm);
    alarms.setFilter(Tbl::Ge(A::Alarmcode, 4));
    alarms.setFiltered(true);
    const TTable::KeptView kept = alarms.keptView();
    ASSERT_TRUE(alarms.locate(A::Alarmcode, {9}));
    alarms.restoreView(kept);
    EXPECT_EQ(FieldAccess::Int(alarms, A::AlarmSysNr), 4);
}

// A field whose stored name begins with a digit filters by that name.
TEST(TypedFilter, NamesAFieldThatBeginsWithADigit)
{
    QTemporaryDir dir;
    TDatabase db(dir.path());
    db.open();
    db.createTable(TKuvSchema::Def(Tbl::Stat24u::Table));
    TTableOf<Tbl::Stat24u> checks(&db);
    checks.open();
    for (const auto &[code, ok] : {std::pair{1, true}, std::pair{2, false}}) {
        checks.append();
        checks.setValue(Tbl::Stat24u::AlarmCode, code);
        checks.setValue(Tbl::Stat24u::Ok24uur, ok);
        checks.post();
    }
    checks.setFilter(Tbl::Eq(Tbl::Stat24u::Ok24uur, false));
    checks.setFiltered(true);
    checks.first();
    ASSERT_FALSE(checks.eof());
    EXPECT_EQ(FieldAccess::Int(checks, Tbl::Stat24u::AlarmCode), 2);
    checks.next();
    EXPECT_TRUE(checks.eof());
}

} // namespace
