/*
 * Turns raw module data into one row per input in the ND_Input table, and those rows into a
 * module's alarm and repeat masks. UpdateModuleInputs sends digital bit masks to UpdateDigital and
 * analog answers to UpdateAnalog. EvaluateInputs first retries rows the store refused, then, for
 * analog modules, applies thresholds and the range check, and runs DelayStep over the module's
 * kept rows. All methods share one table cursor (m_inputs) and a per-address cache (m_rows). The
 * cache is read again whenever the database's data version changes, and rows the store refused
 * stay in it, marked unsaved, until a write succeeds.
 */
#include "InputEvaluation.h"

#include "KuvClock.h"
#include "KuvTables.h"
#include "NetworkHost.h"
#include "tablestore/TableStore.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Handled as an 8-input digital module in both UpdateModuleInputs and EvaluateInputs, and the only
// model that DelayStep gives the recover delay.
constexpr int kModelDupline = 3420;

// A sample or a ring buffer slot, read with "." as the decimal separator whatever the locale.
double SampleValue(const QString &text)
{
    bool ok = false;
    // Surrounding blanks are trimmed, so " 12.500" gives 12.5. Text that does not parse, such as
    // "12,5", throws and ends the whole update.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return v;
}

void PostIfChanged(TTableOf<Tbl::ND_Input> &t)
{
    // A new row, or an edit that changed a field, is posted. An edit that changed nothing is
    // cancelled, so no write reaches the store. In Browse nothing happens.
    if (t.state() == DataSetState::Insert || t.modified())
        t.post();
    else if (t.state() != DataSetState::Browse)
        t.cancel();
}

void EditIfBrowsing(TTableOf<Tbl::ND_Input> &t)
{
    // Only Browse enters edit, so a row already in insert or edit keeps that state and its pending
    // values.
    if (t.state() == DataSetState::Browse)
        t.edit();
}

} // namespace

TInputEvaluation::TInputEvaluation(INetworkHost &host) : m_host(host) { }

TInputEvaluation::~TInputEvaluation() = default;

bool TInputEvaluation::Passed(const QDateTime &moment, qint64 seconds, const QDateTime &now)
{
    // Example: moment 10:00, 60 seconds, now 10:01:30 gives 10:01 < 10:01:30, so passed. When the
    // sum equals now exactly, it has not passed yet.
    return moment > now || moment.addSecs(seconds) < now;
}

int TInputEvaluation::TextNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Blank, non-numeric, zero and negative text all give 0; " 15" gives 15.
    return ok && n >= 1 ? n : 0;
}

TTableOf<Tbl::ND_Input> &TInputEvaluation::Inputs()
{
    if (!m_inputs) {
        m_inputs = std::make_unique<TTableOf<Tbl::ND_Input>>(m_host.Database());
        // The index on (Address, Input) lets findKey with the address alone land on a module's
        // first row, with the rest of its rows following in input order.
        m_inputs->setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
    }
    if (!m_inputs->active())
        m_inputs->open();
    return *m_inputs;
}

bool TInputEvaluation::FindRow(int address, int input)
{
    auto &t = Inputs();
    // findKey moves the cursor, so a pending insert or edit is dropped first rather than left
    // hanging on another row.
    if (t.state() != DataSetState::Browse)
        t.cancel();
    return t.findKey({address, input});
}

void TInputEvaluation::FindOrAppend(int address, int input, bool analog)
{
    auto &t = Inputs();
    if (FindRow(address, input)) {
        t.edit();
        // The found row is left in edit; only an empty NC is filled, so that Holds can later see
        // the row as complete.
        if (t.fieldByName(Tbl::ND_Input::NC).isNull())
            t.setValue(Tbl::ND_Input::NC, false);
        return;
    }
    const QDateTime now = Now();
    t.insert();
    t.setValue(Tbl::ND_Input::Address, address);
    t.setValue(Tbl::ND_Input::Input, input);
    t.setValue(Tbl::ND_Input::LastState, 0);
    t.setValue(Tbl::ND_Input::CurrentState, 0);
    t.setValue(Tbl::ND_Input::LastChange, now);
    t.setValue(Tbl::ND_Input::NC, false);
    t.setValue(Tbl::ND_Input::DelaySecs, TextNumber(m_host.DefaultDelayText()));
    t.setValue(Tbl::ND_Input::RepeatMins, TextNumber(m_host.DefaultRepeatText()));
    t.setValue(Tbl::ND_Input::LastSent, now);
    if (!analog)
        return;
    t.setValue(Tbl::ND_Input::CurrentValue, 0.0);
    // The range-fault input gets a value but no scaling or alarm bounds. Its state is set from the
    // other inputs' range check.
    if (input == kRangeFaultInput)
        return;
    t.setValue(Tbl::ND_Input::Lower_in, 0.0);
    t.setValue(Tbl::ND_Input::Upper_in, 20.0);
    t.setValue(Tbl::ND_Input::Lower_out, 0.0);
    t.setValue(Tbl::ND_Input::Upper_out, 20.0);
    t.setValue(Tbl::ND_Input::Alarm_Lower, 0.0);
    t.setValue(Tbl::ND_Input::Alarm_Upper, 20.0);
}

