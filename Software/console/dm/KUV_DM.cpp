/*
 * Holds the console's database session and every table cursor the forms use. MakeViews creates
 * named cursors over the data folder's tables, where several cursors may share one file under
 * different indexes. It also makes separate keyed lookup cursors, calculated fields and insert
 * guards. Create then resolves the alias to a folder and opens the start tables, recording an open
 * failure in m_couldNotOpen and m_openError instead of throwing. The filter setters only store
 * criteria that the FilterRecord methods test row by row, and the calculated-field handlers fill
 * display columns from the lookup cursors.
 */
#include "KUV_DM.h"

#include "BedienTaal.h"
#include "KuvTables.h"
#include "Log.h"
#include "TxtFile.h"
#include "settings/KuvFiles.h"
#include "settings/PlatformConfig.h"
#include "sysutils/SysUtils.h"

#include <QDir>
#include <QtGlobal>

#include "KuvClock.h"

namespace {

const QString kDemo = QStringLiteral("DEMO");

// Paths are kept with a trailing slash so that a folder name can simply be appended.
QString WithSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

} // namespace

// One entry per named cursor. member points at the TdmKuv field that receives the cursor, so a
// single loop can fill every public table pointer.
struct TdmKuv::TViewDef {
    const char *name;
    const char *table;
    const char *index; // index fields; empty = primary
    TTable *TdmKuv::*member;
};

TdmKuv::TdmKuv(const QStringList &args, QObject *parent) : QObject(parent)
{
    m_log = std::make_unique<TTextFile>();
    // MakeViews must run before TTaal is built, because TTaal takes tblTaal and tblOptie, which
    // are null until then. Create comes last, since it sets the log's file name and opens tables.
    MakeViews();
    m_taal = std::make_unique<TTaal>(tblTaal, tblOptie);
    m_logbook = std::make_unique<TLog>(*this);
    Create(args);
}

TdmKuv::~TdmKuv()
{
    // The cursors are destroyed before the database is closed, so none outlives its session.
    m_views.clear();
    m_lkServman.reset();
    m_lkLokatie.reset();
    m_lkOperator.reset();
    m_lkServgrp.reset();
    m_lkAlarmSys.reset();
    m_lkAlarmCode.reset();
    m_db.close();
}

QString TdmKuv::AliasName(const QStringList &args)
{
    // Only args[1] and args[2] are checked, without regard to case; args[0] is skipped. "demo" in
    // either gives the KUV_DEMO alias.
    for (int i = 1; i <= 2 && i < args.size(); ++i)
        if (args.at(i).toUpper() == kDemo)
            return QStringLiteral("KUV_DEMO");
    return QStringLiteral("KUV");
}

TdmKuv::TFolders TdmKuv::DeriveFolders(const QString &dataFolder)
{
    // The folder is normalised to forward slashes with a trailing slash. When DataComponent finds
    // a position, base is the path up to and including that character; otherwise base is the
    // program files folder. Wav, Img and Xml sit side by side under base.
    const QString dir = WithSlash(QDir::fromNativeSeparators(dataFolder));
    const int at = KuvFiles::DataComponent(dir);
    const QString base = at >= 0
        ? dir.left(at + 1)
        : WithSlash(PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathProgramFiles)));
    return {base + QStringLiteral("Wav"), base + QStringLiteral("Img"), base + QStringLiteral("Xml")};
}

