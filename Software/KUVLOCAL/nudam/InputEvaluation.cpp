/*
 * Turns a module's raw readings into one ND_Input.DB row per input, and those rows into alarm and
 * repeat masks. UpdateModuleInputs picks a path by model. Digital models set each input's
 * CurrentState from one bit of data. The analog model averages samples into CurrentValue and
 * scales that into TranslatedValue. EvaluateInputs then sets analog threshold states and the
 * range-fault input, and walks the module's rows through DelayStep and InAlarm. All helpers share
 * one lazily opened table, and each works on the row the previous call left current, so the order
 * of calls matters.
 */
#include "InputEvaluation.h"

#include "KuvClock.h"
#include "KuvTables.h"
#include "NetworkHost.h"
#include "tablestore/TableStore.h"

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

constexpr int kModel6052 = 6052;
constexpr int kModel6053 = 6053;
// Dupline groups carry eight inputs, and they are the only model whose delay step may use the
// recover delay.
constexpr int kModelDupline = 3420;

// A sample or a ring buffer slot, read with "." as the decimal separator whatever the locale.
double SampleValue(const QString &text)
{
    // A blank or non-numeric text fails to parse and throws. TakeSample skips blank slots before
    // calling this, but the direct path with no sample interval does not.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return v;
}

void PostIfChanged(TTable &t)
{
    // An inserted row is posted even unchanged, so its defaults get stored. An edit with nothing
    // changed is cancelled, which leaves the table browsing for the next lookup.
    if (t.state() == DataSetState::Insert || t.modified())
        t.post();
    else if (t.state() != DataSetState::Browse)
        t.cancel();
}

// A row already in insert or edit stays as it is, so fresh defaults or pending values are not
// lost.
void EditIfBrowsing(TTable &t)
{
    if (t.state() == DataSetState::Browse)
        t.edit();
}

} // namespace

TInputEvaluation::TInputEvaluation(INetworkHost &host) : m_host(host) { }

TInputEvaluation::~TInputEvaluation() = default;

bool TInputEvaluation::Passed(const QDateTime &moment, qint64 seconds, const QDateTime &now)
{
    // Example: a moment of 10:00:00 plus 30 s is passed at 10:00:31 but not at 10:00:30, because
    // the comparison is strict.
    return moment > now || moment.addSecs(seconds) < now;
}

int TInputEvaluation::TextNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Example: " 5 " gives 5, while "-3", "0", "" and "abc" all give 0.
    return ok && n >= 1 ? n : 0;
}

TTable &TInputEvaluation::Inputs()
{
    // The index on Address then Input lets findKey take the full pair, or the address alone to
    // reach the module's first row.
    if (!m_inputs) {
        m_inputs = std::make_unique<TTable>(m_host.Database(), QStringLiteral("ND_Input.DB"));
        m_inputs->setIndexFieldNames(Tbl::Keys({Tbl::ND_Input::Address, Tbl::ND_Input::Input}));
    }
    if (!m_inputs->active())
        m_inputs->open();
    return *m_inputs;
}

bool TInputEvaluation::FindRow(int address, int input)
{
    TTable &t = Inputs();
    // Any edit still open is dropped before the search moves the cursor.
    if (t.state() != DataSetState::Browse)
        t.cancel();
    return t.findKey({address, input});
}