void TInputEvaluation::SetCurrentState(int state, const QDateTime &now)
{
    auto &t = Inputs();
    const TField current = t.fieldByName(Tbl::ND_Input::CurrentState);
    // An unchanged state puts no row in edit, so PostIfChanged then writes nothing. An empty field
    // is always written.
    if (!current.isNull() && current.asInteger() == state)
        return;
    EditIfBrowsing(t);
    t.setValue(Tbl::ND_Input::CurrentState, state);
    t.setValue(Tbl::ND_Input::LastChange, now);
}

void TInputEvaluation::UpdateModuleInputs(int address, int model, const QString &values, qint64 data)
{
    // While settings are being edited, no module data reaches the rows.
    if (m_host.EditSettings())
        return;
    switch (model) {
    case kModel6052: UpdateDigital(address, 8, data); break;
    case kModel6053: UpdateDigital(address, 16, data); break;
    case kModelDupline: UpdateDigital(address, 8, data); break;
    case kAnalogModel: UpdateAnalog(address, values); break;
    default: break;
    }
}

void TInputEvaluation::UpdateDigital(int address, int inputs, qint64 data)
{
    // Input n is bit n-1 of data: data = 0b101 sets inputs 1 and 3 to 1 and the rest to 0.
    const auto state = [data](int n) { return (data >> (n - 1)) & 1 ? 1 : 0; };
    // Most polls bring nothing new: a row that holds its state already is never looked up again
    // nor put in edit for nothing to write.
    std::vector<TInputRow> &rows = ModuleRows(address);
    quint32 holding = 0;
    for (const TInputRow &row : rows)
        if (row.input >= 1 && row.input <= inputs && row.Holds(state(row.input)))
            holding |= 1u << (row.input - 1);
    // With 8 inputs the full mask is 0xFF. When every input already holds its state, the table is
    // not touched at all.
    if (holding == (1u << inputs) - 1)
        return;
    const QDateTime now = Now();
    for (int n = 1; n <= inputs; ++n) {
        if (holding & (1u << (n - 1)))
            continue;
        TInputRow *row = KeptRow(rows, n);
        if (!row) {
            // A new input, as FindOrAppend makes its row.
            TInputRow made;
            made.input = n;
            made.hasNc = true;
            made.hasCurrentState = true;
            made.delaySecs = TextNumber(m_host.DefaultDelayText());
            made.repeatMins = TextNumber(m_host.DefaultRepeatText());
            made.lastChange = now;
            made.lastSent = now;
            // Inserting before the first higher input keeps the rows in input order, as ModuleRows
            // reads them.
            const auto at = std::find_if(rows.begin(), rows.end(), [n](const TInputRow &r) { return r.input > n; });
            row = &*rows.insert(at, made);
        }
        if (!row->hasCurrentState || row->currentState != state(n)) {
            row->currentState = state(n);
            row->lastChange = now;
        }
        row->hasCurrentState = true;
        if (!row->hasNc) {
            row->hasNc = true;
            row->nc = false;
        }
        // A refused write leaves the row unsaved in the cache; the loop goes on with the next
        // input.
        WriteRow(address, *row, false);
    }
}

TInputEvaluation::TInputRow *TInputEvaluation::KeptRow(std::vector<TInputRow> &rows, int input)
{
    for (TInputRow &row : rows)
        if (row.input == input)
            return &row;
    return nullptr;
}

void TInputEvaluation::StoreRefused(const EDBEngineError &e)
{
    m_host.StoreFailed(Tbl::ND_Input::Table.FileName(), e.message());
}

