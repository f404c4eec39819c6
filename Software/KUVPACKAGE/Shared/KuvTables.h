/*
 * The lists are X-macros: each KUV_FIELDS_<id>, KUV_INDEXES_<id> and KUV_CALCULATED_<id> takes the
 * macro to apply to every entry, so one list is expanded in two ways. Here the lists become
 * constexpr constants inside Tbl::<id> and Tbl::Calc::<id>, each carrying its stored name as
 * static UTF-16 text with a length. KuvSchema.cpp expands the same lists again into TFieldDef and
 * TIndexDef values. The helper macros are undefined at the end, while the list macros stay defined
 * for that second expansion. Index options are dropped here, so Primary and the other option names
 * need only exist where KuvSchema.cpp expands them.
 */
#pragma once
// The tables of the shared database, field by field: the one place where a table's fields, their
// kinds and sizes and its indexes are written down. The schema (KuvSchema) builds its table
// definitions from these lists, and the programs name fields through the constants made from the
// same lists, Tbl::<table>::<field>: a field name spelled wrong, or looked for in a table that
// lacks it, stops the build instead of a running call-out.
//
// A table's fields: F(name, kind, size, required) where the name is a C++ name, N(constant, "name",
// kind, size, required) where it is not ("1eLijnActief"). Its indexes: I(name, "field;field",
// options), the name as the index is stored and as the programs name it, Tbl::<table>::Indexes::<name>.
// KUV_TABLES gives every table with its file name, in the order the rebuild creates them.
// Index fields keep the stored spelling even where it differs in case from the field
// ("prioriteit;timestamp", "Servicemannummer", "id"): names are matched without regard to case.

#include "tablestore/TableDef.h"

#include <QString>

#include <initializer_list>

// A field of the schema by its stored name, kind and size. It stands wherever a field name is
// asked for; the name is static text, so passing it costs no allocation.
struct TSchemaField {
    // Static UTF-16 text made by KUV_SCHEMA_TEXT; length counts its code units without the
    // terminating zero, so Name() never scans for the end.
    const char16_t *name;
    qsizetype length;
    FieldKind kind;
    // As the lists give it: a length for String fields (40 for Alarm's Omschrijving, 1 for
    // ND_Mod's Matrix), 0, 120 or 140 for Memo fields, and 0 for every other kind.
    int size;
    // In the lists below, true only for ND_Mod's Locationcode and Address.
    bool required;

    // QString::fromRawData wraps the static text without copying it; the literal lives for the
    // whole program, so the QString may outlive this constant.
    QString Name() const { return QString::fromRawData(reinterpret_cast<const QChar *>(name), length); }
    // The same four values as a TFieldDef, the form addCalculatedField and the schema's
    // definitions use.
    TFieldDef Def() const { return TFieldDef{Name(), kind, size, required}; }
};

// A field of one table of the schema (or of the calculated fields a view of it carries): Table is
// the Tbl::<table> (or Tbl::Calc::<table>) struct that declares it. A typed dataset accepts only the
// fields of its own tables, so a field read from the wrong table stops the build.
template <class Table>
struct TTableField : TSchemaField { };

// An index of one table of the schema by its stored name: Table is the Tbl::<table> that declares it
// (Tbl::<table>::Indexes::<name>). A typed table takes only an index of its own table.
template <class Table>
struct TTableIndex {
    // Only the stored name is kept here; the index's fields and options live in the TIndexDef that
    // KuvSchema.cpp builds from the same list.
    const char16_t *name;
    qsizetype length;

    // Wraps the static text without a copy, as TSchemaField::Name does.
    QString Name() const { return QString::fromRawData(reinterpret_cast<const QChar *>(name), length); }
};

// A table of the schema by its file name as the schema spells it ("Alarm.DB").
struct TSchemaTableName {
    // Text as KUV_TABLES gives it, with the extension and its case included ("WebUser.db" beside
    // "Alarm.DB").
    const char16_t *fileName;
    qsizetype length;

    QString FileName() const { return QString::fromRawData(reinterpret_cast<const QChar *>(fileName), length); }
    // The conversion is implicit, so Tbl::<table>::Table can stand where a QString is asked for,
    // as in TKuvSchema::Find(Tbl::Alarm::Table), which matches it without regard to case or
    // extension.
    operator QString() const { return FileName(); }
};

// 27 fields in stored order. Tbl::Alarm gets one constant per line and the schema one TFieldDef
// per line, in the same order. AlarmSysNr is the only AutoInc field and DisableUntil the only
// DateTime. OutputAddress is a String of 6, the same size as the Address fields of Loc_Out and
// Outputs.
#define KUV_FIELDS_Alarm(F, N)                                                                                         \
    F(AlarmSysNr, AutoInc, 0, false)                                                                                   \
    F(Lokatiecode, SmallInt, 0, false)                                                                                 \
    F(Alarmcode, SmallInt, 0, false)                                                                                   \
    F(Omschrijving, String, 40, false)                                                                                 \
    F(AlarmType, SmallInt, 0, false)                                                                                   \
    F(Operatormelding, SmallInt, 0, false)                                                                             \
    F(LokaalAlarm, SmallInt, 0, false)                                                                                 \
    F(Oproep, SmallInt, 0, false)                                                                                      \
    F(ServicegroepNummer, SmallInt, 0, false)                                                                          \
    F(AantalMensen, SmallInt, 0, false)                                                                                \
    F(status_tonen, SmallInt, 0, false)                                                                                \
    F(status_rust, SmallInt, 0, false)                                                                                 \
    F(status_verwijder, SmallInt, 0, false)                                                                            \
    F(rustmelding, SmallInt, 0, false)                                                                                 \
    F(mapSherm, Integer, 0, false)                                                                                     \
    F(mapX, Integer, 0, false)                                                                                         \
    F(mapY, Integer, 0, false)                                                                                         \
    F(mail_id, Integer, 0, false)                                                                                      \
    F(AnnuleerBijRust, SmallInt, 0, false)                                                                             \
    F(UseLocalAlarm, SmallInt, 0, false)                                                                               \
    F(LocalID, SmallInt, 0, false)                                                                                     \
    F(OutputAddress, String, 6, false)                                                                                 \
    F(UseCallDelay, SmallInt, 0, false)                                                                                \
    F(CallDelay, SmallInt, 0, false)                                                                                   \
    F(DisableDuration, SmallInt, 0, false)                                                                             \
    F(DisableActive, SmallInt, 0, false)                                                                               \
    F(DisableUntil, DateTime, 0, false)

