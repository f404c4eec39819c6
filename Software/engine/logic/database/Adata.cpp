/*
 * Opens the engine's data and keeps its views. Open derives the Wav and base folders, opens the
 * database on the data directory and makes every named view with its index order, optional filter
 * and error handlers. It then links and opens each view in turn, hooks the after-post handler of
 * tbStatOpr3 and the calculated fields of tblMeldStatLok, and writes the built-in rows and
 * language texts in one transaction. m_views owns the views, and m_byName finds them by
 * lower-cased name. OutputActivate and OutputRelease raise and lower per-output hold counters and
 * then refresh the outputs view. The after-post handler is what calls OutputActivate.
 */
#include "Adata.h"

#include "AlarmRow.h"
#include "BuiltinRows.h"
#include "FieldAccess.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "LokatieRow.h"
#include "OproepTimes.h"
#include "OutputsRow.h"
#include "StatlokRow.h"
#include "StatoprRow.h"
#include "TaalSeed.h"
#include "logging.h"
#include "settings/KuvFiles.h"
#include "settings/PlatformConfig.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// Adds '/' only when it is missing, so "C:/kuv/data" and "C:/kuv/data/" both become "C:/kuv/data/"
// and are looked at the same way.
QString withSlash(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

} // namespace

// Only stores the directory; no folder, database or view exists until Open runs.
TKuvData::TKuvData(const QString &dataDirectory, QObject *parent) : QObject(parent), m_dataDir(dataDirectory) { }

TKuvData::~TKuvData()
{
    // The views were made on &m_db, so they are destroyed while the database they point to is
    // still there, before it is closed.
    m_views.clear();
    m_db.close();
}

void TKuvData::DeriveFolders(const QString &dataDirectory, QString &wavFolder, QString &baseFolder)
{
    // The sibling folders stand beside the path component "data"; the test ignores case but the
    // path keeps it (a file system that minds case would otherwise see another folder).
    const QString dir = withSlash(QDir::fromNativeSeparators(dataDirectory));
    // at is a character index in dir. The base folder is everything before it, and the Wav folder
    // is everything up to and including it plus "Wav". For example, at = 6 in "C:/kuv/data/" gives
    // "C:/kuv" and "C:/kuv/Wav".
    const int at = KuvFiles::DataComponent(dir);
    if (at >= 0) {
        baseFolder = dir.left(at);
        wavFolder = dir.left(at + 1) + QStringLiteral("Wav");
        return;
    }
    // With no data component in the path, both folders come from the platform's program files
    // path, and Wav sits directly under it.
    baseFolder = PlatformConfig().Path(QString::fromLatin1(PlatformConfig::kPathProgramFiles));
    wavFolder = QDir(baseFolder).filePath(QStringLiteral("Wav"));
}

TTable *TKuvData::View(const QString &name) const
{
    // Keys are stored lower-cased by makeView, so the lookup ignores case: "TBSTATOPR3" finds
    // tbStatOpr3.
    const auto it = m_byName.find(name.toLower());
    return it == m_byName.end() ? nullptr : it->second;
}

QStringList TKuvData::ViewNames() const
{
    QStringList out;
    // The order is the creation order in Open, since m_views is only appended to there.
    for (const auto &v : m_views)
        out << v->name();
    return out;
}

template <class Table, class... Calc>
void TKuvData::makeView(TTableOf<Table, Calc...> *TKuvData::*member, const char *name,
                        std::initializer_list<TTableField<std::type_identity_t<Table>>> indexFields,
                        const std::optional<TFilterOf<std::type_identity_t<Table>>> &filter, bool handlers)
{
    // Every view is made on the module's one database. The typed pointer goes to the member, but
    // ownership stays with m_views.
    auto t = std::make_unique<TTableOf<Table, Calc...>>(&m_db);
    t->setName(QString::fromLatin1(name));
    // An empty list leaves the table's own order; tbLogBoek and tbStatLok are made that way.
    if (indexFields.size() > 0)
        t->setIndexFieldNames(indexFields);
    if (filter) {
        t->setFilter(*filter);
        t->setFiltered(true);
    }
    if (handlers)
        bindHandlers(t.get());
    this->*member = t.get();
    // A second view with the same name, in any case, would replace the first in the map, although
    // both stay in m_views.
    m_byName[t->name().toLower()] = t.get();
    m_views.push_back(std::move(t));
}

