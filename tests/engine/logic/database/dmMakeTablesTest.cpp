// The schema module: the expected values below are copied from the table listing the programs
// were designed against (counted by hand), so a dropped field, a "corrected" spelling or a lost
// index option shows up here.
#include "KuvSchema.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QSet>
#include <stdexcept>

namespace {

// Case folding used as the set key below, so names that differ only in case, such as "Statcomm"
// and "statcomm", land on the same entry and count as duplicates.
QString lower(const QString &s) { return s.toLower(); }

// Goes through TKuvSchema::Def, which throws std::out_of_range for an unknown name (see
// UnknownTableIsNotFound). A misspelt table in a test case therefore ends that test with an
// exception rather than a null dereference.
const TTableDef &def(const char *table) { return TKuvSchema::Def(QString::fromLatin1(table)); }

// Keeps the fields in stored order, so comparing the result with a QStringList checks the order as
// well as the names.
QStringList fieldNames(const TTableDef &t)
{
    QStringList out;
    for (const TFieldDef &f : t.fields)
        out << f.name;
    return out;
}

// The index whose leading fields are the given ones (compared without regard to case), as a
// view selects an index by field names.
const TIndexDef *indexOnLeadingFields(const TTableDef &t, const QString &fields)
{
    // The wanted names are split with the index type's own splitter, so the requested order is
    // parsed the same way an index's field list is.
    const QStringList wanted = TIndexDef::splitFields(fields);
    for (const TIndexDef &i : t.indexes) {
        // An index with fewer fields than wanted cannot have all of them as leading fields.
        // Skipping it also keeps i.fields[k] below in range.
        if (i.fields.size() < wanted.size())
            continue;
        bool match = true;
        // Stops at the first field that differs. Trailing index fields are allowed: "AlarmSysNr"
        // matches Alarm's tblAlatmIndex1, and "Prioriteit;Timestamp" matches Meld_Buf's "prio" on
        // "prioriteit;timestamp" because case is ignored.
        for (qsizetype k = 0; k < wanted.size() && match; ++k)
            match = i.fields[k].compare(wanted[k], Qt::CaseInsensitive) == 0;
        // The first matching index in stored order wins. The pointer points into t.indexes, so it
        // stays valid only as long as that table definition does.
        if (match)
            return &i;
    }
    // Null when no index of the table starts with the wanted fields; the caller's EXPECT_NE
    // reports this.
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- the set of tables

TEST(dmMakeTables, HoldsThe37TablesInSchemaOrder)
{
    // The order is part of what is checked: the comparison below is a whole-list equality, so a
    // swapped pair fails as surely as a missing name.
    const QStringList expected = {"Alarm",    "Bericht",  "dde",     "DNSTDAG", "DNSTKAL",  "Instel",   "Logboek",
                                  "Lokatie",  "Meld_Buf", "MELDERS", "ND_Mod",  "ND_Input", "Operator", "Optie",
                                  "REPORTER", "REPVELD",  "Servgrp", "Servkrs", "Servman",  "Servopr",  "Stat24u",
                                  "statalrm", "Statcomm", "Statlok", "Statopr", "StatRust", "Taal",     "Version",
                                  "WebUser",  "WebLok",   "maps",    "mail",    "MailLog",  "Speech",   "Loc_Out",
                                  "Local",    "Outputs"};
    // Guards the expected list itself. If an entry is dropped here, the test stops instead of
    // comparing against a short list.
    ASSERT_EQ(expected.size(), 37);
    QStringList actual;
    // Definitions() is walked in its stored order, which is the order being pinned.
    for (const TTableDef &t : TKuvSchema::Definitions())
        actual << t.name;
    EXPECT_EQ(actual, expected); // exact case: the names are stored as spelled
}

TEST(dmMakeTables, TableFieldAndIndexNamesAreUniqueWithoutRegardToCase)
{
    // Holds lowered table names across the whole schema, so a duplicate is caught even when the
    // spelling differs in case.
    QSet<QString> tables;
    for (const TTableDef &t : TKuvSchema::Definitions()) {
        // Checked before the insert on the next line; in the other order the contains test would
        // always be true.
        EXPECT_FALSE(tables.contains(lower(t.name))) << qPrintable(t.name);
        tables.insert(lower(t.name));
        // A table with no fields could not hold a primary key on its leading fields and is
        // rejected here.
        EXPECT_FALSE(t.fields.isEmpty()) << qPrintable(t.name);

        // Reset for each table, so the same index name may appear in two tables; "naam" is used by
        // both WebUser and maps.
        QSet<QString> fields, indexes;
        for (const TFieldDef &f : t.fields) {
            EXPECT_FALSE(f.name.isEmpty()) << qPrintable(t.name);
            // Field names also count as duplicates when they differ only in case, so a field
            // lookup that ignores case can never be ambiguous.
            EXPECT_FALSE(fields.contains(lower(f.name))) << qPrintable(t.name + "." + f.name);
            fields.insert(lower(f.name));
        }
        for (const TIndexDef &i : t.indexes) {
            EXPECT_FALSE(indexes.contains(lower(i.name))) << qPrintable(t.name + " " + i.name);
            indexes.insert(lower(i.name));
        }
    }
}

// Field and index counts of every table, as listed (Outputs: WeekHoursD1..D7 are seven fields).
TEST(dmMakeTables, EveryTableHasItsListedNumberOfFieldsAndIndexes)
{
    // One row of the hand-counted listing: a table name and how many fields and indexes it has.
    struct Count {
        const char *table;
        int fields;
        int indexes;
    };
    // The rows are looked up by name, so their order does not matter. The six tables with 0
    // indexes are exactly the "No index" set used by PrimaryIndexIsUniqueAndOnTheLeadingFields.
    const Count counts[] = {
        {"Alarm", 27, 2},   {"Bericht", 4, 0},   {"dde", 8, 0},       {"DNSTDAG", 8, 1},  {"DNSTKAL", 3, 4},
        {"Instel", 1, 0},   {"Logboek", 11, 4},  {"Lokatie", 10, 2},  {"Meld_Buf", 9, 2}, {"MELDERS", 2, 1},
        {"ND_Mod", 16, 2},  {"ND_Input", 20, 2}, {"Operator", 4, 2},  {"Optie", 4, 1},    {"REPORTER", 5, 1},
        {"REPVELD", 6, 1},  {"Servgrp", 3, 2},   {"Servkrs", 3, 3},   {"Servman", 12, 1}, {"Servopr", 3, 1},
        {"Stat24u", 3, 1},  {"statalrm", 12, 6}, {"Statcomm", 12, 2}, {"Statlok", 6, 1},  {"Statopr", 22, 2},
        {"StatRust", 5, 2}, {"Taal", 7, 3},      {"Version", 2, 0},   {"WebUser", 3, 2},  {"WebLok", 3, 1},
        {"maps", 5, 1},     {"mail", 18, 2},     {"MailLog", 7, 3},   {"Speech", 2, 0},   {"Loc_Out", 5, 1},
        {"Local", 5, 1},    {"Outputs", 15, 0},
    };
    // Unsigned 37 to match the size_t from std::size, so that a row dropped from the array is
    // noticed.
    ASSERT_EQ(std::size(counts), 37u);
    for (const Count &c : counts) {
        // Find returns null instead of throwing, which lets the ASSERT report the missing table's
        // name. The ASSERT ends the whole test at the first table that is missing.
        const TTableDef *t = TKuvSchema::Find(QString::fromLatin1(c.table));
        ASSERT_NE(t, nullptr) << c.table;
        EXPECT_EQ(t->fields.size(), c.fields) << c.table;
        EXPECT_EQ(t->indexes.size(), c.indexes) << c.table;
    }
}

// ---------------------------------------------------------------- fields

struct FieldCase {
    const char *table;
    const char *field; // exact spelling
    // The storage kind the field is expected to have.
    FieldKind kind;
    // Expected size. It is 0 for kinds listed without a length; Memo fields vary (120, 140 or 0),
    // so the size is not implied by the kind.
    int size;
    // Expected required flag. Only the two ND_Mod key fields set it, as the test further down
    // checks.
    bool required;
};

// gtest picks up this overload for the parameter type, so failures print "table.field" instead of
// raw bytes.
void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.table << "." << c.field; }

// Builds names such as "Alarm_AlarmSysNr". Each table/field pair appears only once in the list, so
// the generated names are unique, as gtest requires.
std::string fieldCaseName(const testing::TestParamInfo<FieldCase> &info)
{
    return std::string(info.param.table) + "_" + info.param.field;
}

class SchemaField : public testing::TestWithParam<FieldCase> { };

TEST_P(SchemaField, HasItsKindSizeAndRequiredFlag)
{
    const FieldCase c = GetParam();
    const TTableDef &t = def(c.table);
    // The field lookup ignores case. DNSTKAL's indexes name both "ServicemanNummer" and
    // "Servicemannummer", both must resolve, and field names are unique without regard to case.
    const TFieldDef *f = t.field(QString::fromLatin1(c.field));
    ASSERT_NE(f, nullptr) << c.table << "." << c.field;
    // Because the lookup ignores case, this line is what pins the stored spelling, e.g.
    // "mapSherm", "Synchonized" or "Prefered".
    EXPECT_EQ(f->name, QString::fromLatin1(c.field)) << "spelling kept as stored";
    EXPECT_EQ(f->kind, c.kind) << c.table << "." << c.field;
    EXPECT_EQ(f->size, c.size) << c.table << "." << c.field;
    EXPECT_EQ(f->required, c.required) << c.table << "." << c.field;
}

// Spot checks of single fields. Each row is one table.field with its kind, size and required flag,
// taken as listed.
INSTANTIATE_TEST_SUITE_P(dmMakeTables, SchemaField,
                         testing::Values(FieldCase{"Alarm", "AlarmSysNr", FieldKind::AutoInc, 0, false},
                                         FieldCase{"Alarm", "Omschrijving", FieldKind::String, 40, false},
                                         FieldCase{"Alarm", "mapSherm", FieldKind::Integer, 0, false},
                                         FieldCase{"Alarm", "OutputAddress", FieldKind::String, 6, false},
                                         FieldCase{"Alarm", "DisableUntil", FieldKind::DateTime, 0, false},
                                         FieldCase{"Bericht", "timestamp", FieldKind::DateTime, 0, false},
                                         FieldCase{"dde", "SendToYours", FieldKind::Boolean, 0, false},
                                         FieldCase{"DNSTDAG", "1eLijnActief", FieldKind::Boolean, 0, false},
                                         FieldCase{"DNSTDAG", "2eLijnStop", FieldKind::Time, 0, false},
                                         FieldCase{"DNSTKAL", "Datum", FieldKind::Date, 0, false},
                                         FieldCase{"Instel", "AlarmVolgnummer", FieldKind::Integer, 0, false},
                                         FieldCase{"Logboek", "AlarmVolgnummer", FieldKind::SmallInt, 0, false},
                                         FieldCase{"Logboek", "Memo", FieldKind::Memo, 120, false},
                                         FieldCase{"Meld_Buf", "Lokatiecode", FieldKind::String, 50, false},
                                         FieldCase{"Meld_Buf", "Tekst", FieldKind::String, 255, false},
                                         FieldCase{"ND_Mod", "Locationcode", FieldKind::SmallInt, 0, true},
                                         FieldCase{"ND_Mod", "Address", FieldKind::SmallInt, 0, true},
                                         FieldCase{"ND_Mod", "Model", FieldKind::SmallInt, 0, false},
                                         FieldCase{"ND_Mod", "Values", FieldKind::String, 60, false},
                                         FieldCase{"ND_Mod", "Matrix", FieldKind::String, 1, false},
                                         FieldCase{"ND_Mod", "Repeat", FieldKind::Integer, 0, false},
                                         FieldCase{"ND_Input", "CurrentValue", FieldKind::Float, 0, false},
                                         FieldCase{"ND_Input", "ringbuffer", FieldKind::String, 255, false},
                                         FieldCase{"Optie", "DataVeldAlpha", FieldKind::String, 255, false},
                                         FieldCase{"REPORTER", "Prefered", FieldKind::SmallInt, 0, false},
                                         FieldCase{"Servkrs", "ServicermanNummer", FieldKind::SmallInt, 0, false},
                                         FieldCase{"Stat24u", "24uurOk", FieldKind::Boolean, 0, false},
                                         FieldCase{"statalrm", "Record", FieldKind::AutoInc, 0, false},
                                         FieldCase{"Statcomm", "Index", FieldKind::AutoInc, 0, false},
                                         FieldCase{"Statcomm", "MarkedForCancelation", FieldKind::SmallInt, 0, false},
                                         FieldCase{"Statopr", "OproepState", FieldKind::Integer, 0, false},
                                         FieldCase{"Statopr", "Cyclic", FieldKind::Boolean, 0, false},
                                         FieldCase{"Statopr", "TimeOutTimer", FieldKind::Integer, 0, false},
                                         FieldCase{"StatRust", "AlarmSysNr", FieldKind::Integer, 0, false},
                                         FieldCase{"Taal", "Dutch", FieldKind::String, 80, false},
                                         FieldCase{"Version", "VersionInfo", FieldKind::Memo, 120, false},
                                         FieldCase{"mail", "Adressen", FieldKind::Memo, 0, false},
                                         FieldCase{"mail", "Koptekst", FieldKind::Memo, 0, false},
                                         FieldCase{"MailLog", "Status_Datum", FieldKind::DateTime, 0, false},
                                         FieldCase{"Loc_Out", "Address", FieldKind::String, 6, false},
                                         FieldCase{"Outputs", "Synchonized", FieldKind::SmallInt, 0, false},
                                         FieldCase{"Outputs", "WeekHoursD7", FieldKind::Integer, 0, false},
                                         FieldCase{"Outputs", "Memo", FieldKind::Memo, 140, false}),
                         fieldCaseName);

// Collected in schema order and compared as a whole list, so a third required field or a swapped
// order both fail.
TEST(dmMakeTables, OnlyTheFieldNetworkModuleKeyFieldsAreRequired)
{
    QStringList required;
    for (const TTableDef &t : TKuvSchema::Definitions())
        for (const TFieldDef &f : t.fields)
            if (f.required)
                required << t.name + "." + f.name;
    EXPECT_EQ(required, (QStringList{"ND_Mod.Locationcode", "ND_Mod.Address"}));
}

TEST(dmMakeTables, OutputsAndDayScheduleFieldsInStoredOrder)
{
    // Field order matters here: the seven WeekHoursD1..D7 fields sit between Synchonized and
    // Description.
    EXPECT_EQ(fieldNames(def("Outputs")),
              (QStringList{"Address", "LocalID", "Type", "PulseDelay", "State", "Synchonized", "WeekHoursD1",
                           "WeekHoursD2", "WeekHoursD3", "WeekHoursD4", "WeekHoursD5", "WeekHoursD6", "WeekHoursD7",
                           "Description", "Memo"}));
    // Field names in DNSTDAG start with digits ("1eLijnActief"); they are compared exactly as
    // stored.
    EXPECT_EQ(fieldNames(def("DNSTDAG")),
              (QStringList{"DagindelingNummer", "Naam", "1eLijnActief", "1eLijnStart", "1eLijnStop", "2eLijnActief",
                           "2eLijnStart", "2eLijnStop"}));
}

TEST(dmMakeTables, OperatorPasswordFieldHoldsAPasswordHash)
{
    // The const char* name converts to QString implicitly; the lookup ignores case, as noted
    // above.
    const TFieldDef *f = def("Operator").field("Wachtwoord");
    ASSERT_NE(f, nullptr);
    // The hash is kept in a plain String field, so that field's size must leave room for the whole
    // encoded hash string.
    EXPECT_EQ(f->kind, FieldKind::String);
    // crypto_pwhash_STRBYTES counts the terminating NUL.
    EXPECT_GE(f->size, int(crypto_pwhash_STRBYTES) - 1);
}

// ---------------------------------------------------------------- indexes

struct IndexCase {
    // Table name, looked up through def, so an unknown table throws.
    const char *table;
    const char *index; // exact spelling
    // Split on ';' and compared exactly, so the case of each listed field is checked too.
    const char *fields; // exact spelling, ";"-separated
    // Expected option flags. The comparison is exact, so an option the index gains that is not
    // listed here also fails.
    bool primary, unique, caseInsensitive, descending;
};

// Failure output shows "table index" instead of raw bytes.
void PrintTo(const IndexCase &c, std::ostream *os) { *os << c.table << " " << c.index; }

// Builds names such as "Alarm_tblAlatmIndex1". Each table/index pair appears only once, so the
// generated names stay unique.
std::string indexCaseName(const testing::TestParamInfo<IndexCase> &info)
{
    return std::string(info.param.table) + "_" + info.param.index;
}

class SchemaIndex : public testing::TestWithParam<IndexCase> { };

TEST_P(SchemaIndex, HasItsFieldsAndOptions)
{
    const IndexCase c = GetParam();
    // Finds the index by name on the table found through def.
    const TIndexDef *i = def(c.table).index(QString::fromLatin1(c.index));
    ASSERT_NE(i, nullptr) << c.table << " " << c.index;
    EXPECT_EQ(i->name, QString::fromLatin1(c.index));
    // Exact list comparison: DNSTKAL's primary spells "ServicemanNummer" while its own index
    // spells "Servicemannummer", and both spellings are pinned.
    EXPECT_EQ(i->fields, QString::fromLatin1(c.fields).split(';')) << c.table << " " << c.index;
    EXPECT_EQ(i->primary, c.primary) << c.table << " " << c.index;
    EXPECT_EQ(i->unique, c.unique) << c.table << " " << c.index;
    EXPECT_EQ(i->caseInsensitive, c.caseInsensitive) << c.table << " " << c.index;
    EXPECT_EQ(i->descending, c.descending) << c.table << " " << c.index;
}

// Per-index rows: name, fields, then primary, unique, case-insensitive and descending. Only
// Logboek's descendindex and statalrm's datetimecode are descending.
INSTANTIATE_TEST_SUITE_P(
    dmMakeTables, SchemaIndex,
    testing::Values(
        IndexCase{"Alarm", "tblAlatmIndex1", "AlarmSysNr", true, true, false, false},
        IndexCase{"Alarm", "Alarm", "Lokatiecode;Alarmcode", false, true, true, false},
        IndexCase{"DNSTKAL", "tblDnstKalIndex1", "Datum;ServicemanNummer;DagindelingNummer", true, true, false, false},
        IndexCase{"DNSTKAL", "Datumkey", "Datum", false, false, true, false},
        IndexCase{"DNSTKAL", "DagindelingNummer", "DagindelingNummer", false, false, false, false},
        IndexCase{"DNSTKAL", "Servicemannummer", "Servicemannummer", false, false, false, false},
        IndexCase{"Logboek", "tblLogboekIndex1", "RecordNo", true, true, false, false},
        IndexCase{"Logboek", "Logboek", "RecordNo;Datum;Tijd;AlarmVolgnummer", false, true, true, false},
        IndexCase{"Logboek", "descendindex", "Datum;Tijd;AlarmVolgnummer", false, false, true, true},
        IndexCase{"Logboek", "AlarmSysNr", "AlarmSysNr", false, false, false, false},
        IndexCase{"Meld_Buf", "prio", "prioriteit;timestamp", false, false, false, false},
        IndexCase{"ND_Mod", "tblND_ModIndex1", "Locationcode", true, true, false, false},
        IndexCase{"ND_Mod", "Dupline", "Address;Matrix", false, false, false, false},
        IndexCase{"ND_Input", "Modules", "Address;Input", false, true, true, false},
        IndexCase{"Operator", "indNaam", "Naam", false, true, true, false},
        IndexCase{"Servkrs", "NaamGroep", "ServicermanNummer;ServicegroepNummer", false, false, true, false},
        IndexCase{"statalrm", "datetimecode", "Locatie;Alarm;Datum;Tijd", false, false, true, true},
        IndexCase{"Statcomm", "tblStatCommIndex1", "Index", true, true, false, false},
        IndexCase{"StatRust", "statrust", "AlarmSysNr;ServiceManNr", false, false, true, false},
        IndexCase{"Taal", "tblTaalIndex1", "Dutch", true, true, false, false},
        IndexCase{"Taal", "NummerIndex", "TextNummer", false, false, true, false},
        IndexCase{"WebUser", "naam", "UserNaam", false, true, true, false},
        IndexCase{"maps", "naam", "id", true, true, false, false},
        IndexCase{"mail", "id", "id", true, true, false, false},
        IndexCase{"mail", "Naam", "Naam", false, false, false, false},
        IndexCase{"MailLog", "status_datum", "status_datum", false, false, false, false},
        IndexCase{"MailLog", "volgnr", "VolgNr", false, false, false, false}),
    indexCaseName);

TEST(dmMakeTables, DutyRosterIndexesInStoredOrder)
{
    QStringList names;
    for (const TIndexDef &i : def("DNSTKAL").indexes)
        names << i.name;
    // The stored order of DNSTKAL's four indexes, with the primary first.
    EXPECT_EQ(names, (QStringList{"tblDnstKalIndex1", "Datumkey", "DagindelingNummer", "Servicemannummer"}));
}

TEST(dmMakeTables, EveryIndexFieldNamesAFieldOfItsTable)
{
    for (const TTableDef &t : TKuvSchema::Definitions())
        for (const TIndexDef &i : t.indexes) {
            // An index with no fields would pass the loop below unchecked, so emptiness is caught
            // first.
            EXPECT_FALSE(i.fields.isEmpty()) << qPrintable(t.name + " " + i.name);
            for (const QString &f : i.fields)
                EXPECT_NE(t.field(f), nullptr) << qPrintable(t.name + " " + i.name + ": " + f);
        }
}

TEST(dmMakeTables, PrimaryIndexIsUniqueAndOnTheLeadingFields)
{
    // Tables listed with "No index".
    const QSet<QString> withoutKey = {"Bericht", "dde", "Instel", "Version", "Speech", "Outputs"};
    for (const TTableDef &t : TKuvSchema::Definitions()) {
        // Counted separately from primaryIndex(), which returns only one index, so a second
        // primary is still noticed.
        int primaries = 0;
        for (const TIndexDef &i : t.indexes)
            primaries += i.primary ? 1 : 0;
        const TIndexDef *p = t.primaryIndex();
        // These six tables have no indexes at all (see the counts above), so they have no primary
        // to check.
        if (withoutKey.contains(t.name)) {
            EXPECT_EQ(p, nullptr) << qPrintable(t.name);
            continue;
        }
        ASSERT_NE(p, nullptr) << qPrintable(t.name);
        // Exactly one index per keyed table is marked primary.
        EXPECT_EQ(primaries, 1) << qPrintable(t.name);
        EXPECT_TRUE(p->unique) << qPrintable(t.name);
        // Stops the test before t.fields[k] would be read past the end of the field list.
        ASSERT_LE(p->fields.size(), t.fields.size()) << qPrintable(t.name);
        // The primary's fields must be the table's first fields in the same order, compared
        // without regard to case. For example, Taal's primary is on "Dutch", so Dutch must be
        // Taal's first field.
        for (qsizetype k = 0; k < p->fields.size(); ++k)
            EXPECT_EQ(p->fields[k].compare(t.fields[k].name, Qt::CaseInsensitive), 0)
                << qPrintable(t.name + ": key field " + p->fields[k] + " vs " + t.fields[k].name);
    }
}

// The orders the engine's views and the rebuild select by field names each have an index whose
// leading fields they are.
TEST(dmMakeTables, EveryOrderTheEngineSelectsHasAnIndex)
{
    // The case of these names differs from the stored spelling in places ("AlarmVolgNummer",
    // "Prioriteit;Timestamp"); the match relies on indexOnLeadingFields ignoring case.
    const std::pair<const char *, const char *> orders[] = {
        {"Statopr", "AlarmVolgNummer"},
        {"Alarm", "Lokatiecode;Alarmcode"},
        {"Alarm", "AlarmSysNr"},
        {"Servkrs", "ServicegroepNummer;PlaatsInGroep"},
        {"Servgrp", "ServiceGroepNummer"},
        {"Servman", "ServicemanNummer"},
        {"DNSTKAL", "Datum;ServicemanNummer;DagindelingNummer"},
        {"DNSTDAG", "DagindelingNummer"},
        {"Logboek", "RecordNo"},
        {"Lokatie", "Lokatiecode"},
        {"statalrm", "Locatie;Alarm;AlarmVolgNr"},
        {"Meld_Buf", "VolgNummer"},
        {"Meld_Buf", "Prioriteit;Timestamp"},
        {"StatRust", "AlarmSysNr;ServiceManNr"},
        {"Operator", "OperatorNummer"},
        {"REPVELD", "ReporterID"},
        {"Servopr", "ServicemanNummer;Schermnummer"},
        {"Statcomm", "Priority"},
        {"Stat24u", "Lokatiecode;AlarmCode"},
        {"Optie", "OptieNummer;VeldNummer"},
        {"Taal", "TextNummer"},
        {"MailLog", "VolgNr"},
        {"MailLog", "Status_Datum"},
        {"mail", "ID"},
        {"REPORTER", "ReporterID"},
    };
    // Each pair is checked on its own, so every order without an index is reported, not only the
    // first one.
    for (const auto &[table, fields] : orders)
        EXPECT_NE(indexOnLeadingFields(def(table), QString::fromLatin1(fields)), nullptr) << table << ": " << fields;
}

// ---------------------------------------------------------------- lookup

TEST(dmMakeTables, LookupIgnoresCaseExtensionAndFolder)
{
    const TTableDef *alarm = TKuvSchema::Find("Alarm");
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->name, "Alarm");
    // A folder, an extension of any case (".px" too) and the case of the name are all ignored, and
    // every form yields the same pointer, i.e. one shared definition per table.
    for (const char *n : {"ALARM.DB", "alarm", "Alarm.db", "/srv/kuv/data/Alarm.DB", "alarm.px"})
        EXPECT_EQ(TKuvSchema::Find(QString::fromLatin1(n)), alarm) << n;
    // Def accepts the same forms as Find and returns a reference to that same definition.
    EXPECT_EQ(&TKuvSchema::Def("ALARM.DB"), alarm);