// The primary index keys the AutoInc AlarmSysNr. The index named Alarm, like its table, is
// declared unique and case-insensitive on the pair Lokatiecode;Alarmcode. It can carry the table's
// name because index constants live in the nested struct Tbl::Alarm::Indexes.
#define KUV_INDEXES_Alarm(I)                                                                                           \
    I(tblAlatmIndex1, "AlarmSysNr", Primary | Unique)                                                                  \
    I(Alarm, "Lokatiecode;Alarmcode", Unique | CaseInsensitive)

// Four fields: two Strings of 8, one of 50 and a DateTime.
#define KUV_FIELDS_Bericht(F, N)                                                                                       \
    F(receiver, String, 8, false)                                                                                      \
    F(sender, String, 8, false)                                                                                        \
    F(message, String, 50, false)                                                                                      \
    F(timestamp, DateTime, 0, false)

// Expands to nothing. Tbl::Bericht::Indexes is an empty struct and the schema's index list for
// this table is empty, so the table has no primary index. The same holds for dde, Instel, Version,
// Speech and Outputs.
#define KUV_INDEXES_Bericht(I)

// Eight fields: four Strings of 80 (LB_Fields among them) and four Boolean flags. The names keep
// their underscores as stored, so the constants are Tbl::dde::LB_Callback and Tbl::dde::LB_Fields.
#define KUV_FIELDS_dde(F, N)                                                                                           \
    F(Application, String, 80, false)                                                                                  \
    F(Topic, String, 80, false)                                                                                        \
    F(Item, String, 80, false)                                                                                         \
    F(SendToYours, Boolean, 0, false)                                                                                  \
    F(ProcesAlarm, Boolean, 0, false)                                                                                  \
    F(LB_Callback, Boolean, 0, false)                                                                                  \
    F(LB_Fields, String, 80, false)                                                                                    \
    F(sendVNR, Boolean, 0, false)

// No index, like Bericht.
#define KUV_INDEXES_dde(I)

// Six stored names begin with a digit ("1eLijnActief", "2eLijnStop") and cannot be C++ names, so
// they use N with a separate constant name. The schema expands N with the quoted name, so the
// stored spelling stays as it is. Each of the two groups has a Boolean followed by two Time
// fields.
#define KUV_FIELDS_DNSTDAG(F, N)                                                                                       \
    F(DagindelingNummer, SmallInt, 0, false)                                                                           \
    F(Naam, String, 40, false)                                                                                         \
    N(EersteLijnActief, "1eLijnActief", Boolean, 0, false)                                                             \
    N(EersteLijnStart, "1eLijnStart", Time, 0, false)                                                                  \
    N(EersteLijnStop, "1eLijnStop", Time, 0, false)                                                                    \
    N(TweedeLijnActief, "2eLijnActief", Boolean, 0, false)                                                             \
    N(TweedeLijnStart, "2eLijnStart", Time, 0, false)                                                                  \
    N(TweedeLijnStop, "2eLijnStop", Time, 0, false)

// Primary and unique on DagindelingNummer, a field that DNSTKAL also has, with the same SmallInt
// kind.
#define KUV_INDEXES_DNSTDAG(I) I(tblDnstDagIndex1, "DagindelingNummer", Primary | Unique)

// Three fields, all three part of the primary key below.
#define KUV_FIELDS_DNSTKAL(F, N)                                                                                       \
    F(Datum, Date, 0, false)                                                                                           \
    F(ServicemanNummer, SmallInt, 0, false)                                                                            \
    F(DagindelingNummer, SmallInt, 0, false)

// The primary index makes the triple Datum;ServicemanNummer;DagindelingNummer unique, while
// Datumkey, DagindelingNummer and Servicemannummer are single-field indexes that are not unique.
// The index DagindelingNummer shares its name with a field, which compiles because index constants
// sit in the nested Indexes struct.
#define KUV_INDEXES_DNSTKAL(I)                                                                                         \
    I(tblDnstKalIndex1, "Datum;ServicemanNummer;DagindelingNummer", Primary | Unique)                                  \
    I(Datumkey, "Datum", CaseInsensitive)                                                                              \
    I(DagindelingNummer, "DagindelingNummer", NoOptions)                                                               \
    I(Servicemannummer, "Servicemannummer", NoOptions)

// A single Integer field and no index. TInstel works on this table through TTableOf<Tbl::Instel>,
// so its counter rows can only hold their values in AlarmVolgnummer. The field of the same name in
// Logboek is a SmallInt instead.
#define KUV_FIELDS_Instel(F, N) F(AlarmVolgnummer, Integer, 0, false)

// No index, so the rows have no key in the schema.
#define KUV_INDEXES_Instel(I)

// Eleven fields. RecordNo is the AutoInc key, Memo holds 120 and OIText is a String of 80.
// AlarmVolgnummer is a SmallInt here but an Integer in Instel.
#define KUV_FIELDS_Logboek(F, N)                                                                                       \
    F(RecordNo, AutoInc, 0, false)                                                                                     \
    F(Datum, Date, 0, false)                                                                                           \
    F(Tijd, Time, 0, false)                                                                                            \
    F(AlarmVolgnummer, SmallInt, 0, false)                                                                             \
    F(AlarmSysNr, Integer, 0, false)                                                                                   \
    F(ServicemanNummer, SmallInt, 0, false)                                                                            \
    F(OperatorNummer, SmallInt, 0, false)                                                                              \
    F(SysActieNummer, SmallInt, 0, false)                                                                              \
    F(Gebeurtenis, String, 40, false)                                                                                  \
    F(Memo, Memo, 120, false)                                                                                          \
    F(OIText, String, 80, false)

// Four indexes. The primary is on RecordNo. Logboek is unique on RecordNo followed by Datum, Tijd
// and AlarmVolgnummer, so it is unique as soon as RecordNo is. descendindex covers those three
// without RecordNo and is marked Descending, so the latest date comes first. AlarmSysNr is a plain
// index on that field.
#define KUV_INDEXES_Logboek(I)                                                                                         \
    I(tblLogboekIndex1, "RecordNo", Primary | Unique)                                                                  \
    I(Logboek, "RecordNo;Datum;Tijd;AlarmVolgnummer", Unique | CaseInsensitive)                                        \
    I(descendindex, "Datum;Tijd;AlarmVolgnummer", Descending | CaseInsensitive)                                        \
    I(AlarmSysNr, "AlarmSysNr", NoOptions)

