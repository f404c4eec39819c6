#include "StatlokRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Lok = Tbl::Statlok;

TStatlokRow TStatlokRow::Read(TRowOf<Tbl::Statlok> t)
{
    TStatlokRow r;
    r.alarmVolgnummer = Int(t, Lok::AlarmVolgnummer);
    r.datum = Fld(t, Lok::Datum).asDate();
    r.tijd = Fld(t, Lok::Tijd).asTime();
    r.alarmSysNummer = Int(t, Lok::AlarmSysNummer);
    r.memo = Str(t, Lok::Memo);
    r.oiText = Str(t, Lok::OIText);
    return r;
}
