/*
 * Turns waiting call rows and pending restore rows into call jobs, once per pass of a time
 * machine. Each pass reopens the call rows, then CallJobs and RestoreJobs insert one job for each
 * alarm number and serviceman that has none yet under the alarm's priority, all inside one write
 * transaction. Call rows are marked as called; restore rows are deleted once their job is written.
 */
#include "tmCheckCall.h"

#include "FieldAccess.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "Taal.h"
#include "logging.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

namespace {

using namespace FieldAccess;

constexpr int kCallRowWaiting = 10;
constexpr int kLastRetry = 2;

bool IsSpeechReporter(int reporterId) { return reporterId == 9 || reporterId == 10 || reporterId == 11; }

} // namespace

void TCheckCall::CheckCallMachine(tKuvTimeMachine *machine)
{
    // When the stop check answers yes, the machine is switched off and its module handed to
    // unregisterModule, and no pass runs.
    if (stopping && stopping()) {
        machine->SetEnabled(false);
        if (unregisterModule)
            unregisterModule(machine->Module);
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
    try {
        CallJobs();
        RestoreJobs();
        transaction.commit();
    } catch (...) {
        // On any failure, rows left in edit or insert are cancelled so no half-written row stays
        // open in a view, and the error goes on to the caller without a commit.
        for (TTable *t : {m_v.statOpr, m_v.statComm, m_v.statRust})
            if (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert)
                t->cancel();
        throw;
    }
}

bool TCheckCall::JobExists(int priority, int alarmNumber, int serviceman)
{
    // A detached job (alarm number -1) never matches a live alarm number.
    TTable &c = *m_v.statComm; // by Priority
    if (!c.findKey({priority}))
        return false;
    // findKey lands on the first job of that priority; the walk ends at the first job with another
    // priority.
    for (; !c.eof() && Int(c, "Priority") == priority; c.next()) {
        if (Int(c, "AlarmVolgnummer") == alarmNumber && Int(c, "ServicemanNummer") == serviceman)
            return true;
    }
    return false;
}

void TCheckCall::CallJobs()
{
    TTable &r = *m_v.statOpr;
    for (r.first(); !r.eof(); r.next()) {
        // Skips rows that are not waiting, have no serviceman, or have used up their retries, that
        // is RetryCounter 2 or more.
        if (Int(r, "OproepState") != kCallRowWaiting || Int(r, "ServicemanNummer") == 0 ||
            Int(r, "RetryCounter") >= kLastRetry)
            continue;
        const int location = Int(r, "Lokatiecode");
        const int code = Int(r, "Alarmcode");
        const int number = Int(r, "AlarmVolgNummer");
        const int serviceman = Int(r, "ServicemanNummer");
        // An alarm missing from the alarm table gives priority 0.
        const int priority = m_v.alarm->findKey({location, code}) ? Int(*m_v.alarm, "Oproep") : 0;
        if (JobExists(priority, number, serviceman))
            continue;
        LogDebug(QStringLiteral("chkcall: ") + TaalTekst(411));
        int delayMinutes = 0;
        // A delay only applies to a serviceman whose reporter is one of the speech ids and who
        // asks to be called back, while speech retry is on and the counter is not negative;
        // TerugBelTijd 5 puts TimeOutStamp 300 seconds after now.
        if (m_v.servMan->findKey({serviceman}) && IsSpeechReporter(Int(*m_v.servMan, "ReporterID")) &&
            Int(*m_v.servMan, "Terugbellen") == 1 && speechRetry && speechRetry() && Int(r, "RetryCounter") >= 0)
            delayMinutes = Int(*m_v.servMan, "TerugBelTijd");

        TTable &c = *m_v.statComm;
        c.insert();
        Set(c, "Priority", priority);
        Set(c, "AlarmVolgnummer", number);
        Set(c, "ServicemanNummer", serviceman);
        Set(c, "Lokatiecode", location);
        Set(c, "Alarmcode", code);
        Set(c, "State", 0);
        Set(c, "OIText", r.fieldByName(QStringLiteral("OIText")).asString());
        Set(c, "RustMelding", 0);
        Set(c, "TimeOutStamp", UtcNow().addSecs(qint64(delayMinutes) * 60));
        c.post();

        // CallJobs never reads Gebeld; JobExists is what keeps a later pass from adding the same
        // job twice.
        r.edit();
        Set(r, "Gebeld", 1);
        r.post();
    }
}

void TCheckCall::RestoreJobs()
{
    TTable &s = *m_v.statRust;
    s.first();
    while (!s.eof()) {
        if (Int(s, "Status") != 1) {
            s.next();
            continue;
        }
        const int sys = Int(s, "AlarmSysNr");
        const bool known = m_v.alarmBySys->findKey({sys});
        const int priority = known ? Int(*m_v.alarmBySys, "Oproep") : 0;
        const int logNumber = Int(s, "VolgNummer");
        const int serviceman = Int(s, "ServiceManNr");
        // A restore row whose job already exists is kept and skipped, so it stays until a pass
        // finds no such job.
        if (JobExists(priority, logNumber, serviceman)) {
            s.next();
            continue;
        }
        LogDebug(QStringLiteral("chkcall: ") + TaalTekst(411));
        TTable &c = *m_v.statComm;
        c.insert();
        Set(c, "Priority", priority);
        Set(c, "AlarmVolgnummer", logNumber);
        Set(c, "ServicemanNummer", serviceman);
        // An unknown alarm system number gives location and alarm code 0.
        Set(c, "Lokatiecode", known ? Int(*m_v.alarmBySys, "Lokatiecode") : 0);
        Set(c, "Alarmcode", known ? Int(*m_v.alarmBySys, "Alarmcode") : 0);
        Set(c, "State", 0);
        Set(c, "OIText", s.fieldByName(QStringLiteral("Bericht")).asString());
        // A restore job carries its attempt count in RustMelding, where call jobs carry 0.
        Set(c, "RustMelding", kRestoreAttempts);
        c.post();
        s.deleteRecord(); // the cursor moves on to the following row
    }
}
