#pragma once
// An operator (a row of Operator.DB) as typed values: the one way the engine's login and the
// console's accounts read an operator's name, rights and stored password.

#include <QString>

#include "TypedTables.h"

struct TOperatorRow {
    int operatorNummer = 0;
    QString naam;
    int bevoegdheden = 0; // the rights, a bit per right (OperatorRights)
    QString wachtwoord; // the stored password: a hash, or the old scrambled form

    bool operator==(const TOperatorRow &) const = default;

    // The current row of a dataset over Operator.DB.
    static TOperatorRow Read(TRowOf<Tbl::Operator> op);
};
