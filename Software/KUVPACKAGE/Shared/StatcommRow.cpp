/*
 * Copies a job of the call-out queue from the current Statcomm row into typed values. The time-out
 * stamp is read as a date-time, and the other fields as integers or strings.
 */
#include "StatcommRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Comm = Tbl::Statcomm;

TStatcommRow TStatcommRow::Read(TRowOf<Tbl::Statcomm> t)
{
    TStatcommRow r;
    r.index = Int(t, Comm::Index);
    r.priority = Int(t, Comm::Priority);
    r.alarmVolgnummer = Int(t, Comm::AlarmVolgnummer);
    r.servicemanNummer = Int(t, Comm::ServicemanNummer);
    r.lokatiecode = Int(t, Comm::Lokatiecode);
    r.alarmcode = Int(t, Comm::Alarmcode);
    r.state = Int(t, Comm::State);
    r.oiText = Str(t, Comm::OIText);
    r.rustMelding = Int(t, Comm::RustMelding);
    r.timeOutTimer = Int(t, Comm::TimeOutTimer);
    r.timeOutStamp = Fld(t, Comm::TimeOutStamp).asDateTime();
    r.markedForCancelation = Int(t, Comm::MarkedForCancelation);
    return r;
}