// Ten fields. Lokatiecode is a SmallInt here, as in Alarm, Stat24u, Statcomm, Statopr and WebLok,
// but a String of 50 in Meld_Buf.
#define KUV_FIELDS_Lokatie(F, N)                                                                                       \
    F(Lokatiecode, SmallInt, 0, false)                                                                                 \
    F(Naam, String, 40, false)                                                                                         \
    F(Adres, String, 50, false)                                                                                        \
    F(Plaats, String, 50, false)                                                                                       \
    F(TelNumLokatie, String, 20, false)                                                                                \
    F(TelNumMelder, String, 20, false)                                                                                 \
    F(TypeMelder, SmallInt, 0, false)                                                                                  \
    F(Memo, Memo, 120, false)                                                                                          \
    F(Mail_cc, String, 50, false)                                                                                      \
    F(InOnderhoud, SmallInt, 0, false)

// Primary on Lokatiecode. NaamIndex orders by Naam without regard to case and is not unique, so
// two rows may share a name.
#define KUV_INDEXES_Lokatie(I)                                                                                         \
    I(tblLokatieIndex1, "Lokatiecode", Primary | Unique)                                                               \
    I(NaamIndex, "Naam", CaseInsensitive)

// Apart from the SmallInt fields VolgNummer, AlarmVolg and Prioriteit and the DateTime Timestamp,
// every field is a String: four of 50 and Tekst of 255.
#define KUV_FIELDS_Meld_Buf(F, N)                                                                                      \
    F(VolgNummer, SmallInt, 0, false)                                                                                  \
    F(Lokatiecode, String, 50, false)                                                                                  \
    F(Alarmcode, String, 50, false)                                                                                    \
    F(Alarmtype, String, 50, false)                                                                                    \
    F(Waarde, String, 50, false)                                                                                       \
    F(Tekst, String, 255, false)                                                                                       \
    F(AlarmVolg, SmallInt, 0, false)                                                                                   \
    F(Prioriteit, SmallInt, 0, false)                                                                                  \
    F(Timestamp, DateTime, 0, false)

// prio orders rows by Prioriteit and then Timestamp. It is neither unique nor case-insensitive, so
// several rows may share both values.
#define KUV_INDEXES_Meld_Buf(I)                                                                                        \
    I(tblMeld_BufIndex1, "VolgNummer", Primary | Unique)                                                               \
    I(prio, "prioriteit;timestamp", NoOptions)

// Two fields: a SmallInt key and a String of 20.
#define KUV_FIELDS_MELDERS(F, N)                                                                                       \
    F(TypeMelder, SmallInt, 0, false)                                                                                  \
    F(MelderNaam, String, 20, false)

// Primary on TypeMelder, a field that Lokatie also has as a SmallInt.
#define KUV_INDEXES_MELDERS(I) I(tblMeldersIndex1, "TypeMelder", Primary | Unique)

// Sixteen fields. Locationcode and Address are the only fields in these lists with required set.
// Matrix is a String of one character and Values a String of 60.
#define KUV_FIELDS_ND_Mod(F, N)                                                                                        \
    F(Locationcode, SmallInt, 0, true)                                                                                 \
    F(Address, SmallInt, 0, true)                                                                                      \
    F(Model, SmallInt, 0, false)                                                                                       \
    F(Error, SmallInt, 0, false)                                                                                       \
    F(Data, Integer, 0, false)                                                                                         \
    F(LastData, Integer, 0, false)                                                                                     \
    F(ND, Integer, 0, false)                                                                                           \
    F(LND, Integer, 0, false)                                                                                          \
    F(C, Integer, 0, false)                                                                                            \
    F(DMM_Address, SmallInt, 0, false)                                                                                 \
    F(PortNr, Integer, 0, false)                                                                                       \
    F(DD, Integer, 0, false)                                                                                           \
    F(LDD, Integer, 0, false)                                                                                          \
    F(Values, String, 60, false)                                                                                       \
    F(Matrix, String, 1, false)                                                                                        \
    F(Repeat, Integer, 0, false)

// Primary on Locationcode alone, so each value there is one row. Dupline covers Address with
// Matrix and is not unique.
#define KUV_INDEXES_ND_Mod(I)                                                                                          \
    I(tblND_ModIndex1, "Locationcode", Primary | Unique)                                                               \
    I(Dupline, "Address;Matrix", NoOptions)

// ID is AutoInc. Eight fields are Float (CurrentValue, the four Lower_ and Upper_ fields,
// TranslatedValue, Alarm_Lower, Alarm_Upper), NC is the only Boolean, and ringbuffer is a String
// of 255.
#define KUV_FIELDS_ND_Input(F, N)                                                                                      \
    F(ID, AutoInc, 0, false)                                                                                           \
    F(Address, SmallInt, 0, false)                                                                                     \
    F(Input, SmallInt, 0, false)                                                                                       \
    F(DelaySecs, Integer, 0, false)                                                                                    \
    F(LastChange, DateTime, 0, false)                                                                                  \
    F(LastState, SmallInt, 0, false)                                                                                   \
    F(CurrentState, SmallInt, 0, false)                                                                                \
    F(CurrentValue, Float, 0, false)                                                                                   \
    F(Unit, String, 25, false)                                                                                         \
    F(Lower_in, Float, 0, false)                                                                                       \
    F(Lower_out, Float, 0, false)                                                                                      \
    F(Upper_in, Float, 0, false)                                                                                       \
    F(Upper_out, Float, 0, false)                                                                                      \
    F(TranslatedValue, Float, 0, false)                                                                                \
    F(Alarm_Lower, Float, 0, false)                                                                                    \
    F(Alarm_Upper, Float, 0, false)                                                                                    \
    F(ringbuffer, String, 255, false)                                                                                  \
    F(LastSent, DateTime, 0, false)                                                                                    \
    F(RepeatMins, Integer, 0, false)                                                                                   \
    F(NC, Boolean, 0, false)

// The primary index is on the AutoInc ID. Modules is declared unique on Address;Input, so each
// Input value appears once per Address.
#define KUV_INDEXES_ND_Input(I)                                                                                        \
    I(tblND_inputIndex1, "ID", Primary | Unique)                                                                       \
    I(Modules, "Address;Input", Unique | CaseInsensitive)

