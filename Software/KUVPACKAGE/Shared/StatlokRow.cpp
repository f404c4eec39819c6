#include "StatlokRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;

TStatlokRow TStatlokRow::Read(TRowOf<Tbl::Statlok> t)
{
    // Named inside: a unit compiled in one batch with others must not meet their own names for tables.
    using Lok = Tbl::Statlok;
    TStatlokRow r;
    r.alarmVolgnummer = Int(t, Lok::AlarmVolgnummer);
    r.datum = Fld(t, Lok::Datum).asDate();
    r.tijd = Fld(t, Lok::Tijd).asTime();
    r.alarmSysNummer = Int(t, Lok::AlarmSysNummer);
    r.memo = Str(t, Lok::Memo);
    r.oiText = Str(t, Lok::OIText);
    return r;
}
