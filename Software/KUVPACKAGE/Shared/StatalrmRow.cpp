/*
 * Copies a line of the alarm status list into typed values. The date and time come through the
 * field's date and time conversions, and the rest as integers or strings.
 */
#include "StatalrmRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Alrm = Tbl::statalrm;

TStatalrmRow TStatalrmRow::Read(TRowOf<Tbl::statalrm> t)
{
    TStatalrmRow r;
    r.record = Int(t, Alrm::Record);
    r.alarmVolgNr = Int(t, Alrm::AlarmVolgNr);
    r.statMeld = Int(t, Alrm::StatMeld);
    r.statTekst = Str(t, Alrm::StatTekst);
    r.locatie = Int(t, Alrm::Locatie);
    r.alarm = Int(t, Alrm::Alarm);
    r.statRec = Int(t, Alrm::StatRec);
    r.statAlarm = Int(t, Alrm::StatAlarm);
    r.datum = Fld(t, Alrm::Datum).asDate();
    r.tijd = Fld(t, Alrm::Tijd).asTime();
    r.oiText = Str(t, Alrm::OIText);
    r.alarmSysNr = Int(t, Alrm::AlarmSysNr);
    return r;
}