void TdmKuv::MakeViews()
{
    static const TViewDef defs[] = {
        {"tblDnstdag", "DNSTDAG.DB", "DagindelingNummer", &TdmKuv::tblDnstdag},
        {"tblDnstkal", "DNSTKAL.DB", "Datum;ServicemanNummer;DagindelingNummer", &TdmKuv::tblDnstkal},
        {"tblLogboek", "Logboek.DB", "", &TdmKuv::tblLogboek},
        {"tblLokatie", "LOKATIE.DB", "", &TdmKuv::tblLokatie},
        {"tblOperator", "OPERATOR.DB", "", &TdmKuv::tblOperator},
        {"tblServgrp", "SERVGRP.DB", "ServiceGroepNummer", &TdmKuv::tblServgrp},
        {"tblServkrs", "SERVKRS.DB", "", &TdmKuv::tblServkrs},
        {"tblServman", "SERVMAN.DB", "", &TdmKuv::tblServman},
        {"tblOptie", "Optie.DB", "OptieNummer;VeldNummer", &TdmKuv::tblOptie},
        {"tblRepVeld", "REPVELD.DB", "ReporterID;VolgNummer", &TdmKuv::tblRepVeld},
        {"tblReporter", "REPORTER.DB", "", &TdmKuv::tblReporter},
        {"tblServOpr", "SERVOPR.DB", "", &TdmKuv::tblServOpr},
        {"tblStat24U", "STAT24U.DB", "", &TdmKuv::tblStat24U},
        {"tblMelders", "MELDERS.DB", "TypeMelder", &TdmKuv::tblMelders},
        {"tblVersion", "Version.db", "", &TdmKuv::tblVersion},
        {"tblND_Mod", "ND_Mod.DB", "", &TdmKuv::tblND_Mod},
        {"tblMail", "mail.db", "", &TdmKuv::tblMail},
        {"tblOutputs", "Outputs.db", "", &TdmKuv::tblOutputs},
        {"tblLocal", "Local.db", "", &TdmKuv::tblLocal},
        {"tblAlarm", "ALARM.DB", "Lokatiecode;Alarmcode", &TdmKuv::tblAlarm},
        {"tblTaal", "Taal.DB", "TextNummer", &TdmKuv::tblTaal},
        {"tblStatAlrm1", "statalrm.DB", "Locatie;Alarm;AlarmVolgNr", &TdmKuv::tblStatAlrm1},
        {"tblKopieAlarm", "ALARM.DB", "Lokatiecode;Alarmcode", &TdmKuv::tblKopieAlarm},
        {"tblAlarmZoek", "ALARM.DB", "Lokatiecode;Alarmcode", &TdmKuv::tblAlarmZoek},
        {"tblAlarmMap", "ALARM.DB", "AlarmSysNr", &TdmKuv::tblAlarmMap},
        {"tblKopieLokatie", "LOKATIE.DB", "Lokatiecode", &TdmKuv::tblKopieLokatie},
        {"tblLokatieDisable", "LOKATIE.DB", "Lokatiecode", &TdmKuv::tblLokatieDisable},
        {"tblServGroepMan", "SERVKRS.DB", "ServicegroepNummer;PlaatsInGroep", &TdmKuv::tblServGroepMan},
        {"tblDienstKalDag", "DNSTKAL.DB", "ServicemanNummer", &TdmKuv::tblDienstKalDag},
        {"tblDnstDagLookUp", "DNSTDAG.DB", "DagindelingNummer", &TdmKuv::tblDnstDagLookUp},
        {"tblLogBoekRep", "LOGBOEK.DB", "", &TdmKuv::tblLogBoekRep},
        {"tblNudam", "ND_Mod.DB", "Locationcode", &TdmKuv::tblNudam},
        {"tblMaps", "maps.DB", "ID", &TdmKuv::tblMaps},
        {"tbServOpr1", "SERVOPR.DB", "", &TdmKuv::tbServOpr1},
        {"tblSpeechOptions", "Optie.DB", "", &TdmKuv::tblSpeechOptions},
        {"tblSpeechWords", "Speech.DB", "", &TdmKuv::tblSpeechWords},
        {"tblAlarmDisable", "ALARM.DB", "Lokatiecode;Alarmcode", &TdmKuv::tblAlarmDisable},
        {"tblStatComDisable", "Statcomm.DB", "", &TdmKuv::tblStatComDisable},
        {"tblStatOprDisable", "Statopr.DB", "", &TdmKuv::tblStatOprDisable},
        {"tblInstel", "Instel.DB", "", &TdmKuv::tblInstel},
        {"tblLog", "Logboek.DB", "", &TdmKuv::tblLog},
        {"tblAlarmLog", "Alarm.DB", "", &TdmKuv::tblAlarmLog},
        {"tblDagindelingNaam", "DNSTDAG.DB", "", &TdmKuv::tblDagindelingNaam},
        {"tblServicemanNaam", "Servman.DB", "", &TdmKuv::tblServicemanNaam},
        {"tblServiceGroepNaam", "Servgrp.DB", "", &TdmKuv::tblServiceGroepNaam},
    };
    for (const TViewDef &def : defs) {
        auto t = std::make_unique<TTable>(&m_db, QString::fromLatin1(def.table));
        t->setName(QString::fromLatin1(def.name));
        // An empty index string keeps the table's primary order.
        if (*def.index)
            t->setIndexFieldNames(QString::fromLatin1(def.index));
        this->*def.member = t.get();
        // Names are lower-cased so that View finds a cursor without regard to case.
        m_byName[t->name().toLower()] = t.get();
        // m_views owns the cursors, so the raw pointers handed out stay valid until the destructor
        // clears it.
        m_views.push_back(std::move(t));
    }
    tbServOpr1->setReadOnly(true);
    // tblLokatie only gets its filter text, and filtering stays off until it is switched on.
    // tblStatAlrm1 is filtered at once.
    tblLokatie->setFilter(QStringLiteral("Lokatiecode > 1"));
    tblStatAlrm1->setFilter(QStringLiteral("StatRec = 1"));
    tblStatAlrm1->setFiltered(true);
    // Lookup cursors are kept apart from m_byName and m_views. Seeking on them therefore never
    // moves a cursor a form is bound to.
    auto lookup = [this](const char *table, const char *index) {
        auto t = std::make_unique<TTable>(&m_db, QString::fromLatin1(table));
        t->setIndexFieldNames(QString::fromLatin1(index));
        return t;
    };
    m_lkServman = lookup("SERVMAN.DB", "ServicemanNummer");
    m_lkLokatie = lookup("LOKATIE.DB", "Lokatiecode");
    m_lkOperator = lookup("OPERATOR.DB", "OperatorNummer");
    m_lkServgrp = lookup("SERVGRP.DB", "ServiceGroepNummer");
    m_lkAlarmSys = lookup("ALARM.DB", "AlarmSysNr");
    m_lkAlarmCode = lookup("ALARM.DB", "Lokatiecode;Alarmcode");
    AddLookups();
    AddInsertHandlers();
}

