/*
 * Reads and changes the station's list of local alarms. Rows are read from the station view after
 * the station table is refreshed. Memos are stored per alarm sequence number. The first listed
 * alarm is acknowledged: its call-out timer is cleared in the master table, a station-confirmed
 * logbook entry is queued and the station row is deleted.
 */
#include "StatLokRows.h"

#include "Adata.h"
#include "KuvClock.h"
#include "LogbookKinds.h"
#include "Taal.h"
#include "logging.h"

namespace {

// Opens a closed table or refreshes an open one, so rows written since the last read are seen.
void Reopen(TTable *t)
{
    if (!t->active())
        t->open();
    else
        t->refresh();
}

} // namespace

QList<TStatLokRow> ReadStatLokRows(TKuvData &data)
{
    // The station table is refreshed before its view is reopened, so the view reads the current
    // rows.
    Reopen(data.tbStatLok);
    TTable &t = *data.tblMeldStatLok;
    Reopen(&t);
    QList<TStatLokRow> rows;
    // One row per record in table order, every field read by name.
    for (t.first(); !t.eof(); t.next()) {
        TStatLokRow r;
        r.alarmVolgnummer = t.fieldByName(QStringLiteral("AlarmVolgnummer")).asInteger();
        r.datum = t.fieldByName(QStringLiteral("Datum")).asDate();
        r.tijd = t.fieldByName(QStringLiteral("Tijd")).asTime();
        r.alarmSysNummer = t.fieldByName(QStringLiteral("AlarmSysNummer")).asInteger();
        r.tekst = t.fieldByName(QStringLiteral("Tekst")).asString();
        r.memo = t.fieldByName(QStringLiteral("Memo")).asString();
        rows << r;
    }
    return rows;
}

int StatLokRowCount(TKuvData &data)
{
    Reopen(data.tbStatLok);
    return data.tbStatLok->recordCount();
}

bool StoreStatLokMemo(TKuvData &data, int alarmVolgnummer, const QString &memo)
{
    TTable &t = *data.tbStatLok;
    // Only opened here, not refreshed, so the locate works on the rows already loaded.
    if (!t.active())
        t.open();
    // No row with this sequence number: false, and nothing is written.
    if (!t.locate(QStringLiteral("AlarmVolgnummer"), {alarmVolgnummer}))
        return false;
    // An unchanged memo counts as stored without an edit and post.
    if (t.fieldByName(QStringLiteral("Memo")).asString() == memo)
        return true;
    t.edit();
    t.fieldByName(QStringLiteral("Memo")).setValue(memo);
    t.post();
    return true;
}

bool AcknowledgeFirstLocalAlarm(TKuvData &data, TLogbookQueue &logbook, const TOperatorSession &session)
{
    // Without the confirm right nothing is read or changed.
    if (!session.Has(OperatorRights::Bevestig))
        return false;
    TTable &lok = *data.tbStatLok;
    Reopen(&lok);
    // Only the first row is acknowledged; an empty list gives false.
    lok.first();
    if (lok.eof())
        return false;
    const int logNumber = lok.fieldByName(QStringLiteral("AlarmVolgnummer")).asInteger();
    const int sysNr = lok.fieldByName(QStringLiteral("AlarmSysNummer")).asInteger();
    const QString memo = lok.fieldByName(QStringLiteral("Memo")).asString();
    const QString oiText = lok.fieldByName(QStringLiteral("OIText")).asString();

    // The station row holds the alarm's logbook sequence number, not its alarm number: the
    // master row is found by that, so that no other alarm's call-out is touched.
    TTable &master = *data.tbStatOprMain;
    Reopen(&master);
    if (master.locate(QStringLiteral("LogboekVolgnummer"), {logNumber})) {
        master.edit();
        // -1 goes into the master row's local alarm timer.
        master.fieldByName(QStringLiteral("LokATimer")).setValue(-1);
        master.post();
    } else {
        // A missing master row is only logged; the logbook entry and deletion still follow.
        LogDebug(QStringLiteral("Local alarm ") + QString::number(logNumber) +
                 QStringLiteral(" acknowledged without a call-out row"));
    }
    const QDateTime now = Now();
    // Both logbook times are the same moment; the text is language text 266, a colon and the
    // operator's name.
    logbook.QueueLogbookEntry(logNumber, sysNr, 0, now, now, session.number, LogbookKind::kStationConfirmed,
                              TaalTekst(266) + QStringLiteral(": ") + session.name, memo, oiText);
    // The row is located again by its sequence number before deletion, so a row that is already
    // gone deletes nothing.
    if (lok.locate(QStringLiteral("AlarmVolgnummer"), {logNumber}))
        lok.deleteRecord();
    return true;
}
