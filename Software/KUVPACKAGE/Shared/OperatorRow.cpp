/*
 * Copies an operator row's number, name, rights and stored password into a TOperatorRow, reading
 * one typed field each.
 */
#include "OperatorRow.h"

#include "FieldAccess.h"

using namespace FieldAccess;

TOperatorRow TOperatorRow::Read(TRowOf<Tbl::Operator> t)
{
    using Op = Tbl::Operator;
    TOperatorRow r;
    r.operatorNummer = Int(t, Op::OperatorNummer);
    r.naam = Str(t, Op::Naam);
    r.bevoegdheden = Int(t, Op::Bevoegdheden);
    r.wachtwoord = Str(t, Op::Wachtwoord);
    return r;
}
