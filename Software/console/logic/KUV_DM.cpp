/*
 * Builds the console's data module on the alias database. The constructor makes the typed views
 * and registers them by lower-case name, makes separate lookup cursors, and attaches
 * calculated-field and insert handlers. It then makes the language and logbook objects, and last
 * runs Create, which picks the alias, checks the data folder and opens the start tables. An
 * EDBEngineError during Create is caught and kept as CouldNotOpen with its message, so the object
 * still exists with its views closed. The record filters read state that the Set*Filter methods
 * store, and the calculated fields search the lookup cursors so the views that forms move keep
 * their position.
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

// Arguments are upper-cased before they are compared, so "demo" also matches.
const QString kDemo = QStringLiteral("DEMO");

// Adds a trailing slash so that a prefix cut from it and a folder name appended to it join
// correctly, for example "/srv/kuv/data" becomes "/srv/kuv/data/".
QString WithSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

} // namespace

// The view stays owned by m_views; the member pointer and the map entry point at the same object,
// which moving the unique_ptr does not relocate. An empty index leaves the view's own order
// untouched.
template <class TView>
void TdmKuv::AddView(TView *&member, const char *name, typename TView::Fields index)
{
    auto t = std::make_unique<TView>(&m_db);
    t->setName(QString::fromLatin1(name));
    if (index.size() > 0)
        t->setIndexFieldNames(index);
    member = t.get();
    m_byName[t->name().toLower()] = t.get();
    m_views.push_back(std::move(t));
}

// The order matters: TTaal receives tblTaal and tblOptie, so MakeViews must run first. Create
// comes last, so the views, cursors and handlers exist even when opening fails.
TdmKuv::TdmKuv(const QStringList &args, QObject *parent) : QObject(parent)
{
    m_log = std::make_unique<TTextFile>();
    MakeViews();
    m_taal = std::make_unique<TTaal>(tblTaal, tblOptie);
    m_logbook = std::make_unique<TLog>(*this);
    Create(args);
}

// The views and lookup cursors were made on m_db, so they are released before it is closed.
TdmKuv::~TdmKuv()
{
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
    // Only args[1] and args[2] are checked, because args[0] is the program. For example, {"prog",
    // "x", "Demo"} gives KUV_DEMO, but DEMO as the third argument is ignored.
    for (int i = 1; i <= 2 && i < args.size(); ++i)
        if (args.at(i).toUpper() == kDemo)
            return QStringLiteral("KUV_DEMO");
    return QStringLiteral("KUV");
}

TdmKuv::TFolders TdmKuv::DeriveFolders(const QString &dataFolder)
{
    // When a data component is found, base keeps dir up to and including position at. Otherwise
    // base is the program folder from PlatformConfig with a trailing slash added.
    const QString dir = WithSlash(QDir::fromNativeSeparators(dataFolder));
    const int at = KuvFiles::DataComponent(dir);
    const QString base = at >= 0
        ? dir.left(at + 1)
        : WithSlash(PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathProgramFiles)));
    return {base + QStringLiteral("Wav"), base + QStringLiteral("Img"), base + QStringLiteral("Xml")};
}

void TdmKuv::MakeViews()
{
    using A = Tbl::Alarm;
    // The key is the location code followed by the alarm code; four views and m_lkAlarmCode share
    // it.
    const TTableOf<A>::Fields alarmKey{A::Lokatiecode, A::Alarmcode};
    AddView(tblDnstdag, "tblDnstdag", {Tbl::DNSTDAG::DagindelingNummer});
    AddView(tblDnstkal, "tblDnstkal",
            {Tbl::DNSTKAL::Datum, Tbl::DNSTKAL::ServicemanNummer, Tbl::DNSTKAL::DagindelingNummer});
    AddView(tblLogboek, "tblLogboek");
    AddView(tblLokatie, "tblLokatie");
    AddView(tblOperator, "tblOperator");
    AddView(tblServgrp, "tblServgrp", {Tbl::Servgrp::ServiceGroepNummer});
    AddView(tblServkrs, "tblServkrs");
    AddView(tblServman, "tblServman");
    AddView(tblOptie, "tblOptie", {Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer});
    AddView(tblRepVeld, "tblRepVeld", {Tbl::REPVELD::ReporterID, Tbl::REPVELD::VolgNummer});
    AddView(tblReporter, "tblReporter");
    AddView(tblServOpr, "tblServOpr");
    AddView(tblStat24U, "tblStat24U");
    AddView(tblMelders, "tblMelders", {Tbl::MELDERS::TypeMelder});
    AddView(tblVersion, "tblVersion");
    AddView(tblND_Mod, "tblND_Mod");
    AddView(tblMail, "tblMail");
    AddView(tblOutputs, "tblOutputs");
    AddView(tblLocal, "tblLocal");
    AddView(tblAlarm, "tblAlarm", alarmKey);
    AddView(tblTaal, "tblTaal", {Tbl::Taal::TextNummer});
    AddView(tblStatAlrm1, "tblStatAlrm1", {Tbl::statalrm::Locatie, Tbl::statalrm::Alarm, Tbl::statalrm::AlarmVolgNr});
    AddView(tblKopieAlarm, "tblKopieAlarm", alarmKey);
    AddView(tblAlarmZoek, "tblAlarmZoek", alarmKey);
    AddView(tblAlarmMap, "tblAlarmMap", {A::AlarmSysNr});
    AddView(tblKopieLokatie, "tblKopieLokatie", {Tbl::Lokatie::Lokatiecode});
    AddView(tblLokatieDisable, "tblLokatieDisable", {Tbl::Lokatie::Lokatiecode});
    AddView(tblServGroepMan, "tblServGroepMan", {Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep});
    AddView(tblDienstKalDag, "tblDienstKalDag", {Tbl::DNSTKAL::ServicemanNummer});
    AddView(tblDnstDagLookUp, "tblDnstDagLookUp", {Tbl::DNSTDAG::DagindelingNummer});
    AddView(tblLogBoekRep, "tblLogBoekRep");
    AddView(tblNudam, "tblNudam", {Tbl::ND_Mod::Locationcode});
    AddView(tblMaps, "tblMaps", {Tbl::maps::ID});
    AddView(tbServOpr1, "tbServOpr1");
    AddView(tblSpeechOptions, "tblSpeechOptions");
    AddView(tblSpeechWords, "tblSpeechWords");
    AddView(tblAlarmDisable, "tblAlarmDisable", alarmKey);
    AddView(tblStatComDisable, "tblStatComDisable");
    AddView(tblStatOprDisable, "tblStatOprDisable");
    AddView(tblInstel, "tblInstel");
    AddView(tblLog, "tblLog");
    AddView(tblAlarmLog, "tblAlarmLog");
    AddView(tblDagindelingNaam, "tblDagindelingNaam");
    AddView(tblServicemanNaam, "tblServicemanNaam");
    AddView(tblServiceGroepNaam, "tblServiceGroepNaam");
    // tblLokatie only receives its filter expression here (location codes above 1), while
    // tblStatAlrm1's filter, which keeps rows with StatRec 1, is also switched on.
    tbServOpr1->setReadOnly(true);
    tblLokatie->setFilter(Tbl::Gt(Tbl::Lokatie::Lokatiecode, 1));
    tblStatAlrm1->setFilter(Tbl::Eq(Tbl::statalrm::StatRec, 1));
    tblStatAlrm1->setFiltered(true);
    // Each cursor is made with the element type of its unique_ptr and given its index, but it is
    // not opened; LookupText and tblLogboekCalcFields open it on first use.
    auto lookup = [this](auto &cursor, const auto &index) {
        cursor = std::make_unique<typename std::remove_reference_t<decltype(cursor)>::element_type>(&m_db);
        cursor->setIndexFieldNames(index);
    };
    lookup(m_lkServman, Tbl::Servman::ServicemanNummer);
    lookup(m_lkLokatie, Tbl::Lokatie::Lokatiecode);
    lookup(m_lkOperator, Tbl::Operator::OperatorNummer);
    lookup(m_lkServgrp, Tbl::Servgrp::ServiceGroepNummer);
    lookup(m_lkAlarmSys, A::AlarmSysNr);
    lookup(m_lkAlarmCode, alarmKey);
    AddLookups();
    AddInsertHandlers();
}

void TdmKuv::AddInsertHandlers()
{
    // While inserts are not allowed, the new record is cancelled and EAbort stops the insert.
    tblServgrp->onNewRecord = [this](TTable &t) {
        if (GroupInsertAllowed)
            return;
        t.cancel();
        throw EAbort();
    };
    tblServman->onNewRecord = [this](TTable &) {
        TTableOf<Tbl::Servman> &t = *tblServman;
        if (!ServmanInsertAllowed) {
            t.cancel();
            throw EAbort();
        }
        // Counted on a cursor of its own: the view is in the middle of its insert.
        TTableOf<Tbl::Servman> numbers(&m_db);
        numbers.open();
        numbers.setIndexFieldNames(Tbl::Servman::ServicemanNummer);
        // NextServicemanNumber walks the rows in index order, so the cursor must be ordered by
        // ServicemanNummer to find a gap.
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
    using CalcLog = Tbl::Calc::Logboek;
    // Both logbook views get the same eight calculated fields. tblLogboek reads ShowInterfaceTexts
    // at each calculation, while tblLogBoekRep always passes true, so its TextMelding uses OIText
    // whenever OIText holds text.
    for (TLogboekView *log : {tblLogboek, tblLogBoekRep})
        for (const TSchemaField &f : {CalcLog::ServNaam, CalcLog::LokNr, CalcLog::LokOms, CalcLog::Alarm,
                                      CalcLog::AlarmCode, CalcLog::OperatorOms, CalcLog::OprServ, CalcLog::TextMelding})
            log->addCalculatedField(f.Def());
    // Each event is raised by the view it is set on.
    tblLogboek->onCalcFields = [this](TTable &) { tblLogboekCalcFields(*tblLogboek, ShowInterfaceTexts); };
    tblLogBoekRep->onCalcFields = [this](TTable &) { tblLogboekCalcFields(*tblLogBoekRep, true); };
    tblStatAlrm1->addCalculatedField(Tbl::Calc::statalrm::AlarmNaam.Def());
    tblStatAlrm1->addCalculatedField(Tbl::Calc::statalrm::Locatienaam.Def());
    tblStatAlrm1->addCalculatedField(Tbl::Calc::statalrm::AlarmBericht.Def());
    tblStatAlrm1->onCalcFields = [this](TTable &) { tblStatAlrm1CalcFields(*tblStatAlrm1); };
    tblServkrs->addCalculatedField(Tbl::Calc::Servkrs::ServNaam.Def());
    // The serviceman name is looked up on m_lkServman; a missing or null number gives an empty
    // name.
    tblServkrs->onCalcFields = [this](TTable &) {
        TServkrsView &t = *tblServkrs;
        t.setValue(Tbl::Calc::Servkrs::ServNaam,
                   LookupText(*m_lkServman, {t.value(Tbl::Servkrs::ServicermanNummer)}, Tbl::Servman::Naam));
    };
    tblAlarm->addCalculatedField(Tbl::Calc::Alarm::Servicegroepnaam.Def());
    // The group name comes from m_lkServgrp in the same way, so the alarm view's own group
    // position is not moved.
    tblAlarm->onCalcFields = [this](TTable &) {
        TAlarmView &t = *tblAlarm;
        t.setValue(Tbl::Calc::Alarm::Servicegroepnaam,
                   LookupText(*m_lkServgrp, {t.value(Tbl::Alarm::ServicegroepNummer)}, Tbl::Servgrp::Naam));
    };
}

void TdmKuv::Create(const QStringList &args)
{
    // The flags are reset before anything can fail, so a failed open still leaves inserts and
    // save-after-post switched on.
    m_couldNotOpen = false;
    SaveAfterPost = true;
    GroupInsertAllowed = true;
    ServmanInsertAllowed = true;
    try {
        m_alias = AliasName(args);
        m_dataFolder = PlatformConfig().AliasDirectory(m_alias);
        // A data folder that is empty, missing or without a database raises tableNotFound, and the
        // message names the engine command that makes the database.
        if (m_dataFolder.isEmpty() || !QDir(m_dataFolder).exists() || !TDatabase::existsIn(m_dataFolder))
            // The engine makes the database; the console only opens it.
            throw EDBEngineError(DbErr::tableNotFound,
                                 QStringLiteral("No database for alias %1 in \"%2\" (the engine makes one: %3)")
                                     .arg(m_alias, m_dataFolder,
                                          m_alias == QLatin1String("KUV_DEMO") ? QStringLiteral("kuvmeld CHECKDB DEMO")
                                                                               : QStringLiteral("kuvmeld CHECKDB")));
        // Reached only after the folder checks pass, so this call does not run when they throw.
        m_log->SetFileName(ConsoleLogFile());
        m_folders = DeriveFolders(m_dataFolder);
        // The database's directory and its net directory are both set to the data folder.
        m_db.setDirectory(m_dataFolder);
        m_db.setNetDir(m_dataFolder);
        OpenStartTables();
    } catch (const EDBEngineError &e) {
        m_couldNotOpen = true;
        m_openError = e.message();
        return;
    }
    // These four filters are cleared only after a successful open; the error path returns before
    // this point.
    m_alarmFilter = {};
    m_servkrsFilter = {};
    m_logRange1 = {};
    m_logRange2 = {};
}

void TdmKuv::OpenStartTables()
{
    // The database is opened first, then ten views the console needs from the start; the other
    // views stay closed until a form opens them.
    m_db.open();
    for (TTable *t : std::initializer_list<TTable *>{tblMelders, tblOptie, tblAlarm, tblServman, tblServgrp,
                                                     tblOperator, tblLokatie, tblOutputs, tblLocal, tblTaal})
        t->open();
}

QString TdmKuv::ConsoleLogFile() const { return QDir(m_dataFolder).filePath(QStringLiteral("KUVBEDIEN.LOG")); }

// For example, " Login\r ok " is trimmed to "Login\r ok", its first CR is removed to give "Login
// ok", and the result is "KuvBedien;<date>;<time>;;;Login ok;" followed by CR LF. Only the first
// CR is removed, and LF characters stay.
QString TdmKuv::ConsoleLogLine(const QString &message, const QDateTime &when)
{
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
    // Without a log object or a file name, for example after a failed Create, nothing is written.
    if (!m_log || m_log->FileName().isEmpty())
        return;
    // Each entry is followed by an empty line, as the file has always been written; a failed write
    // is dropped (the log must never stop the console).
    m_log->Write(ConsoleLogLine(message, Now()) + QStringLiteral("\r\n"));
}

TTable *TdmKuv::View(const QString &name) const
{
    // Names are compared in lower case, so "TBLOPERATOR" finds tblOperator.
    const auto it = m_byName.find(name.toLower());
    return it == m_byName.end() ? nullptr : it->second;
}

QStringList TdmKuv::ViewNames() const
{
    // The names keep their own case and come in the order MakeViews created them.
    QStringList out;
    for (const auto &v : m_views)
        out << v->name();
    return out;
}

// --- Filters ------------------------------------------------------------------------------------

void TdmKuv::SetAlarmFilter(std::optional<TTableField<Tbl::Alarm>> field, const QVariant &value)
{
    m_alarmFilter = {field, value};
}
void TdmKuv::SetServkrsFilter(std::optional<TTableField<Tbl::Servkrs>> field, const QVariant &value)
{
    m_servkrsFilter = {field, value};
}
void TdmKuv::SetLogBoekFilter(std::optional<TLogField> field, const QVariant &from, const QVariant &till)
{
    m_logRange1 = {field, from, till};
}
void TdmKuv::SetLogBoekFilter2(std::optional<TLogField> field, const QVariant &from, const QVariant &till)
{
    m_logRange2 = {field, from, till};
}
void TdmKuv::SetLogboekFilter3(std::optional<TLogField> field, const QVariant &value)
{
    // Filter3 sets the logbook alarm filter and Filter4 sets the location filter that
    // tblLogboekFilterRecord reads.
    m_logAlarmFilter = {field, value};
}
void TdmKuv::SetLogboekFilter4(std::optional<TTableField<Tbl::Alarm>> field, const QVariant &value)
{
    m_logLocationFilter = {field, value};
}

namespace {
template <class Field>
bool Is(const std::optional<Field> &field, const Field &expected)
{
    // Fields are matched by name; an unset field never matches.
    return field && field->Name() == expected.Name();
}
} // namespace

bool TdmKuv::tblServkrsFilterRecord(TServkrsView &t)
{
    // With no field or a null value every row passes; otherwise the row's value must equal the
    // stored value exactly.
    if (!m_servkrsFilter.field || m_servkrsFilter.value.isNull())
        return true;
    return t.value(*m_servkrsFilter.field) == m_servkrsFilter.value;
}

bool TdmKuv::tblAlarmFilterRecord(TAlarmView &t)
{
    // Only whether a field is set is checked; the row's Lokatiecode is then compared with the
    // value as an integer, and a value that is not a number compares as 0.
    if (!m_alarmFilter.field)
        return true;
    try {
        return t.fieldByName(Tbl::Alarm::Lokatiecode).asInteger() == m_alarmFilter.value.toInt();
    } catch (const EDBEngineError &) {
        // A row that cannot be compared is not shown.
        return false;
    }
}

bool TdmKuv::InRange(TLogboekView &t, const TRange<TLogField> &range)
{
    // Both bounds are inclusive: with from 10 and till 20, the values 10 and 20 pass while 9 and
    // 21 do not. A comparison that returns Unordered counts as inside.
    const QVariant v = t.value(*range.field);
    const auto below = QVariant::compare(v, range.from) == QPartialOrdering::Less;
    const auto above = QVariant::compare(v, range.till) == QPartialOrdering::Greater;
    return !below && !above;
}

bool TdmKuv::tblLogboekFilterRecord(TLogboekView &t)
{
    // The first range is applied only when its field is Datum, and it compares by date with both
    // ends inclusive.
    if (Is(m_logRange1.field, Tbl::Logboek::Datum)) {
        const QDate d = t.fieldByName(Tbl::Logboek::Datum).asDate();
        if (d < m_logRange1.from.toDate() || d > m_logRange1.till.toDate())
            return false;
    }
    if (m_logRange2.field && !InRange(t, m_logRange2))
        return false;
    const QVariant sysNr = t.value(Tbl::Logboek::AlarmSysNr);
    // The location filter applies only while no alarm filter field is set. The row's alarm system
    // number is searched on m_lkAlarmSys, the same cursor tblLogboekCalcFields moves, and a null
    // or unknown number hides the row.
    if (Is(m_logLocationFilter.field, Tbl::Alarm::Lokatiecode) && !m_logAlarmFilter.field) {
        if (sysNr.isNull() || !m_lkAlarmSys->findKey({sysNr}))
            return false;
        m_lastLogAlarm = sysNr.toInt();
        if (m_lkAlarmSys->fieldByName(Tbl::Alarm::Lokatiecode).asInteger() != m_logLocationFilter.value.toInt())
            return false;
    }
    // A value of 0 lets every row through. With a value of 7, only rows with AlarmSysNr 7 pass,
    // and a null number, which reads as 0, is hidden.
    if (Is(m_logAlarmFilter.field, Tbl::Logboek::AlarmSysNr) && m_logAlarmFilter.value.toInt() != 0 &&
        sysNr.toInt() != m_logAlarmFilter.value.toInt())
        return false;
    return true;
}

// --- Calculated fields --------------------------------------------------------------------------

template <class Table>
QString TdmKuv::LookupText(TTableOf<Table> &lookup, const QVariantList &key, TTableField<Table> field)
{
    // A null part anywhere in the key gives an empty text without a search; a key that is not
    // found also gives an empty text.
    for (const QVariant &v : key)
        if (v.isNull())
            return QString();
    if (!lookup.active())
        lookup.open();
    return lookup.findKey(key) ? lookup.fieldByName(field).asString() : QString();
}

void TdmKuv::tblLogboekCalcFields(TLogboekView &t, bool viewerSetting)
{
    using CalcLog = Tbl::Calc::Logboek;
    TTableOf<Tbl::Alarm> &alarms = *m_lkAlarmSys;
    auto set = [&t](const TTableField<CalcLog> &field, const QVariant &v) { t.setValue(field, v); };
    const QString serv = LookupText(*m_lkServman, {t.value(Tbl::Logboek::ServicemanNummer)}, Tbl::Servman::Naam);
    const QString opr = LookupText(*m_lkOperator, {t.value(Tbl::Logboek::OperatorNummer)}, Tbl::Operator::Naam);
    QVariant lokNr;
    QString alarm;
    QVariant alarmCode;
    const QVariant sysNr = t.value(Tbl::Logboek::AlarmSysNr);
    // Without an alarm system number, or with one that is not found, lokNr stays null, so the
    // location lookup below returns empty.
    if (!sysNr.isNull()) {
        if (!alarms.active())
            alarms.open();
        if (alarms.findKey({sysNr})) {
            lokNr = alarms.value(Tbl::Alarm::Lokatiecode);
            alarm = alarms.fieldByName(Tbl::Alarm::Omschrijving).asString();
            alarmCode = alarms.value(Tbl::Alarm::Alarmcode);
        }
    }
    const QString lokOms = LookupText(*m_lkLokatie, {lokNr}, Tbl::Lokatie::Naam);
    set(CalcLog::ServNaam, serv);
    set(CalcLog::LokNr, lokNr);
    set(CalcLog::LokOms, lokOms);
    set(CalcLog::Alarm, alarm);
    set(CalcLog::AlarmCode, alarmCode);
    set(CalcLog::OperatorOms, opr);
    // In the viewer the operator wins over the serviceman; the printed list does the same.
    QString oprServ;
    // For example, with serviceman "A" and operator "B" the result is "O: B"; with only "A" it is
    // "S: A"; with neither it is empty.
    if (!serv.isEmpty())
        oprServ = QStringLiteral("S: ") + serv;
    if (!opr.isEmpty())
        oprServ = QStringLiteral("O: ") + opr;
    set(CalcLog::OprServ, oprServ);
    // TextMelding shows OIText when that text is not blank and the setting allows it; otherwise it
    // shows the trimmed location and alarm joined by a dot, which is just "." when both are empty.
    const QString oiText = t.fieldByName(Tbl::Logboek::OIText).asString();
    set(CalcLog::TextMelding,
        !oiText.trimmed().isEmpty() && viewerSetting ? oiText : lokOms.trimmed() + QLatin1Char('.') + alarm.trimmed());
}

void TdmKuv::tblStatAlrm1CalcFields(TStatAlrmView &t)
{
    using Calc = Tbl::Calc::statalrm;
    // The alarm name is looked up by location and alarm code on m_lkAlarmCode, whose index is
    // alarmKey. Unlike the logbook, AlarmBericht uses a non-blank OIText without any setting.
    const QString alarmNaam = LookupText(
        *m_lkAlarmCode, {t.value(Tbl::statalrm::Locatie), t.value(Tbl::statalrm::Alarm)}, Tbl::Alarm::Omschrijving);
    const QString locatieNaam = LookupText(*m_lkLokatie, {t.value(Tbl::statalrm::Locatie)}, Tbl::Lokatie::Naam);
    t.setValue(Calc::AlarmNaam, alarmNaam);
    t.setValue(Calc::Locatienaam, locatieNaam);
    const QString oiText = t.fieldByName(Tbl::statalrm::OIText).asString();
    t.setValue(Calc::AlarmBericht,
               !oiText.trimmed().isEmpty() ? oiText : locatieNaam.trimmed() + QLatin1Char('.') + alarmNaam.trimmed());
}

// --- Servicemen and day schedules ---------------------------------------------------------------

int TdmKuv::NextServicemanNumber(TTableOf<Tbl::Servman> &servman)
{
    // The numbers must arrive in ascending order. For example, 1, 2, 4 gives 3 because 4 − 2 = 2;
    // 2, 3 gives 1 because 2 − 0 = 2; 1, 2, 3 gives 4; and an empty table gives 1.
    int previous = 0;
    int current = 0;
    for (servman.first(); !servman.eof(); servman.next()) {
        previous = current;
        current = servman.fieldByName(Tbl::Servman::ServicemanNummer).asInteger();
        if (current - previous >= 2)
            return previous + 1;
    }
    return current + 1;
}

bool TdmKuv::SetTimeFieldText(TTableOf<Tbl::DNSTDAG> &t, TTableField<Tbl::DNSTDAG> field, const QString &text)
{
    // QTime cannot hold 24:00, so the end of the day is stored as 23:59:59.950.
    if (text.trimmed() == QLatin1String("24:00:00")) {
        t.fieldByName(field).setValue(QTime(23, 59, 59, 950));
        return true;
    }
    // The console's time format ("h:mm:ss", seconds optional).
    QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm:ss"));
    // If the text fails as "H:mm:ss", it is tried again without seconds. A text that matches
    // neither format, such as "25:00", returns false and the field keeps its value.
    if (!time.isValid())
        time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    if (!time.isValid())
        return false;
    t.fieldByName(field).setValue(time);
    return true;
}
