/*
 * Copies a serviceman row into typed values, one field at a time. The sick flag is read through
 * the field's boolean conversion, and the other numbers through Int.
 */
#include "ServmanRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Man = Tbl::Servman;

TServmanRow TServmanRow::Read(TRowOf<Tbl::Servman> t)
{
    TServmanRow r;
    r.servicemanNummer = Int(t, Man::ServicemanNummer);
    r.naam = Str(t, Man::Naam);
    r.adres = Str(t, Man::Adres);
    r.plaats = Str(t, Man::Plaats);
    r.telnummer = Str(t, Man::Telnummer);
    r.oproepNummer = Str(t, Man::OproepNummer);
    r.memo = Str(t, Man::Memo);
    r.ziek = Fld(t, Man::Ziek).asBoolean();
    r.reporterId = Int(t, Man::ReporterID);
    r.terugBelTijd = Int(t, Man::TerugBelTijd);
    r.terugbellen = Int(t, Man::Terugbellen);
    r.internNummer = Int(t, Man::InternNummer);
    return r;
}