void TInputEvaluation::FindOrAppend(int address, int input, bool analog)
{
    TTable &t = Inputs();
    if (FindRow(address, input)) {
        t.edit();
        // An old row with a null NC gets false here. Until it has an NC value, Holds never counts
        // it as holding, so every poll brings it here.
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
    // A blank or invalid default text stores 0, which means no delay or no repeat.
    t.setValue(Tbl::ND_Input::DelaySecs, TextNumber(m_host.DefaultDelayText()));
    t.setValue(Tbl::ND_Input::RepeatMins, TextNumber(m_host.DefaultRepeatText()));
    t.setValue(Tbl::ND_Input::LastSent, now);
    if (!analog)
        return;
    t.setValue(Tbl::ND_Input::CurrentValue, 0.0);
    // The range-fault input gets a value but no scaling or alarm bounds. Its state is set from the
    // other inputs in EvaluateInputs.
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
    TTable &t = Inputs();
    const TField current = t.fieldByName(Tbl::ND_Input::CurrentState);
    // An unchanged state writes nothing, so LastChange keeps the moment of the last real change.
    // DelayStep times its delay from that moment.
    if (!current.isNull() && current.asInteger() == state)
        return;
    EditIfBrowsing(t);
    t.setValue(Tbl::ND_Input::CurrentState, state);
    t.setValue(Tbl::ND_Input::LastChange, now);
}

void TInputEvaluation::UpdateModuleInputs(int address, int model, const QString &values, qint64 data)
{
    // No input row is touched while the host's settings are in edit.
    if (m_host.EditSettings())
        return;
    switch (model) {
    // Unknown models update nothing.
    case kModel6052: UpdateDigital(address, 8, data); break;
    case kModel6053: UpdateDigital(address, 16, data); break;
    case kModelDupline: UpdateDigital(address, 8, data); break;
    case kAnalogModel: UpdateAnalog(address, values); break;
    default: break;
    }
}

void TInputEvaluation::UpdateDigital(int address, int inputs, qint64 data)
{
    const QDateTime now = Now();
    // Most polls bring nothing new: the module's rows are read in one walk, and a row that holds
    // its state already is never looked up again nor put in edit for nothing to write.
    quint32 holding = 0;
    WalkRows(address, [&](int n) {
        // Bit n-1 of data is input n. For example, data 5 (binary 101) gives input 1 state 1,
        // input 2 state 0 and input 3 state 1. Rows numbered beyond the model's inputs are
        // ignored.
        if (n >= 1 && n <= inputs && Holds((data >> (n - 1)) & 1 ? 1 : 0))
            holding |= 1u << (n - 1);
    });
    // Only inputs not already holding are looked up, appended if missing, set and posted.
    for (int n = 1; n <= inputs; ++n) {
        if (holding & (1u << (n - 1)))
            continue;
        FindOrAppend(address, n, false);
        SetCurrentState((data >> (n - 1)) & 1 ? 1 : 0, now);
        PostIfChanged(Inputs());
    }
}

void TInputEvaluation::WalkRows(int address, const std::function<void(int)> &visit)
{
    TTable &t = Inputs();
    if (t.state() != DataSetState::Browse)
        t.cancel();
    // The walk starts on the address's first row and stops at eof or the first row of another
    // address. It relies on visit leaving the table on the row it was given, because next() moves
    // on from there.
    if (!t.findKey({address}))
        return;
    while (!t.eof() && t.fieldByName(Tbl::ND_Input::Address).asInteger() == address) {
        visit(t.fieldByName(Tbl::ND_Input::Input).asInteger());
        t.next();
    }
}

bool TInputEvaluation::Holds(int state)
{
    TTable &t = Inputs();
    const TField current = t.fieldByName(Tbl::ND_Input::CurrentState);
    // A null NC or a null state never counts as holding.
    return !t.fieldByName(Tbl::ND_Input::NC).isNull() && !current.isNull() && current.asInteger() == state;
}

void TInputEvaluation::UpdateAnalog(int address, const QString &values)
{
    TTable &t = Inputs();
    const QDateTime utcNow = UtcNow();
    const int interval = m_host.SampleInterval();
    // Example: with an interval of 5, a new sample is taken only when more than 10000 ms have
    // passed since the last one. It is also taken on the first reading, or when the UTC clock went
    // back. An interval below 1 takes every reading directly.
    const bool takeSample = interval >= 1 &&
        (!m_lastSample.isValid() || utcNow < m_lastSample || m_lastSample.msecsTo(utcNow) > qint64(interval) * 2000);
    for (int n = 1; n <= 8; ++n) {
        FindOrAppend(address, n, true);
        // Input n reads the seven characters starting at 7n-6. So input 1 starts at 1, input 2 at
        // 8 and input 8 at 50. A reply too short for a slot leaves that input's value as it was.
        const QString sample = values.mid(kSampleChars * n - 6, kSampleChars);
        if (!sample.isEmpty())
            TakeSample(sample, interval < 1 || takeSample);
        // The stamp is set only after input 8, so all eight inputs sample on the same reading.
        if (takeSample && n == 8)
            m_lastSample = utcNow;
        const double lowerIn = t.fieldByName(Tbl::ND_Input::Lower_in).asFloat();
        const double upperIn = t.fieldByName(Tbl::ND_Input::Upper_in).asFloat();
        const double lowerOut = t.fieldByName(Tbl::ND_Input::Lower_out).asFloat();
        const double upperOut = t.fieldByName(Tbl::ND_Input::Upper_out).asFloat();
        // Equal input bounds cancel this input's edit and throw. Inputs already posted on this
        // reading stay posted.
        if (upperIn == lowerIn) {
            t.cancel();
            throw std::runtime_error("Floating point division by zero");
        }
        const double value = t.fieldByName(Tbl::ND_Input::CurrentValue).asFloat();
        // Linear scaling. Example: inputs 4 to 20 mapped to 0 to 100, with a value of 12, give 0 +
        // 100 × 8 / 16 = 50.
        t.setValue(Tbl::ND_Input::TranslatedValue,
                   lowerOut + (upperOut - lowerOut) * (value - lowerIn) / (upperIn - lowerIn));
        PostIfChanged(t);
    }
    FindOrAppend(address, kRangeFaultInput, true);
    PostIfChanged(t);
}

void TInputEvaluation::TakeSample(const QString &sample, bool takeSample)
{
    TTable &t = Inputs();
    if (m_host.SampleInterval() < 1) {
        t.setValue(Tbl::ND_Input::CurrentValue, SampleValue(sample));
        return;
    }
    if (!takeSample)
        return;
    // The newest sample goes in front, and the ring keeps 210 characters, so 30 slots of seven.
    // The oldest slot falls off the end.
    const QString ring = (sample + t.fieldByName(Tbl::ND_Input::ringbuffer).asString()).left(kRingBufferChars);
    double sum = 0;
    int count = 0;
    for (int i = 0; i < ring.size(); i += kSampleChars) {
        const QString slot = ring.mid(i, kSampleChars);
        if (slot.trimmed().isEmpty())
            continue;
        sum += SampleValue(slot);
        ++count;
    }
    t.setValue(Tbl::ND_Input::ringbuffer, ring);
    // A ring with no filled slot gives 0.
    t.setValue(Tbl::ND_Input::CurrentValue, count ? sum / count : 0.0);
}

quint32 TInputEvaluation::EvaluateInputs(int address, int model, quint32 &repeatMask)
{
    repeatMask = 0;
    quint32 alarmMask = 0;
    const QDateTime now = Now();
    int inputs = 0;
    switch (model) {
    // The analog mask spans 16 bits, but the walk below evaluates only inputs 1 to 8 and the
    // range-fault input 16.
    case kAnalogModel: inputs = 16; break;
    case kModel6052: inputs = 8; break;
    case kModel6053: inputs = 16; break;
    case kModelDupline: inputs = 8; break;
    default: return 0;
    }
    if (model == kAnalogModel) {
        bool faulty = false;
        for (int n = 1; n <= 8; ++n) {
            if (!FindRow(address, n))
                continue;
            EvaluateThresholds(now);
            // OutOfRange is called for every input row, even after one is already found faulty.
            faulty = OutOfRange() || faulty;
            PostIfChanged(Inputs());
        }
        if (FindRow(address, kRangeFaultInput)) {
            SetCurrentState(faulty ? 1 : 0, now);
            PostIfChanged(Inputs());
        }
    }
    // One walk over the module's rows instead of a lookup per input.
    WalkRows(address, [&](int n) {
        if (n < 1 || n > inputs || (model == kAnalogModel && n > 8 && n != kRangeFaultInput))
            return;
        const quint32 bit = 1u << (n - 1);
        // DelayStep runs first, so InAlarm sees a state it has just accepted.
        DelayStep(model == kModelDupline, bit, repeatMask, now);
        if (InAlarm())
            alarmMask |= bit;
    });
    return alarmMask;
}

void TInputEvaluation::EvaluateThresholds(const QDateTime &now)
{
    TTable &t = Inputs();
    const double value = t.fieldByName(Tbl::ND_Input::TranslatedValue).asFloat();
    const double lower = t.fieldByName(Tbl::ND_Input::Alarm_Lower).asFloat();
    const double upper = t.fieldByName(Tbl::ND_Input::Alarm_Upper).asFloat();
    int state = t.fieldByName(Tbl::ND_Input::CurrentState).asInteger();
    // The space between the thresholds is a dead band. Example: with lower 4 and upper 10, a value
    // of 12 gives state 1, a value of 3 gives state 0, and 7 keeps the old state. With the bounds
    // swapped (lower 10, upper 4), 3 alarms and 11 clears.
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
    TTable &t = Inputs();
    // Bounds and value are rounded to whole numbers, and the allowed margin is 10% of the span.
    // Example: with bounds 4 and 20 the margin is 1.6, so 2.4 is out of range while 3 is in range.
    const double upper = std::nearbyint(t.fieldByName(Tbl::ND_Input::Upper_in).asFloat());
    const double lower = std::nearbyint(t.fieldByName(Tbl::ND_Input::Lower_in).asFloat());
    const double value = std::nearbyint(t.fieldByName(Tbl::ND_Input::CurrentValue).asFloat());
    const double margin = std::fabs(upper - lower) * 0.1;
    return value < lower - margin || value > upper + margin;
}

void TInputEvaluation::DelayStep(bool recoverAware, quint32 bit, quint32 &repeatMask, const QDateTime &now)
{
    TTable &t = Inputs();
    const int last = t.fieldByName(Tbl::ND_Input::LastState).asInteger();
    const int current = t.fieldByName(Tbl::ND_Input::CurrentState).asInteger();
    if (last != current) {
        qint64 delay = t.fieldByName(Tbl::ND_Input::DelaySecs).asInteger();
        // For a Dupline group with general recover on, a change back toward normal uses the
        // recover delay instead. That is a rise for an NC input, and a fall otherwise.
        if (recoverAware && m_host.GeneralRecover()) {
            const bool nc = t.fieldByName(Tbl::ND_Input::NC).asBoolean();
            if (nc ? current > last : current < last)
                delay = m_host.RecoverDelaySeconds();
        }
        // Once the delay has passed, LastState takes the new state and LastSent restarts, so a
        // repeat is counted from this change.
        if (!Passed(t.fieldByName(Tbl::ND_Input::LastChange).asDateTime(), delay, now))
            return;
        t.edit();
        t.setValue(Tbl::ND_Input::LastState, current);
        t.setValue(Tbl::ND_Input::LastSent, now);
        t.post();
        return;
    }
    const qint64 repeatMins = t.fieldByName(Tbl::ND_Input::RepeatMins).asInteger();
    // Example: with RepeatMins 15 and a steady state, the input is marked for a repeat once
    // LastSent is more than 900 s old. 0 or a negative value never repeats.
    if (repeatMins <= 0 || !Passed(t.fieldByName(Tbl::ND_Input::LastSent).asDateTime(), repeatMins * 60, now))
        return;
    t.edit();
    t.setValue(Tbl::ND_Input::LastSent, now);
    t.post();
    repeatMask |= bit;
}

bool TInputEvaluation::InAlarm()
{
    TTable &t = Inputs();
    const int last = t.fieldByName(Tbl::ND_Input::LastState).asInteger();
    // An NC input is in alarm when its accepted state is 0; any other input is in alarm when it is
    // 1.
    return t.fieldByName(Tbl::ND_Input::NC).asBoolean() ? last == 0 : last == 1;
}
