// The rows the engine writes at every start: what a fresh database gets, that a second start
// changes nothing, that operators' edits survive, and the repairs of existing rows.
#include "BuiltinRows.h"
#include "SchemaTables.h"
#include "tablestore/TableStore.h"

#include "StoreErrors.h"
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <type_traits>

namespace {

// A null QVariant. In expectations it means the field must be empty, because expectFields checks
// isNull for it instead of comparing text.
const QVariant E; // an empty field

// Works on a temporary database through six open views, each with the index the engine's data
// module gives it. start() runs BuiltinRows::Write over them the way the engine's start does.
// Helpers write, read and dump rows straight through the database, not through those views.
class BuiltinRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The views as the engine's data module holds them, each with its own index.
        reporter = view<Tbl::REPORTER>({Tbl::REPORTER::ReporterID});
        optie = view<Tbl::Optie>({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer});
        repVeld = view<Tbl::REPVELD>({Tbl::REPVELD::ReporterID});
        alarm = view<Tbl::Alarm>({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        lokatie = view<Tbl::Lokatie>({Tbl::Lokatie::Lokatiecode});
        servKrs = view<Tbl::Servkrs>({Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep});
    }

    template <class Table>
    std::unique_ptr<TTableOf<Table>> view(typename TTableOf<Table>::Fields index)
    {
        auto t = std::make_unique<TTableOf<Table>>(&db);
        t->setIndexFieldNames(index);
        t->open();
        return t;
    }

    // The brace order must match the member order of BuiltinRows::Views: reporter, option,
    // reporter field, alarm, location, service group row.
    BuiltinRows::Views views() { return {*reporter, *optie, *repVeld, *alarm, *lokatie, *servKrs}; }
    void start() { BuiltinRows::Write(views()); }

    template <class Table>
    void insert(const TFieldValues<Table> &values)
    {
        // Rows are written straight to the database, not through the fixture's views, as a site's
        // existing data would be.
        InsertRow<Table>(db, values);
    }
    // The row of Table with these key values (empty when missing).
    template <class Table>
    TRowValues<Table> row(std::initializer_list<TTableField<Table>> keyFields, const QVariantList &key)
    {
        TTableOf<Table> t(&db);
        t.open();
        if (!t.locate(keyFields, key))
            return {};
        QVariantMap m;
        for (const QString &f : t.fieldNames())
            m.insert(f, t.Untyped().fieldByName(f).value());
        return TRowValues<Table>(m);
    }
    TRowValues<Tbl::Alarm> alarmRow(int location, int code)
    {
        return row({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {location, code});
    }

    template <class Table>
    void edit(std::initializer_list<TTableField<Table>> keyFields, const QVariantList &key,
              const TFieldValues<std::type_identity_t<Table>> &values)
    {
        TTableOf<Table> t(&db);
        t.open();
        ASSERT_TRUE(t.locate(keyFields, key));
        t.edit();
        for (const TFieldValue<Table> &v : values)
            t.setValue(v.field, v.value);
        t.post();
    }

    // Every row of a table in stored order, every field as text.
    QStringList dump(const QString &table)
    {
        TTable t(&db, table);
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            QStringList fields;
            for (const QString &f : t.fieldNames())
                fields << f + QLatin1Char('=') +
                        (t.fieldByName(f).isNull() ? QStringLiteral("<empty>") : t.fieldByName(f).asString());
            rows << fields.join(QLatin1Char('|'));
        }
        return rows;
    }

    int count(const QString &table)
    {
        TTable t(&db, table);
        t.open();
        return t.recordCount();
    }

    TempDatabase temp;
    TDatabase &db = temp.Db();
    std::unique_ptr<TTableOf<Tbl::REPORTER>> reporter;
    std::unique_ptr<TTableOf<Tbl::Optie>> optie;
    std::unique_ptr<TTableOf<Tbl::REPVELD>> repVeld;
    std::unique_ptr<TTableOf<Tbl::Alarm>> alarm;
    std::unique_ptr<TTableOf<Tbl::Lokatie>> lokatie;
    std::unique_ptr<TTableOf<Tbl::Servkrs>> servKrs;
};

// Only the fields listed in want are checked. Values are compared as text, so 1 and "1" match, and
// an E in want requires a null field.
template <class Table>
void expectFields(const TRowValues<Table> &got, const TFieldValues<std::type_identity_t<Table>> &want)
{
    // An empty row ends this helper at once rather than reporting every field.
    ASSERT_FALSE(got.isEmpty());
    for (const TFieldValue<Table> &w : want) {
        SCOPED_TRACE(w.field.Name().toStdString());
        if (w.value.isNull())
            EXPECT_TRUE(got[w.field].isNull()) << got[w.field].toString().toStdString();
        else
            EXPECT_EQ(got[w.field].toString(), w.value.toString());
    }
}

// 61 alarms are 1..19, 50, 81..120 and 200. There are 2 reporters (10 and 11) with 7 fields each,
// giving 14, and 16 options, the same 16 DefaultOptions checks.
TEST_F(BuiltinRowsTest, FreshDatabaseGetsEveryBuiltinRow)
{
    start();
    EXPECT_EQ(count(Tbl::Alarm::Table), 61);
    EXPECT_EQ(count(Tbl::REPORTER::Table), 2);
    EXPECT_EQ(count(Tbl::REPVELD::Table), 14);
    EXPECT_EQ(count(Tbl::Optie::Table), 16);
    // The system alarms' own location, so that no repair takes them for alarms of a lost one.
    EXPECT_EQ(count(Tbl::Lokatie::Table), 1);
    // Code 9999 is the system alarms' location; every built-in alarm below is filed under it.
    expectFields(row({Tbl::Lokatie::Lokatiecode}, {9999}),
                 {{Tbl::Lokatie::Naam, "Systeem"}, {Tbl::Lokatie::InOnderhoud, 0}});

    QList<int> codes;
    TTableOf<Tbl::Alarm> t(&db);
    // The index puts the rows in code order, so the list compares directly with want.
    t.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        EXPECT_EQ(t.fieldByName(Tbl::Alarm::Lokatiecode).asInteger(), 9999);
        codes << t.fieldByName(Tbl::Alarm::Alarmcode).asInteger();
    }
    QList<int> want;
    for (int c = 1; c <= 19; ++c)
        want << c;
    want << 50;
    for (int c = 81; c <= 120; ++c)
        want << c;
    want << 200;
    EXPECT_EQ(codes, want);