bool TInputEvaluation::WriteRow(int address, TInputRow &row, bool analog)
{
    auto &t = Inputs();
    try {
        // A bookmark that is still valid reaches the row without a key search. A row never stored,
        // or whose bookmark went stale, is found or appended by key.
        if (row.bookmark != 0 && t.bookmarkValid(row.bookmark))
            EditRow(row);
        else
            FindOrAppend(address, row.input, analog);
        SetKeptFields(row, true);
        t.post();
    } catch (const EDBEngineError &e) {
        // The cursor goes back to Browse before anything else happens. Only store failures are
        // absorbed; any other engine error propagates.
        if (t.state() != DataSetState::Browse)
            t.cancel();
        if (!IsStoreFailure(e))
            throw;
        row.unsaved = true;
        StoreRefused(e);
        return false;
    }
    row.unsaved = false;
    row.valueUnsaved = false;
    return true;
}

void TInputEvaluation::WriteUnsaved(int address, bool analog)
{
    // The first refusal stops the pass, since the later rows would meet the same store.
    for (TInputRow &row : ModuleRows(address))
        if (row.unsaved && !WriteRow(address, row, analog))
            return; // the store still refuses: the next evaluation tries again
}

TInputEvaluation::TInputRow TInputEvaluation::KeptCopy(int address, int input)
{
    const TInputRow *row = KeptRow(ModuleRows(address), input);
    // An input with no kept row gets an empty row; its unsaved flag is false, so ApplyKept ignores
    // it.
    return row ? *row : TInputRow{};
}

void TInputEvaluation::ApplyKept(const TInputRow &kept, bool values)
{
    if (!kept.unsaved)
        return;
    EditIfBrowsing(Inputs());
    SetKeptFields(kept, values);
}

void TInputEvaluation::SetKeptFields(const TInputRow &row, bool values)
{
    auto &t = Inputs();
    t.setValue(Tbl::ND_Input::CurrentState, row.currentState);
    t.setValue(Tbl::ND_Input::LastChange, row.lastChange);
    t.setValue(Tbl::ND_Input::LastState, row.lastState);
    t.setValue(Tbl::ND_Input::LastSent, row.lastSent);
    t.setValue(Tbl::ND_Input::NC, row.nc);
    // Values are written only when they are asked for and also still unstored. UpdateAnalog passes
    // false because it computes fresh values itself.
    if (values && row.valueUnsaved) {
        t.setValue(Tbl::ND_Input::CurrentValue, row.currentValue);
        t.setValue(Tbl::ND_Input::TranslatedValue, row.translatedValue);
    }
}

void TInputEvaluation::PostOrKeep(int address, int input)
{
    auto &t = Inputs();
    try {
        PostIfChanged(t);
        // The row in edit held all that was kept of it (ApplyKept): the table has it now.
        if (const auto kept = m_rows.find(address); kept != m_rows.end())
            if (TInputRow *row = KeptRow(kept->rows, input)) {
                row->unsaved = false;
                row->valueUnsaved = false;
            }
    } catch (const EDBEngineError &e) {
        if (!IsStoreFailure(e)) {
            if (t.state() != DataSetState::Browse)
                t.cancel();
            throw;
        }
        // These fields are read before cancel, which drops the edit they live in.
        const int state = t.fieldByName(Tbl::ND_Input::CurrentState).asInteger();
        const QDateTime changed = t.fieldByName(Tbl::ND_Input::LastChange).asDateTime();
        const double value = t.fieldByName(Tbl::ND_Input::CurrentValue).asFloat();
        const double translated = t.fieldByName(Tbl::ND_Input::TranslatedValue).asFloat();
        t.cancel();
        StoreRefused(e);
        TInputRow *row = KeptRow(ModuleRows(address), input);
        if (!row)
            return;
        // lastChange moves only on a real change of state, so a pending delay keeps counting from
        // the earlier change.
        if (row->currentState != state || !row->hasCurrentState) {
            row->currentState = state;
            row->hasCurrentState = true;
            row->lastChange = changed;
        }
        row->currentValue = value;
        row->translatedValue = translated;
        row->valueUnsaved = true;
        row->unsaved = true;
    }
}

