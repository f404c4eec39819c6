#include "Adata.h"

#include "AlarmRow.h"
#include "BuiltinRows.h"
#include "FieldAccess.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "OproepTimes.h"
#include "TaalSeed.h"
#include "logging.h"
#include "settings/KuvFiles.h"
#include "settings/PlatformConfig.h"

#include <QDir>
#include <QRegularExpression>

struct TKuvData::ViewDef {
    const char *name;
    const char *file;
    QString indexFields; // empty: the table's primary order
    QString filter;
    bool handlers;
    TTable *TKuvData::*member;
};

namespace {

QString withSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

} // namespace

TKuvData::TKuvData(const QString &dataDirectory, QObject *parent) : QObject(parent), m_dataDir(dataDirectory) { }

TKuvData::~TKuvData()
{
    m_views.clear();
    m_db.close();
}

void TKuvData::DeriveFolders(const QString &dataDirectory, QString &wavFolder, QString &baseFolder)
{
    // The sibling folders stand beside the path component "data"; the test ignores case but the
    // path keeps it (a file system that minds case would otherwise see another folder).
    const QString dir = withSlash(QDir::fromNativeSeparators(dataDirectory));
    const int at = KuvFiles::DataComponent(dir);
    if (at >= 0) {
        baseFolder = dir.left(at);
        wavFolder = dir.left(at + 1) + QStringLiteral("Wav");
        return;
    }
    baseFolder = PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathProgramFiles));
    wavFolder = QDir(baseFolder).filePath(QStringLiteral("Wav"));
}

TTable *TKuvData::View(const QString &name) const
{
    const auto it = m_byName.find(name.toLower());
    return it == m_byName.end() ? nullptr : it->second;
}

QStringList TKuvData::ViewNames() const
{
    QStringList out;
    for (const auto &v : m_views)
        out << v->name();
    return out;
}

TTable *TKuvData::makeView(const ViewDef &def)
{
    auto t = std::make_unique<TTable>(&m_db, QString::fromLatin1(def.file));
    t->setName(QString::fromLatin1(def.name));
    if (!def.indexFields.isEmpty())
        t->setIndexFieldNames(def.indexFields);
    if (!def.filter.isEmpty()) {
        t->setFilter(def.filter);
        t->setFiltered(true);
    }
    if (def.handlers)
        bindHandlers(t.get());
    TTable *raw = t.get();
    this->*(def.member) = raw;
    m_byName[raw->name().toLower()] = raw;
    m_views.push_back(std::move(t));
    return raw;
}

void TKuvData::bindHandlers(TTable *t)
{
    // Saving after a post is the store's own behaviour (every post is on disk at once); the error
    // events name the table and let the operation fail to its caller.
    auto report = [t](const char *what) {
        return [t, what](TTable &, const EDBEngineError &, DataAction &action) {
            LogDebug(QLatin1String(what) + t->tableName());
            action = DataAction::Fail;
        };
    };
    t->onPostError = report("Error posting record in: ");
    t->onEditError = report("Error editing record in: ");
    t->onDeleteError = report("Error deleting record in: ");
}