    // Reporters 10 and 11 have Prefered and Backup swapped: 2/1 against 1/2.
    expectFields(row({Tbl::REPORTER::ReporterID}, {10}),
                 {{Tbl::REPORTER::ReporterNaam, "Spraak (GSM)"},
                  {Tbl::REPORTER::ReporterType, 1},
                  {Tbl::REPORTER::Prefered, 2},
                  {Tbl::REPORTER::Backup, 1}});
    expectFields(row({Tbl::REPORTER::ReporterID}, {11}),
                 {{Tbl::REPORTER::ReporterNaam, "Test interface"},
                  {Tbl::REPORTER::ReporterType, 1},
                  {Tbl::REPORTER::Prefered, 1},
                  {Tbl::REPORTER::Backup, 2}});
}

struct SystemAlarmCase {
    int code;
    const char *description;
    int operatorMessage;
    int callOut;
    int showStatus;
};

TEST_F(BuiltinRowsTest, SystemAlarmsHaveTheirFields)
{
    start();
    // The samples cover the ends of each block. Per channel n, the line fault is code 80 + n,
    // mains 90 + n, battery empty 100 + n and battery defect 110 + n. For example, 93 is mains on
    // channel 3 and 111 is battery defect on channel 1. Only the mains and battery alarms have 2
    // for the message and call-out fields, and only 200 hides its status.
    const SystemAlarmCase cases[] = {
        {1, "Comkanaal fout", 1, 1, 1},
        {6, "Doormelden urgent alarm onmogelijk", 1, 1, 1},
        {10, "Maximale oproeptijd overschreden", 1, 1, 1},
        {11, "OI Watchdog 1 timeout", 1, 1, 1},
        {19, "OI Watchdog 9 timeout", 1, 1, 1},
        {50, "Kuv PO dummy alarm", 1, 1, 1},
        {81, "Telefoonlijn storing COM 1", 1, 1, 1},
        {90, "Telefoonlijn storing COM 10", 1, 1, 1},
        {93, "Netstoring COM 3", 2, 2, 1},
        {110, "Accu leeg COM 10", 2, 2, 1},
        {111, "Accu defect COM 1", 2, 2, 1},
        {200, "Operator activiteit", 1, 1, 0},
    };
    for (const SystemAlarmCase &c : cases) {
        SCOPED_TRACE(c.code);
        expectFields(alarmRow(9999, c.code),
                     {{Tbl::Alarm::Omschrijving, c.description},
                      {Tbl::Alarm::Operatormelding, c.operatorMessage},
                      {Tbl::Alarm::Oproep, c.callOut},
                      {Tbl::Alarm::status_tonen, c.showStatus}});
    }
    // What every system alarm has, after the repairs of the same start.
    for (const BuiltinRows::SystemAlarm &a : BuiltinRows::SystemAlarms()) {
        SCOPED_TRACE(a.code);
        expectFields(alarmRow(9999, a.code),
                     {{Tbl::Alarm::AlarmType, 2},
                      {Tbl::Alarm::LokaalAlarm, 1},
                      {Tbl::Alarm::AantalMensen, 1},
                      {Tbl::Alarm::status_rust, 0},
                      {Tbl::Alarm::status_verwijder, 0},
                      {Tbl::Alarm::rustmelding, 0},
                      {Tbl::Alarm::AnnuleerBijRust, 0},
                      {Tbl::Alarm::UseLocalAlarm, 0},
                      {Tbl::Alarm::UseCallDelay, 0},
                      {Tbl::Alarm::CallDelay, 5},
                      {Tbl::Alarm::DisableDuration, 5},
                      {Tbl::Alarm::DisableActive, 0},
                      {Tbl::Alarm::DisableUntil, E},
                      {Tbl::Alarm::ServicegroepNummer, E},
                      {Tbl::Alarm::mail_id, E},
                      {Tbl::Alarm::OutputAddress, E}});
    }
}

