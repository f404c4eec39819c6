/*
 * Moves a service group membership between a Servkrs row and typed values: Read copies the group,
 * serviceman and place out, and Write sets the same three fields back.
 */
#include "ServkrsRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Krs = Tbl::Servkrs;

TServkrsRow TServkrsRow::Read(TRowOf<Tbl::Servkrs> t)
{
    TServkrsRow r;
    r.servicegroepNummer = Int(t, Krs::ServicegroepNummer);
    r.servicemanNummer = Int(t, Krs::ServicermanNummer);
    r.plaatsInGroep = Int(t, Krs::PlaatsInGroep);
    return r;
}

void TServkrsRow::Write(TRowOf<Tbl::Servkrs> t) const
{
    Set(t, Krs::ServicegroepNummer, servicegroepNummer);
    Set(t, Krs::ServicermanNummer, servicemanNummer);
    Set(t, Krs::PlaatsInGroep, plaatsInGroep);
}