    const TTableDef *statcomm = TKuvSchema::Find("statcomm.db");
    ASSERT_NE(statcomm, nullptr);
    EXPECT_EQ(statcomm->name, "Statcomm");
    ASSERT_NE(TKuvSchema::Find("Statopr"), nullptr);
    EXPECT_EQ(TKuvSchema::Find("Statopr")->name, "Statopr");
    // Find returns the name as stored ("statalrm"), whatever the case of the query.
    EXPECT_EQ(TKuvSchema::Find("STATALRM.DB")->name, "statalrm");
    EXPECT_EQ(TKuvSchema::Find("MAILLOG")->name, "MailLog");
    EXPECT_EQ(TKuvSchema::Find("mail.DB")->name, "mail"); // not MailLog
    EXPECT_EQ(TKuvSchema::Find("Loc_Out.db")->name, "Loc_Out");
    EXPECT_EQ(TKuvSchema::Find("local")->name, "Local"); // not Loc_Out
}

TEST(dmMakeTables, UnknownTableIsNotFound)
{
    // Covers a bare extension, a longer name, a trailing ".bak" and a prefix ("Stat", which
    // several tables start with). None of them match, so lookup is by whole name only.
    for (const char *n : {"", ".DB", "Alarms", "Alarm.DB.bak", "Stat", "temp_db"})
        EXPECT_EQ(TKuvSchema::Find(QString::fromLatin1(n)), nullptr) << n;
    // Def throws for an unknown name where Find returns null.
    EXPECT_THROW(TKuvSchema::Def("Alarmen"), std::out_of_range);
}

