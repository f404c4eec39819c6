// The schema made real in the store: every table is created from its definition, the indexes
// refuse what they must, and the read-only SQL texts of the programs run against it.
#include "KuvSchema.h"
#include "SchemaTables.h"
#include "tablestore/TableStore.h"

#include "StoreErrors.h"

#include <gtest/gtest.h>

namespace {

class SchemaStore : public ::testing::Test {
protected:
    template <class Table>
    void insertRow(const TFieldValues<Table> &values)
    {
        // Stores one row into Table through the typed InsertRow, with fields named by the table's
        // own constants.
        InsertRow<Table>(db, values);
    }

    // The store's error for a row posted to a table named as a program may spell it (any case, with
    // or without ".DB"), by field names as text: the names themselves are what is tried here.
    int postError(const QString &table, const QVariantMap &values)
    {
        // StoreErrorOf runs the lambda and gives the store error code it raised; the tests read 0
        // as a post that went through.
        return StoreErrorOf([&] {
            // The table is opened by exactly the name given, so the forms a program may use are
            // the ones exercised.
            TTable t(&db, table);
            t.open();
            t.insert();
            for (auto it = values.begin(); it != values.end(); ++it)
                t.fieldByName(it.key()).setValue(it.value());
            t.post();
        });
    }

    TempDatabase temp;
    // db is bound to temp's database, so it must stay declared after temp: members are initialized
    // in declaration order.
    TDatabase &db = temp.Db();
};

TEST_F(SchemaStore, EveryTableIsCreatedAsDefined)
{
    EXPECT_EQ(db.tableNames().size(), 37);
    for (const TTableDef &want : TKuvSchema::Definitions()) {
        SCOPED_TRACE(want.name.toStdString());
        // Tables are looked up by file name, while the definitions carry the schema's name.
        const TTableDef got = db.tableDef(TKuvSchema::FileName(want.name));
        // Fields are compared position by position: name, kind and size.
        ASSERT_EQ(got.fields.size(), want.fields.size());
        for (int i = 0; i < want.fields.size(); ++i) {
            EXPECT_EQ(got.fields[i].name, want.fields[i].name);
            EXPECT_EQ(got.fields[i].kind, want.fields[i].kind);
            EXPECT_EQ(got.fields[i].size, want.fields[i].size);
        }
        EXPECT_EQ(got.indexes.size(), want.indexes.size());
        for (const TIndexDef &w : want.indexes) {
            // Indexes are matched by name, so their order may differ; nullptr means the store
            // lacks that index.
            const TIndexDef *g = got.index(w.name);
            ASSERT_NE(g, nullptr) << w.name.toStdString();
            EXPECT_EQ(g->fields.size(), w.fields.size());
            EXPECT_EQ(g->caseInsensitive, w.caseInsensitive);
            EXPECT_EQ(g->descending, w.descending);
            EXPECT_EQ(g->primary, w.primary);
        }
        TTable t(&db, TKuvSchema::FileName(want.name));
        for (const TIndexDef &w : want.indexes) {
            // Opening with each index in turn shows the index can order the table. The table is
            // closed before the next index is set.
            t.setIndexName(w.name);
            t.open(); // every index can order the table
            t.close();
        }
    }
}

// One refusal case: first must post without error, and second must then fail with code.
struct Refusal {
    QString table; // as a program may name it: the schema's name, or another case
    QVariantMap first;
    QVariantMap second;
    int code;
};

TEST_F(SchemaStore, IndexesAndRequiredFieldsRefuseWhatTheyMust)
{
    // The second row repeats a unique key, differs from it only in case (OPERATOR.DB's Naam), or
    // leaves out one of ND_Mod's required fields. Refusing "JANSEN" after "Jansen" shows that
    // index ignores case.
    const Refusal cases[] = {
        {Tbl::Alarm::Table, {{"Lokatiecode", 1}, {"Alarmcode", 2}}, {{"Lokatiecode", 1}, {"Alarmcode", 2}}, 9729},
        {"OPERATOR.DB", {{"OperatorNummer", 1}, {"Naam", "Jansen"}}, {{"OperatorNummer", 2}, {"Naam", "JANSEN"}}, 9729},
        {Tbl::Taal::Table, {{"Dutch", "Alarm"}, {"TextNummer", 1}}, {{"Dutch", "Alarm"}, {"TextNummer", 2}}, 9729},
        {Tbl::ND_Mod::Table, {{"Locationcode", 1}, {"Address", 1}}, {{"Locationcode", 2}}, DbErr::requiredField},
        {Tbl::ND_Mod::Table, {{"Locationcode", 1}, {"Address", 1}}, {{"Address", 3}}, DbErr::requiredField},
        {Tbl::Optie::Table, {{"OptieNummer", 18}, {"VeldNummer", 1}}, {{"OptieNummer", 18}, {"VeldNummer", 1}}, 9729},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        TTable t(&db, c.table);
        t.open();
        // Each case starts from an empty table, so ND_Mod's second case is not refused because of
        // the first case's rows.
        t.emptyTable();
        EXPECT_EQ(postError(c.table, c.first), 0);
        EXPECT_EQ(postError(c.table, c.second), c.code);
    }
    // Texts that differ only in case are different Dutch keys.
    EXPECT_EQ(postError(Tbl::Taal::Table, {{"Dutch", "ALARM"}, {"TextNummer", 3}}), 0);
}

TEST_F(SchemaStore, TheProgramsReadOnlySqlRunsThroughTheStore)
{
    insertRow<Tbl::Optie>(
        {{Tbl::Optie::OptieNummer, 1}, {Tbl::Optie::VeldNummer, 6}, {Tbl::Optie::DataVeldNummeriek, 12}});
    insertRow<Tbl::Optie>(
        {{Tbl::Optie::OptieNummer, 2}, {Tbl::Optie::VeldNummer, 5}, {Tbl::Optie::DataVeldNummeriek, 13}});
    // Option 3 has no DataVeldNummeriek, so the first query's IS NOT NULL leaves it out.
    insertRow<Tbl::Optie>({{Tbl::Optie::OptieNummer, 3}, {Tbl::Optie::VeldNummer, 7}});
    insertRow<Tbl::Optie>(
        {{Tbl::Optie::OptieNummer, 11}, {Tbl::Optie::VeldNummer, 4}, {Tbl::Optie::DataVeldNummeriek, 14}});
    insertRow<Tbl::Servgrp>(
        {{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, "Storing"}, {Tbl::Servgrp::OproepVolgorde, 1}});
    insertRow<Tbl::Servman>(
        {{Tbl::Servman::ServicemanNummer, 12}, {Tbl::Servman::Naam, "Piet"}, {Tbl::Servman::ReporterID, 1}});
    insertRow<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 1},
                             {Tbl::Servkrs::ServicermanNummer, 12},
                             {Tbl::Servkrs::PlaatsInGroep, 1}});
    insertRow<Tbl::DNSTDAG>({{Tbl::DNSTDAG::DagindelingNummer, 2},
                             {Tbl::DNSTDAG::Naam, "Dag"},
                             {Tbl::DNSTDAG::EersteLijnActief, true},
                             {Tbl::DNSTDAG::EersteLijnStart, QTime(8, 0)},
                             {Tbl::DNSTDAG::EersteLijnStop, QTime(17, 0)}});
    insertRow<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, QDate(2026, 12, 14)},
                             {Tbl::DNSTKAL::ServicemanNummer, 12},
                             {Tbl::DNSTKAL::DagindelingNummer, 2}});
    insertRow<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 1}, {Tbl::Lokatie::Naam, "Gemaal"}});
    insertRow<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 1},
                           {Tbl::Alarm::Alarmcode, 3},
                           {Tbl::Alarm::Omschrijving, "Hoog niveau"},
                           {Tbl::Alarm::status_tonen, 1}});
    insertRow<Tbl::mail>({{Tbl::mail::Naam, "Dienst"}});
    insertRow<Tbl::Local>({{Tbl::Local::LocalID, 1}, {Tbl::Local::Name, "Kast"}});
    insertRow<Tbl::Outputs>({{Tbl::Outputs::Address, "A1"}, {Tbl::Outputs::LocalID, 1}, {Tbl::Outputs::State, 1}});

    struct SqlCase {
        const char *sql;
        int rows;
    };
    // In the first query, option 1 (field 6, value 12) matches. Option 2 has field 5, option 3 has
    // no value, and option 11 fails the < 11 test, giving 1 row. Each union query adds its
    // constant row, taken from a one-row table, to the single real row, giving 2.
    const SqlCase cases[] = {
        {"SELECT OptieNummer, VeldNummer, DataVeldNummeriek FROM Optie WHERE VeldNummer IN ( 4, 6, 7, 8 ) "
         "AND OptieNummer < 11 AND DataVeldNummeriek IS NOT NULL;",
         1},
        {"SELECT K.Datum, D.Naam, D.DagindelingNummer, D.\"1eLijnActief\", D.\"1eLijnStart\", D.\"1eLijnStop\", "
         "D.\"2eLijnActief\", D.\"2eLijnStart\", D.\"2eLijnStop\", M.Naam AS ServNaam, S.PlaatsInGroep, G.Naam AS "
         "Groep "
         "FROM \"DNSTKAL.DB\" K INNER JOIN \"DNSTDAG.DB\" D ON K.DagindelingNummer = D.DagindelingNummer "
         "INNER JOIN \"Servman.DB\" M ON M.ServicemanNummer = K.ServicemanNummer "
         "INNER JOIN \"Servkrs.DB\" S ON S.ServicermanNummer = K.ServicemanNummer "
         "INNER JOIN \"Servgrp.DB\" G ON G.ServiceGroepNummer = S.ServicegroepNummer "
         "WHERE D.DagindelingNummer > 1 ORDER BY K.Datum, G.Naam, S.PlaatsInGroep",
         1},
        {"SELECT L.Lokatiecode AS LokCode, L.Naam, L.Adres, L.Plaats, L.TelNumLokatie, L.TelNumMelder, "
         "R.MelderNaam, A.Alarmcode, A.Omschrijving, A.Oproep, G.Naam AS GroepNaam "
         "FROM Lokatie L LEFT JOIN Alarm A ON A.Lokatiecode = L.Lokatiecode "
         "LEFT JOIN MELDERS R ON R.TypeMelder = L.TypeMelder "
         "LEFT JOIN Servgrp G ON G.ServiceGroepNummer = A.ServicegroepNummer ORDER BY LokCode, A.Alarmcode",
         1},
        {"SELECT L.Lokatiecode, L.Naam, A.AlarmSysNr, A.Alarmcode, A.Omschrijving, A.status_tonen "
         "FROM Lokatie L INNER JOIN Alarm A ON A.Lokatiecode = L.Lokatiecode WHERE A.Status_tonen = 1 "
         "ORDER BY L.Naam, A.Alarmcode",
         1},
        {"SELECT DISTINCT -1 AS ID, '--' AS NAAM FROM Alarm UNION SELECT ID, NAAM FROM mail", 2},
        {"SELECT DISTINCT 0 AS ServicemanNummer, '--' AS Naam FROM Servman "
         "UNION SELECT ServicemanNummer, CAST(Naam AS CHAR(20)) FROM Servman",
         2},
        {"SELECT O.LocalID AS LocID, L.Name AS LocName, O.Address AS OutAddress, O.Description AS OutDescription, "
         "O.Type AS OutType, O.PulseDelay AS OutPulseDelay, O.State AS OutState, O.Synchonized AS OutSynchronized "
         "FROM Outputs O INNER JOIN Local L ON L.LocalID = O.LocalID ORDER BY O.LocalID, O.Address",
         1},
    };
    // Every text must open through the store and yield its expected row count.
    for (const SqlCase &c : cases) {
        SCOPED_TRACE(c.sql);
        TQuery q(&db, QString::fromLatin1(c.sql));
        ASSERT_NO_THROW(q.open());
        EXPECT_EQ(q.recordCount(), c.rows);
        q.close();
    }

    // Values come back as the kinds of their columns.
    TQuery roster(&db, QString::fromLatin1(cases[1].sql));
    roster.open();
    EXPECT_EQ(roster.fieldByName(Tbl::DNSTKAL::Datum.Name()).asDate(), QDate(2026, 12, 14));
    EXPECT_EQ(roster.fieldByName(Tbl::DNSTDAG::EersteLijnStart.Name()).asTime(), QTime(8, 0));
    EXPECT_TRUE(roster.fieldByName(Tbl::DNSTDAG::EersteLijnActief.Name()).asBoolean());
    EXPECT_EQ(roster.fieldByName("ServNaam").asString(), "Piet");
    EXPECT_EQ(roster.fieldByName(Tbl::DNSTKAL::Datum.Name()).kind(), FieldKind::Date);
    EXPECT_EQ(roster.fieldByName(Tbl::DNSTDAG::TweedeLijnActief.Name()).kind(), FieldKind::Boolean);
    // The second-line fields were never set; the field is null but keeps its Boolean kind.
    EXPECT_TRUE(roster.fieldByName(Tbl::DNSTDAG::TweedeLijnActief.Name()).isNull());
    // A field of a query refuses a new value, raising readOnly.
    EXPECT_TRUE(
        RaisesStoreError([&] { roster.fieldByName(Tbl::DNSTKAL::Datum.Name()).setValue(QDate()); }, DbErr::readOnly));

    TQuery assigned(&db, QString::fromLatin1(cases[0].sql));
    assigned.open();
    // Option 1 is the only row of the first query, so the value is its 12.
    EXPECT_EQ(assigned.fieldByName(Tbl::Optie::DataVeldNummeriek.Name()).asInteger(), 12);

    // A query cannot change the data.
    TQuery bad(&db, "SELECT * FROM NoSuchTable");
    // Opening a text that names an unknown table raises sqlError.
    EXPECT_TRUE(RaisesStoreError([&] { bad.open(); }, DbErr::sqlError));
}

} // namespace