TEST_F(BuiltinRowsTest, ReporterFieldsOfTheSpeechAndTestReporters)
{
    start();
    struct Field {
        int volg;
        const char *name;
        int screen;
        int type;
        QVariant fixed;
    };
    // The names "298" and "372" are text numbers, not labels. The stored Fixed of field 6 includes
    // the double quotes around 02.
    const Field fields[] = {
        {1, "Instellen nummer A:", 1, 4, "0"},
        {2, "Melden naar:", 3, 4, "6"},
        {3, "298", 2, 2, E},
        {4, "Acceptatie:", 6, 4, "0"},
        {5, "372", 9, 2, E},
        // VeldNaam holds 20 characters: the store keeps the first 20 of the 22.
        {6, "Wachten indien mislu", 10, 4, "\"02\""},
        {7, "Melding:", 99, 3, E},
    };
    // Reporters 10 and 11 get the same seven fields.
    for (int id : {10, 11}) {
        for (const Field &f : fields) {
            SCOPED_TRACE(QStringLiteral("%1/%2").arg(id).arg(f.volg).toStdString());
            expectFields(row({Tbl::REPVELD::ReporterID, Tbl::REPVELD::VolgNummer}, {id, f.volg}),
                         {{Tbl::REPVELD::VeldNaam, f.name},
                          {Tbl::REPVELD::SchermNummer, f.screen},
                          {Tbl::REPVELD::VeldType, f.type},
                          {Tbl::REPVELD::Fixed, f.fixed}});
        }
    }
}

// The reporters a new database is made with beside speech over GSM and the test interface: named
// as the options form names them, each with the seven fields of its kind, which the engine's
// start leaves as they are.
TEST_F(BuiltinRowsTest, ANewDatabaseGetsTheShippedReportersWithTheFieldsOfTheirKind)
{
    struct Shipped {
        int id;
        const char *name;
        int type; // ReporterType: 1 for speech
        int prefered, backup;
        const char *deviceKind; // Fixed of "Melden naar:" (screen 3)
        int message; // VeldType of the message (screen 99): 1 digits, 3 text
    };
    const Shipped shipped[] = {
        {1, "SemaDigit", 0, 1, 1, "1", 1},  {2, "Textbuzzer", 0, 1, 1, "2", 3},    {3, "Maxer", 0, 1, 1, "3", 3},
        {4, "SemaScript", 0, 1, 1, "4", 3}, {5, "Catch", 0, 1, 1, "5", 3},         {6, "TravelText", 0, 1, 1, "7", 3},
        {7, "SMS (KPN)", 0, 1, 1, "8", 3},  {9, "Spraak (PSTN)", 1, 1, 2, "6", 3},
    };
    // True means the reporter table was empty and the shipped reporters were written.
    ASSERT_TRUE(BuiltinRows::WriteShippedReporters(*reporter, *repVeld));
    EXPECT_EQ(count(Tbl::REPORTER::Table), 8);
    // 8 reporters times 7 fields each gives 56 rows.
    EXPECT_EQ(count(Tbl::REPVELD::Table), 8 * 7);
    for (const Shipped &r : shipped) {
        SCOPED_TRACE(r.name);
        expectFields(row({Tbl::REPORTER::ReporterID}, {r.id}),
                     {{Tbl::REPORTER::ReporterNaam, r.name},
                      {Tbl::REPORTER::ReporterType, r.type},
                      {Tbl::REPORTER::Prefered, r.prefered},
                      {Tbl::REPORTER::Backup, r.backup}});
        struct Field {
            int volg;
            const char *name;
            int screen;
            int type;
            QVariant fixed;
        };
        // Only the number to dial (text 298) and the sender (text 372) are the serviceman's.
        const Field fields[] = {
            {1, "Instellen nummer A:", 1, 4, "0"},
            {2, "Melden naar:", 3, 4, r.deviceKind},
            {3, "298", 2, 2, E},
            {4, "Acceptatie:", 6, 4, "0"},
            {5, "372", 9, 2, E},
            {6, "Wachten indien mislu", 10, 4, "\"02\""},
            {7, "Melding:", 99, r.message, E},
        };
        for (const Field &f : fields) {
            SCOPED_TRACE(f.volg);
            expectFields(row({Tbl::REPVELD::ReporterID, Tbl::REPVELD::VolgNummer}, {r.id, f.volg}),
                         {{Tbl::REPVELD::VeldNaam, f.name},
                          {Tbl::REPVELD::SchermNummer, f.screen},
                          {Tbl::REPVELD::VeldType, f.type},
                          {Tbl::REPVELD::Fixed, f.fixed}});
        }
    }

    // Snapshots taken before the start, so the first rows can be compared after it.
    const QStringList reporters = dump(Tbl::REPORTER::Table);
    const QStringList fields = dump(Tbl::REPVELD::Table);
    start();
    // The reporter table is no longer empty, so nothing is written and false comes back.
    EXPECT_FALSE(BuiltinRows::WriteShippedReporters(*reporter, *repVeld));
    // The start adds speech over GSM and the test interface behind them and changes none of them.
    EXPECT_EQ(dump(Tbl::REPORTER::Table).mid(0, 8), reporters);
    EXPECT_EQ(count(Tbl::REPORTER::Table), 10);
    EXPECT_EQ(dump(Tbl::REPVELD::Table).mid(0, 8 * 7), fields);
    EXPECT_EQ(count(Tbl::REPVELD::Table), 10 * 7);
}