// Four fields: a SmallInt key, a String name of 20, an Integer Bevoegdheden and a String
// Wachtwoord of 128.
#define KUV_FIELDS_Operator(F, N)                                                                                      \
    F(OperatorNummer, SmallInt, 0, false)                                                                              \
    F(Naam, String, 20, false)                                                                                         \
    F(Bevoegdheden, Integer, 0, false)                                                                                 \
    F(Wachtwoord, String, 128, false)

// indNaam is unique and case-insensitive, so two rows may not hold names that differ in case only,
// such as "ab" and "AB".
#define KUV_INDEXES_Operator(I)                                                                                        \
    I(tblOperatorIndex1, "OperatorNummer", Primary | Unique)                                                           \
    I(indNaam, "Naam", Unique | CaseInsensitive)

// A row holds both an Integer value and a String of up to 255.
#define KUV_FIELDS_Optie(F, N)                                                                                         \
    F(OptieNummer, SmallInt, 0, false)                                                                                 \
    F(VeldNummer, SmallInt, 0, false)                                                                                  \
    F(DataVeldNummeriek, Integer, 0, false)                                                                            \
    F(DataVeldAlpha, String, 255, false)

// Primary on the pair OptieNummer;VeldNummer, so one OptieNummer may repeat with different
// VeldNummer values.
#define KUV_INDEXES_Optie(I) I(tblOptieIndex1, "OptieNummer;VeldNummer", Primary | Unique)

// Five fields. ReporterID is an Integer here, as in REPVELD and Servman.
#define KUV_FIELDS_REPORTER(F, N)                                                                                      \
    F(ReporterID, Integer, 0, false)                                                                                   \
    F(ReporterNaam, String, 20, false)                                                                                 \
    F(ReporterType, SmallInt, 0, false)                                                                                \
    F(Prefered, SmallInt, 0, false)                                                                                    \
    F(Backup, SmallInt, 0, false)

// Primary on ReporterID.
#define KUV_INDEXES_REPORTER(I) I(tblReporterIndex1, "ReporterID", Primary | Unique)

// Six fields; ReporterID and VolgNummer together form the key below.
#define KUV_FIELDS_REPVELD(F, N)                                                                                       \
    F(ReporterID, Integer, 0, false)                                                                                   \
    F(VolgNummer, SmallInt, 0, false)                                                                                  \
    F(VeldNaam, String, 20, false)                                                                                     \
    F(SchermNummer, SmallInt, 0, false)                                                                                \
    F(VeldType, SmallInt, 0, false)                                                                                    \
    F(Fixed, String, 40, false)

// Composite primary: VolgNummer may repeat across ReporterID values but is unique within one.
#define KUV_INDEXES_REPVELD(I) I(tblRepVeldIndex1, "ReporterID;VolgNummer", Primary | Unique)

// Three fields: a SmallInt key, a String of 20 and the SmallInt OproepVolgorde.
#define KUV_FIELDS_Servgrp(F, N)                                                                                       \
    F(ServiceGroepNummer, SmallInt, 0, false)                                                                          \
    F(Naam, String, 20, false)                                                                                         \
    F(OproepVolgorde, SmallInt, 0, false)

// Primary on ServiceGroepNummer. NaamIndx keeps its stored spelling and is not unique.
#define KUV_INDEXES_Servgrp(I)                                                                                         \
    I(tblServGrpIndex1, "ServiceGroepNummer", Primary | Unique)                                                        \
    I(NaamIndx, "Naam", CaseInsensitive)

// The second field is stored as ServicermanNummer, against ServicemanNummer in other tables. The
// constant Tbl::Servkrs::ServicermanNummer carries that spelling, so code that writes the other
// spelling in this table fails to build.
#define KUV_FIELDS_Servkrs(F, N)                                                                                       \
    F(ServicegroepNummer, SmallInt, 0, false)                                                                          \
    F(ServicermanNummer, SmallInt, 0, false)                                                                           \
    F(PlaatsInGroep, SmallInt, 0, false)

// The primary index orders by ServicegroepNummer then ServicermanNummer. NaamGroep uses the same
// two fields reversed, and GroepPlaats orders by ServicegroepNummer then PlaatsInGroep. Only the
// primary is unique.
#define KUV_INDEXES_Servkrs(I)                                                                                         \
    I(tblServKrsIndex1, "ServicegroepNummer;ServicermanNummer", Primary | Unique)                                      \
    I(NaamGroep, "ServicermanNummer;ServicegroepNummer", CaseInsensitive)                                              \
    I(GroepPlaats, "ServicegroepNummer;PlaatsInGroep", CaseInsensitive)

// Twelve fields. Ziek is the only Boolean, Memo holds 120, and the five address and phone Strings
// are 20 each.
#define KUV_FIELDS_Servman(F, N)                                                                                       \
    F(ServicemanNummer, SmallInt, 0, false)                                                                            \
    F(Naam, String, 20, false)                                                                                         \
    F(Adres, String, 20, false)                                                                                        \
    F(Plaats, String, 20, false)                                                                                       \
    F(Telnummer, String, 20, false)                                                                                    \
    F(OproepNummer, String, 20, false)                                                                                 \
    F(Memo, Memo, 120, false)                                                                                          \
    F(Ziek, Boolean, 0, false)                                                                                         \
    F(ReporterID, Integer, 0, false)                                                                                   \
    F(TerugBelTijd, SmallInt, 0, false)                                                                                \
    F(Terugbellen, SmallInt, 0, false)                                                                                 \
    F(InternNummer, SmallInt, 0, false)

// Primary on ServicemanNummer.
#define KUV_INDEXES_Servman(I) I(tblServManIndex1, "ServicemanNummer", Primary | Unique)

// Three fields: two SmallInt keys and a String of 40.
#define KUV_FIELDS_Servopr(F, N)                                                                                       \
    F(ServicemanNummer, SmallInt, 0, false)                                                                            \
    F(Schermnummer, SmallInt, 0, false)                                                                                \
    F(Schermdata, String, 40, false)

// Composite primary on ServicemanNummer;Schermnummer.
#define KUV_INDEXES_Servopr(I) I(tblServOprIndex1, "ServicemanNummer;Schermnummer", Primary | Unique)

// The stored name "24uurOk" begins with a digit, so N gives it the constant Ok24uur while the
// schema keeps the stored text.
#define KUV_FIELDS_Stat24u(F, N)                                                                                       \
    F(Lokatiecode, SmallInt, 0, false)                                                                                 \
    F(AlarmCode, SmallInt, 0, false)                                                                                   \
    N(Ok24uur, "24uurOk", Boolean, 0, false)

