/*
 * Reads and writes a DNSTKAL row as a TDnstKalRow; on reading, only the date is checked for null.
 */
#include "DnstKalRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Kal = Tbl::DNSTKAL;

TDnstKalRow TDnstKalRow::Read(TRowOf<Tbl::DNSTKAL> t)
{
    TDnstKalRow r;
    const TField datum = Fld(t, Kal::Datum);
    // The null check keeps asDate from running on an empty field, so the default QDate stays.
    if (!datum.isNull())
        r.datum = datum.asDate();
    r.servicemanNummer = Int(t, Kal::ServicemanNummer);
    r.dagindelingNummer = Int(t, Kal::DagindelingNummer);
    return r;
}

void TDnstKalRow::Write(TRowOf<Tbl::DNSTKAL> t) const
{
    Set(t, Kal::Datum, datum);
    Set(t, Kal::ServicemanNummer, servicemanNummer);
    Set(t, Kal::DagindelingNummer, dagindelingNummer);
}
