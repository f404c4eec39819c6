#include "OperatorAccounts.h"

#include "CodeerWachtwoord.h"
#include "KuvTables.h"
#include "OperatorRow.h"
#include "tablestore/TableStore.h"

namespace {

constexpr auto kAccountNaam = Tbl::Operator::Naam;
constexpr auto kAccountNummer = Tbl::Operator::OperatorNummer;
constexpr auto kAccountRechten = Tbl::Operator::Bevoegdheden;
constexpr auto kAccountWachtwoord = Tbl::Operator::Wachtwoord;

void OpenIfClosed(TTable &t)
{
    if (!t.active())
        t.open();
}

// Posts the row being edited; a refused post leaves no half-made row behind.
void PostOrCancel(TOperators &operators)
{
    try {
        operators.post();
    } catch (...) {
        operators.cancel();
        throw;
    }
}

} // namespace

namespace OperatorAccounts {

TOperatorLogin CheckLogin(TOperators &operators, const QString &name, const QString &password)
{
    TOperatorLogin result;
    OpenIfClosed(operators);
    LocateOptions options;
    options.caseInsensitive = true;
    if (!operators.locate(kAccountNaam, {name}, options))
        return result;
    const TOperatorRow op = TOperatorRow::Read(operators);
    const TWachtwoordCheck check = ControleerWachtwoord(op.wachtwoord, op.naam, password);
    if (check == TWachtwoordCheck::Wrong)
        return result;
    if (check == TWachtwoordCheck::RightReplace) {
        try {
            operators.edit();
            operators.fieldByName(kAccountWachtwoord).setValue(CodeerWachtwoord(password));
            PostOrCancel(operators);
        } catch (const std::exception &) {
            // The operator is who he said; the old form stays and the next login tries again.
        }
    }
    result.loggedIn = true;
    result.number = op.operatorNummer;
    result.name = op.naam;
    return result;
}

bool HasAccountsAdministrator(TOperators &operators)
{
    OpenIfClosed(operators);
    for (operators.first(); !operators.eof(); operators.next())
        if (quint32(TOperatorRow::Read(operators).bevoegdheden) & OperatorRights::kOperators)
            return true;
    return false;
}

int CreateOperator(TOperators &operators, const QString &name, const QString &password, quint32 rights)
{
    OpenIfClosed(operators);
    int highest = 0;
    for (operators.first(); !operators.eof(); operators.next())
        highest = std::max(highest, TOperatorRow::Read(operators).operatorNummer);
    const QString hash = CodeerWachtwoord(password);
    operators.insert();
    operators.fieldByName(kAccountNummer).setValue(highest + 1);
    operators.fieldByName(kAccountNaam).setValue(name);
    operators.fieldByName(kAccountRechten).setValue(int(rights));
    operators.fieldByName(kAccountWachtwoord).setValue(hash);
    PostOrCancel(operators);
    return highest + 1;
}

void ChangeOperator(TOperators &operators, const QString &name, const QString &password)
{
    const QString hash = password.isEmpty() ? QString() : CodeerWachtwoord(password);
    operators.edit();
    operators.fieldByName(kAccountNaam).setValue(name);
    if (!hash.isEmpty())
        operators.fieldByName(kAccountWachtwoord).setValue(hash);
    PostOrCancel(operators);
}

void SetRights(TOperators &operators, quint32 rights)
{
    operators.edit();
    operators.fieldByName(kAccountRechten).setValue(int(rights));
    PostOrCancel(operators);
}

} // namespace OperatorAccounts