// Composite primary on Lokatiecode;AlarmCode, so each pair has one row.
#define KUV_INDEXES_Stat24u(I) I(tblStat24UIndex1, "Lokatiecode;AlarmCode", Primary | Unique)

// Twelve fields, with Record as the AutoInc key. Locatie and Alarm are SmallInt fields. Inside
// Tbl::statalrm, the member Alarm hides the table struct Tbl::Alarm.
#define KUV_FIELDS_statalrm(F, N)                                                                                      \
    F(Record, AutoInc, 0, false)                                                                                       \
    F(AlarmVolgNr, SmallInt, 0, false)                                                                                 \
    F(StatMeld, SmallInt, 0, false)                                                                                    \
    F(StatTekst, String, 20, false)                                                                                    \
    F(Locatie, SmallInt, 0, false)                                                                                     \
    F(Alarm, SmallInt, 0, false)                                                                                       \
    F(StatRec, SmallInt, 0, false)                                                                                     \
    F(StatAlarm, SmallInt, 0, false)                                                                                   \
    F(Datum, Date, 0, false)                                                                                           \
    F(Tijd, Time, 0, false)                                                                                            \
    F(OIText, String, 80, false)                                                                                       \
    F(AlarmSysNr, Integer, 0, false)

// Six indexes, and only the primary is unique. DatumTijd covers date, time and Alarm. datetimecode
// is Descending over Locatie, Alarm, Datum and Tijd, so within one Locatie and Alarm the latest
// rows come first. IndAlarm adds AlarmVolgNr to Locatie and Alarm. indTekst covers OIText, and
// AlarmSysNr is a plain index.
#define KUV_INDEXES_statalrm(I)                                                                                        \
    I(tblStatAlrmIndex1, "Record", Primary | Unique)                                                                   \
    I(DatumTijd, "Datum;Tijd;Alarm", CaseInsensitive)                                                                  \
    I(datetimecode, "Locatie;Alarm;Datum;Tijd", Descending | CaseInsensitive)                                          \
    I(IndAlarm, "Locatie;Alarm;AlarmVolgNr", CaseInsensitive)                                                          \
    I(indTekst, "OIText", CaseInsensitive)                                                                             \
    I(AlarmSysNr, "AlarmSysNr", NoOptions)

// Twelve fields. The AutoInc field Index becomes the ordinary constant Tbl::Statcomm::Index; the
// nested struct is called Indexes, so the two do not clash. TimeOutTimer is a SmallInt here but an
// Integer in Statopr.
#define KUV_FIELDS_Statcomm(F, N)                                                                                      \
    F(Index, AutoInc, 0, false)                                                                                        \
    F(Priority, SmallInt, 0, false)                                                                                    \
    F(AlarmVolgnummer, SmallInt, 0, false)                                                                             \
    F(ServicemanNummer, SmallInt, 0, false)                                                                            \
    F(Lokatiecode, SmallInt, 0, false)                                                                                 \
    F(Alarmcode, SmallInt, 0, false)                                                                                   \
    F(State, SmallInt, 0, false)                                                                                       \
    F(OIText, String, 80, false)                                                                                       \
    F(RustMelding, SmallInt, 0, false)                                                                                 \
    F(TimeOutTimer, SmallInt, 0, false)                                                                                \
    F(TimeOutStamp, DateTime, 0, false)                                                                                \
    F(MarkedForCancelation, SmallInt, 0, false)

// indPriority is not unique, so several rows may share one Priority.
#define KUV_INDEXES_Statcomm(I)                                                                                        \
    I(tblStatCommIndex1, "Index", Primary | Unique)                                                                    \
    I(indPriority, "Priority", CaseInsensitive)

// Six fields. The Integer is stored as AlarmSysNummer here, against AlarmSysNr in Alarm, Logboek,
// statalrm and StatRust.
#define KUV_FIELDS_Statlok(F, N)                                                                                       \
    F(AlarmVolgnummer, SmallInt, 0, false)                                                                             \
    F(Datum, Date, 0, false)                                                                                           \
    F(Tijd, Time, 0, false)                                                                                            \
    F(AlarmSysNummer, Integer, 0, false)                                                                               \
    F(Memo, Memo, 120, false)                                                                                          \
    F(OIText, String, 80, false)

// Primary on AlarmVolgnummer alone: one row per number.
#define KUV_INDEXES_Statlok(I) I(tblStatLokIndex1, "AlarmVolgnummer", Primary | Unique)

// Twenty-two fields, with RecNr as the AutoInc key. Cyclic is the only Boolean and OIText the only
// String. OproepState and TimeOutTimer are Integers, and everything else besides Datum and Tijd is
// a SmallInt.
#define KUV_FIELDS_Statopr(F, N)                                                                                       \
    F(RecNr, AutoInc, 0, false)                                                                                        \
    F(AlarmVolgNummer, SmallInt, 0, false)                                                                             \
    F(Datum, Date, 0, false)                                                                                           \
    F(Tijd, Time, 0, false)                                                                                            \
    F(Lokatiecode, SmallInt, 0, false)                                                                                 \
    F(Alarmcode, SmallInt, 0, false)                                                                                   \
    F(AlarmType, SmallInt, 0, false)                                                                                   \
    F(OproepState, Integer, 0, false)                                                                                  \
    F(ServicemanNummer, SmallInt, 0, false)                                                                            \
    F(RetryCounter, SmallInt, 0, false)                                                                                \
    F(TimeOutTimer, Integer, 0, false)                                                                                 \
    F(Gebeld, SmallInt, 0, false)                                                                                      \
    F(Gemeld, SmallInt, 0, false)                                                                                      \
    F(Gestapt1, SmallInt, 0, false)                                                                                    \
    F(Stepped1, SmallInt, 0, false)                                                                                    \
    F(Gestapt2, SmallInt, 0, false)                                                                                    \
    F(Stepped2, SmallInt, 0, false)                                                                                    \
    F(LokATimer, SmallInt, 0, false)                                                                                   \
    F(GroepsGrootte, SmallInt, 0, false)                                                                               \
    F(Cyclic, Boolean, 0, false)                                                                                       \
    F(LogboekVolgnummer, SmallInt, 0, false)                                                                           \
    F(OIText, String, 80, false)

