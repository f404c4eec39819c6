/*
 * Converts a restore message row to and from typed values: Read copies the five fields out of the
 * current row, and Write sets the same five into a row being edited or inserted.
 */
#include "StatRustRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Rust = Tbl::StatRust;

TStatRustRow TStatRustRow::Read(TRowOf<Tbl::StatRust> t)
{
    TStatRustRow r;
    r.alarmSysNr = Int(t, Rust::AlarmSysNr);
    r.serviceManNr = Int(t, Rust::ServiceManNr);
    r.status = Int(t, Rust::Status);
    r.bericht = Str(t, Rust::Bericht);
    r.volgNummer = Int(t, Rust::VolgNummer);
    return r;
}

void TStatRustRow::Write(TRowOf<Tbl::StatRust> t) const
{
    Set(t, Rust::AlarmSysNr, alarmSysNr);
    Set(t, Rust::ServiceManNr, serviceManNr);
    Set(t, Rust::Status, status);
    Set(t, Rust::Bericht, bericht);
    Set(t, Rust::VolgNummer, volgNummer);
}
