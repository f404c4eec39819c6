/*
 * Reads and changes the local alarm station's tables through the views in TKuvData. tbStatLok
 * holds the waiting station rows, tblMeldStatLok lists them with their calculated text, and
 * tbStatOprMain holds the call-out master rows. Each read reopens or refreshes its view first so
 * that it sees rows added or removed since. Acknowledging checks the session's right, marks the
 * master row, queues the logbook entry and only then deletes the station row.
 */
#include "StatLokRows.h"

#include "Adata.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "LogbookKinds.h"
#include "Taal.h"
#include "logging.h"

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextAcknowledgedByOperator = 266;

// A closed view is opened and an open one refreshed, so later reads see the table as it is now.
void Reopen(TTable *t)
{
    if (!t->active())
        t->open();
    else
        t->refresh();
}

} // namespace

QList<TStatLokLine> ReadStatLokRows(TKuvData &data)
{
    Reopen(data.tbStatLok);
    auto &t = *data.tblMeldStatLok;
    Reopen(&t);
    QList<TStatLokLine> rows;
    for (t.first(); !t.eof(); t.next()) {
        TStatLokLine r;
        // The station fields are copied into the line's base part; tekst comes from the listing
        // view's calculated field.
        static_cast<TStatlokRow &>(r) = TStatlokRow::Read(t);
        r.tekst = t.fieldByName(Tbl::Calc::Statlok::Tekst).asString();
        rows << r;
    }
    return rows;
}

int StatLokRowCount(TKuvData &data)
{
    // The count is taken from the station table's own view, not from the listing view.
    Reopen(data.tbStatLok);
    return data.tbStatLok->recordCount();
}

bool StoreStatLokMemo(TKuvData &data, int alarmVolgnummer, const QString &memo)
{
    auto &t = *data.tbStatLok;
    // Unlike the reads, the view is only opened here, not refreshed.
    if (!t.active())
        t.open();
    if (!t.locate(Tbl::Statlok::AlarmVolgnummer, {alarmVolgnummer}))
        return false;
    // An unchanged memo is neither edited nor posted, and still counts as stored.
    if (TStatlokRow::Read(t).memo == memo)
        return true;
    t.edit();
    t.fieldByName(Tbl::Statlok::Memo).setValue(memo);
    t.post();
    return true;
}

bool AcknowledgeFirstLocalAlarm(TKuvData &data, TLogbookQueue &logbook, const TOperatorSession &session)
{
    // Has is false while the session still waits for a login, whatever its rights.
    if (!session.Has(OperatorRights::Bevestig))
        return false;
    auto &lok = *data.tbStatLok;
    Reopen(&lok);
    // The first row in the view's order is the one acknowledged.
    lok.first();
    if (lok.eof())
        return false;
    const TStatlokRow row = TStatlokRow::Read(lok);
    const int logNumber = row.alarmVolgnummer;
    const int sysNr = row.alarmSysNummer;
    const QString &memo = row.memo;
    const QString &oiText = row.oiText;

    // The station row holds the alarm's logbook sequence number, not its alarm number: the
    // master row is found by that, so that no other alarm's call-out is touched.
    auto &master = *data.tbStatOprMain;
    Reopen(&master);
    if (master.locate(Tbl::Statopr::LogboekVolgnummer, {logNumber})) {
        master.edit();
        master.fieldByName(Tbl::Statopr::LokATimer).setValue(-1);
        master.post();
    } else {
        LogDebug(QStringLiteral("Local alarm ") + QString::number(logNumber) +
                 QStringLiteral(" acknowledged without a call-out row"));
    }
    const QDateTime now = Now();
    // One timestamp serves as both date and time; serviceman 0 marks the entry as the operator's.
    logbook.QueueLogbookEntry(logNumber, sysNr, 0, now, now, session.number, LogbookKind::kStationConfirmed,
                              TaalTekst(kTextAcknowledgedByOperator) + QStringLiteral(": ") + session.name, memo,
                              oiText);
    // The row is located again by its number before deleting; if it is gone by then, nothing is
    // deleted but true is still returned.
    if (lok.locate(Tbl::Statlok::AlarmVolgnummer, {logNumber}))
        lok.deleteRecord();
    return true;
}
