#include "KuvSchema.h"

#include <stdexcept>

namespace {

using K = FieldKind;

enum IndexOption : unsigned {
    NoOptions = 0,
    Primary = 1, // a primary index is always unique as well
    Unique = 2,
    CaseInsensitive = 4,
    Descending = 8,
};

constexpr bool Required = true;

struct TSchemaTable {
    QString fileName; // as the schema spells it, extension included
    TTableDef def;
};

TIndexDef idx(const char *name, const char *fields, unsigned options)
{
    TIndexDef i;
    i.name = QString::fromLatin1(name);
    i.fields = TIndexDef::splitFields(QString::fromLatin1(fields));
    i.primary = options & Primary;
    i.unique = (options & (Primary | Unique)) != 0;
    i.caseInsensitive = options & CaseInsensitive;
    i.descending = options & Descending;
    return i;
}

TSchemaTable table(const char *fileName, QList<TFieldDef> fields, QList<TIndexDef> indexes = {})
{
    TSchemaTable t;
    t.fileName = QString::fromLatin1(fileName);
    t.def.name = tableBaseName(t.fileName);
    t.def.fields = std::move(fields);
    t.def.indexes = std::move(indexes);
    return t;
}

// Index fields keep the schema's spelling even where it differs in case from the field
// ("prioriteit;timestamp", "Servicemannummer", "id"): names are matched without regard to case.
QList<TSchemaTable> buildSchema()
{
    return {
        table("Alarm.DB",
              {
                  {"AlarmSysNr", K::AutoInc},
                  {"Lokatiecode", K::SmallInt},
                  {"Alarmcode", K::SmallInt},
                  {"Omschrijving", K::String, 40},
                  {"AlarmType", K::SmallInt},
                  {"Operatormelding", K::SmallInt},
                  {"LokaalAlarm", K::SmallInt},
                  {"Oproep", K::SmallInt},
                  {"ServicegroepNummer", K::SmallInt},
                  {"AantalMensen", K::SmallInt},
                  {"status_tonen", K::SmallInt},
                  {"status_rust", K::SmallInt},
                  {"status_verwijder", K::SmallInt},
                  {"rustmelding", K::SmallInt},
                  {"mapSherm", K::Integer},
                  {"mapX", K::Integer},
                  {"mapY", K::Integer},
                  {"mail_id", K::Integer},
                  {"AnnuleerBijRust", K::SmallInt},
                  {"UseLocalAlarm", K::SmallInt},
                  {"LocalID", K::SmallInt},
                  {"OutputAddress", K::String, 6},
                  {"UseCallDelay", K::SmallInt},
                  {"CallDelay", K::SmallInt},
                  {"DisableDuration", K::SmallInt},
                  {"DisableActive", K::SmallInt},
                  {"DisableUntil", K::DateTime},
              },
              {
                  idx("tblAlatmIndex1", "AlarmSysNr", Primary | Unique),
                  idx("Alarm", "Lokatiecode;Alarmcode", Unique | CaseInsensitive),
              }),
        table("Bericht.DB",
              {
                  {"receiver", K::String, 8},
                  {"sender", K::String, 8},
                  {"message", K::String, 50},
                  {"timestamp", K::DateTime},
              }),
        table("dde.DB",
              {
                  {"Application", K::String, 80},
                  {"Topic", K::String, 80},
                  {"Item", K::String, 80},
                  {"SendToYours", K::Boolean},
                  {"ProcesAlarm", K::Boolean},
                  {"LB_Callback", K::Boolean},
                  {"LB_Fields", K::String, 80},
                  {"sendVNR", K::Boolean},
              }),
        table("DNSTDAG.DB",
              {
                  {"DagindelingNummer", K::SmallInt},
                  {"Naam", K::String, 40},
                  {"1eLijnActief", K::Boolean},
                  {"1eLijnStart", K::Time},
                  {"1eLijnStop", K::Time},
                  {"2eLijnActief", K::Boolean},
                  {"2eLijnStart", K::Time},
                  {"2eLijnStop", K::Time},
              },
              {
                  idx("tblDnstDagIndex1", "DagindelingNummer", Primary | Unique),
              }),
        table("DNSTKAL.DB",
              {
                  {"Datum", K::Date},
                  {"ServicemanNummer", K::SmallInt},
                  {"DagindelingNummer", K::SmallInt},
              },
              {
                  idx("tblDnstKalIndex1", "Datum;ServicemanNummer;DagindelingNummer", Primary | Unique),
                  idx("Datumkey", "Datum", CaseInsensitive),
                  idx("DagindelingNummer", "DagindelingNummer", NoOptions),
                  idx("Servicemannummer", "Servicemannummer", NoOptions),
              }),
        table("Instel.DB",
              {
                  {"AlarmVolgnummer", K::Integer},
              }),
        table("Logboek.DB",
              {
                  {"RecordNo", K::AutoInc},
                  {"Datum", K::Date},
                  {"Tijd", K::Time},
                  {"AlarmVolgnummer", K::SmallInt},
                  {"AlarmSysNr", K::Integer},
                  {"ServicemanNummer", K::SmallInt},
                  {"OperatorNummer", K::SmallInt},
                  {"SysActieNummer", K::SmallInt},
                  {"Gebeurtenis", K::String, 40},
                  {"Memo", K::Memo, 120},
                  {"OIText", K::String, 80},
              },
              {
                  idx("tblLogboekIndex1", "RecordNo", Primary | Unique),
                  idx("Logboek", "RecordNo;Datum;Tijd;AlarmVolgnummer", Unique | CaseInsensitive),
                  idx("descendindex", "Datum;Tijd;AlarmVolgnummer", Descending | CaseInsensitive),
                  idx("AlarmSysNr", "AlarmSysNr", NoOptions),
              }),
        table("Lokatie.DB",
              {
                  {"Lokatiecode", K::SmallInt},
                  {"Naam", K::String, 40},
                  {"Adres", K::String, 50},
                  {"Plaats", K::String, 50},
                  {"TelNumLokatie", K::String, 20},
                  {"TelNumMelder", K::String, 20},
                  {"TypeMelder", K::SmallInt},
                  {"Memo", K::Memo, 120},
                  {"Mail_cc", K::String, 50},
                  {"InOnderhoud", K::SmallInt},
              },
              {
                  idx("tblLokatieIndex1", "Lokatiecode", Primary | Unique),
                  idx("NaamIndex", "Naam", CaseInsensitive),
              }),
        table("Meld_Buf.DB",
              {
                  {"VolgNummer", K::SmallInt},
                  {"Lokatiecode", K::String, 50},
                  {"Alarmcode", K::String, 50},
                  {"Alarmtype", K::String, 50},
                  {"Waarde", K::String, 50},
                  {"Tekst", K::String, 255},
                  {"AlarmVolg", K::SmallInt},
                  {"Prioriteit", K::SmallInt},
                  {"Timestamp", K::DateTime},
              },
              {
                  idx("tblMeld_BufIndex1", "VolgNummer", Primary | Unique),
                  idx("prio", "prioriteit;timestamp", NoOptions),
              }),
        table("MELDERS.DB",
              {
                  {"TypeMelder", K::SmallInt},
                  {"MelderNaam", K::String, 20},
              },
              {
                  idx("tblMeldersIndex1", "TypeMelder", Primary | Unique),
              }),
        table("ND_Mod.DB",
              {
                  {"Locationcode", K::SmallInt, 0, Required},
                  {"Address", K::SmallInt, 0, Required},
                  {"Model", K::SmallInt},
                  {"Error", K::SmallInt},
                  {"Data", K::Integer},
                  {"LastData", K::Integer},
                  {"ND", K::Integer},
                  {"LND", K::Integer},
                  {"C", K::Integer},
                  {"DMM_Address", K::SmallInt},
                  {"PortNr", K::Integer},
                  {"DD", K::Integer},
                  {"LDD", K::Integer},
                  {"Values", K::String, 60},
                  {"Matrix", K::String, 1},
                  {"Repeat", K::Integer},
              },
              {
                  idx("tblND_ModIndex1", "Locationcode", Primary | Unique),
                  idx("Dupline", "Address;Matrix", NoOptions),
              }),
        table("ND_Input.DB",
              {
                  {"ID", K::AutoInc},
                  {"Address", K::SmallInt},
                  {"Input", K::SmallInt},
                  {"DelaySecs", K::Integer},
                  {"LastChange", K::DateTime},
                  {"LastState", K::SmallInt},
                  {"CurrentState", K::SmallInt},
                  {"CurrentValue", K::Float},
                  {"Unit", K::String, 25},
                  {"Lower_in", K::Float},
                  {"Lower_out", K::Float},
                  {"Upper_in", K::Float},
                  {"Upper_out", K::Float},
                  {"TranslatedValue", K::Float},
                  {"Alarm_Lower", K::Float},
                  {"Alarm_Upper", K::Float},
                  {"ringbuffer", K::String, 255},
                  {"LastSent", K::DateTime},
                  {"RepeatMins", K::Integer},
                  {"NC", K::Boolean},
              },
              {
                  idx("tblND_inputIndex1", "ID", Primary | Unique),
                  idx("Modules", "Address;Input", Unique | CaseInsensitive),
              }),
        table("Operator.DB",
              {
                  {"OperatorNummer", K::SmallInt},
                  {"Naam", K::String, 20},
                  {"Bevoegdheden", K::Integer},
                  // Holds the salted slow hash of the password (crypto_pwhash_str output, up to 128
                  // characters), never the password itself; 15 characters could not hold it.
                  {"Wachtwoord", K::String, 128},
              },
              {
                  idx("tblOperatorIndex1", "OperatorNummer", Primary | Unique),
                  idx("indNaam", "Naam", Unique | CaseInsensitive),
              }),
        table("Optie.DB",
              {
                  {"OptieNummer", K::SmallInt},
                  {"VeldNummer", K::SmallInt},
                  {"DataVeldNummeriek", K::Integer},
                  {"DataVeldAlpha", K::String, 255},
              },
              {
                  idx("tblOptieIndex1", "OptieNummer;VeldNummer", Primary | Unique),
              }),
        table("REPORTER.DB",
              {
                  {"ReporterID", K::Integer},
                  {"ReporterNaam", K::String, 20},
                  {"ReporterType", K::SmallInt},
                  {"Prefered", K::SmallInt},
                  {"Backup", K::SmallInt},
              },
              {
                  idx("tblReporterIndex1", "ReporterID", Primary | Unique),
              }),
        table("REPVELD.DB",
              {
                  {"ReporterID", K::Integer},
                  {"VolgNummer", K::SmallInt},
                  {"VeldNaam", K::String, 20},
                  {"SchermNummer", K::SmallInt},
                  {"VeldType", K::SmallInt},
                  {"Fixed", K::String, 40},
              },
              {
                  idx("tblRepVeldIndex1", "ReporterID;VolgNummer", Primary | Unique),
              }),
        table("Servgrp.DB",
              {
                  {"ServiceGroepNummer", K::SmallInt},
                  {"Naam", K::String, 20},
                  {"OproepVolgorde", K::SmallInt},
              },
              {
                  idx("tblServGrpIndex1", "ServiceGroepNummer", Primary | Unique),
                  idx("NaamIndx", "Naam", CaseInsensitive),
              }),
        table("Servkrs.DB",
              {
                  {"ServicegroepNummer", K::SmallInt},
                  {"ServicermanNummer", K::SmallInt},
                  {"PlaatsInGroep", K::SmallInt},
              },
              {
                  idx("tblServKrsIndex1", "ServicegroepNummer;ServicermanNummer", Primary | Unique),
                  idx("NaamGroep", "ServicermanNummer;ServicegroepNummer", CaseInsensitive),
                  idx("GroepPlaats", "ServicegroepNummer;PlaatsInGroep", CaseInsensitive),
              }),
        table("Servman.DB",
              {
                  {"ServicemanNummer", K::SmallInt},
                  {"Naam", K::String, 20},
                  {"Adres", K::String, 20},
                  {"Plaats", K::String, 20},
                  {"Telnummer", K::String, 20},
                  {"OproepNummer", K::String, 20},
                  {"Memo", K::Memo, 120},
                  {"Ziek", K::Boolean},
                  {"ReporterID", K::Integer},
                  {"TerugBelTijd", K::SmallInt},
                  {"Terugbellen", K::SmallInt},
                  {"InternNummer", K::SmallInt},
              },
              {
                  idx("tblServManIndex1", "ServicemanNummer", Primary | Unique),
              }),
        table("Servopr.DB",
              {
                  {"ServicemanNummer", K::SmallInt},
                  {"Schermnummer", K::SmallInt},
                  {"Schermdata", K::String, 40},
              },
              {
                  idx("tblServOprIndex1", "ServicemanNummer;Schermnummer", Primary | Unique),
              }),
        table("Stat24u.DB",
              {
                  {"Lokatiecode", K::SmallInt},
                  {"AlarmCode", K::SmallInt},
                  {"24uurOk", K::Boolean},
              },
              {
                  idx("tblStat24UIndex1", "Lokatiecode;AlarmCode", Primary | Unique),
              }),
        table("statalrm.DB",
              {
                  {"Record", K::AutoInc},
                  {"AlarmVolgNr", K::SmallInt},
                  {"StatMeld", K::SmallInt},
                  {"StatTekst", K::String, 20},
                  {"Locatie", K::SmallInt},
                  {"Alarm", K::SmallInt},
                  {"StatRec", K::SmallInt},
                  {"StatAlarm", K::SmallInt},
                  {"Datum", K::Date},
                  {"Tijd", K::Time},
                  {"OIText", K::String, 80},
                  {"AlarmSysNr", K::Integer},
              },
              {
                  idx("tblStatAlrmIndex1", "Record", Primary | Unique),
                  idx("DatumTijd", "Datum;Tijd;Alarm", CaseInsensitive),
                  idx("datetimecode", "Locatie;Alarm;Datum;Tijd", Descending | CaseInsensitive),
                  idx("IndAlarm", "Locatie;Alarm;AlarmVolgNr", CaseInsensitive),
                  idx("indTekst", "OIText", CaseInsensitive),
                  idx("AlarmSysNr", "AlarmSysNr", NoOptions),
              }),
        table("Statcomm.DB",
              {
                  {"Index", K::AutoInc},
                  {"Priority", K::SmallInt},
                  {"AlarmVolgnummer", K::SmallInt},
                  {"ServicemanNummer", K::SmallInt},
                  {"Lokatiecode", K::SmallInt},
                  {"Alarmcode", K::SmallInt},
                  {"State", K::SmallInt},
                  {"OIText", K::String, 80},
                  {"RustMelding", K::SmallInt},
                  {"TimeOutTimer", K::SmallInt},
                  {"TimeOutStamp", K::DateTime},
                  {"MarkedForCancelation", K::SmallInt},
              },
              {
                  idx("tblStatCommIndex1", "Index", Primary | Unique),
                  idx("indPriority", "Priority", CaseInsensitive),
              }),
        table("Statlok.DB",
              {
                  {"AlarmVolgnummer", K::SmallInt},
                  {"Datum", K::Date},
                  {"Tijd", K::Time},
                  {"AlarmSysNummer", K::Integer},
                  {"Memo", K::Memo, 120},
                  {"OIText", K::String, 80},
              },
              {
                  idx("tblStatLokIndex1", "AlarmVolgnummer", Primary | Unique),
              }),
        table("Statopr.DB",
              {
                  {"RecNr", K::AutoInc},
                  {"AlarmVolgNummer", K::SmallInt},
                  {"Datum", K::Date},
                  {"Tijd", K::Time},
                  {"Lokatiecode", K::SmallInt},
                  {"Alarmcode", K::SmallInt},
                  {"AlarmType", K::SmallInt},
                  {"OproepState", K::Integer},
                  {"ServicemanNummer", K::SmallInt},
                  {"RetryCounter", K::SmallInt},
                  {"TimeOutTimer", K::Integer},
                  {"Gebeld", K::SmallInt},
                  {"Gemeld", K::SmallInt},
                  {"Gestapt1", K::SmallInt},
                  {"Stepped1", K::SmallInt},
                  {"Gestapt2", K::SmallInt},
                  {"Stepped2", K::SmallInt},
                  {"LokATimer", K::SmallInt},
                  {"GroepsGrootte", K::SmallInt},
                  {"Cyclic", K::Boolean},
                  {"LogboekVolgnummer", K::SmallInt},
                  {"OIText", K::String, 80},
              },
              {
                  idx("tblStatOprIndex1", "RecNr", Primary | Unique),
                  idx("indVolgNummer", "AlarmVolgNummer", CaseInsensitive),
              }),
        table("StatRust.DB",
              {
                  {"AlarmSysNr", K::Integer},
                  {"ServiceManNr", K::SmallInt},
                  {"Status", K::SmallInt},
                  {"Bericht", K::String, 80},
                  {"VolgNummer", K::SmallInt},
              },
              {
                  idx("tblStatRustIndex1", "AlarmSysNr;ServiceManNr", Primary | Unique),
                  idx("statrust", "AlarmSysNr;ServiceManNr", CaseInsensitive),
              }),
        table("Taal.DB",
              {
                  {"Dutch", K::String, 80},
                  {"TextNummer", K::SmallInt},
                  {"Lengte", K::SmallInt},
                  {"Type", K::SmallInt},
                  {"English", K::String, 80},
                  {"French", K::String, 80},
                  {"German", K::String, 80},
              },
              {
                  idx("tblTaalIndex1", "Dutch", Primary | Unique),
                  idx("idxDutchTekst", "Dutch", CaseInsensitive),
                  idx("NummerIndex", "TextNummer", CaseInsensitive),
              }),
        table("Version.DB",
              {
                  {"ModuleNaam", K::String, 20},
                  {"VersionInfo", K::Memo, 120},
              }),
        table("WebUser.db",
              {
                  {"UserNr", K::AutoInc},
                  {"UserNaam", K::String, 20},
                  {"UserPass", K::String, 20},
              },
              {
                  idx("tblWebUserIndex1", "UserNr", Primary | Unique),
                  idx("naam", "UserNaam", Unique | CaseInsensitive),
              }),
        table("WebLok.db",
              {
                  {"wlID", K::AutoInc},
                  {"Lokatiecode", K::SmallInt},
                  {"UserNummer", K::SmallInt},
              },
              {
                  idx("tblWebLokIndex1", "wlID", Primary | Unique),
              }),
        table("maps.DB",
              {
                  {"ID", K::AutoInc},
                  {"naam", K::String, 50},
                  {"nivo", K::SmallInt},
                  {"x", K::Integer},
                  {"y", K::Integer},
              },
              {
                  idx("naam", "id", Primary | Unique),
              }),
        table("mail.db",
              {
                  {"ID", K::AutoInc},
                  {"Naam", K::String, 20},
                  {"Adressen", K::Memo},
                  {"Onderwerp", K::String, 80},
                  {"Koptekst", K::Memo},
                  {"Loc_Adres", K::Boolean},
                  {"Loc_telefoon", K::Boolean},
                  {"Loc_memo", K::Boolean},
                  {"Rep_ontv", K::Boolean},
                  {"Rep_herst", K::Boolean},
                  {"Rep_operator", K::Boolean},
                  {"Rep_op_bev", K::Boolean},
                  {"Rep_proces", K::Boolean},
                  {"Rep_oproep", K::Boolean},
                  {"Rep_sm_bev", K::Boolean},
                  {"Rep_mislukt", K::Boolean},
                  {"Rep_opr_einde", K::Boolean},
                  {"Voormelding", K::Boolean},
              },
              {
                  idx("id", "id", Primary | Unique),
                  idx("Naam", "Naam", NoOptions),
              }),
        table("MailLog.db",
              {
                  {"ID", K::AutoInc},
                  {"VolgNr", K::Integer},
                  {"Profiel", K::Integer},
                  {"Status_Datum", K::DateTime},
                  {"voormelding", K::Integer},
                  {"namelding", K::Integer},
                  {"rapport", K::Integer},
              },
              {
                  idx("ID", "ID", Primary | Unique),
                  idx("status_datum", "status_datum", NoOptions),
                  idx("volgnr", "VolgNr", NoOptions),
              }),
        table("Speech.DB",
              {
                  {"Word", K::String, 30},
                  {"Pronunciation", K::String, 60},
              }),
        table("Loc_Out.DB",
              {
                  {"Address", K::String, 6},
                  {"Type", K::SmallInt},
                  {"PulseDelay", K::SmallInt},
                  {"State", K::SmallInt},
                  {"TimeStamp", K::DateTime},
              },
              {
                  idx("tblLoc_OutIndex1", "Address", Primary | Unique),
              }),
        table("Local.db",
              {
                  {"LocalID", K::SmallInt},
                  {"Name", K::String, 40},
                  {"Address", K::String, 50},
                  {"City", K::String, 50},
                  {"Memo", K::Memo, 120},
              },
              {
                  idx("tblLocalIndex1", "LocalID", Primary | Unique),
              }),
        table("Outputs.DB",
              {
                  {"Address", K::String, 6},
                  {"LocalID", K::SmallInt},
                  {"Type", K::SmallInt},
                  {"PulseDelay", K::SmallInt},
                  {"State", K::SmallInt},
                  {"Synchonized", K::SmallInt},
                  {"WeekHoursD1", K::Integer},
                  {"WeekHoursD2", K::Integer},
                  {"WeekHoursD3", K::Integer},
                  {"WeekHoursD4", K::Integer},
                  {"WeekHoursD5", K::Integer},
                  {"WeekHoursD6", K::Integer},
                  {"WeekHoursD7", K::Integer},
                  {"Description", K::String, 40},
                  {"Memo", K::Memo, 140},
              }),
    };
}

const QList<TSchemaTable> &schema()
{
    static const QList<TSchemaTable> tables = buildSchema();
    return tables;
}

// Position of a table in schema order, or -1.
qsizetype position(const QString &tableName)
{
    const QString base = tableBaseName(tableName);
    if (base.isEmpty())
        return -1;
    const QList<TSchemaTable> &tables = schema();
    for (qsizetype i = 0; i < tables.size(); ++i)
        if (tables[i].def.name.compare(base, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

const QList<TTableDef> &TKuvSchema::Definitions()
{
    static const QList<TTableDef> defs = [] {
        QList<TTableDef> out;
        for (const TSchemaTable &t : schema())
            out << t.def;
        return out;
    }();
    return defs;
}

const TTableDef *TKuvSchema::Find(const QString &tableName)
{
    const qsizetype i = position(tableName);
    return i < 0 ? nullptr : &Definitions()[i];
}

const TTableDef &TKuvSchema::Def(const QString &tableName)
{
    if (const TTableDef *d = Find(tableName))
        return *d;
    throw std::out_of_range("table not in the schema: " + tableName.toStdString());
}

QString TKuvSchema::FileName(const QString &tableName)
{
    const qsizetype i = position(tableName);
    return i < 0 ? QString() : schema()[i].fileName;
}