bool TKuvData::Open()
{
    static const ViewDef defs[] = {
        {"tbStatOpr", "STATOPR.DB", Tbl::Statopr::AlarmVolgNummer, QString(), true, &TKuvData::tbStatOpr},
        {"tbStatOpr3", "STATOPR.DB", Tbl::Statopr::AlarmVolgNummer, QString(), true, &TKuvData::tbStatOpr3},
        {"tbStatOprDebug", "STATOPR.DB", Tbl::Statopr::AlarmVolgNummer, QString(), true, &TKuvData::tbStatOprDebug},
        {"tblStatOprNummers", "STATOPR.DB", Tbl::Statopr::AlarmVolgNummer, QString(), true,
         &TKuvData::tblStatOprNummers},
        {"tblStatOpr4", "STATOPR.DB", Tbl::Statopr::AlarmVolgNummer, QString(), true, &TKuvData::tblStatOpr4},
        {"tbStatOprMain", "STATOPR.DB", Tbl::Statopr::AlarmVolgNummer, QStringLiteral("servicemannummer=0"), true,
         &TKuvData::tbStatOprMain},
        {"tbAlarm", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tbAlarm},
        {"tblAlarmOpt", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tblAlarmOpt},
        {"tbRepAlarm", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tbRepAlarm},
        {"tbCommAlarm", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tbCommAlarm},
        {"tblAlarmOutput", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tblAlarmOutput},
        {"tblAlarm3", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tblAlarm3},
        {"tblAlarmOutput2", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tblAlarmOutput2},
        {"tblAlarmOutput3", "ALARM.DB", Tbl::Keys({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}), QString(), true,
         &TKuvData::tblAlarmOutput3},
        {"tbalarmlookup", "ALARM.DB", Tbl::Alarm::AlarmSysNr, QString(), true, &TKuvData::tbalarmlookup},
        {"tbCommAlarm2", "ALARM.DB", Tbl::Alarm::AlarmSysNr, QString(), true, &TKuvData::tbCommAlarm2},
        {"tblMailAlarm", "ALARM.DB", Tbl::Alarm::AlarmSysNr, QString(), false, &TKuvData::tblMailAlarm},
        {"tbAlarmSearch", "ALARM.DB", QString(), QString(), false, &TKuvData::tbAlarmSearch},
        {"tbServKrs", "SERVKRS.DB", Tbl::Keys({Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep}),
         QString(), true, &TKuvData::tbServKrs},
        {"tbServgrp", "SERVGRP.DB", Tbl::Servgrp::ServiceGroepNummer, QString(), true, &TKuvData::tbServgrp},
        {"tbServMan", "SERVMAN.DB", Tbl::Servman::ServicemanNummer, QString(), true, &TKuvData::tbServMan},
        {"tbServManLookup", "SERVMAN.DB", Tbl::Servman::ServicemanNummer, QString(), true, &TKuvData::tbServManLookup},
        {"tbRepServman", "SERVMAN.DB", Tbl::Servman::ServicemanNummer, QString(), true, &TKuvData::tbRepServman},
        {"tbCommServMan", "SERVMAN.DB", Tbl::Servman::ServicemanNummer, QString(), true, &TKuvData::tbCommServMan},
        {"tblMailServMan", "SERVMAN.DB", Tbl::Servman::ServicemanNummer, QString(), false, &TKuvData::tblMailServMan},
        {"tbDnstKal", "DNSTKAL.DB",
         Tbl::Keys({Tbl::DNSTKAL::Datum, Tbl::DNSTKAL::ServicemanNummer, Tbl::DNSTKAL::DagindelingNummer}), QString(),
         true, &TKuvData::tbDnstKal},
        {"tbDnstDag", "DNSTDAG.DB", Tbl::DNSTDAG::DagindelingNummer, QString(), true, &TKuvData::tbDnstDag},
        {"tbLogBoek", "LOGBOEK.DB", QString(), QString(), true, &TKuvData::tbLogBoek},
        {"tblLogboek_Mail", "LOGBOEK.DB", Tbl::Logboek::RecordNo, QString(), true, &TKuvData::tblLogboek_Mail},
        {"tbLogSearch", "LOGBOEK.DB", QString(), QString(), false, &TKuvData::tbLogSearch},
        {"tbStatLok", "STATLOK.DB", QString(), QString(), true, &TKuvData::tbStatLok},
        {"tblMeldStatLok", "STATLOK.DB", QString(), QString(), true, &TKuvData::tblMeldStatLok},
        {"tbInstel", "Instel.db", QString(), QString(), true, &TKuvData::tbInstel},
        {"tblVersion", "Version.db", QString(), QString(), true, &TKuvData::tblVersion},
        {"tblocatielookup", "Lokatie.db", Tbl::Lokatie::Lokatiecode, QString(), true, &TKuvData::tblocatielookup},
        {"tbRepLokatie", "Lokatie.db", Tbl::Lokatie::Lokatiecode, QString(), true, &TKuvData::tbRepLokatie},
        {"tblMailLocatie", "Lokatie.db", Tbl::Lokatie::Lokatiecode, QString(), false, &TKuvData::tblMailLocatie},
        {"tblLocInfo", "Lokatie.db", QString(), QString(), false, &TKuvData::tblLocInfo},
        {"tblStatAlarm1", "statalrm.DB",
         Tbl::Keys({Tbl::statalrm::Locatie, Tbl::statalrm::Alarm, Tbl::statalrm::AlarmVolgNr}), QString(), true,
         &TKuvData::tblStatAlarm1},
        {"tblMeldBuf", "Meld_Buf.db", Tbl::Meld_Buf::VolgNummer, QString(), true, &TKuvData::tblMeldBuf},
        {"tblMeldBuf3", "Meld_Buf.db", Tbl::Meld_Buf::VolgNummer, QString(), true, &TKuvData::tblMeldBuf3},
        {"tblMeldBuf2", "Meld_Buf.db", Tbl::Keys({Tbl::Meld_Buf::Prioriteit, Tbl::Meld_Buf::Timestamp}), QString(),
         true, &TKuvData::tblMeldBuf2},
        {"tblStatRust1", "StatRust.DB", Tbl::Keys({Tbl::StatRust::AlarmSysNr, Tbl::StatRust::ServiceManNr}), QString(),
         true, &TKuvData::tblStatRust1},
        {"tblStatRust2", "StatRust.DB", Tbl::Keys({Tbl::StatRust::AlarmSysNr, Tbl::StatRust::ServiceManNr}), QString(),
         true, &TKuvData::tblStatRust2},
        {"tbMeldOperator", "OPERATOR.DB", Tbl::Operator::OperatorNummer, QString(), true, &TKuvData::tbMeldOperator},
        {"tbOperatorLookup", "OPERATOR.DB", Tbl::Operator::OperatorNummer, QString(), true,
         &TKuvData::tbOperatorLookup},
        {"tblMailOperator", "OPERATOR.DB", Tbl::Operator::OperatorNummer, QString(), false, &TKuvData::tblMailOperator},
        {"tbRepRepVeld", "REPVELD.DB", Tbl::REPVELD::ReporterID, QString(), true, &TKuvData::tbRepRepVeld},
        {"tbRepServOpr", "SERVOPR.DB", Tbl::Keys({Tbl::Servopr::ServicemanNummer, Tbl::Servopr::Schermnummer}),
         QString(), true, &TKuvData::tbRepServOpr},
        {"tbCommStatComm", "statcomm.DB", Tbl::Statcomm::Priority, QString(), true, &TKuvData::tbCommStatComm},
        {"tbCommStatComm2", "statcomm.DB", Tbl::Statcomm::Priority, QString(), true, &TKuvData::tbCommStatComm2},
        {"tblStatCommCancel", "statcomm.DB", Tbl::Statcomm::Priority, QString(), false, &TKuvData::tblStatCommCancel},
        {"tbComm24uur", "Stat24u.DB", Tbl::Keys({Tbl::Stat24u::Lokatiecode, Tbl::Stat24u::AlarmCode}), QString(), true,
         &TKuvData::tbComm24uur},
        {"tbCommOptie", "Optie.DB", Tbl::Keys({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}), QString(), true,
         &TKuvData::tbCommOptie},
        {"tblSpeechOptions", "Optie.DB", QString(), QString(), false, &TKuvData::tblSpeechOptions},
        {"tbCommDde", "dde.db", QString(), QString(), true, &TKuvData::tbCommDde},
        {"tbCommTaal", "Taal.DB", Tbl::Taal::TextNummer, QString(), true, &TKuvData::tbCommTaal},
        {"tblOprMailLog", "MailLog.db", Tbl::MailLog::VolgNr, QString(), false, &TKuvData::tblOprMailLog},
        {"tblMailLog", "MailLog.db", Tbl::MailLog::Status_Datum, QString(), false, &TKuvData::tblMailLog},
        {"tblMail", "mail.db", Tbl::mail::ID, QString(), false, &TKuvData::tblMail},
        {"tblReporter", "REPORTER.DB", Tbl::REPORTER::ReporterID, QString(), false, &TKuvData::tblReporter},
        {"tblSpeechWords", "Speech.DB", QString(), QString(), false, &TKuvData::tblSpeechWords},
        {"tblOutputs", "Outputs.DB", QString(), QString(), false, &TKuvData::tblOutputs},
        {"tblSetOutput", "Outputs.DB", QString(), QString(), false, &TKuvData::tblSetOutput},
        {"tblOutputOpt", "Outputs.DB", QString(), QString(), false, &TKuvData::tblOutputOpt},
    };

    m_notOpened = false;
    QString noted;
    QString mark = QStringLiteral("(0)");
    try {
        DeriveFolders(m_dataDir, m_wavFolder, m_baseFolder);
        KuvFiles::MakeFolder(m_wavFolder);
        m_views.clear();
        m_byName.clear();
        m_db.close();
        m_db.setDirectory(m_dataDir);
        m_db.open();
        for (const ViewDef &def : defs) {
            mark = QStringLiteral("(0)");
            TTable *t = makeView(def);
            mark = QStringLiteral("(1)");
            noted = t->tableName() + QStringLiteral(", ") + t->name();
            mark = QStringLiteral("(2)");
            t->close();
            mark = QStringLiteral("(3)");
            t->setDatabase(&m_db);
            mark = QStringLiteral("(4)");
            t->open();
            mark = QStringLiteral("(5)");
        }
        tbStatOpr3->afterPost = [this](TTable &t) { tbStatOpr3AfterPost(t); };
        tblMeldStatLok->close();
        tblMeldStatLok->addCalculatedField(Tbl::Calc::Statlok::LokOms.Def());
        tblMeldStatLok->addCalculatedField(Tbl::Calc::Statlok::AlarmOms.Def());
        tblMeldStatLok->addCalculatedField(Tbl::Calc::Statlok::Tekst.Def());
        tblMeldStatLok->onCalcFields = [this](TTable &t) { calcMeldStatLok(t); };
        tblMeldStatLok->open();
        mark = QStringLiteral("(6)");
        // One transaction: a first start on a large site repairs thousands of rows, and each
        // separate post would wait for the disk.
        m_db.beginTransaction();
        try {
            BuiltinRows::Write({*tblReporter, *tbCommOptie, *tbRepRepVeld, *tbAlarm, *tblocatielookup, *tbServKrs});
            // Texts that came with a newer program reach a site made by an older one.
            SeedTaal(*tbCommTaal);
            m_db.commit();
        } catch (...) {
            m_db.rollback();
            throw;
        }
        return true;
    } catch (const std::exception &e) {
        if (!noted.isEmpty()) {
            const QString text = noted + QLatin1Char(' ') + mark;
            m_openError = QStringLiteral("Error opening database: \rUnable to link table: ") + text;
            LogDebug(QStringLiteral("Unable to link table: ") + text);
        } else {
            LogDebug(QStringLiteral("Error opening database"));
        }
        const char *cls = dynamic_cast<const EDBEngineError *>(&e) ? "EDBEngineError" : "Exception";
        LogDebug(QStringLiteral("Error: ") + QString::fromUtf8(e.what()) + QLatin1Char('(') + QLatin1String(cls) +
                 QLatin1Char(')'));
        m_notOpened = true;
        return false;
    }
}

