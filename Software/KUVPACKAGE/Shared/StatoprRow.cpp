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
    r.lokATimer = Int(t, Opr::LokATimer);
    r.groepsGrootte = Int(t, Opr::GroepsGrootte);
    r.cyclic = Fld(t, Opr::Cyclic).asBoolean();
    r.logboekVolgnummer = Int(t, Opr::LogboekVolgnummer);
    r.oiText = Str(t, Opr::OIText);
    return r;
}
