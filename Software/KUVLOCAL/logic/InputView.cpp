/*
 * Backs the input window of one module: reads the module's rows from a filtered view table, names
 * each from the alarm table, and writes single settings back. SetModule sets the address filter on
 * the view table, so it comes before Read; Read rebuilds the whole row list and hands it to
 * TakeRows, whose answer tells the caller whether anything changed. The static helpers turn a
 * row's raw fields into what the window draws: the gauge width, the two state squares and a typed
 * number.
 */
#include "InputView.h"
#include "ViewTable.h"

#include "tablestore/TableStore.h"

#include <algorithm>

namespace {

using In = Tbl::ND_Input;

// Maps an editable setting to its column; Value writes TranslatedValue, not CurrentValue.
TTableField<In> FieldOf(TInputView::TSetting s)
{
    switch (s) {
    case TInputView::TSetting::NC: return In::NC;
    case TInputView::TSetting::DelaySecs: return In::DelaySecs;
    case TInputView::TSetting::RepeatMins: return In::RepeatMins;
    case TInputView::TSetting::LowerIn: return In::Lower_in;
    case TInputView::TSetting::UpperIn: return In::Upper_in;
    case TInputView::TSetting::LowerOut: return In::Lower_out;
    case TInputView::TSetting::UpperOut: return In::Upper_out;
    case TInputView::TSetting::AlarmLower: return In::Alarm_Lower;
    case TInputView::TSetting::AlarmUpper: return In::Alarm_Upper;
    case TInputView::TSetting::Value: return In::TranslatedValue;
    case TInputView::TSetting::Unit: return In::Unit;
    }
    // Reached only for a value outside the enumerators, which then lands on Unit.
    return In::Unit;
}

} // namespace

TInputView::TInputView(TDatabase &db) : m_db(db) { }

TInputView::~TInputView() = default;

// Example: lower 4, upper 20, value 12, width 100 gives (12-4)/(20-4)*100 = 50 pixels; value 25
// gives 131.25, clamped to 100; a value below 4 gives 0.
int TInputView::GaugeWidth(const QVariant &lowerIn, const QVariant &upperIn, const QVariant &currentValue, int width)
{
    if (!lowerIn.isValid() || !upperIn.isValid() || !currentValue.isValid() || width <= 0)
        return 0;
    // Rounded to whole numbers first, so 4.4 counts as 4 and 4.6 as 5.
    const qint64 lower = qRound64(lowerIn.toDouble());
    const qint64 upper = qRound64(upperIn.toDouble());
    const qint64 value = qRound64(currentValue.toDouble());
    // Both ends 0 is taken as a range not set.
    if (lower == 0 && upper == 0)
        return 0;
    // Equal ends would divide by zero below; the gauge is shown full instead.
    if (lower == upper)
        return width;
    const double part = double(value - lower) / double(upper - lower) * width;
    return int(std::clamp(part, 0.0, double(width)));
}

bool TInputView::InAlarm(const TInputViewRow &row)
{
    // A missing NC reads as normally open and a missing LastState as 0, so such a row is an alarm
    // only on an NC input.
    const bool nc = row.nc.isValid() && row.nc.toBool();
    const int last = row.lastState.isValid() ? row.lastState.toInt() : 0;
    return nc ? last == 0 : last == 1;
}

bool TInputView::RawOn(const TInputViewRow &row) { return row.currentState.isValid() && row.currentState.toInt() == 1; }

bool TInputView::ParseNumber(const QString &text, double &value)
{
    QString t = text.trimmed();
    // "3,5" becomes "3.5"; "1.234,5" becomes "1.234.5" and is refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

void TInputView::SetModule(int address, int location, int model)
{
    m_address = address;
    m_location = location;
    m_model = model;
    // The rows of the previous module are dropped, so the next Read starts from an empty list.
    m_rows.clear();
    auto &t = Inputs();
    // The filter is taken from the new address before filtering is switched on.
    t.setFilter(Filter());
    t.setFiltered(true);
}

TTableOf<Tbl::ND_Input> &TInputView::Inputs()
{
    return ViewTable<In>(m_inputs, m_db, QStringLiteral("tblInputDisplay"), [](TTableOf<In> &t) {
        // The index on address then input gives the rows in input order.
        t.setIndexFieldNames({In::Address, In::Input});
    });
}

bool TInputView::Read()
{
    // A fresh alarm table each Read, keyed by location and alarm code, so the input's number is
    // looked up as the alarm code at the module's location.
    TTableOf<Tbl::Alarm> alarms(&m_db);
    alarms.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    alarms.open();
    auto &t = Inputs();
    ReadAfresh(t);
    // A null field becomes an invalid QVariant, so an empty field stays apart from a stored 0.
    const auto value = [&t](const TTableField<In> &f) {
        const TField field = t.fieldByName(f);
        return field.isNull() ? QVariant() : field.value();
    };
    std::vector<TInputViewRow> rows;
    for (t.first(); !t.eof(); t.next()) {
        TInputViewRow r;
        r.id = t.fieldByName(In::ID).asLargeInt();
        r.input = t.fieldByName(In::Input).asInteger();
        r.name = alarms.findKey({m_location, r.input}) ? alarms.fieldByName(Tbl::Alarm::Omschrijving).asString()
                                                       : QString::number(r.input);
        r.nc = value(In::NC);
        r.currentState = value(In::CurrentState);
        r.lastChange =
            t.fieldByName(In::LastChange).isNull() ? QDateTime() : t.fieldByName(In::LastChange).asDateTime();
        r.lastState = value(In::LastState);
        r.delaySecs = value(In::DelaySecs);
        r.repeatMins = value(In::RepeatMins);
        r.lowerIn = value(In::Lower_in);
        r.upperIn = value(In::Upper_in);
        r.lowerOut = value(In::Lower_out);
        r.upperOut = value(In::Upper_out);
        r.alarmLower = value(In::Alarm_Lower);
        r.alarmUpper = value(In::Alarm_Upper);
        r.currentValue = value(In::CurrentValue);
        r.translatedValue = value(In::TranslatedValue);
        r.unit = t.fieldByName(In::Unit).asString();
        rows.push_back(std::move(r));
    }
    return TakeRows(t, m_rows, std::move(rows));
}

void TInputView::Set(qint64 id, TSetting setting, const QVariant &value)
{
    // Its own table object, not the view's, so the edit leaves the view's position alone.
    TTableOf<Tbl::ND_Input> t(&m_db);
    // Puts the row with this ID into edit; the text is what is raised when the row no longer
    // exists.
    EditRowOf(t, QStringLiteral("tblInputDisplay"), {id}, QStringLiteral("input row %1 is gone").arg(id));
    try {
        t.setValue(FieldOf(setting), value);
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}
