#include "OperatorLogin.h"

#include "CodeerWachtwoord.h"
#include "KuvTables.h"
#include "logging.h"
#include "tablestore/TableStore.h"

namespace {

// Replaces an old scrambled value (or an outdated hash) by a hash of the password just typed.
// The login goes on when it cannot be stored: the operator is who he said, and the next login
// tries again.
void StoreAsHash(TTableOf<Tbl::Operator> &operators, const QString &password)
{
    const int number = operators.fieldByName(Tbl::Operator::OperatorNummer).asInteger();
    try {
        const QString hash = CodeerWachtwoord(password);
        operators.edit();
        operators.fieldByName(Tbl::Operator::Wachtwoord).setValue(hash);
        operators.post();
        LogDebug(QStringLiteral("Password of operator ") + QString::number(number) +
                 QStringLiteral(" now stored as a hash"));
    } catch (const std::exception &e) {
        if (operators.state() == DataSetState::Edit)
            operators.cancel();
        LogDebug(QStringLiteral("Password of operator ") + QString::number(number) +
                 QStringLiteral(" could not be stored as a hash: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

TLoginResult CheckOperatorLogin(TTableOf<Tbl::Operator> &operators, const QString &name, const QString &password)
{
    TLoginResult result;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        result.outcome = TLoginOutcome::EmptyName;
        return result;
    }
    if (!operators.active())
        operators.open();
    LocateOptions options;
    options.caseInsensitive = true;
    if (!operators.locate(Tbl::Operator::Naam.Name(), {trimmed}, options))
        return result;
    const QString stored = operators.fieldByName(Tbl::Operator::Wachtwoord).asString();
    const QString storedName = operators.fieldByName(Tbl::Operator::Naam).asString();
    const TWachtwoordCheck check = ControleerWachtwoord(stored, storedName, password);
    if (check == TWachtwoordCheck::Wrong)
        return result;
    if (check == TWachtwoordCheck::RightReplace)
        StoreAsHash(operators, password);
    result.outcome = TLoginOutcome::LoggedIn;
    result.operatorNumber = operators.fieldByName(Tbl::Operator::OperatorNummer).asInteger();
    return result;
}

bool ReadOperatorSession(TTableOf<Tbl::Operator> &operators, int n, TOperatorSession &session)
{
    if (!operators.active())
        operators.open();
    if (!operators.locate(Tbl::Operator::OperatorNummer.Name(), {n}))
        return false;
    session.number = n;
    session.name = operators.fieldByName(Tbl::Operator::Naam).asString().left(20);
    session.rights = operators.fieldByName(Tbl::Operator::Bevoegdheden).asInteger();
    return true;
}
