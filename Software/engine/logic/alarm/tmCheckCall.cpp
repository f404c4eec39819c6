/*
 * Turns waiting call rows and due restore messages into jobs of the call-out queue.
 * CheckCallMachine hands each machine visit to Pass, which rereads the call rows and runs
 * CallJobs, then RestoreJobs, in one write transaction. Both ask JobExists first. A row whose job
 * is still queued under the same priority, alarm number and serviceman gets no second one. A
 * waiting row whose job has left the queue, or was detached, gets a new one on a later pass.
 */
#include "tmCheckCall.h"

#include "CommHubLink.h"
#include "FieldAccess.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "ModuleList.h"
#include "ServmanRow.h"
#include "StatRustRow.h"
#include "StatoprRow.h"
#include "Taal.h"
#include "logging.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

namespace {
// The texts of the language table only this unit shows.
constexpr int kTextCallQueued = 411;

using namespace FieldAccess;

constexpr int kCallRowWaiting = 10;
constexpr int kLastRetry = 2;

} // namespace

// After the engine's stop the machine switches itself off and gives up its module line (Module -1)
// instead of running a pass.
void TCheckCall::CheckCallMachine(tKuvTimeMachine *machine)
{
    if (m_modules.Stopping()) {
        machine->SetEnabled(false);
        m_modules.UnregisterModule(machine->Module);
        machine->Module = -1;
        return;
    }
    Pass();
}

void TCheckCall::Pass()
{
    // Other programs and the channel machines change the rows between passes.
    m_v.statOpr->close();
    m_v.statOpr->open();
    // The jobs of one pass and their call rows reach the disk together, with one sync.
    TWriteTransaction transaction(m_v.statOpr->database() ? *m_v.statOpr->database() : *m_v.statComm->database());
    // On any failure, the rows still in edit or insert on the three written views are cancelled
    // and the error goes on to the caller. The commit is reached only when both job makers
    // finished.
    try {
        CallJobs();
        RestoreJobs();
        transaction.commit();
    } catch (...) {
        for (TTable *t : std::initializer_list<TTable *>{m_v.statOpr, m_v.statComm, m_v.statRust})
            if (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert)
                t->cancel();
        throw;
    }
}

// The queue view is ordered by priority: the search lands on that priority's first job and the
// scan ends at the next priority, so a job queued under another priority never matches.
bool TCheckCall::JobExists(int priority, int alarmNumber, int serviceman)
{
    // A detached job (alarm number -1) never matches a live alarm number.
    auto &c = *m_v.statComm; // by Priority
    if (!c.findKey({priority}))
        return false;
    for (; !c.eof() && Int(c, Tbl::Statcomm::Priority) == priority; c.next()) {
        if (Int(c, Tbl::Statcomm::AlarmVolgnummer) == alarmNumber &&
            Int(c, Tbl::Statcomm::ServicemanNummer) == serviceman)
            return true;
    }
    return false;
}

void TCheckCall::CallJobs()
{
    auto &r = *m_v.statOpr;
    for (r.first(); !r.eof(); r.next()) {
        const TStatoprRow row = TStatoprRow::Read(r);
        // Only waiting rows with a serviceman and a retry counter below 2 get a job; a row at the
        // last retry gets none here.
        if (row.oproepState != kCallRowWaiting || row.servicemanNummer == 0 || row.retryCounter >= kLastRetry)
            continue;
        const int location = row.lokatiecode;
        const int code = row.alarmcode;
        const int number = row.alarmVolgNummer;
        const int serviceman = row.servicemanNummer;
        // The job's priority is the definition's Oproep, 0 when the definition is gone.
        const int priority = m_v.alarm->findKey({location, code}) ? Int(*m_v.alarm, Tbl::Alarm::Oproep) : 0;
        if (JobExists(priority, number, serviceman))
            continue;
        LogDebug(QStringLiteral("chkcall: ") + TaalTekst(kTextCallQueued));
        int delayMinutes = 0;
        if (m_v.servMan->findKey({serviceman})) {
            const TServmanRow man = TServmanRow::Read(*m_v.servMan);
            // The delay applies only to a retry, because MakeCall leaves new rows at -1 and a
            // first attempt is queued at once. Example: terugBelTijd 5 puts the job's TimeOutStamp
            // five minutes past now, in UTC.
            if (IsSpeechReporter(man.reporterId) && man.terugbellen == 1 && m_hub.SpeechRetry() &&
                row.retryCounter >= 0)
                delayMinutes = man.terugBelTijd;
        }

        auto &c = *m_v.statComm;
        c.insert();
        Set(c, Tbl::Statcomm::Priority, priority);
        Set(c, Tbl::Statcomm::AlarmVolgnummer, number);
        Set(c, Tbl::Statcomm::ServicemanNummer, serviceman);
        Set(c, Tbl::Statcomm::Lokatiecode, location);
        Set(c, Tbl::Statcomm::Alarmcode, code);
        Set(c, Tbl::Statcomm::State, 0);
        Set(c, Tbl::Statcomm::OIText, row.oiText);
        Set(c, Tbl::Statcomm::RustMelding, 0);
        Set(c, Tbl::Statcomm::TimeOutStamp, UtcNow().addSecs(qint64(delayMinutes) * 60));
        c.post();

        r.edit();
        Set(r, Tbl::Statopr::Gebeld, 1);
        r.post();
    }
}

void TCheckCall::RestoreJobs()
{
    auto &s = *m_v.statRust;
    s.first();
    while (!s.eof()) {
        const TStatRustRow restore = TStatRustRow::Read(s);
        // Only messages in status 1 are due. One whose job is still queued stays and is tried
        // again on a later pass.
        if (restore.status != 1) {
            s.next();
            continue;
        }
        const bool known = m_v.alarmBySys->findKey({restore.alarmSysNr});
        const int priority = known ? Int(*m_v.alarmBySys, Tbl::Alarm::Oproep) : 0;
        const int logNumber = restore.volgNummer;
        const int serviceman = restore.serviceManNr;
        if (JobExists(priority, logNumber, serviceman)) {
            s.next();
            continue;
        }
        LogDebug(QStringLiteral("chkcall: ") + TaalTekst(kTextCallQueued));
        auto &c = *m_v.statComm;
        c.insert();
        Set(c, Tbl::Statcomm::Priority, priority);
        Set(c, Tbl::Statcomm::AlarmVolgnummer, logNumber);
        Set(c, Tbl::Statcomm::ServicemanNummer, serviceman);
        Set(c, Tbl::Statcomm::Lokatiecode, known ? Int(*m_v.alarmBySys, Tbl::Alarm::Lokatiecode) : 0);
        Set(c, Tbl::Statcomm::Alarmcode, known ? Int(*m_v.alarmBySys, Tbl::Alarm::Alarmcode) : 0);
        Set(c, Tbl::Statcomm::State, 0);
        Set(c, Tbl::Statcomm::OIText, restore.bericht);
        // The job starts with kRestoreAttempts, and the message row goes once its job is queued.
        Set(c, Tbl::Statcomm::RustMelding, kRestoreAttempts);
        c.post();
        s.deleteRecord(); // the cursor moves on to the following row
    }
}