// indVolgNummer is not unique, so several rows may carry one AlarmVolgNummer.
#define KUV_INDEXES_Statopr(I)                                                                                         \
    I(tblStatOprIndex1, "RecNr", Primary | Unique)                                                                     \
    I(indVolgNummer, "AlarmVolgNummer", CaseInsensitive)

// Five fields. The member Bericht shares its name with the table struct Tbl::Bericht, and inside
// Tbl::StatRust it hides that struct.
#define KUV_FIELDS_StatRust(F, N)                                                                                      \
    F(AlarmSysNr, Integer, 0, false)                                                                                   \
    F(ServiceManNr, SmallInt, 0, false)                                                                                \
    F(Status, SmallInt, 0, false)                                                                                      \
    F(Bericht, String, 80, false)                                                                                      \
    F(VolgNummer, SmallInt, 0, false)

// Both indexes cover AlarmSysNr;ServiceManNr: the primary is unique, and statrust is
// case-insensitive and not unique.
#define KUV_INDEXES_StatRust(I)                                                                                        \
    I(tblStatRustIndex1, "AlarmSysNr;ServiceManNr", Primary | Unique)                                                  \
    I(statrust, "AlarmSysNr;ServiceManNr", CaseInsensitive)

// Seven fields: four Strings of 80 and three SmallInt fields, TextNummer, Lengte and Type.
#define KUV_FIELDS_Taal(F, N)                                                                                          \
    F(Dutch, String, 80, false)                                                                                        \
    F(TextNummer, SmallInt, 0, false)                                                                                  \
    F(Lengte, SmallInt, 0, false)                                                                                      \
    F(Type, SmallInt, 0, false)                                                                                        \
    F(English, String, 80, false)                                                                                      \
    F(French, String, 80, false)                                                                                       \
    F(German, String, 80, false)

// The primary key is the Dutch text itself, so each text is stored once. idxDutchTekst orders the
// same field without regard to case and NummerIndex orders by TextNummer; neither is unique.
#define KUV_INDEXES_Taal(I)                                                                                            \
    I(tblTaalIndex1, "Dutch", Primary | Unique)                                                                        \
    I(idxDutchTekst, "Dutch", CaseInsensitive)                                                                         \
    I(NummerIndex, "TextNummer", CaseInsensitive)

// Two fields: a String of 20 and a Memo of 120.
#define KUV_FIELDS_Version(F, N)                                                                                       \
    F(ModuleNaam, String, 20, false)                                                                                   \
    F(VersionInfo, Memo, 120, false)

// No index.
#define KUV_INDEXES_Version(I)

// Three fields: the AutoInc UserNr and two Strings of 20.
#define KUV_FIELDS_WebUser(F, N)                                                                                       \
    F(UserNr, AutoInc, 0, false)                                                                                       \
    F(UserNaam, String, 20, false)                                                                                     \
    F(UserPass, String, 20, false)

// The index naam is unique and case-insensitive over UserNaam.
#define KUV_INDEXES_WebUser(I)                                                                                         \
    I(tblWebUserIndex1, "UserNr", Primary | Unique)                                                                    \
    I(naam, "UserNaam", Unique | CaseInsensitive)

// Three fields. UserNummer is a SmallInt, while WebUser's key UserNr is an AutoInc.
#define KUV_FIELDS_WebLok(F, N)                                                                                        \
    F(wlID, AutoInc, 0, false)                                                                                         \
    F(Lokatiecode, SmallInt, 0, false)                                                                                 \
    F(UserNummer, SmallInt, 0, false)

// Primary on the AutoInc wlID.
#define KUV_INDEXES_WebLok(I) I(tblWebLokIndex1, "wlID", Primary | Unique)

// Five fields. The lower-case names stay as written, so the constants are Tbl::maps::naam,
// Tbl::maps::x and Tbl::maps::y.
#define KUV_FIELDS_maps(F, N)                                                                                          \
    F(ID, AutoInc, 0, false)                                                                                           \
    F(naam, String, 50, false)                                                                                         \
    F(nivo, SmallInt, 0, false)                                                                                        \
    F(x, Integer, 0, false)                                                                                            \
    F(y, Integer, 0, false)

// The primary index is stored as naam but keys the field "id". Since names match without regard to
// case, that field is ID, not naam. The index constant Tbl::maps::Indexes::naam and the field
// Tbl::maps::naam share a name in different structs.
#define KUV_INDEXES_maps(I) I(naam, "id", Primary | Unique)

// Eighteen fields. Adressen and Koptekst are Memo fields of size 0, against 120 or 140 for the
// Memo fields of other tables. The thirteen Loc_, Rep_ and Voormelding fields are Boolean.
#define KUV_FIELDS_mail(F, N)                                                                                          \
    F(ID, AutoInc, 0, false)                                                                                           \
    F(Naam, String, 20, false)                                                                                         \
    F(Adressen, Memo, 0, false)                                                                                        \
    F(Onderwerp, String, 80, false)                                                                                    \
    F(Koptekst, Memo, 0, false)                                                                                        \
    F(Loc_Adres, Boolean, 0, false)                                                                                    \
    F(Loc_telefoon, Boolean, 0, false)                                                                                 \
    F(Loc_memo, Boolean, 0, false)                                                                                     \
    F(Rep_ontv, Boolean, 0, false)                                                                                     \
    F(Rep_herst, Boolean, 0, false)                                                                                    \
    F(Rep_operator, Boolean, 0, false)                                                                                 \
    F(Rep_op_bev, Boolean, 0, false)                                                                                   \
    F(Rep_proces, Boolean, 0, false)                                                                                   \
    F(Rep_oproep, Boolean, 0, false)                                                                                   \
    F(Rep_sm_bev, Boolean, 0, false)                                                                                   \
    F(Rep_mislukt, Boolean, 0, false)                                                                                  \
    F(Rep_opr_einde, Boolean, 0, false)                                                                                \
    F(Voormelding, Boolean, 0, false)

// The index id keys "id", which matches the AutoInc ID without regard to case. Naam is a plain
// index that shares its name with a field.
#define KUV_INDEXES_mail(I)                                                                                            \
    I(id, "id", Primary | Unique)                                                                                      \
    I(Naam, "Naam", NoOptions)

