#pragma once
// The engine's check of a login against Operator.DB, apart from the dialog that asks for it.

#include "OperatorSession.h"

#include <QString>

#include "TypedTables.h"

enum class TLoginOutcome { EmptyName, Refused, LoggedIn };

struct TLoginResult {
    TLoginOutcome outcome = TLoginOutcome::Refused;
    int operatorNumber = 0;
};

// The name is trimmed and found without regard to case; the password is compared as typed. A
// password still stored in the old scrambled form is accepted by the old rule and replaced by a
// hash in the same login. operators: a view of Operator.DB.
TLoginResult CheckOperatorLogin(TTableOf<Tbl::Operator> &operators, const QString &name, const QString &password);

// The session of operator n (number, name cut to 20 characters, rights); false when there is no
// such operator.
bool ReadOperatorSession(TTableOf<Tbl::Operator> &operators, int n, TOperatorSession &session);