// The station list shows the interface text, or else "location.alarm".
void TKuvData::calcMeldStatLok(TTable &t)
{
    QString lok, alarm;
    const int sysNr = t.fieldByName(Tbl::Statlok::AlarmSysNummer).asInteger();
    if (tbalarmlookup && tbalarmlookup->active() && tbalarmlookup->findKey({sysNr})) {
        alarm = tbalarmlookup->fieldByName(Tbl::Alarm::Omschrijving).asString();
        const int loc = tbalarmlookup->fieldByName(Tbl::Alarm::Lokatiecode).asInteger();
        if (tblocatielookup && tblocatielookup->active() && tblocatielookup->findKey({loc}))
            lok = tblocatielookup->fieldByName(Tbl::Lokatie::Naam).asString();
    }
    t.fieldByName(Tbl::Calc::Statlok::LokOms).setValue(lok);
    t.fieldByName(Tbl::Calc::Statlok::AlarmOms).setValue(alarm);
    const QString oi = t.fieldByName(Tbl::Statlok::OIText).asString().trimmed();
    t.fieldByName(Tbl::Calc::Statlok::Tekst)
        .setValue(!oi.isEmpty() ? oi : lok.trimmed() + QLatin1Char('.') + alarm.trimmed());
}

void TKuvData::tbStatOpr3AfterPost(TTable &table)
{
    // Moving to the next row posts the edit, which runs this handler again from the first row;
    // the inner run handles every waiting row, and the outer walk then finds none.
    if (!table.active())
        table.open();
    table.first();
    while (!table.eof()) {
        if (table.fieldByName(Tbl::Statopr::OproepState).asInteger() == 0 &&
            table.fieldByName(Tbl::Statopr::AlarmVolgNummer).asInteger() != 0) {
            TAlarmRow alarm; // no definition: no delay and no local alarm
            if (tblAlarm3->findKey({table.fieldByName(Tbl::Statopr::Lokatiecode).asInteger(),
                                    table.fieldByName(Tbl::Statopr::Alarmcode).asInteger()}))
                alarm = TAlarmRow::Read(*tblAlarm3);
            if (alarm.useLocalAlarm == 1) {
                OutputActivate(alarm.localId, alarm.outputAddress);
                RefreshSetOutput();
            }
            table.edit();
            if (alarm.useCallDelay == 1) {
                table.fieldByName(Tbl::Statopr::OproepState).setValue(2);
                table.fieldByName(Tbl::Statopr::TimeOutTimer).setValue(TimeOfDayUnits() + alarm.callDelay * 10);
            } else {
                table.fieldByName(Tbl::Statopr::OproepState).setValue(1);
            }
        }
        table.next();
    }
}