// Only a table without reporters is new; fields someone left for a reporter number are kept whole.
TEST_F(BuiltinRowsTest, ShippedReportersLeaveASitesOwnReportersAndFieldsAlone)
{
    // Only reporters 10 and 11 exist now, so the table does not count as new.
    start(); // an existing site: the speech and test reporters only
    const QStringList fields = dump(Tbl::REPVELD::Table);
    EXPECT_FALSE(BuiltinRows::WriteShippedReporters(*reporter, *repVeld));
    EXPECT_EQ(count(Tbl::REPORTER::Table), 2);
    EXPECT_EQ(dump(Tbl::REPVELD::Table), fields);

    // A second database with no reporters but one field row that already belongs to reporter
    // number 2.
    TempDatabase other;
    TTableOf<Tbl::REPORTER> reporters(&other.Db());
    TTableOf<Tbl::REPVELD> fieldRows(&other.Db());
    InsertRow<Tbl::REPVELD>(other.Db(),
                            {{Tbl::REPVELD::ReporterID, 2},
                             {Tbl::REPVELD::VolgNummer, 1},
                             {Tbl::REPVELD::VeldNaam, "Eigen"},
                             {Tbl::REPVELD::SchermNummer, 2},
                             {Tbl::REPVELD::VeldType, 2}});
    ASSERT_TRUE(BuiltinRows::WriteShippedReporters(reporters, fieldRows));
    // The views were handed in closed and are closed again afterwards.
    EXPECT_FALSE(reporters.active()); // left closed as found
    reporters.open();
    EXPECT_EQ(reporters.recordCount(), 8);
    fieldRows.open();
    fieldRows.setFilter(Tbl::Eq(Tbl::REPVELD::ReporterID, 2));
    fieldRows.setFiltered(true);
    ASSERT_EQ(fieldRows.recordCount(), 1);
    EXPECT_EQ(fieldRows.fieldByName(Tbl::REPVELD::VeldNaam).asString(), QStringLiteral("Eigen"));
    fieldRows.setFiltered(false);
    // 1 + 7*7 = 50. Reporter 2 keeps its single own field and gets none of its shipped ones, while
    // the other seven shipped reporters get seven fields each. The reporter row for 2 is still
    // written, since the count above is 8.
    EXPECT_EQ(fieldRows.recordCount(), 1 + 7 * 7);
}

TEST_F(BuiltinRowsTest, DefaultOptions)
{
    start();
    // Each case is option number, field number and numeric value; the text value must stay empty.
    // Fields 7..14 of option 18 run 677..684.
    const int cases[][3] = {
        {18, 2, 0},   {18, 3, 0},    {18, 4, 0},    {18, 5, 100},  {18, 7, 677},  {18, 8, 678},
        {18, 9, 679}, {18, 10, 680}, {18, 11, 681}, {18, 12, 682}, {18, 13, 683}, {18, 14, 684},
        {18, 20, 1},  {25, 1, 0},    {25, 2, 5},    {25, 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c[0]).arg(c[1]).toStdString());
        expectFields(row({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {c[0], c[1]}),
                     {{Tbl::Optie::DataVeldNummeriek, c[2]}, {Tbl::Optie::DataVeldAlpha, E}});
    }
}

