/*
 * Converts a buffered alarm row to and from TMeldBufRow. Read and Write cover the same nine
 * fields, so writing back a row just read reproduces it. Unlike the logbook row, Write also sets
 * the key VolgNummer, so the caller decides which buffer entry it is.
 */
#include "MeldBufRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Buf = Tbl::Meld_Buf;

TMeldBufRow TMeldBufRow::Read(TRowOf<Tbl::Meld_Buf> t)
{
    TMeldBufRow r;
    r.volgNummer = Int(t, Buf::VolgNummer);
    r.lokatiecode = Str(t, Buf::Lokatiecode);
    r.alarmcode = Str(t, Buf::Alarmcode);
    r.alarmtype = Str(t, Buf::Alarmtype);
    r.waarde = Str(t, Buf::Waarde);
    r.tekst = Str(t, Buf::Tekst);
    r.alarmVolg = Int(t, Buf::AlarmVolg);
    r.prioriteit = Int(t, Buf::Prioriteit);
    r.timestamp = Fld(t, Buf::Timestamp).asDateTime();
    return r;
}

// The key is written too, so it must be set correctly before an insert.
void TMeldBufRow::Write(TRowOf<Tbl::Meld_Buf> t) const
{
    Set(t, Buf::VolgNummer, volgNummer);
    Set(t, Buf::Lokatiecode, lokatiecode);
    Set(t, Buf::Alarmcode, alarmcode);
    Set(t, Buf::Alarmtype, alarmtype);
    Set(t, Buf::Waarde, waarde);
    Set(t, Buf::Tekst, tekst);
    Set(t, Buf::AlarmVolg, alarmVolg);
    Set(t, Buf::Prioriteit, prioriteit);
    Set(t, Buf::Timestamp, timestamp);
}
