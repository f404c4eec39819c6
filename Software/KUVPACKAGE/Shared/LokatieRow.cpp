/*
 * Copies every field of the current Lokatie row into a TLokatieRow through the FieldAccess
 * helpers; this type is only read, never written.
 */
#include "LokatieRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;
using Lok = Tbl::Lokatie;

TLokatieRow TLokatieRow::Read(TRowOf<Tbl::Lokatie> t)
{
    TLokatieRow r;
    r.lokatiecode = Int(t, Lok::Lokatiecode);
    r.naam = Str(t, Lok::Naam);
    r.adres = Str(t, Lok::Adres);
    r.plaats = Str(t, Lok::Plaats);
    r.telNumLokatie = Str(t, Lok::TelNumLokatie);
    r.telNumMelder = Str(t, Lok::TelNumMelder);
    r.typeMelder = Int(t, Lok::TypeMelder);
    r.memo = Str(t, Lok::Memo);
    r.mailCc = Str(t, Lok::Mail_cc);
    r.inOnderhoud = Int(t, Lok::InOnderhoud);
    return r;
}
