#include "OperatorAccounts.h"

#include "CodeerWachtwoord.h"
#include "KuvTables.h"
#include "tablestore/TableStore.h"

namespace {

constexpr auto kNaam = Tbl::Operator::Naam;
constexpr auto kNummer = Tbl::Operator::OperatorNummer;
constexpr auto kRechten = Tbl::Operator::Bevoegdheden;
constexpr auto kWachtwoord = Tbl::Operator::Wachtwoord;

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
    if (!operators.locate(kNaam.Name(), {name}, options))
        return result;
    const QString storedName = operators.fieldByName(kNaam).asString();
    const TWachtwoordCheck check =
        ControleerWachtwoord(operators.fieldByName(kWachtwoord).asString(), storedName, password);
    if (check == TWachtwoordCheck::Wrong)
        return result;
    if (check == TWachtwoordCheck::RightReplace) {
        try {
            operators.edit();
            operators.fieldByName(kWachtwoord).setValue(CodeerWachtwoord(password));
            PostOrCancel(operators);
        } catch (const std::exception &) {
            // The operator is who he said; the old form stays and the next login tries again.
        }
    }
    result.loggedIn = true;
    result.number = operators.fieldByName(kNummer).asInteger();
    result.name = storedName;
    return result;
}

bool HasAccountsAdministrator(TOperators &operators)
{
    OpenIfClosed(operators);
    for (operators.first(); !operators.eof(); operators.next())
        if (quint32(operators.fieldByName(kRechten).asInteger()) & OperatorRights::kOperators)
            return true;
    return false;
}

int CreateOperator(TOperators &operators, const QString &name, const QString &password, quint32 rights)
{
    OpenIfClosed(operators);
    int highest = 0;
    for (operators.first(); !operators.eof(); operators.next())
        highest = std::max(highest, operators.fieldByName(kNummer).asInteger());
    const QString hash = CodeerWachtwoord(password);
    operators.insert();
    operators.fieldByName(kNummer).setValue(highest + 1);
    operators.fieldByName(kNaam).setValue(name);
    operators.fieldByName(kRechten).setValue(int(rights));
    operators.fieldByName(kWachtwoord).setValue(hash);
    PostOrCancel(operators);
    return highest + 1;
}

void ChangeOperator(TOperators &operators, const QString &name, const QString &password)
{
    const QString hash = password.isEmpty() ? QString() : CodeerWachtwoord(password);
    operators.edit();
    operators.fieldByName(kNaam).setValue(name);
    if (!hash.isEmpty())
        operators.fieldByName(kWachtwoord).setValue(hash);
    PostOrCancel(operators);
}

void SetRights(TOperators &operators, quint32 rights)
{
    operators.edit();
    operators.fieldByName(kRechten).setValue(int(rights));
    PostOrCancel(operators);
}

} // namespace OperatorAccounts