// Site rows of each kind are seeded, started once and dumped. A second start must then leave all
// six tables identical, row for row.
TEST_F(BuiltinRowsTest, SecondStartChangesNothing)
{
    insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 1}, {Tbl::Lokatie::Naam, "Gemaal"}});
    insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 1},
                        {Tbl::Alarm::Alarmcode, 1},
                        {Tbl::Alarm::UseLocalAlarm, 1},
                        {Tbl::Alarm::UseCallDelay, 1},
                        {Tbl::Alarm::CallDelay, 7}});
    insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, 3}, {Tbl::Optie::VeldNummer, 4}, {Tbl::Optie::DataVeldNummeriek, 7}});
    insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 2},
                          {Tbl::Servkrs::ServicermanNummer, 7},
                          {Tbl::Servkrs::PlaatsInGroep, 1}});
    insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, 3}, {Tbl::REPORTER::ReporterNaam, "Pieper"}});
    start();
    const QString tables[] = {Tbl::Alarm::Table, Tbl::REPORTER::Table, Tbl::REPVELD::Table,
                              Tbl::Optie::Table, Tbl::Lokatie::Table,  Tbl::Servkrs::Table};
    QList<QStringList> first;
    for (const QString &t : tables)
        first << dump(t);
    start();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(tables[i].toStdString());
        EXPECT_EQ(dump(tables[i]), first[i]);
    }
}