TEST(dmMakeTables, FileNameAsTheSchemaSpellsIt)
{
    // FileName returns the stored table name plus an extension whose case is fixed per table:
    // ".DB" for Alarm, statalrm and Outputs, ".db" for mail, WebUser and Local.
    EXPECT_EQ(TKuvSchema::FileName("ALARM"), "Alarm.DB");
    EXPECT_EQ(TKuvSchema::FileName("statalrm.db"), "statalrm.DB");
    EXPECT_EQ(TKuvSchema::FileName("MAIL.DB"), "mail.db");
    EXPECT_EQ(TKuvSchema::FileName("webuser"), "WebUser.db");
    EXPECT_EQ(TKuvSchema::FileName("Local"), "Local.db");
    EXPECT_EQ(TKuvSchema::FileName("Outputs"), "Outputs.DB");
    // An unknown name yields QString() rather than a guessed file name.
    EXPECT_EQ(TKuvSchema::FileName("nothing"), QString());
}

// The tables the rebuild may leave empty are all in the schema.
TEST(dmMakeTables, RebuildGroupsNameSchemaTables)
{
    // These are spelled exactly as FileName returns them, extension case included.
    for (const char *n : {"Logboek.DB", "MailLog.db", "Statopr.DB", "statalrm.DB", "Statlok.DB", "Statcomm.DB",
                          "Meld_Buf.DB", "ND_Mod.DB", "ND_Input.DB"}) {
        // The ASSERT ends the test at the first name that is not in the schema.
        ASSERT_NE(TKuvSchema::Find(QString::fromLatin1(n)), nullptr) << n;
        // Round trip: FileName of a stored file name is that name itself, so each entry also
        // checks its extension case.
        EXPECT_EQ(TKuvSchema::FileName(QString::fromLatin1(n)), QString::fromLatin1(n));
    }
}
