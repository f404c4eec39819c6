/*
 * Converts a logbook row to and from TLogboekRow with the FieldAccess helpers. Read copies every
 * field of the current row, including RecordNo. Write sets every field except RecordNo, so a row
 * read and written back keeps whatever record number the table assigns.
 */
#include "LogboekRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;

TLogboekRow TLogboekRow::Read(TRowOf<Tbl::Logboek> t)
{
    using L = Tbl::Logboek;
    TLogboekRow r;
    r.recordNo = Int(t, L::RecordNo);
    r.datum = Fld(t, L::Datum).asDate();
    r.tijd = Fld(t, L::Tijd).asTime();
    r.alarmVolgnummer = Int(t, L::AlarmVolgnummer);
    r.alarmSysNr = Int(t, L::AlarmSysNr);
    r.servicemanNummer = Int(t, L::ServicemanNummer);
    r.operatorNummer = Int(t, L::OperatorNummer);
    r.sysActieNummer = Int(t, L::SysActieNummer);
    r.gebeurtenis = Str(t, L::Gebeurtenis);
    r.memo = Str(t, L::Memo);
    r.oiText = Str(t, L::OIText);
    return r;
}

// RecordNo is not set here, so the row keeps the number the table gives it.
void TLogboekRow::Write(TRowOf<Tbl::Logboek> t) const
{
    using L = Tbl::Logboek;
    Set(t, L::Datum, datum);
    Set(t, L::Tijd, tijd);
    Set(t, L::AlarmVolgnummer, alarmVolgnummer);
    Set(t, L::AlarmSysNr, alarmSysNr);
    Set(t, L::ServicemanNummer, servicemanNummer);
    Set(t, L::OperatorNummer, operatorNummer);
    Set(t, L::SysActieNummer, sysActieNummer);
    Set(t, L::Gebeurtenis, gebeurtenis);
    Set(t, L::Memo, memo);
    Set(t, L::OIText, oiText);
}