// Seven fields: the AutoInc ID, five Integers and the DateTime Status_Datum. voormelding,
// namelding and rapport keep their lower-case names.
#define KUV_FIELDS_MailLog(F, N)                                                                                       \
    F(ID, AutoInc, 0, false)                                                                                           \
    F(VolgNr, Integer, 0, false)                                                                                       \
    F(Profiel, Integer, 0, false)                                                                                      \
    F(Status_Datum, DateTime, 0, false)                                                                                \
    F(voormelding, Integer, 0, false)                                                                                  \
    F(namelding, Integer, 0, false)                                                                                    \
    F(rapport, Integer, 0, false)

// The index ID shares the field's name. status_datum and volgnr are written in lower case and
// match Status_Datum and VolgNr without regard to case. Only ID is unique.
#define KUV_INDEXES_MailLog(I)                                                                                         \
    I(ID, "ID", Primary | Unique)                                                                                      \
    I(status_datum, "status_datum", NoOptions)                                                                         \
    I(volgnr, "VolgNr", NoOptions)

// Two Strings, of 30 and 60.
#define KUV_FIELDS_Speech(F, N)                                                                                        \
    F(Word, String, 30, false)                                                                                         \
    F(Pronunciation, String, 60, false)

// No index.
#define KUV_INDEXES_Speech(I)

// Five fields. Address is a String of 6 and keys the table below.
#define KUV_FIELDS_Loc_Out(F, N)                                                                                       \
    F(Address, String, 6, false)                                                                                       \
    F(Type, SmallInt, 0, false)                                                                                        \
    F(PulseDelay, SmallInt, 0, false)                                                                                  \
    F(State, SmallInt, 0, false)                                                                                       \
    F(TimeStamp, DateTime, 0, false)

// Primary on Address, so each String address is one row.
#define KUV_INDEXES_Loc_Out(I) I(tblLoc_OutIndex1, "Address", Primary | Unique)

// Five fields, with a SmallInt LocalID and a Memo of 120.
#define KUV_FIELDS_Local(F, N)                                                                                         \
    F(LocalID, SmallInt, 0, false)                                                                                     \
    F(Name, String, 40, false)                                                                                         \
    F(Address, String, 50, false)                                                                                      \
    F(City, String, 50, false)                                                                                         \
    F(Memo, Memo, 120, false)

// Primary on LocalID, the field that Alarm and Outputs also carry as a SmallInt.
#define KUV_INDEXES_Local(I) I(tblLocalIndex1, "LocalID", Primary | Unique)

// Fifteen fields. WeekHoursD1 to WeekHoursD7 are seven Integers. The constant is
// Tbl::Outputs::Synchonized, spelled as stored.
#define KUV_FIELDS_Outputs(F, N)                                                                                       \
    F(Address, String, 6, false)                                                                                       \
    F(LocalID, SmallInt, 0, false)                                                                                     \
    F(Type, SmallInt, 0, false)                                                                                        \
    F(PulseDelay, SmallInt, 0, false)                                                                                  \
    F(State, SmallInt, 0, false)                                                                                       \
    F(Synchonized, SmallInt, 0, false)                                                                                 \
    F(WeekHoursD1, Integer, 0, false)                                                                                  \
    F(WeekHoursD2, Integer, 0, false)                                                                                  \
    F(WeekHoursD3, Integer, 0, false)                                                                                  \
    F(WeekHoursD4, Integer, 0, false)                                                                                  \
    F(WeekHoursD5, Integer, 0, false)                                                                                  \
    F(WeekHoursD6, Integer, 0, false)                                                                                  \
    F(WeekHoursD7, Integer, 0, false)                                                                                  \
    F(Description, String, 40, false)                                                                                  \
    F(Memo, Memo, 140, false)

// No index; Address is not a key here, unlike in Loc_Out.
#define KUV_INDEXES_Outputs(I)

// Holds 37 entries, and each id needs a KUV_FIELDS_<id> and a KUV_INDEXES_<id> above it.
// TKuvSchema pairs a TTableDef with its file name by position in this list, so entry i feeds both.
// Extensions keep their case: ".DB" for most, ".db" for WebUser, WebLok, mail, MailLog and Local.
#define KUV_TABLES(T)                                                                                                  \
    T(Alarm, "Alarm.DB")                                                                                               \
    T(Bericht, "Bericht.DB")                                                                                           \
    T(dde, "dde.DB")                                                                                                   \
    T(DNSTDAG, "DNSTDAG.DB")                                                                                           \
    T(DNSTKAL, "DNSTKAL.DB")                                                                                           \
    T(Instel, "Instel.DB")                                                                                             \
    T(Logboek, "Logboek.DB")                                                                                           \
    T(Lokatie, "Lokatie.DB")                                                                                           \
    T(Meld_Buf, "Meld_Buf.DB")                                                                                         \
    T(MELDERS, "MELDERS.DB")                                                                                           \
    T(ND_Mod, "ND_Mod.DB")                                                                                             \
    T(ND_Input, "ND_Input.DB")                                                                                         \
    T(Operator, "Operator.DB")                                                                                         \
    T(Optie, "Optie.DB")                                                                                               \
    T(REPORTER, "REPORTER.DB")                                                                                         \
    T(REPVELD, "REPVELD.DB")                                                                                           \
    T(Servgrp, "Servgrp.DB")                                                                                           \
    T(Servkrs, "Servkrs.DB")                                                                                           \
    T(Servman, "Servman.DB")                                                                                           \
    T(Servopr, "Servopr.DB")                                                                                           \
    T(Stat24u, "Stat24u.DB")                                                                                           \
    T(statalrm, "statalrm.DB")                                                                                         \
    T(Statcomm, "Statcomm.DB")                                                                                         \
    T(Statlok, "Statlok.DB")                                                                                           \
    T(Statopr, "Statopr.DB")                                                                                           \
    T(StatRust, "StatRust.DB")                                                                                         \
    T(Taal, "Taal.DB")                                                                                                 \
    T(Version, "Version.DB")                                                                                           \
    T(WebUser, "WebUser.db")                                                                                           \
    T(WebLok, "WebLok.db")                                                                                             \
    T(maps, "maps.DB")                                                                                                 \
    T(mail, "mail.db")                                                                                                 \
    T(MailLog, "MailLog.db")                                                                                           \
    T(Speech, "Speech.DB")                                                                                             \
    T(Loc_Out, "Loc_Out.DB")                                                                                           \
    T(Local, "Local.db")                                                                                               \
    T(Outputs, "Outputs.DB")