void TdmKuv::AddInsertHandlers()
{
    // With GroupInsertAllowed off, the new row is cancelled and EAbort is thrown so the insert
    // does not go ahead.
    tblServgrp->onNewRecord = [this](TTable &t) {
        if (GroupInsertAllowed)
            return;
        t.cancel();
        throw EAbort();
    };
    tblServman->onNewRecord = [this](TTable &t) {
        if (!ServmanInsertAllowed) {
            t.cancel();
            throw EAbort();
        }
        // Counted on a cursor of its own: the view is in the middle of its insert.
        TTable numbers(&m_db, QString(Tbl::Servman::Table));
        numbers.open();
        // NextServicemanNumber needs the rows in ascending number order, which this index gives.
        numbers.setIndexFieldNames(Tbl::Servman::ServicemanNummer);
        // A new serviceman takes the lowest free number and fixed defaults for the other fields.
        t.setValue(Tbl::Servman::ServicemanNummer, NextServicemanNumber(numbers));
        t.setValue(Tbl::Servman::Naam, QString());
        t.setValue(Tbl::Servman::Ziek, false);
        t.setValue(Tbl::Servman::TerugBelTijd, 10);
        t.setValue(Tbl::Servman::ReporterID, 1);
        t.setValue(Tbl::Servman::Terugbellen, 1);
        t.setValue(Tbl::Servman::InternNummer, 0);
    };
}

void TdmKuv::AddLookups()
{
    auto text = [](const char *name, int size) {
        return TFieldDef{QString::fromLatin1(name), FieldKind::String, size, false};
    };
    auto number = [](const char *name) { return TFieldDef{QString::fromLatin1(name), FieldKind::Integer, 0, false}; };
    for (TTable *log : {tblLogboek, tblLogBoekRep}) {
        log->addCalculatedField(text("ServNaam", 20));
        log->addCalculatedField(number("LokNr"));
        log->addCalculatedField(text("LokOms", 40));
        log->addCalculatedField(text("Alarm", 40));
        log->addCalculatedField(number("AlarmCode"));
        log->addCalculatedField(text("OperatorOms", 20));
        log->addCalculatedField(text("OprServ", 25));
        log->addCalculatedField(text("TextMelding", 255));
    }
    // The viewer's log view follows ShowInterfaceTexts, while the report view always passes true.
    // That choice decides whether OIText may replace the location and alarm text.
    tblLogboek->onCalcFields = [this](TTable &t) { tblLogboekCalcFields(t, *m_lkAlarmSys, ShowInterfaceTexts); };
    tblLogBoekRep->onCalcFields = [this](TTable &t) { tblLogboekCalcFields(t, *m_lkAlarmSys, true); };
    tblStatAlrm1->addCalculatedField(text("AlarmNaam", 40));
    tblStatAlrm1->addCalculatedField(text("Locatienaam", 40));
    tblStatAlrm1->addCalculatedField(text("AlarmBericht", 255));
    tblStatAlrm1->onCalcFields = [this](TTable &t) { tblStatAlrm1CalcFields(t); };
    tblServkrs->addCalculatedField(text("ServNaam", 20));
    // ServNaam is looked up by the link row's serviceman number, using that field name as the
    // table spells it.
    tblServkrs->onCalcFields = [this](TTable &t) {
        t.setFieldValue(
            t.fieldIndex(QStringLiteral("ServNaam")),
            LookupText(*m_lkServman, {t.value(QStringLiteral("ServicermanNummer"))}, QStringLiteral("Naam")));
    };
    tblAlarm->addCalculatedField(text("Servicegroepnaam", 20));
    tblAlarm->onCalcFields = [this](TTable &t) {
        t.setFieldValue(
            t.fieldIndex(QStringLiteral("Servicegroepnaam")),
            LookupText(*m_lkServgrp, {t.value(QStringLiteral("ServicegroepNummer"))}, QStringLiteral("Naam")));
    };
}