void TKuvData::OutputActivate(int localId, const QString &address)
{
    using namespace FieldAccess;
    TTable &o = *tblOutputs;
    if (!o.active())
        o.open();
    const QDate today = Now().date();
    const int hour = Now().time().hour();
    const QString dayField = QStringLiteral("WeekHoursD%1").arg(today.dayOfWeek()); // 1 = Monday
    for (o.first(); !o.eof(); o.next()) {
        if (Str(o, Tbl::Outputs::Address) != address || Int(o, Tbl::Outputs::LocalID) != localId)
            continue;
        if (Int(o, Tbl::Outputs::Type) == 3 && !(quint32(o.fieldByName(dayField).asInteger()) & (1u << hour)))
            continue;
        o.edit();
        Set(o, Tbl::Outputs::State, Int(o, Tbl::Outputs::State) + 1);
        Set(o, Tbl::Outputs::Synchonized, 0);
        o.post();
    }
    RefreshOutputs();
}

void TKuvData::OutputRelease(int localId, const QString &address)
{
    using namespace FieldAccess;
    TTable &o = *tblOutputs;
    if (!o.active())
        o.open();
    for (o.first(); !o.eof(); o.next()) {
        if (Str(o, Tbl::Outputs::Address) != address || Int(o, Tbl::Outputs::LocalID) != localId ||
            Int(o, Tbl::Outputs::State) <= 0)
            continue;
        o.edit();
        Set(o, Tbl::Outputs::State, Int(o, Tbl::Outputs::State) - 1);
        Set(o, Tbl::Outputs::Synchonized, 0);
        o.post();
    }
    RefreshOutputs();
}

void TKuvData::RefreshOutputs()
{
    try {
        if (tblOutputs && tblOutputs->active())
            tblOutputs->refresh();
    } catch (const std::exception &e) {
        // The rows stay as they were read; the next refresh tries again.
        LogDebug(QStringLiteral("Refresh of outputs failed: ") + QString::fromUtf8(e.what()));
    }
}

void TKuvData::RefreshSetOutput()
{
    try {
        if (tblSetOutput && tblSetOutput->active())
            tblSetOutput->refresh();
    } catch (const std::exception &e) {
        // The rows stay as they were read; the next refresh tries again.
        LogDebug(QStringLiteral("Refresh of the outputs to set failed: ") + QString::fromUtf8(e.what()));
    }
}
