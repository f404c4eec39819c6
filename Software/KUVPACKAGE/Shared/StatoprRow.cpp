/*
 * Converts call-out status rows to and from typed values. Read copies every field and turns an
 * empty local-alarm timer into -1. WriteNew fills the fields a new row starts with. WriteProgress
 * and ProgressStored walk one shared table of working fields, so the fields written and the fields
 * checked always match. ProgressStored compares the current row with this row's values and counts
 * any empty field as a difference.
 */
#include "StatoprRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Opr = Tbl::Statopr;

TStatoprRow TStatoprRow::Read(TRowOf<Tbl::Statopr> t)
{
    TStatoprRow r;
    r.recNr = Int(t, Opr::RecNr);
    r.alarmVolgNummer = Int(t, Opr::AlarmVolgNummer);
    r.datum = Fld(t, Opr::Datum).asDate();
    r.tijd = Fld(t, Opr::Tijd).asTime();
    r.lokatiecode = Int(t, Opr::Lokatiecode);
    r.alarmcode = Int(t, Opr::Alarmcode);
    r.alarmType = Int(t, Opr::AlarmType);
    r.oproepState = Int(t, Opr::OproepState);
    r.servicemanNummer = Int(t, Opr::ServicemanNummer);
    r.retryCounter = Int(t, Opr::RetryCounter);
    r.timeOutTimer = Int(t, Opr::TimeOutTimer);
    r.gebeld = Int(t, Opr::Gebeld);
    r.gemeld = Int(t, Opr::Gemeld);
    r.gestapt1 = Int(t, Opr::Gestapt1);
    r.stepped1 = Int(t, Opr::Stepped1);
    r.gestapt2 = Int(t, Opr::Gestapt2);
    r.stepped2 = Int(t, Opr::Stepped2);
    // An empty timer and a stored -1 both read as -1, meaning no timer runs; after Read the two
    // cannot be told apart.
    r.lokATimer = Fld(t, Opr::LokATimer).isNull() ? -1 : Int(t, Opr::LokATimer);
    r.groepsGrootte = Int(t, Opr::GroepsGrootte);
    r.cyclic = Fld(t, Opr::Cyclic).asBoolean();
    r.logboekVolgnummer = Int(t, Opr::LogboekVolgnummer);
    r.oiText = Str(t, Opr::OIText);
    return r;
}

void TStatoprRow::WriteNew(TRowOf<Tbl::Statopr> t) const
{
    Set(t, Opr::AlarmVolgNummer, alarmVolgNummer);
    Set(t, Opr::Datum, datum);
    Set(t, Opr::Tijd, tijd);
    Set(t, Opr::OproepState, oproepState);
    Set(t, Opr::ServicemanNummer, servicemanNummer);
    Set(t, Opr::Lokatiecode, lokatiecode);
    Set(t, Opr::Alarmcode, alarmcode);
    Set(t, Opr::AlarmType, alarmType);
    Set(t, Opr::LogboekVolgnummer, logboekVolgnummer);
    // A master row (serviceman 0) gets empty time-out and retry fields rather than zeros, while a
    // call row stores its values.
    if (servicemanNummer == 0) {
        Fld(t, Opr::TimeOutTimer).clear();
        Fld(t, Opr::RetryCounter).clear();
    } else {
        Set(t, Opr::TimeOutTimer, timeOutTimer);
        Set(t, Opr::RetryCounter, retryCounter);
    }
    Set(t, Opr::Gebeld, gebeld);
    Set(t, Opr::OIText, oiText);
}

namespace {

// The call-out's working fields that hold numbers, and where a row keeps each.
struct TProgressField {
    TTableField<Tbl::Statopr> field;
    int TStatoprRow::*value;
};
// Adding an int working field here adds it to both WriteProgress and ProgressStored. Cyclic is
// handled apart because it is a boolean and these member pointers are int only.
constexpr TProgressField kProgress[] = {
    {Opr::Gebeld, &TStatoprRow::gebeld},       {Opr::Gemeld, &TStatoprRow::gemeld},
    {Opr::Gestapt1, &TStatoprRow::gestapt1},   {Opr::Stepped1, &TStatoprRow::stepped1},
    {Opr::Gestapt2, &TStatoprRow::gestapt2},   {Opr::Stepped2, &TStatoprRow::stepped2},
    {Opr::LokATimer, &TStatoprRow::lokATimer}, {Opr::GroepsGrootte, &TStatoprRow::groepsGrootte},
};

} // namespace

void TStatoprRow::WriteProgress(TRowOf<Tbl::Statopr> t) const
{
    for (const TProgressField &p : kProgress)
        Set(t, p.field, this->*p.value);
    Set(t, Opr::Cyclic, cyclic);
}

bool TStatoprRow::ProgressStored(TRowOf<Tbl::Statopr> t) const
{
    const TField c = Fld(t, Opr::Cyclic);
    // An empty Cyclic field counts as not stored, even when this row's value is false.
    if (c.isNull() || c.asBoolean() != cyclic)
        return false;
    for (const TProgressField &p : kProgress) {
        const TField f = Fld(t, p.field);
        // Example: an empty Gemeld field returns false even when gemeld is 0.
        if (f.isNull() || f.asInteger() != this->*p.value)
            return false;
    }
    return true;
}