void TdmKuv::Create(const QStringList &args)
{
    // The flags are reset before the try block, so they hold even when opening fails. The filters
    // after the catch are reset only on success.
    m_couldNotOpen = false;
    SaveAfterPost = true;
    GroupInsertAllowed = true;
    ServmanInsertAllowed = true;
    try {
        m_alias = AliasName(args);
        m_dataFolder = PlatformConfig().AliasDirectory(m_alias);
        // The alias must give a folder that exists and holds a database; otherwise the failure is
        // stored as a table-not-found error.
        if (m_dataFolder.isEmpty() || !QDir(m_dataFolder).exists() || !TDatabase::existsIn(m_dataFolder))
            throw EDBEngineError(DbErr::tableNotFound, QStringLiteral("No database for alias ") + m_alias);
        // Until this runs, the log's file name is empty and WriteConsoleLog writes nothing.
        m_log->SetFileName(ConsoleLogFile());
        m_folders = DeriveFolders(m_dataFolder);
        m_db.setDirectory(m_dataFolder);
        m_db.setNetDir(m_dataFolder);
        OpenStartTables();
    } catch (const EDBEngineError &e) {
        m_couldNotOpen = true;
        m_openError = e.message();
        return;
    }
    m_alarmFilter = {};
    m_servkrsFilter = {};
    m_logRange1 = {};
    m_logRange2 = {};
}

void TdmKuv::OpenStartTables()
{
    // The session is opened before the tables. Any EDBEngineError thrown here is caught in Create.
    m_db.open();
    for (TTable *t : {tblMelders, tblOptie, tblAlarm, tblServman, tblServgrp, tblOperator, tblLokatie, tblOutputs,
                      tblLocal, tblTaal})
        t->open();
}

QString TdmKuv::ConsoleLogFile() const { return QDir(m_dataFolder).filePath(QStringLiteral("KUVBEDIEN.LOG")); }