std::vector<TInputEvaluation::TInputRow> &TInputEvaluation::ModuleRows(int address)
{
    // Taken before the rows are read: a change that comes while they are read shows as a change.
    const qint64 version = m_host.Database()->DataVersion();
    TModuleRows &kept = m_rows[address];
    // A version of 0 is never trusted, so the rows are read again every time.
    if (kept.version == version && version != 0)
        return kept.rows;
    kept.version = version;
    // Unsaved rows are set aside before the cache is cleared, so a re-read cannot lose a change
    // the store has not taken.
    std::vector<TInputRow> unsaved;
    for (const TInputRow &row : kept.rows)
        if (row.unsaved)
            unsaved.push_back(row);
    kept.rows.clear();
    auto &t = Inputs();
    if (t.state() != DataSetState::Browse)
        t.cancel();
    if (t.findKey({address})) {
        const TField rowAddress = t.fieldByName(Tbl::ND_Input::Address);
        while (!t.eof() && rowAddress.asInteger() == address) {
            kept.rows.push_back(CurrentRow());
            t.next();
        }
    }
    // What the store could not take yet outranks what the table still holds; the rest of the row
    // (delay, repeat) is the table's, as it may have been changed meanwhile.
    for (const TInputRow &mine : unsaved) {
        TInputRow *row = KeptRow(kept.rows, mine.input);
        // A row that carries a bookmark was stored once. When the table no longer has it, it is
        // dropped rather than made again.
        if (!row && mine.bookmark != 0)
            continue; // its row was stored once and has been removed since (with its module)
        if (!row) {
            const auto at = std::find_if(kept.rows.begin(), kept.rows.end(),
                                         [&mine](const TInputRow &r) { return r.input > mine.input; });
            TInputRow made = mine;
            // Clearing the bookmark sends its next WriteRow through FindOrAppend, which recreates
            // the table row.
            made.bookmark = 0;
            kept.rows.insert(at, made);
            continue;
        }
        row->hasNc = mine.hasNc;
        row->nc = mine.nc;
        row->hasCurrentState = mine.hasCurrentState;
        row->currentState = mine.currentState;
        row->lastState = mine.lastState;
        row->lastChange = mine.lastChange;
        row->lastSent = mine.lastSent;
        row->valueUnsaved = mine.valueUnsaved;
        row->currentValue = mine.currentValue;
        row->translatedValue = mine.translatedValue;
        row->unsaved = true;
    }
    return kept.rows;
}

TInputEvaluation::TInputRow TInputEvaluation::CurrentRow()
{
    auto &t = Inputs();
    const TField nc = t.fieldByName(Tbl::ND_Input::NC);
    const TField current = t.fieldByName(Tbl::ND_Input::CurrentState);
    TInputRow row;
    // The bookmark lets WriteRow and EditRow return to this row without a key search.
    row.bookmark = t.bookmark();
    row.input = t.fieldByName(Tbl::ND_Input::Input).asInteger();
    row.hasNc = !nc.isNull();
    row.nc = nc.asBoolean();
    row.hasCurrentState = !current.isNull();
    row.currentState = current.asInteger();
    row.lastState = t.fieldByName(Tbl::ND_Input::LastState).asInteger();
    row.delaySecs = t.fieldByName(Tbl::ND_Input::DelaySecs).asInteger();
    row.repeatMins = t.fieldByName(Tbl::ND_Input::RepeatMins).asInteger();
    row.lastChange = t.fieldByName(Tbl::ND_Input::LastChange).asDateTime();
    row.lastSent = t.fieldByName(Tbl::ND_Input::LastSent).asDateTime();
    return row;
}

void TInputEvaluation::EditRow(const TInputRow &row)
{
    auto &t = Inputs();
    if (t.state() != DataSetState::Browse)
        t.cancel();
    // The cursor may stand on another row after ModuleRows or FindRow, so the bookmark repositions
    // it before edit.
    t.gotoBookmark(row.bookmark);
    t.edit();
}

