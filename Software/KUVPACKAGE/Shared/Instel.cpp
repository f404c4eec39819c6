#include "Instel.h"

#include "tablestore/TableStore.h"

#include <QRandomGenerator>
#include <QThread>

namespace {

constexpr int kMaxAlarmNumber = 99;
// A counter write that meets another program's write is tried again this often.
constexpr int kCounterAttempts = 200;
constexpr int kCounterPauseMs = 10;

constexpr TTableField<Tbl::Instel> kField = Tbl::Instel::AlarmVolgnummer;

} // namespace

int TInstel::Next(const std::function<bool()> &allHeld, const std::function<bool(int)> &held)
{
    for (int attempt = 1;; ++attempt) {
        const bool own = !m_db.inTransaction();
        try {
            if (own)
                m_db.beginTransaction();
            int nr = Advance();
            // The number wraps at 9999: a number still held elsewhere is skipped, or the next
            // holder of that number would collide with it. With every number held there is
            // nothing to skip to. Whether every number is held is asked only when the first one
            // is: the question counts the holders, the lookup of one number does not.
            if (held && held(nr) && !(allHeld && allHeld()))
                for (int skipped = 0; held(nr) && skipped < kLogNumbersPerRound; ++skipped)
                    nr = Advance();
            if (own)
                m_db.commit();
            return nr;
        } catch (const EDBEngineError &) {
            // Another program wrote between our read and our write; after a short pause of a
            // varying length (so that two programs do not meet again) the counter is read again.
            if (!own)
                throw;
            Abandon();
            if (attempt >= kCounterAttempts)
                throw;
            QThread::msleep(1 + QRandomGenerator::global()->bounded(kCounterPauseMs));
        } catch (...) {
            if (own)
                Abandon();
            throw;
        }
    }
}

void TInstel::Abandon()
{
    if (m_instel.state() == DataSetState::Edit || m_instel.state() == DataSetState::Insert)
        m_instel.cancel();
    if (m_db.inTransaction())
        m_db.rollback();
}

int TInstel::Advance()
{
    TTableOf<Tbl::Instel> &t = m_instel;
    if (!t.active())
        t.open();
    // The counter needs its two rows; a database that lacks them gets them here.
    for (int rows = t.recordCount(); rows < 2; ++rows) {
        t.append();
        t.fieldByName(kField).setValue(0);
        t.post();
    }
    t.first();
    const int units = t.fieldByName(kField).asInteger();
    t.edit();
    t.fieldByName(kField).setValue(units < kMaxAlarmNumber ? units + 1 : 1);
    t.post();
    if (units >= kMaxAlarmNumber) {
        t.next();
        const int hundreds = t.fieldByName(kField).asInteger();
        t.edit();
        t.fieldByName(kField).setValue(hundreds < kMaxAlarmNumber ? hundreds + 1 : 0);
        t.post();
    }
    t.first();
    const int newUnits = t.fieldByName(kField).asInteger();
    t.next();
    const int newHundreds = t.fieldByName(kField).asInteger();
    t.first();
    return newUnits + 100 * newHundreds;
}