QString TdmKuv::ConsoleLogLine(const QString &message, const QDateTime &when)
{
    // Only the first carriage return is removed, after trimming. Example: " Alarm\r\nx " becomes
    // "Alarm\nx" and is written as "KuvBedien;<date>;<time>;;;Alarm\nx;" followed by CRLF.
    QString text = message.trimmed();
    const int cr = text.indexOf(QLatin1Char('\r'));
    if (cr >= 0)
        text.remove(cr, 1);
    const QStringList fields{QStringLiteral("KuvBedien"),
                             DateToStr(when.date()),
                             TimeToStr(when.time()),
                             QString(),
                             QString(),
                             text,
                             QString()};
    return fields.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

void TdmKuv::WriteConsoleLog(const QString &message)
{
    // The m_log null check guards against a write made before the log object exists.
    if (!m_log || m_log->FileName().isEmpty())
        return;
    // Each entry is followed by an empty line, as the file has always been written; a failed write
    // is dropped (the log must never stop the console).
    m_log->Write(ConsoleLogLine(message, Now()) + QStringLiteral("\r\n"));
}

TTable *TdmKuv::View(const QString &name) const
{
    // Unknown names give nullptr rather than throwing.
    const auto it = m_byName.find(name.toLower());
    return it == m_byName.end() ? nullptr : it->second;
}

QStringList TdmKuv::ViewNames() const
{
    QStringList out;
    for (const auto &v : m_views)
        out << v->name();
    return out;
}

// --- Filters ------------------------------------------------------------------------------------

void TdmKuv::SetAlarmFilter(const QString &field, const QVariant &value) { m_alarmFilter = {field, value}; }
void TdmKuv::SetServkrsFilter(const QString &field, const QVariant &value) { m_servkrsFilter = {field, value}; }
void TdmKuv::SetLogBoekFilter(const QString &field, const QVariant &from, const QVariant &till)
{
    m_logRange1 = {field, from, till};
}
void TdmKuv::SetLogBoekFilter2(const QString &field, const QVariant &from, const QVariant &till)
{
    m_logRange2 = {field, from, till};
}
void TdmKuv::SetLogboekFilter3(const QString &field, const QVariant &value) { m_logAlarmFilter = {field, value}; }
void TdmKuv::SetLogboekFilter4(const QString &field, const QVariant &value) { m_logLocationFilter = {field, value}; }

bool TdmKuv::tblServkrsFilterRecord(TTable &t)
{
    // With no field, or a null value, every row passes.
    if (m_servkrsFilter.field.isEmpty() || m_servkrsFilter.value.isNull())
        return true;
    return t.value(m_servkrsFilter.field) == m_servkrsFilter.value;
}

bool TdmKuv::tblAlarmFilterRecord(TTable &t)
{
    if (m_alarmFilter.field.isEmpty())
        return true;
    try {
        // The row's Lokatiecode is compared as an integer with the stored value.
        return t.fieldByName(QStringLiteral("Lokatiecode")).asInteger() == m_alarmFilter.value.toInt();
    } catch (const EDBEngineError &) {
        // A row that cannot be compared is not shown.
        return false;
    }
}

bool TdmKuv::InRange(TTable &t, const TRange &range)
{
    // Both bounds are inclusive. If a comparison is unordered, such as against a null bound, it
    // counts as neither below nor above, so the row passes.
    const QVariant v = t.value(range.field);
    const auto below = QVariant::compare(v, range.from) == QPartialOrdering::Less;
    const auto above = QVariant::compare(v, range.till) == QPartialOrdering::Greater;
    return !below && !above;
}

bool TdmKuv::tblLogboekFilterRecord(TTable &t)
{
    // The date range applies only when the first range's field is exactly "Datum", and it is
    // inclusive.
    if (m_logRange1.field == QLatin1String("Datum")) {
        const QDate d = t.fieldByName(QStringLiteral("Datum")).asDate();
        if (d < m_logRange1.from.toDate() || d > m_logRange1.till.toDate())
            return false;
    }
    if (!m_logRange2.field.isEmpty() && !InRange(t, m_logRange2))
        return false;
    const QVariant sysNr = t.value(QStringLiteral("AlarmSysNr"));
    // The location test runs only when no alarm filter is set. The row's alarm is sought by
    // AlarmSysNr on the lookup cursor, and its number is remembered in m_lastLogAlarm. A row
    // without an alarm, or with one that is not found, is dropped.
    if (m_logLocationFilter.field == QLatin1String("Lokatiecode") && m_logAlarmFilter.field.isEmpty()) {
        if (sysNr.isNull() || !m_lkAlarmSys->findKey({sysNr}))
            return false;
        m_lastLogAlarm = sysNr.toInt();
        if (m_lkAlarmSys->fieldByName(QStringLiteral("Lokatiecode")).asInteger() != m_logLocationFilter.value.toInt())
            return false;
    }
    // An alarm filter value of 0 lets every alarm through.
    if (m_logAlarmFilter.field == QLatin1String("AlarmSysNr") && m_logAlarmFilter.value.toInt() != 0 &&
        sysNr.toInt() != m_logAlarmFilter.value.toInt())
        return false;
    return true;
}

// --- Calculated fields --------------------------------------------------------------------------

QString TdmKuv::LookupText(TTable &lookup, const QVariantList &key, const QString &field)
{
    // A null part of the key gives empty text without touching the cursor. The cursor is opened on
    // first use.
    for (const QVariant &v : key)
        if (v.isNull())
            return QString();
    if (!lookup.active())
        lookup.open();
    return lookup.findKey(key) ? lookup.fieldByName(field).asString() : QString();
}

void TdmKuv::tblLogboekCalcFields(TTable &t, TTable &alarms, bool viewerSetting)
{
    auto set = [&t](const char *name, const QVariant &v) {
        t.setFieldValue(t.fieldIndex(QString::fromLatin1(name)), v);
    };
    const QString serv =
        LookupText(*m_lkServman, {t.value(QStringLiteral("ServicemanNummer"))}, QStringLiteral("Naam"));
    const QString opr = LookupText(*m_lkOperator, {t.value(QStringLiteral("OperatorNummer"))}, QStringLiteral("Naam"));
    QVariant lokNr;
    QString alarm;
    QVariant alarmCode;
    const QVariant sysNr = t.value(QStringLiteral("AlarmSysNr"));
    // When AlarmSysNr is null or not found, lokNr stays null, and the location lookup below then
    // gives empty text.
    if (!sysNr.isNull()) {
        if (!alarms.active())
            alarms.open();
        if (alarms.findKey({sysNr})) {
            lokNr = alarms.value(QStringLiteral("Lokatiecode"));
            alarm = alarms.fieldByName(QStringLiteral("Omschrijving")).asString();
            alarmCode = alarms.value(QStringLiteral("AlarmCode"));
        }
    }
    const QString lokOms = LookupText(*m_lkLokatie, {lokNr}, QStringLiteral("Naam"));
    set("ServNaam", serv);
    set("LokNr", lokNr);
    set("LokOms", lokOms);
    set("Alarm", alarm);
    set("AlarmCode", alarmCode);
    set("OperatorOms", opr);
    // In the viewer the operator wins over the serviceman; the printed list does the same.
    QString oprServ;
    if (!serv.isEmpty())
        oprServ = QStringLiteral("S: ") + serv;
    if (!opr.isEmpty())
        oprServ = QStringLiteral("O: ") + opr;
    set("OprServ", oprServ);
    const QString oiText = t.fieldByName(QStringLiteral("OIText")).asString();
    set("TextMelding",
        !oiText.trimmed().isEmpty() && viewerSetting ? oiText : lokOms.trimmed() + QLatin1Char('.') + alarm.trimmed());
}

void TdmKuv::tblStatAlrm1CalcFields(TTable &t)
{
    // Uses the two-field key Locatie and Alarm against the lookup indexed on Lokatiecode and
    // Alarmcode.
    const QString alarmNaam =
        LookupText(*m_lkAlarmCode, {t.value(QStringLiteral("Locatie")), t.value(QStringLiteral("Alarm"))},
                   QStringLiteral("Omschrijving"));
    const QString locatieNaam = LookupText(*m_lkLokatie, {t.value(QStringLiteral("Locatie"))}, QStringLiteral("Naam"));
    t.setFieldValue(t.fieldIndex(QStringLiteral("AlarmNaam")), alarmNaam);
    t.setFieldValue(t.fieldIndex(QStringLiteral("Locatienaam")), locatieNaam);
    const QString oiText = t.fieldByName(QStringLiteral("OIText")).asString();
    // Unlike the log views, a non-blank OIText always wins here.
    t.setFieldValue(t.fieldIndex(QStringLiteral("AlarmBericht")),
                    !oiText.trimmed().isEmpty() ? oiText
                                                : locatieNaam.trimmed() + QLatin1Char('.') + alarmNaam.trimmed());
}

// --- Servicemen and day schedules ---------------------------------------------------------------

int TdmKuv::NextServicemanNumber(TTable &servman)
{
    // Rows must come in ascending order; the first gap is returned. Numbers 1, 2, 4 give 3,
    // numbers 2, 3 give 1, numbers 1, 2, 3 give 4, and an empty table gives 1.
    int previous = 0;
    int current = 0;
    for (servman.first(); !servman.eof(); servman.next()) {
        previous = current;
        current = servman.fieldByName(QStringLiteral("ServicemanNummer")).asInteger();
        if (current - previous >= 2)
            return previous + 1;
    }
    return current + 1;
}

bool TdmKuv::SetTimeFieldText(TTable &t, const QString &field, const QString &text)
{
    // QTime cannot hold 24:00, so end of day is stored as 23:59:59.950.
    if (text.trimmed() == QLatin1String("24:00:00")) {
        t.fieldByName(field).setValue(QTime(23, 59, 59, 950));
        return true;
    }
    // The console's time format ("h:mm:ss", seconds optional).
    QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    if (!time.isValid())
        return false;
    t.fieldByName(field).setValue(time);
    return true;
}