void TInputEvaluation::UpdateAnalog(int address, const QString &values)
{
    auto &t = Inputs();
    const QDateTime utcNow = UtcNow();
    const int interval = m_host.SampleInterval();
    // A sample is taken only when there has been no sample yet, the clock went back, or more than
    // twice the interval has passed. Example: interval 5 means more than 10000 ms since
    // m_lastSample.
    const bool takeSample = interval >= 1 &&
        (!m_lastSample.isValid() || utcNow < m_lastSample || m_lastSample.msecsTo(utcNow) > qint64(interval) * 2000);
    for (int n = 1; n <= 8; ++n) {
        const TInputRow kept = KeptCopy(address, n);
        FindOrAppend(address, n, true);
        ApplyKept(kept, false); // the values are this answer's
        // Input n's slot starts at character 7n-6: input 1 at 1, input 2 at 8, each 7 characters
        // long. A short answer leaves later inputs empty and their value unchanged.
        const QString sample = values.mid(kSampleChars * n - 6, kSampleChars);
        if (!sample.isEmpty())
            TakeSample(sample, interval < 1 || takeSample);
        // The sample time moves only after the eighth input, so all eight inputs follow the same
        // decision.
        if (takeSample && n == 8)
            m_lastSample = utcNow;
        const double lowerIn = t.fieldByName(Tbl::ND_Input::Lower_in).asFloat();
        const double upperIn = t.fieldByName(Tbl::ND_Input::Upper_in).asFloat();
        const double lowerOut = t.fieldByName(Tbl::ND_Input::Lower_out).asFloat();
        const double upperOut = t.fieldByName(Tbl::ND_Input::Upper_out).asFloat();
        // Equal input bounds cannot be scaled. The inputs before this one are already posted when
        // this throws.
        if (upperIn == lowerIn) {
            t.cancel();
            throw std::runtime_error("Floating point division by zero");
        }
        const double value = t.fieldByName(Tbl::ND_Input::CurrentValue).asFloat();
        t.setValue(Tbl::ND_Input::TranslatedValue,
                   lowerOut + (upperOut - lowerOut) * (value - lowerIn) / (upperIn - lowerIn));
        PostOrKeep(address, n);
    }
    const TInputRow kept = KeptCopy(address, kRangeFaultInput);
    FindOrAppend(address, kRangeFaultInput, true);
    ApplyKept(kept, false);
    PostOrKeep(address, kRangeFaultInput);
}

void TInputEvaluation::TakeSample(const QString &sample, bool takeSample)
{
    auto &t = Inputs();
    if (m_host.SampleInterval() < 1) {
        t.setValue(Tbl::ND_Input::CurrentValue, SampleValue(sample));
        return;
    }
    if (!takeSample)
        return;
    // The newest sample is put in front and the text cut to 210 characters, so the ring keeps the
    // last 30 slots of 7.
    const QString ring = (sample + t.fieldByName(Tbl::ND_Input::ringbuffer).asString()).left(kRingBufferChars);
    double sum = 0;
    int count = 0;
    for (int i = 0; i < ring.size(); i += kSampleChars) {
        const QString slot = ring.mid(i, kSampleChars);
        // Blank slots from a ring not yet full are left out of the mean. Two slots 1 and 3 give 2;
        // an empty ring gives 0.0.
        if (slot.trimmed().isEmpty())
            continue;
        sum += SampleValue(slot);
        ++count;
    }
    t.setValue(Tbl::ND_Input::ringbuffer, ring);
    t.setValue(Tbl::ND_Input::CurrentValue, count ? sum / count : 0.0);
}

quint32 TInputEvaluation::EvaluateInputs(int address, int model, quint32 &repeatMask)
{
    repeatMask = 0;
    quint32 alarmMask = 0;
    const QDateTime now = Now();
    int inputs = 0;
    switch (model) {
    case kAnalogModel: inputs = 16; break;
    case kModel6052: inputs = 8; break;
    case kModel6053: inputs = 16; break;
    case kModelDupline: inputs = 8; break;
    // Unknown models get no masks; repeatMask is already cleared.
    default: return 0;
    }
    const bool analog = model == kAnalogModel;
    // Earlier refusals are retried first, so this evaluation starts from what the store now holds.
    WriteUnsaved(address, analog);
    if (analog) {
        bool faulty = false;
        // The state an input's thresholds start from: its own, also while it waits to be stored.
        const auto findRow = [&](int n) {
            // The copy is taken before FindRow, because reading the module's rows moves the cursor
            // off the row FindRow found.
            const TInputRow kept = KeptCopy(address, n);
            if (!FindRow(address, n))
                return false;
            ApplyKept(kept, true);
            return true;
        };
        for (int n = 1; n <= 8; ++n) {
            if (!findRow(n))
                continue;
            EvaluateThresholds(now);
            // Every input is checked, and any one out of range marks the module faulty.
            faulty = OutOfRange() || faulty;
            PostOrKeep(address, n);
        }
        if (findRow(kRangeFaultInput)) {
            // The range-fault input is 1 while any of inputs 1 to 8 is out of range, and 0
            // otherwise.
            SetCurrentState(faulty ? 1 : 0, now);
            PostOrKeep(address, kRangeFaultInput);
        }
    }
    // The posts above may have changed the data version, so the rows come fresh here. Analog
    // inputs 9 to 15 are skipped.
    for (TInputRow &row : ModuleRows(address)) {
        const int n = row.input;
        if (n < 1 || n > inputs || (analog && n > 8 && n != kRangeFaultInput))
            continue;
        const quint32 bit = 1u << (n - 1);
        DelayStep(address, model, row, bit, repeatMask, now);
        if (row.InAlarm())
            alarmMask |= bit;
    }
    return alarmMask;
}

