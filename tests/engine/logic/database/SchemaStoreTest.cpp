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
    void insertRow(const QString &table, const QVariantMap &values) { InsertRow(db, table, values); }

    int postError(const QString &table, const QVariantMap &values)
    {
        return StoreErrorOf([&] { insertRow(table, values); });
    }

    TempDatabase temp;
    TDatabase &db = temp.Db();
};

TEST_F(SchemaStore, EveryTableIsCreatedAsDefined)
{
    EXPECT_EQ(db.tableNames().size(), 37);
    for (const TTableDef &want : TKuvSchema::Definitions()) {
        SCOPED_TRACE(want.name.toStdString());
        const TTableDef got = db.tableDef(TKuvSchema::FileName(want.name));
        ASSERT_EQ(got.fields.size(), want.fields.size());
        for (int i = 0; i < want.fields.size(); ++i) {
            EXPECT_EQ(got.fields[i].name, want.fields[i].name);
            EXPECT_EQ(got.fields[i].kind, want.fields[i].kind);
            EXPECT_EQ(got.fields[i].size, want.fields[i].size);
        }
        EXPECT_EQ(got.indexes.size(), want.indexes.size());
        for (const TIndexDef &w : want.indexes) {
            const TIndexDef *g = got.index(w.name);
            ASSERT_NE(g, nullptr) << w.name.toStdString();
            EXPECT_EQ(g->fields.size(), w.fields.size());
            EXPECT_EQ(g->caseInsensitive, w.caseInsensitive);
            EXPECT_EQ(g->descending, w.descending);
            EXPECT_EQ(g->primary, w.primary);
        }
        TTable t(&db, TKuvSchema::FileName(want.name));
        for (const TIndexDef &w : want.indexes) {
            t.setIndexName(w.name);
            t.open(); // every index can order the table
            t.close();
        }
    }
}

struct Refusal {
    const char *table;
    QVariantMap first;
    QVariantMap second;
    int code;
};

TEST_F(SchemaStore, IndexesAndRequiredFieldsRefuseWhatTheyMust)
{
    const Refusal cases[] = {
        {"Alarm.DB", {{"Lokatiecode", 1}, {"Alarmcode", 2}}, {{"Lokatiecode", 1}, {"Alarmcode", 2}}, 9729},
        {"OPERATOR.DB", {{"OperatorNummer", 1}, {"Naam", "Jansen"}}, {{"OperatorNummer", 2}, {"Naam", "JANSEN"}}, 9729},
        {"Taal.DB", {{"Dutch", "Alarm"}, {"TextNummer", 1}}, {{"Dutch", "Alarm"}, {"TextNummer", 2}}, 9729},
        {"ND_Mod.DB", {{"Locationcode", 1}, {"Address", 1}}, {{"Locationcode", 2}}, DbErr::requiredField},
        {"ND_Mod.DB", {{"Locationcode", 1}, {"Address", 1}}, {{"Address", 3}}, DbErr::requiredField},
        {"Optie.DB", {{"OptieNummer", 18}, {"VeldNummer", 1}}, {{"OptieNummer", 18}, {"VeldNummer", 1}}, 9729},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.table);
        TTable t(&db, c.table);
        t.open();
        t.emptyTable();
        EXPECT_EQ(postError(c.table, c.first), 0);
        EXPECT_EQ(postError(c.table, c.second), c.code);
    }
    // Texts that differ only in case are different Dutch keys.
    EXPECT_EQ(postError("Taal.DB", {{"Dutch", "ALARM"}, {"TextNummer", 3}}), 0);
}

TEST_F(SchemaStore, TheProgramsReadOnlySqlRunsThroughTheStore)
{
    insertRow("Optie", {{"OptieNummer", 1}, {"VeldNummer", 6}, {"DataVeldNummeriek", 12}});
    insertRow("Optie", {{"OptieNummer", 2}, {"VeldNummer", 5}, {"DataVeldNummeriek", 13}});
    insertRow("Optie", {{"OptieNummer", 3}, {"VeldNummer", 7}});
    insertRow("Optie", {{"OptieNummer", 11}, {"VeldNummer", 4}, {"DataVeldNummeriek", 14}});
    insertRow("Servgrp", {{"ServiceGroepNummer", 1}, {"Naam", "Storing"}, {"OproepVolgorde", 1}});
    insertRow("Servman", {{"ServicemanNummer", 12}, {"Naam", "Piet"}, {"ReporterID", 1}});
    insertRow("Servkrs", {{"ServicegroepNummer", 1}, {"ServicermanNummer", 12}, {"PlaatsInGroep", 1}});
    insertRow("DNSTDAG",
              {{"DagindelingNummer", 2},
               {"Naam", "Dag"},
               {"1eLijnActief", true},
               {"1eLijnStart", QTime(8, 0)},
               {"1eLijnStop", QTime(17, 0)}});
    insertRow("DNSTKAL", {{"Datum", QDate(2026, 12, 14)}, {"ServicemanNummer", 12}, {"DagindelingNummer", 2}});
    insertRow("Lokatie", {{"Lokatiecode", 1}, {"Naam", "Gemaal"}});
    insertRow("Alarm", {{"Lokatiecode", 1}, {"Alarmcode", 3}, {"Omschrijving", "Hoog niveau"}, {"status_tonen", 1}});
    insertRow("mail", {{"Naam", "Dienst"}});
    insertRow("Local", {{"LocalID", 1}, {"Name", "Kast"}});
    insertRow("Outputs", {{"Address", "A1"}, {"LocalID", 1}, {"State", 1}});

    struct SqlCase {
        const char *sql;
        int rows;
    };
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
    EXPECT_EQ(roster.fieldByName("Datum").asDate(), QDate(2026, 12, 14));
    EXPECT_EQ(roster.fieldByName("1eLijnStart").asTime(), QTime(8, 0));
    EXPECT_TRUE(roster.fieldByName("1eLijnActief").asBoolean());
    EXPECT_EQ(roster.fieldByName("ServNaam").asString(), "Piet");
    EXPECT_EQ(roster.fieldByName("Datum").kind(), FieldKind::Date);
    EXPECT_EQ(roster.fieldByName("2eLijnActief").kind(), FieldKind::Boolean);
    EXPECT_TRUE(roster.fieldByName("2eLijnActief").isNull());
    EXPECT_TRUE(RaisesStoreError([&] { roster.fieldByName("Datum").setValue(QDate()); }, DbErr::readOnly));

    TQuery assigned(&db, QString::fromLatin1(cases[0].sql));
    assigned.open();
    EXPECT_EQ(assigned.fieldByName("DataVeldNummeriek").asInteger(), 12);

    // A query cannot change the data.
    TQuery bad(&db, "SELECT * FROM NoSuchTable");
    EXPECT_TRUE(RaisesStoreError([&] { bad.open(); }, DbErr::sqlError));
}

} // namespace
