/*
 * Checks an operator's name and password against the operator table and reads a logged-in
 * operator's session. CheckOperatorLogin trims the name, opens the table when it is closed, finds
 * the row by name without regard to case and asks ControleerWachtwoord whether the password fits.
 * When the answer is RightReplace, it stores a new hash before reporting the login.
 * ReadOperatorSession finds a row by number and copies its name and rights.
 */
#include "OperatorLogin.h"

#include "CodeerWachtwoord.h"
#include "KuvTables.h"
#include "OperatorRow.h"
#include "logging.h"
#include "tablestore/TableStore.h"

namespace {

// Replaces an old scrambled value (or an outdated hash) by a hash of the password just typed.
// The login goes on when it cannot be stored: the operator is who he said, and the next login
// tries again.
void StoreAsHash(TTableOf<Tbl::Operator> &operators, const QString &password)
{
    // The number is read before the try, so both log lines can name the operator.
    const int number = TOperatorRow::Read(operators).operatorNummer;
    try {
        const QString hash = CodeerWachtwoord(password);
        operators.edit();
        operators.fieldByName(Tbl::Operator::Wachtwoord).setValue(hash);
        operators.post();
        LogDebug(QStringLiteral("Password of operator ") + QString::number(number) +
                 QStringLiteral(" now stored as a hash"));
    } catch (const std::exception &e) {
        // Cancel only when edit() got as far as Edit state; a failed hash leaves nothing to undo.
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
    // An unknown name returns the default result, just as a wrong password does.
    if (!operators.locate(Tbl::Operator::Naam, {trimmed}, options))
        return result;
    const TOperatorRow op = TOperatorRow::Read(operators);
    const TWachtwoordCheck check = ControleerWachtwoord(op.wachtwoord, op.naam, password);
    if (check == TWachtwoordCheck::Wrong)
        return result;
    if (check == TWachtwoordCheck::RightReplace)
        StoreAsHash(operators, password);
    result.outcome = TLoginOutcome::LoggedIn;
    result.operatorNumber = op.operatorNummer;
    return result;
}

bool ReadOperatorSession(TTableOf<Tbl::Operator> &operators, int n, TOperatorSession &session)
{
    if (!operators.active())
        operators.open();
    if (!operators.locate(Tbl::Operator::OperatorNummer, {n}))
        return false;
    const TOperatorRow op = TOperatorRow::Read(operators);
    session.number = n;
    // The session name keeps at most the first 20 characters.
    session.name = op.naam.left(20);
    session.rights = op.bevoegdheden;
    return true;
}