QDateTime TInputEvaluation::NextChange(int address, const QDateTime &evaluated) const
{
    QDateTime next;
    const auto kept = m_rows.constFind(address);
    if (kept == m_rows.cend())
        return next;
    for (const TInputRow &row : kept->rows) {
        QDateTime due;
        // A state waiting out its delay is due at the evaluated moment itself. Otherwise a repeat
        // is due at lastSent plus repeatMins: 10:00 plus 5 minutes gives 10:05.
        if (row.lastState != row.currentState)
            due = evaluated;
        else if (row.repeatMins > 0)
            due = row.lastSent.addSecs(row.repeatMins * 60);
        if (due.isValid() && (!next.isValid() || due < next))
            next = due;
    }
    return next;
}

void TInputEvaluation::EvaluateThresholds(const QDateTime &now)
{
    auto &t = Inputs();
    const double value = t.fieldByName(Tbl::ND_Input::TranslatedValue).asFloat();
    const double lower = t.fieldByName(Tbl::ND_Input::Alarm_Lower).asFloat();
    const double upper = t.fieldByName(Tbl::ND_Input::Alarm_Upper).asFloat();
    int state = t.fieldByName(Tbl::ND_Input::CurrentState).asInteger();
    // Between the bounds the state is kept, which forms the dead band. With lower 5 and upper 15,
    // 16 gives 1, 10 keeps the state, and 4 gives 0. Swapped as upper 5 and lower 15, 4 gives 1
    // and 16 gives 0.
    if (upper >= lower) {
        if (value > upper)
            state = 1;
        else if (value < lower)
            state = 0;
    } else {
        // A low alarm: the thresholds swapped.
        if (value < upper)
            state = 1;
        else if (value > lower)
            state = 0;
    }
    SetCurrentState(state, now);
}

bool TInputEvaluation::OutOfRange()
{
    auto &t = Inputs();
    const double upper = std::nearbyint(t.fieldByName(Tbl::ND_Input::Upper_in).asFloat());
    const double lower = std::nearbyint(t.fieldByName(Tbl::ND_Input::Lower_in).asFloat());
    const double value = std::nearbyint(t.fieldByName(Tbl::ND_Input::CurrentValue).asFloat());
    // All three values are rounded first, and the margin is a tenth of the span. With bounds 4 and
    // 20 the margin is 1.6, so a rounded value of 2 is out and 3 is in.
    const double margin = std::fabs(upper - lower) * 0.1;
    return value < lower - margin || value > upper + margin;
}

// The kept row takes the change first, so that the rest of this evaluation sees it, also when the
// store refuses it (the write itself makes the next use read the rows again).
void TInputEvaluation::DelayStep(int address, int model, TInputRow &row, quint32 bit, quint32 &repeatMask,
                                 const QDateTime &now)
{
    const int last = row.lastState;
    const int current = row.currentState;
    if (last != current) {
        qint64 delay = row.delaySecs;
        // The recover delay applies only to the change that ends an alarm: 1 to 0 for a plain
        // input, and 0 to 1 for a normally-closed one.
        if (model == kModelDupline && m_host.GeneralRecover() && (row.nc ? current > last : current < last))
            delay = m_host.RecoverDelaySeconds();
        if (!Passed(row.lastChange, delay, now))
            return;
        // Accepting the state also restarts the repeat time. A refused write still leaves the
        // change in the kept row.
        row.lastState = current;
        row.lastSent = now;
        WriteRow(address, row, model == kAnalogModel);
        return;
    }
    // A repeat fires only for a steady state with a positive repeat that has passed. Example: 10
    // minutes with lastSent at 09:00 fires after 09:10.
    if (row.repeatMins <= 0 || !Passed(row.lastSent, row.repeatMins * 60, now))
        return;
    row.lastSent = now;
    WriteRow(address, row, model == kAnalogModel);
    repeatMask |= bit;
}