TEST_F(BuiltinRowsTest, OperatorEditsSurviveAndDeletedRowsReturn)
{
    start();
    // Remembered so the alarm made again after deletion can be shown to be a new row rather than
    // the old one.
    const int sysNr7 = alarmRow(9999, 7)[Tbl::Alarm::AlarmSysNr].toInt();
    edit({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {9999, 4},
         {{Tbl::Alarm::Omschrijving, "Schijf vol"}, {Tbl::Alarm::Oproep, 3}});
    edit({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {9999, 93}, {{Tbl::Alarm::ServicegroepNummer, 4}});
    edit({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {18, 5}, {{Tbl::Optie::DataVeldNummeriek, 50}});
    edit({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {18, 20}, {{Tbl::Optie::DataVeldNummeriek, 0}});
    edit({Tbl::REPORTER::ReporterID}, {10},
         {{Tbl::REPORTER::Prefered, 1}, {Tbl::REPORTER::ReporterNaam, "GSM spraak"}});
    edit({Tbl::REPVELD::ReporterID, Tbl::REPVELD::VolgNummer}, {11, 2}, {{Tbl::REPVELD::VeldNaam, "Naar:"}});
    {
        TTableOf<Tbl::Alarm> t(&db);
        t.open();
        ASSERT_TRUE(t.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {9999, 7}));
        t.deleteRecord();
    }
    // This start must keep every edit above and make alarm 7 again.
    start();
    // The system location: a new name stays, and once deleted it comes back at the next start.
    edit({Tbl::Lokatie::Lokatiecode}, {9999}, {{Tbl::Lokatie::Naam, "Meldcentrale"}});
    start();
    expectFields(row({Tbl::Lokatie::Lokatiecode}, {9999}), {{Tbl::Lokatie::Naam, "Meldcentrale"}});
    {
        TTableOf<Tbl::Lokatie> t(&db);
        t.open();
        ASSERT_TRUE(t.locate(Tbl::Lokatie::Lokatiecode, {9999}));
        t.deleteRecord();
    }
    start();
    expectFields(row({Tbl::Lokatie::Lokatiecode}, {9999}),
                 {{Tbl::Lokatie::Naam, "Systeem"}, {Tbl::Lokatie::InOnderhoud, 0}});
    EXPECT_EQ(count(Tbl::Lokatie::Table), 1);
    expectFields(alarmRow(9999, 4), {{Tbl::Alarm::Omschrijving, "Schijf vol"}, {Tbl::Alarm::Oproep, 3}});
    expectFields(alarmRow(9999, 93), {{Tbl::Alarm::ServicegroepNummer, 4}});
    expectFields(row({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {18, 5}),
                 {{Tbl::Optie::DataVeldNummeriek, 50}});
    expectFields(row({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {18, 20}),
                 {{Tbl::Optie::DataVeldNummeriek, 0}});
    expectFields(row({Tbl::REPORTER::ReporterID}, {10}),
                 {{Tbl::REPORTER::Prefered, 1}, {Tbl::REPORTER::ReporterNaam, "GSM spraak"}});
    expectFields(row({Tbl::REPVELD::ReporterID, Tbl::REPVELD::VolgNummer}, {11, 2}),
                 {{Tbl::REPVELD::VeldNaam, "Naar:"}});
    // The returned alarm 7 has its built-in description and type, a different AlarmSysNr, and the
    // table is back to 61 rows.
    const TRowValues<Tbl::Alarm> back = alarmRow(9999, 7);
    expectFields(back, {{Tbl::Alarm::Omschrijving, "E-mail communicatie mislukt"}, {Tbl::Alarm::AlarmType, 2}});
    EXPECT_NE(back[Tbl::Alarm::AlarmSysNr].toInt(), sysNr7);
    EXPECT_EQ(count(Tbl::Alarm::Table), 61);
}

struct ReporterCase {
    int id;
    QVariant name, prefered, backup; // before the start; an empty id row is not made
    QVariant wantName, wantPrefered, wantBackup; // after; an empty name means the row is gone
};

TEST_F(BuiltinRowsTest, ReporterRepairs)
{
    // Trace of the cases. 8 is removed. 9 named "Spraak" gets the PSTN name, but 1 with that name
    // keeps it. Up to 16, an empty Prefered or Backup becomes 1, as 3 and 16 show. 17 stays fully
    // empty, and 10 keeps its own name and values.
    const ReporterCase cases[] = {
        {8, "Oud", 1, 1, E, E, E}, // removed
        {9, "Spraak", 2, 1, "Spraak (PSTN)", 2, 1}, // renamed
        {1, "Spraak", E, E, "Spraak", 1, 1}, // only 9 is renamed
        {3, "Pieper", E, 2, "Pieper", 1, 2}, // empty line types become PSTN
        {16, "Semafoon", 2, E, "Semafoon", 2, 1},
        {17, "Anders", E, E, "Anders", E, E}, // above 16: left alone
        {10, "Eigen GSM", 1, 2, "Eigen GSM", 1, 2}, // present: kept as it is
    };
    // A case's E name or value is inserted as a null field.
    for (const ReporterCase &c : cases)
        insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, c.id},
                               {Tbl::REPORTER::ReporterNaam, c.name},
                               {Tbl::REPORTER::Prefered, c.prefered},
                               {Tbl::REPORTER::Backup, c.backup}});
    start();
    for (const ReporterCase &c : cases) {
        SCOPED_TRACE(c.id);
        const TRowValues<Tbl::REPORTER> got = row({Tbl::REPORTER::ReporterID}, {c.id});
        if (c.wantName.isNull()) {
            EXPECT_TRUE(got.isEmpty());
            continue;
        }
        expectFields(got,
                     {{Tbl::REPORTER::ReporterNaam, c.wantName},
                      {Tbl::REPORTER::Prefered, c.wantPrefered},
                      {Tbl::REPORTER::Backup, c.wantBackup}});
    }
    // Reporter 11, not among the cases, is added by the same start.
    expectFields(row({Tbl::REPORTER::ReporterID}, {11}), {{Tbl::REPORTER::ReporterNaam, "Test interface"}});
}

struct AlarmRepairCase {
    const char *what;
    int location;
    TFieldValues<Tbl::Alarm> before;
    TFieldValues<Tbl::Alarm> after;
};

TEST_F(BuiltinRowsTest, AlarmRepairs)
{
    const QDateTime until(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    const AlarmRepairCase cases[] = {
        {"empty fields get their values",
         1,
         {},
         {{Tbl::Alarm::AnnuleerBijRust, 0},
          {Tbl::Alarm::UseLocalAlarm, 0},
          {Tbl::Alarm::UseCallDelay, 0},
          {Tbl::Alarm::CallDelay, 5},
          {Tbl::Alarm::DisableDuration, 5},
          {Tbl::Alarm::DisableActive, 0},
          {Tbl::Alarm::DisableUntil, E}}},
        {"cancel on restore kept", 1, {{Tbl::Alarm::AnnuleerBijRust, 1}}, {{Tbl::Alarm::AnnuleerBijRust, 1}}},
        {"no local output: no call delay",
         1,
         {{Tbl::Alarm::UseLocalAlarm, 0}, {Tbl::Alarm::UseCallDelay, 1}, {Tbl::Alarm::CallDelay, 10}},
         {{Tbl::Alarm::UseCallDelay, 0}, {Tbl::Alarm::CallDelay, 5}}},
        {"local output with delay kept",
         1,
         {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::UseCallDelay, 1}, {Tbl::Alarm::CallDelay, 10}},
         {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::UseCallDelay, 1}, {Tbl::Alarm::CallDelay, 10}}},
        {"local output without delay",
         1,
         {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::UseCallDelay, 0}, {Tbl::Alarm::CallDelay, 10}},
         {{Tbl::Alarm::UseCallDelay, 0}, {Tbl::Alarm::CallDelay, 5}}},
        {"local output, delay flag empty",
         1,
         {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::CallDelay, 10}},
         {{Tbl::Alarm::UseCallDelay, 0}, {Tbl::Alarm::CallDelay, 5}}},
        {"other local values left alone",
         1,
         {{Tbl::Alarm::UseLocalAlarm, 2}, {Tbl::Alarm::UseCallDelay, 1}, {Tbl::Alarm::CallDelay, 10}},
         {{Tbl::Alarm::UseLocalAlarm, 2}, {Tbl::Alarm::UseCallDelay, 1}, {Tbl::Alarm::CallDelay, 10}}},
        {"other local value, delay empty",
         1,
         {{Tbl::Alarm::UseLocalAlarm, 3}},
         {{Tbl::Alarm::UseCallDelay, E}, {Tbl::Alarm::CallDelay, E}}},
        {"disable duration 0", 1, {{Tbl::Alarm::DisableDuration, 0}}, {{Tbl::Alarm::DisableDuration, 5}}},
        {"disable duration kept", 1, {{Tbl::Alarm::DisableDuration, 30}}, {{Tbl::Alarm::DisableDuration, 30}}},
        {"active disabling kept",
         1,
         {{Tbl::Alarm::DisableActive, 1}, {Tbl::Alarm::DisableUntil, until}},
         {{Tbl::Alarm::DisableActive, 1}, {Tbl::Alarm::DisableUntil, until}}},
        {"inactive disabling has no end",
         1,
         {{Tbl::Alarm::DisableActive, 0}, {Tbl::Alarm::DisableUntil, until}},
         {{Tbl::Alarm::DisableActive, 0}, {Tbl::Alarm::DisableUntil, E}}},
        {"empty disabling has no end",
         1,
         {{Tbl::Alarm::DisableUntil, until}},
         {{Tbl::Alarm::DisableActive, 0}, {Tbl::Alarm::DisableUntil, E}}},
        {"system alarm never cancels on restore",
         9999,
         {{Tbl::Alarm::AnnuleerBijRust, 1}},
         {{Tbl::Alarm::AnnuleerBijRust, 0}}},
    };
    // The first case gets code 21 and the last gets 34. For location 9999 these are codes the
    // start does not write itself, so the inserted row is the one repaired.
    int code = 20; // system alarm codes above 19 and not seeded: 20..
    for (const AlarmRepairCase &c : cases) {
        TFieldValues<Tbl::Alarm> v = c.before;
        v.push_back({Tbl::Alarm::Lokatiecode, c.location});
        v.push_back({Tbl::Alarm::Alarmcode, ++code});
        insert<Tbl::Alarm>(v);
    }
    start();
    // Reset so the checks walk the same codes the inserts used.
    code = 20;
    for (const AlarmRepairCase &c : cases) {
        SCOPED_TRACE(c.what);
        expectFields(alarmRow(c.location, ++code), c.after);
    }
}

