#include "KuvTables.h"
#include "FieldAccess.h"
#include "KuvSchema.h"
#include "tablestore/TableStore.h"

#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Every field the schema declares answers to its constant in its own table, by the stored name.
TEST(KuvTables, TheConstantsNameTheStoredFields)
{
    struct Case {
        TSchemaTableName table;
        TSchemaField field;
        const char *stored;
    };
    const Case cases[] = {
        {Tbl::Alarm::Table, Tbl::Alarm::Omschrijving, "Omschrijving"},
        {Tbl::Alarm::Table, Tbl::Alarm::mail_id, "mail_id"},
        {Tbl::DNSTDAG::Table, Tbl::DNSTDAG::EersteLijnActief, "1eLijnActief"},
        {Tbl::DNSTDAG::Table, Tbl::DNSTDAG::TweedeLijnStop, "2eLijnStop"},
        {Tbl::Stat24u::Table, Tbl::Stat24u::Ok24uur, "24uurOk"},
    };
    for (const Case &c : cases) {
        const TFieldDef *def = TKuvSchema::Def(c.table).field(c.field.Name());
        ASSERT_NE(def, nullptr) << c.stored;
        EXPECT_EQ(def->name, QString::fromLatin1(c.stored));
        EXPECT_EQ(def->kind, c.field.kind) << c.stored;
        EXPECT_EQ(def->size, c.field.size) << c.stored;
    }
    EXPECT_EQ(QString(Tbl::Alarm::Table), QStringLiteral("Alarm.DB"));
}

// A calculated field is added to a view beside the stored fields, so its name must be none of them:
// the view would then answer the stored field's name with the calculated value.
TEST(KuvTables, CalculatedFieldsShareNoNameWithTheirTablesStoredFields)
{
    struct Case {
        TSchemaTableName table;
        TSchemaField field;
    };
    std::vector<Case> cases;
#define KUV_TEST_CALC_FIELD(name, kind, size, required) C::name,
#define KUV_TEST_CALC_TABLE(table)                                                                                     \
    {                                                                                                                  \
        using C = Tbl::Calc::table;                                                                                    \
        for (const TSchemaField &f : {KUV_CALCULATED_##table(KUV_TEST_CALC_FIELD)})                                    \
            cases.push_back({Tbl::table::Table, f});                                                                   \
    }
    KUV_CALCULATED(KUV_TEST_CALC_TABLE)
#undef KUV_TEST_CALC_TABLE
#undef KUV_TEST_CALC_FIELD
    ASSERT_EQ(cases.size(), 16U);
    for (const Case &c : cases)
        EXPECT_EQ(TKuvSchema::Def(c.table).field(c.field.Name()), nullptr)
            << c.table.FileName().toStdString() << " " << c.field.Name().toStdString();
}

// A key list made from constants is the field list an index order and a locate take.
TEST(KuvTables, KeysMakeTheFieldListOfAnIndexAndALocate)
{
    EXPECT_EQ(Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QStringLiteral("Lokatiecode;Alarmcode"));
    EXPECT_EQ(Tbl::Keys({Tbl::Stat24u::Ok24uur}), QStringLiteral("24uurOk"));
    QTemporaryDir dir;
    TDatabase db(dir.path());
    db.open();
    db.createTable(TKuvSchema::Def(Tbl::Alarm::Table));
    TTableOf<Tbl::Alarm> t(&db);
    t.open();
    for (int code : {4, 7}) {
        t.append();
        FieldAccess::Set(t, Tbl::Alarm::Lokatiecode, 3);
        FieldAccess::Set(t, Tbl::Alarm::Alarmcode, code);
        t.post();
    }
    t.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    ASSERT_TRUE(t.findKey({3, 7}));
    EXPECT_EQ(FieldAccess::Int(t, Tbl::Alarm::AlarmSysNr), 2);
    ASSERT_TRUE(t.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {3, 4}));
    EXPECT_EQ(FieldAccess::Int(t, Tbl::Alarm::AlarmSysNr), 1);
}

// A typed table opens its own table by the schema's name; a typed query and the row views made from
// it reach the fields of every table the query reads; a calculated field reads as its view fills it.
TEST(TypedTables, ReachTheFieldsOfTheirOwnTables)
{
    QTemporaryDir dir;
    TDatabase db(dir.path());
    db.open();
    db.createTable(TKuvSchema::Def(Tbl::Alarm::Table));
    db.createTable(TKuvSchema::Def(Tbl::Lokatie::Table));
    TTableOf<Tbl::Lokatie> locations(&db);
    locations.open();
    for (const auto &[code, name] : {std::pair{3, "Gemaal"}, std::pair{5, "Stuw"}}) {
        locations.append();
        FieldAccess::Set(locations, Tbl::Lokatie::Lokatiecode, code);
        FieldAccess::Set(locations, Tbl::Lokatie::Naam, QString::fromLatin1(name));
        locations.post();
    }
    TTableOf<Tbl::Alarm, Tbl::Calc::Alarm> alarms(&db);
    alarms.addCalculatedField(Tbl::Calc::Alarm::Servicegroepnaam.Def());
    alarms.onCalcFields = [&alarms](TTable &) {
        alarms.setValue(Tbl::Calc::Alarm::Servicegroepnaam,
                        QStringLiteral("groep %1").arg(FieldAccess::Int(alarms, Tbl::Alarm::ServicegroepNummer)));
    };
    alarms.open();
    alarms.append();
    alarms.setValue(Tbl::Alarm::Lokatiecode, 5);
    alarms.setValue(Tbl::Alarm::Alarmcode, 12);
    alarms.setValue(Tbl::Alarm::ServicegroepNummer, 4);
    alarms.post();
    alarms.first();
    EXPECT_EQ(FieldAccess::Str(alarms, Tbl::Calc::Alarm::Servicegroepnaam), QStringLiteral("groep 4"));

    using A = Tbl::Alarm;
    using L = Tbl::Lokatie;
    TQueryOf<A, L> q(&db,
                     QStringLiteral("SELECT a.%1, l.%2 FROM \"%3\" a JOIN \"%4\" l ON l.%5 = a.%6")
                         .arg(A::Alarmcode.Name(), L::Naam.Name(), A::Table.FileName(), L::Table.FileName(),
                              L::Lokatiecode.Name(), A::Lokatiecode.Name()));
    q.open();
    ASSERT_FALSE(q.eof());
    const TRowOf<L> location = q;
    EXPECT_EQ(FieldAccess::Str(location, L::Naam), QStringLiteral("Stuw"));
    EXPECT_EQ(FieldAccess::Int(q, A::Alarmcode), 12);
    q.close();

    // A plain dataset is read as a table's row only on the caller's word.
    TTable plain(&db, L::Table);
    plain.open();
    plain.last();
    EXPECT_EQ(FieldAccess::Int(TRowOf<L>::Assume(plain), L::Lokatiecode), 5);
}

} // namespace
