/*
 * Reads an output row into typed values and tells whether a week-hours output is on at a date and
 * hour, from the seven day masks that Read fills in Monday-first order.
 */
#include "OutputsRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Out = Tbl::Outputs;

bool TOutputsRow::WeekHoursOn(QDate date, int hour) const
{
    // dayOfWeek gives 1 (Monday) to 7, and 0 for an invalid date, so an invalid date makes day -1
    // and the check returns false.
    const int day = date.dayOfWeek() - 1;
    if (day < 0 || day >= int(weekHours.size()) || hour < 0 || hour > 23)
        return false;
    return (weekHours[day] & (1u << hour)) != 0;
}

TOutputsRow TOutputsRow::Read(TRowOf<Tbl::Outputs> t)
{
    TOutputsRow r;
    r.address = Str(t, Out::Address);
    r.localId = Int(t, Out::LocalID);
    r.type = Int(t, Out::Type);
    r.pulseDelay = Int(t, Out::PulseDelay);
    r.state = Int(t, Out::State);
    r.synchonized = Int(t, Out::Synchonized);
    for (int day = 0; day < int(kWeekHoursFields.size()); ++day)
        r.weekHours[day] = quint32(Int(t, kWeekHoursFields[day]));
    r.description = Str(t, Out::Description);
    r.memo = Str(t, Out::Memo);
    return r;
}