// An empty maintenance flag becomes 0, and a flag already set is kept.
TEST_F(BuiltinRowsTest, LocationsGetAMaintenanceFlag)
{
    insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 1}});
    insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 2}, {Tbl::Lokatie::InOnderhoud, 1}});
    start();
    expectFields(row({Tbl::Lokatie::Lokatiecode}, {1}), {{Tbl::Lokatie::InOnderhoud, 0}});
    expectFields(row({Tbl::Lokatie::Lokatiecode}, {2}), {{Tbl::Lokatie::InOnderhoud, 1}});
}

TEST_F(BuiltinRowsTest, SystemAlarmsGetAServiceman)
{
    struct Case {
        int code;
        QVariant before;
        QVariant after;
    };
    // Only location 9999 codes 1..19 with 0 or an empty value become 1. Code 5's 3, codes 50 and
    // 91, and location 1's alarm 1 keep what they had.
    const Case cases[] = {
        {1, 0, 1},  {19, E, 1}, {5, 3, 3}, // codes 1..19
        {50, 0, 0}, {91, 0, 0}, // others keep theirs
    };
    for (const Case &c : cases)
        insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 9999}, {Tbl::Alarm::Alarmcode, c.code}, {Tbl::Alarm::AantalMensen, c.before}});
    insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 1}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::AantalMensen, 0}});
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        expectFields(alarmRow(9999, c.code), {{Tbl::Alarm::AantalMensen, c.after}});
    }
    expectFields(alarmRow(1, 1), {{Tbl::Alarm::AantalMensen, 0}});
}

struct GroupCase {
    const char *what;
    QList<std::pair<int, int>> channelServiceman; // option n field 4
    QList<QList<int>> memberships; // group, serviceman, place; in insertion order
    QList<std::pair<int, QVariant>> want; // alarm code -> ServicegroepNummer
};