// Pastes an empty u"" before a narrow literal so the two become one UTF-16 literal, and gives its
// length without the terminator. For "Alarm.DB", sizeof is 9 char16_t, so the length is 8.
#define KUV_SCHEMA_TEXT(text) u"" text, qsizetype(sizeof(u"" text) / sizeof(char16_t) - 1)
// #name turns the C++ name into the stored text, so the constant and the stored field share one
// spelling. Self makes the constant's type TTableField of the struct being expanded.
#define KUV_SCHEMA_FIELD(name, kind, size, required)                                                                   \
    static constexpr TTableField<Self> name{{KUV_SCHEMA_TEXT(#name), FieldKind::kind, size, required}};
// The constant gets the C++ name, while the text gets the quoted stored name.
#define KUV_SCHEMA_NAMED_FIELD(constant, name, kind, size, required)                                                   \
    static constexpr TTableField<Self> constant{{KUV_SCHEMA_TEXT(name), FieldKind::kind, size, required}};
// The field string and options are dropped; only the name survives, as a TTableIndex of the
// enclosing table.
#define KUV_SCHEMA_INDEX(name, fields, options) static constexpr TTableIndex<Self> name{KUV_SCHEMA_TEXT(#name)};
// Self names the struct for the field and index macros, which cannot know id. The nested Indexes
// struct gives index names their own scope, so an index may share a name with a field (DNSTKAL's
// DagindelingNummer, mail's Naam) or with its table (Alarm, Logboek).
#define KUV_SCHEMA_TABLE(id, fileName)                                                                                 \
    struct id {                                                                                                        \
        using Self = id;                                                                                               \
        static constexpr TSchemaTableName Table{KUV_SCHEMA_TEXT(fileName)};                                            \
        KUV_FIELDS_##id(KUV_SCHEMA_FIELD, KUV_SCHEMA_NAMED_FIELD) struct Indexes {                                     \
            KUV_INDEXES_##id(KUV_SCHEMA_INDEX)                                                                         \
        };                                                                                                             \
    };

// One struct per table: Tbl::Alarm::Table is its file name, Tbl::Alarm::Omschrijving a field,
// Tbl::Alarm::Indexes::Alarm an index.
namespace Tbl {
// Expands to 37 structs, one per KUV_TABLES entry, in the same order.
KUV_TABLES(KUV_SCHEMA_TABLE)
} // namespace Tbl

// CALCULATED FIELDS: never stored, no column of any table. A program adds them to its own view of a
// table (addCalculatedField(Tbl::Calc::Statlok::Tekst.Def())) and fills them row by row; they are listed
// here, by the table whose view carries them, so that no program spells them by string. A calculated
// field may not share its name with a stored field of that table (a test holds this).
#define KUV_CALCULATED_Statlok(F)                                                                                      \
    F(LokOms, String, 40, false)                                                                                       \
    F(AlarmOms, String, 40, false)                                                                                     \
    F(Tekst, String, 80, false)

// Eight calculated fields of the Logboek view. LokNr and AlarmCode are Integers, the rest are
// Strings, and TextMelding is 255 long. None shares a name with Logboek's stored fields.
#define KUV_CALCULATED_Logboek(F)                                                                                      \
    F(ServNaam, String, 20, false)                                                                                     \
    F(LokNr, Integer, 0, false)                                                                                        \
    F(LokOms, String, 40, false)                                                                                       \
    F(Alarm, String, 40, false)                                                                                        \
    F(AlarmCode, Integer, 0, false)                                                                                    \
    F(OperatorOms, String, 20, false)                                                                                  \
    F(OprServ, String, 25, false)                                                                                      \
    F(TextMelding, String, 255, false)

// Two Strings of 40 and AlarmBericht of 255. statalrm's stored Alarm and Locatie differ from these
// names.
#define KUV_CALCULATED_statalrm(F)                                                                                     \
    F(AlarmNaam, String, 40, false)                                                                                    \
    F(Locatienaam, String, 40, false)                                                                                  \
    F(AlarmBericht, String, 255, false)

// ServNaam also appears in the Logboek list. The two stay apart as Tbl::Calc::Servkrs::ServNaam
// and Tbl::Calc::Logboek::ServNaam, which have different types.
#define KUV_CALCULATED_Servkrs(F) F(ServNaam, String, 20, false)

// Servicegroepnaam differs from Alarm's stored ServicegroepNummer, so the no-shared-name rule
// holds.
#define KUV_CALCULATED_Alarm(F) F(Servicegroepnaam, String, 20, false)

// Only these five tables get a Tbl::Calc struct. A table added here needs a KUV_CALCULATED_<id>
// list.
#define KUV_CALCULATED(T) T(Statlok) T(Logboek) T(statalrm) T(Servkrs) T(Alarm)

// Reuses KUV_SCHEMA_FIELD, so each constant is a TTableField<Tbl::Calc::<id>>, a type distinct
// from the stored fields of Tbl::<id>. The struct has no Table or Indexes member.
#define KUV_SCHEMA_CALCULATED(id)                                                                                      \
    struct id {                                                                                                        \
        using Self = id;                                                                                               \
        KUV_CALCULATED_##id(KUV_SCHEMA_FIELD)                                                                          \
    };

// Tbl::Calc::Statlok::Tekst: a calculated field of the Statlok view (see above).
namespace Tbl::Calc {
// Expands to five structs, in KUV_CALCULATED order.
KUV_CALCULATED(KUV_SCHEMA_CALCULATED)
} // namespace Tbl::Calc

#undef KUV_SCHEMA_CALCULATED
#undef KUV_SCHEMA_TABLE
#undef KUV_SCHEMA_INDEX
#undef KUV_SCHEMA_NAMED_FIELD
#undef KUV_SCHEMA_FIELD

namespace Tbl {
// A field list for an index order or a locate ("Lokatiecode;Alarmcode") from fields of the schema.
inline QString Keys(std::initializer_list<TSchemaField> fields)
{
    // Names are joined in the order given. An empty list gives an empty string, and a single field
    // gives its name alone.
    QString out;
    // Each argument converts to TSchemaField, so fields of different tables, calculated ones
    // included, can be mixed here with no table check.
    for (const TSchemaField &f : fields) {
        // The separator goes only between names, so Keys({Tbl::Alarm::Lokatiecode,
        // Tbl::Alarm::Alarmcode}) gives "Lokatiecode;Alarmcode", with no leading or trailing ';'.
        if (!out.isEmpty())
            out += QLatin1Char(';');
        // Name() wraps the static text without a copy; appending it copies the characters into
        // out.
        out += f.Name();
    }
    return out;
}
} // namespace Tbl