void TKuvData::bindHandlers(TTable *t)
{
    // Saving after a post is the store's own behaviour (every post is on disk at once); the error
    // events name the table and let the operation fail to its caller.
    auto report = [t](const char *what) {
        return [t, what](auto &, const EDBEngineError &, DataAction &action) {
            LogDebug(QLatin1String(what) + t->tableName());
            action = DataAction::Fail;
        };
    };
    // Each of the three events gets its own message prefix, followed by the table name, so the log
    // tells which kind of write failed on which table.
    t->onPostError = report("Error posting record in: ");
    t->onEditError = report("Error editing record in: ");
    t->onDeleteError = report("Error deleting record in: ");
}

bool TKuvData::Open()
{
    // Cleared first, so that a later successful Open no longer reports an earlier failure through
    // DatabaseNotOpened.
    m_notOpened = false;
    QString noted;
    // mark records the last step reached in the linking loop. noted stays empty until that loop
    // starts, so earlier failures are logged without a table name.
    QString mark = QStringLiteral("(0)");
    try {
        DeriveFolders(m_dataDir, m_wavFolder, m_baseFolder);
        KuvFiles::MakeFolder(m_wavFolder);
        // A repeated Open drops every earlier view and name before closing and reopening the
        // database, so the views are rebuilt from scratch.
        m_views.clear();
        m_byName.clear();
        m_db.close();
        m_db.setDirectory(m_dataDir);
        m_db.open();
        makeView(&TKuvData::tbStatOpr, "tbStatOpr", {Tbl::Statopr::AlarmVolgNummer});
        makeView(&TKuvData::tbStatOpr3, "tbStatOpr3", {Tbl::Statopr::AlarmVolgNummer});
        makeView(&TKuvData::tbStatOprDebug, "tbStatOprDebug", {Tbl::Statopr::AlarmVolgNummer});
        makeView(&TKuvData::tblStatOprNummers, "tblStatOprNummers", {Tbl::Statopr::AlarmVolgNummer});
        makeView(&TKuvData::tblStatOpr4, "tblStatOpr4", {Tbl::Statopr::AlarmVolgNummer});
        // This view only sees alarm status rows whose serviceman number is 0.
        makeView(&TKuvData::tbStatOprMain, "tbStatOprMain", {Tbl::Statopr::AlarmVolgNummer},
                 Tbl::Eq(Tbl::Statopr::ServicemanNummer, 0));
        makeView(&TKuvData::tbAlarm, "tbAlarm", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tblAlarmOpt, "tblAlarmOpt", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tbRepAlarm, "tbRepAlarm", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tbCommAlarm, "tbCommAlarm", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tblAlarmOutput, "tblAlarmOutput", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tblAlarm3, "tblAlarm3", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tblAlarmOutput2, "tblAlarmOutput2", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tblAlarmOutput3, "tblAlarmOutput3", {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        makeView(&TKuvData::tbalarmlookup, "tbalarmlookup", {Tbl::Alarm::AlarmSysNr});
        makeView(&TKuvData::tbCommAlarm2, "tbCommAlarm2", {Tbl::Alarm::AlarmSysNr});
        // Views made with false get no error handlers, so their failed writes are not logged here.
        makeView(&TKuvData::tblMailAlarm, "tblMailAlarm", {Tbl::Alarm::AlarmSysNr}, {}, false);
        makeView(&TKuvData::tbAlarmSearch, "tbAlarmSearch", {}, {}, false);
        makeView(&TKuvData::tbServKrs, "tbServKrs", {Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep});
        makeView(&TKuvData::tbServgrp, "tbServgrp", {Tbl::Servgrp::ServiceGroepNummer});
        makeView(&TKuvData::tbServMan, "tbServMan", {Tbl::Servman::ServicemanNummer});
        makeView(&TKuvData::tbServManLookup, "tbServManLookup", {Tbl::Servman::ServicemanNummer});
        makeView(&TKuvData::tbRepServman, "tbRepServman", {Tbl::Servman::ServicemanNummer});
        makeView(&TKuvData::tbCommServMan, "tbCommServMan", {Tbl::Servman::ServicemanNummer});
        makeView(&TKuvData::tblMailServMan, "tblMailServMan", {Tbl::Servman::ServicemanNummer}, {}, false);
        makeView(&TKuvData::tbDnstKal, "tbDnstKal",
                 {Tbl::DNSTKAL::Datum, Tbl::DNSTKAL::ServicemanNummer, Tbl::DNSTKAL::DagindelingNummer});
        makeView(&TKuvData::tbDnstDag, "tbDnstDag", {Tbl::DNSTDAG::DagindelingNummer});
        makeView(&TKuvData::tbLogBoek, "tbLogBoek", {});
        makeView(&TKuvData::tblLogboek_Mail, "tblLogboek_Mail", {Tbl::Logboek::RecordNo});
        makeView(&TKuvData::tbLogSearch, "tbLogSearch", {}, {}, false);
        makeView(&TKuvData::tbStatLok, "tbStatLok", {});
        makeView(&TKuvData::tblMeldStatLok, "tblMeldStatLok", {});
        makeView(&TKuvData::tbInstel, "tbInstel", {});
        makeView(&TKuvData::tblVersion, "tblVersion", {});
        makeView(&TKuvData::tblocatielookup, "tblocatielookup", {Tbl::Lokatie::Lokatiecode});
        makeView(&TKuvData::tbRepLokatie, "tbRepLokatie", {Tbl::Lokatie::Lokatiecode});
        makeView(&TKuvData::tblMailLocatie, "tblMailLocatie", {Tbl::Lokatie::Lokatiecode}, {}, false);
        makeView(&TKuvData::tblLocInfo, "tblLocInfo", {}, {}, false);
        makeView(&TKuvData::tblStatAlarm1, "tblStatAlarm1",
                 {Tbl::statalrm::Locatie, Tbl::statalrm::Alarm, Tbl::statalrm::AlarmVolgNr});
        makeView(&TKuvData::tblMeldBuf, "tblMeldBuf", {Tbl::Meld_Buf::VolgNummer});
        makeView(&TKuvData::tblMeldBuf3, "tblMeldBuf3", {Tbl::Meld_Buf::VolgNummer});
        makeView(&TKuvData::tblMeldBuf2, "tblMeldBuf2", {Tbl::Meld_Buf::Prioriteit, Tbl::Meld_Buf::Timestamp});
        makeView(&TKuvData::tblStatRust1, "tblStatRust1", {Tbl::StatRust::AlarmSysNr, Tbl::StatRust::ServiceManNr});
        makeView(&TKuvData::tblStatRust2, "tblStatRust2", {Tbl::StatRust::AlarmSysNr, Tbl::StatRust::ServiceManNr});
        makeView(&TKuvData::tbMeldOperator, "tbMeldOperator", {Tbl::Operator::OperatorNummer});
        makeView(&TKuvData::tbOperatorLookup, "tbOperatorLookup", {Tbl::Operator::OperatorNummer});
        makeView(&TKuvData::tblMailOperator, "tblMailOperator", {Tbl::Operator::OperatorNummer}, {}, false);
        makeView(&TKuvData::tbRepRepVeld, "tbRepRepVeld", {Tbl::REPVELD::ReporterID});
        makeView(&TKuvData::tbRepServOpr, "tbRepServOpr", {Tbl::Servopr::ServicemanNummer, Tbl::Servopr::Schermnummer});
        makeView(&TKuvData::tbCommStatComm, "tbCommStatComm", {Tbl::Statcomm::Priority});
        makeView(&TKuvData::tbCommStatComm2, "tbCommStatComm2", {Tbl::Statcomm::Priority});
        makeView(&TKuvData::tblStatCommCancel, "tblStatCommCancel", {Tbl::Statcomm::Priority}, {}, false);
        makeView(&TKuvData::tbComm24uur, "tbComm24uur", {Tbl::Stat24u::Lokatiecode, Tbl::Stat24u::AlarmCode});
        makeView(&TKuvData::tbCommOptie, "tbCommOptie", {Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer});
        makeView(&TKuvData::tblSpeechOptions, "tblSpeechOptions", {}, {}, false);
        makeView(&TKuvData::tbCommDde, "tbCommDde", {});
        makeView(&TKuvData::tbCommTaal, "tbCommTaal", {Tbl::Taal::TextNummer});
        makeView(&TKuvData::tblOprMailLog, "tblOprMailLog", {Tbl::MailLog::VolgNr}, {}, false);
        makeView(&TKuvData::tblMailLog, "tblMailLog", {Tbl::MailLog::Status_Datum}, {}, false);
        makeView(&TKuvData::tblMail, "tblMail", {Tbl::mail::ID}, {}, false);
        makeView(&TKuvData::tblReporter, "tblReporter", {Tbl::REPORTER::ReporterID}, {}, false);
        makeView(&TKuvData::tblSpeechWords, "tblSpeechWords", {}, {}, false);
        makeView(&TKuvData::tblOutputs, "tblOutputs", {}, {}, false);
        makeView(&TKuvData::tblSetOutput, "tblSetOutput", {}, {}, false);
        makeView(&TKuvData::tblOutputOpt, "tblOutputOpt", {}, {}, false);
        // Each view is closed, pointed at the database and opened, with mark updated between
        // steps. A failure in open on tbAlarm, for example, is reported as "<table>, tbAlarm (4)".
        for (const auto &view : m_views) {
            TTable *t = view.get();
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
        // Installed only after every view is open. The handler walks tbStatOpr3 itself, the same
        // view whose post triggered it.
        tbStatOpr3->afterPost = [this](auto &) { tbStatOpr3AfterPost(*tbStatOpr3); };
        // Calculated fields are added while the view is closed. The three fields and the handler
        // that fills them are in place before it reopens.
        tblMeldStatLok->close();
        tblMeldStatLok->addCalculatedField(Tbl::Calc::Statlok::LokOms.Def());
        tblMeldStatLok->addCalculatedField(Tbl::Calc::Statlok::AlarmOms.Def());
        tblMeldStatLok->addCalculatedField(Tbl::Calc::Statlok::Tekst.Def());
        tblMeldStatLok->onCalcFields = [this](auto &) { calcMeldStatLok(); };
        tblMeldStatLok->open();
        // noted still names the last linked view, so a failure in the built-in rows or texts is
        // reported with that view's name and "(6)".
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
            // The rows written so far are undone, and the error goes on to the outer catch, so
            // Open returns false.
            m_db.rollback();
            throw;
        }
        return true;
    } catch (const std::exception &e) {
        // noted is empty only when the failure came before the linking loop, in the folders, the
        // database open or the making of a view.
        if (!noted.isEmpty()) {
            const QString text = noted + QLatin1Char(' ') + mark;
            m_openError = QStringLiteral("Error opening database: \rUnable to link table: ") + text;
            LogDebug(QStringLiteral("Unable to link table: ") + text);
        } else {
            LogDebug(QStringLiteral("Error opening database"));
        }
        // Tells the store's own error class apart from any other std::exception in the log line.
        const char *cls = dynamic_cast<const EDBEngineError *>(&e) ? "EDBEngineError" : "Exception";
        LogDebug(QStringLiteral("Error: ") + QString::fromUtf8(e.what()) + QLatin1Char('(') + QLatin1String(cls) +
                 QLatin1Char(')'));
        m_notOpened = true;
        return false;
    }
}

// The station list shows the interface text, or else "location.alarm".
void TKuvData::calcMeldStatLok()
{
    // Runs for the current row each time the view computes its calculated fields.
    TTableOf<Tbl::Statlok, Tbl::Calc::Statlok> &t = *tblMeldStatLok;
    QString lok, alarm;
    const TStatlokRow row = TStatlokRow::Read(t);
    const int sysNr = row.alarmSysNummer;
    // The alarm is looked up by its system number. If either lookup view is missing or inactive,
    // or no key is found, the location and alarm descriptions stay empty.
    if (tbalarmlookup && tbalarmlookup->active() && tbalarmlookup->findKey({sysNr})) {
        alarm = tbalarmlookup->fieldByName(Tbl::Alarm::Omschrijving).asString();
        const int loc = tbalarmlookup->fieldByName(Tbl::Alarm::Lokatiecode).asInteger();
        if (tblocatielookup && tblocatielookup->active() && tblocatielookup->findKey({loc}))
            lok = TLokatieRow::Read(*tblocatielookup).naam;
    }
    t.fieldByName(Tbl::Calc::Statlok::LokOms).setValue(lok);
    t.fieldByName(Tbl::Calc::Statlok::AlarmOms).setValue(alarm);
    const QString oi = row.oiText.trimmed();
    // An interface text wins after trimming. Otherwise the descriptions are joined: " North " and
    // "Pump" give "North.Pump", and nothing found gives ".".
    t.fieldByName(Tbl::Calc::Statlok::Tekst)
        .setValue(!oi.isEmpty() ? oi : lok.trimmed() + QLatin1Char('.') + alarm.trimmed());
}

void TKuvData::tbStatOpr3AfterPost(TTableOf<Tbl::Statopr> &table)
{
    // Moving to the next row posts the edit, which runs this handler again from the first row;
    // the inner run handles every waiting row, and the outer walk then finds none.
    if (!table.active())
        table.open();
    table.first();
    while (!table.eof()) {
        const TStatoprRow row = TStatoprRow::Read(table);
        // A row in state 0 with a nonzero alarm sequence number is one that has not been handled
        // yet. Rows already in state 1 or 2 are passed over.
        if (row.oproepState == 0 && row.alarmVolgNummer != 0) {
            TAlarmRow alarm; // no definition: no delay and no local alarm
            if (tblAlarm3->findKey({row.lokatiecode, row.alarmcode}))
                alarm = TAlarmRow::Read(*tblAlarm3);
            // A local alarm raises the hold counters of its outputs and then refreshes the view of
            // outputs to set.
            if (alarm.useLocalAlarm == 1) {
                OutputActivate(alarm.localId, alarm.outputAddress);
                RefreshSetOutput();
            }
            // The edit is left open; the table.next() below posts it, and that post runs this
            // handler again.
            table.edit();
            if (alarm.useCallDelay == 1) {
                table.fieldByName(Tbl::Statopr::OproepState).setValue(2);
                // The timeout is the current time-of-day value plus ten times the call delay: a
                // delay of 30 adds 300.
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
    TTableOf<Tbl::Outputs> &o = *tblOutputs;
    if (!o.active())
        o.open();
    const QDateTime now = Now();
    // Every output row with this address and local id counts up, so two alarms on one output give
    // state 2 and one release brings it back to 1.
    for (o.first(); !o.eof(); o.next()) {
        const TOutputsRow output = TOutputsRow::Read(o);
        if (output.address != address || output.localId != localId)
            continue;
        // Type 3 outputs are only raised when WeekHoursOn allows the current date and hour;
        // outside those hours the row is left as it is.
        if (output.type == 3 && !output.WeekHoursOn(now.date(), now.time().hour()))
            continue;
        o.edit();
        Set(o, Tbl::Outputs::State, output.state + 1);
        // Marks the row as changed so that whatever syncs outputs picks up the new state.
        Set(o, Tbl::Outputs::Synchonized, 0);
        o.post();
    }
    RefreshOutputs();
}

void TKuvData::OutputRelease(int localId, const QString &address)
{
    using namespace FieldAccess;
    TTableOf<Tbl::Outputs> &o = *tblOutputs;
    if (!o.active())
        o.open();
    for (o.first(); !o.eof(); o.next()) {
        const TOutputsRow output = TOutputsRow::Read(o);
        // Rows already at 0 or below are skipped, so a release never drives the counter negative.
        if (output.address != address || output.localId != localId || output.state <= 0)
            continue;
        o.edit();
        Set(o, Tbl::Outputs::State, output.state - 1);
        Set(o, Tbl::Outputs::Synchonized, 0);
        o.post();
    }
    RefreshOutputs();
}

void TKuvData::RefreshOutputs()
{
    try {
        // A missing or closed view is skipped without a message; only a refresh that throws is
        // logged.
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
        // Like RefreshOutputs, but for the view of outputs to set; a missing or closed view is
        // skipped in the same way.
        if (tblSetOutput && tblSetOutput->active())
            tblSetOutput->refresh();
    } catch (const std::exception &e) {
        // The rows stay as they were read; the next refresh tries again.
        LogDebug(QStringLiteral("Refresh of the outputs to set failed: ") + QString::fromUtf8(e.what()));
    }
}