TEST_F(BuiltinRowsTest, MainsAndBatteryAlarmsGetTheChannelServicemansGroup)
{
    // Trace of the cases. Channel 3's serviceman 7 sits in groups 5 and 2, so its mains and
    // battery alarms 93/103/113 take the lower group, 2. Line alarm 83 and channel 4's 94 stay
    // empty. A serviceman in no group, or a channel serviceman of 0 or -1, takes the first row by
    // group then place: 4 and 3 here. No memberships at all gives 0, and no option row leaves the
    // field empty.
    const GroupCase cases[] = {
        {"serviceman in groups 2 and 5",
         {{3, 7}},
         {{5, 7, 1}, {2, 7, 3}, {1, 8, 1}},
         {{93, 2}, {103, 2}, {113, 2}, {83, E}, {94, E}}},
        {"first by group, then place",
         {{1, 7}},
         {{4, 7, 1}, {3, 9, 2}, {3, 7, 5}, {3, 8, 1}},
         {{91, 3}, {101, 3}, {111, 3}}},
        {"serviceman in no group: the first row",
         {{10, 7}},
         {{6, 3, 2}, {6, 8, 1}, {4, 5, 3}},
         {{100, 4}, {110, 4}, {120, 4}}},
        {"no memberships at all", {{2, 7}}, {}, {{92, 0}, {102, 0}}},
        {"channel without serviceman: the first row", {{2, 0}, {4, -1}}, {{6, 9, 1}, {3, 8, 1}}, {{92, 3}, {94, 3}}},
        {"no channel option row: no group", {}, {{2, 7, 1}}, {{95, E}, {105, E}, {115, E}}},
    };
    // The group order counts, whatever order the caller's view has.
    for (const bool byServiceman : {false, true})
        for (const GroupCase &c : cases) {
            SCOPED_TRACE(c.what);
            if (byServiceman)
                servKrs->setIndexFieldNames({Tbl::Servkrs::ServicermanNummer, Tbl::Servkrs::ServicegroepNummer});
            else
                servKrs->setIndexFieldNames({Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep});
            SCOPED_TRACE(servKrs->indexFieldNames().toStdString());
            // The three tables are emptied so each case starts from its own rows, with no alarms
            // left from the case before.
            for (const TSchemaTableName &t : {Tbl::Optie::Table, Tbl::Servkrs::Table, Tbl::Alarm::Table}) {
                TTable tbl(&db, t);
                tbl.open();
                tbl.emptyTable();
            }
            for (const auto &[channel, man] : c.channelServiceman)
                insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, channel},
                                    {Tbl::Optie::VeldNummer, 4},
                                    {Tbl::Optie::DataVeldNummeriek, man}});
            for (const QList<int> &m : c.memberships)
                insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, m[0]},
                                      {Tbl::Servkrs::ServicermanNummer, m[1]},
                                      {Tbl::Servkrs::PlaatsInGroep, m[2]}});
            start();
            for (const auto &[code, group] : c.want) {
                SCOPED_TRACE(code);
                expectFields(alarmRow(9999, code), {{Tbl::Alarm::ServicegroepNummer, group}});
            }
        }
}

// The system alarm's group already set to 0 is not looked up again. Alarm 93 at location 1 is not
// a system alarm and stays empty.
TEST_F(BuiltinRowsTest, AGroupAlreadySetStays)
{
    insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, 3}, {Tbl::Optie::VeldNummer, 4}, {Tbl::Optie::DataVeldNummeriek, 7}});
    insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 2},
                          {Tbl::Servkrs::ServicermanNummer, 7},
                          {Tbl::Servkrs::PlaatsInGroep, 1}});
    insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 9999}, {Tbl::Alarm::Alarmcode, 93}, {Tbl::Alarm::ServicegroepNummer, 0}});
    insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 1}, {Tbl::Alarm::Alarmcode, 93}});
    start();
    expectFields(alarmRow(9999, 93), {{Tbl::Alarm::ServicegroepNummer, 0}});
    expectFields(alarmRow(1, 93), {{Tbl::Alarm::ServicegroepNummer, E}});
}

TEST_F(BuiltinRowsTest, ViewsAreLeftAsFound)
{
    alarm->close();
    servKrs->close();
    lokatie->close();
    // An option row gives the group step a channel serviceman to look up while the service group
    // view is closed.
    insert<Tbl::Optie>({{Tbl::Optie::OptieNummer, 1}, {Tbl::Optie::VeldNummer, 4}, {Tbl::Optie::DataVeldNummeriek, 7}});
    start();
    EXPECT_FALSE(alarm->active());
    EXPECT_FALSE(lokatie->active());
    EXPECT_FALSE(servKrs->active());
    EXPECT_TRUE(reporter->active());
    // The service group view's index is back to group then place after the start.
    EXPECT_EQ(servKrs->indexFieldNames(), Tbl::Keys({Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep}));
    EXPECT_EQ(count(Tbl::Alarm::Table), 61);
}

TEST_F(BuiltinRowsTest, AStoreErrorReachesTheCaller)
{
    // A read-only alarm view makes the first alarm write raise a store error, which must leave
    // start() with the readOnly code.
    alarm->setReadOnly(true);
    EXPECT_TRUE(RaisesStoreError([&] { start(); }, DbErr::readOnly));
    // The steps before the system alarms have run.
    EXPECT_EQ(count(Tbl::REPVELD::Table), 14);
    EXPECT_EQ(count(Tbl::Lokatie::Table), 1);
    EXPECT_EQ(count(Tbl::Alarm::Table), 0);
}

} // namespace
