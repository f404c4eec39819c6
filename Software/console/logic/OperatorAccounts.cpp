#include "OperatorAccounts.h"

#include "CodeerWachtwoord.h"
#include "KuvTables.h"
#include "OperatorRow.h"
#include "RowEdits.h"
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

// Makes the operator with the number the current row.
bool GoTo(TOperators &operators, int number)
{
    OpenIfClosed(operators);
    return number != 0 && operators.locate(kAccountNummer, {number});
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
            RowEdits::PostOrCancel(operators, [] {});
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
    RowEdits::PostOrCancel(operators, [] {});
    return highest + 1;
}

bool ChangeOperator(TOperators &operators, int number, const QString &name, const QString &password)
{
    if (!GoTo(operators, number))
        return false;
    const QString hash = password.isEmpty() ? QString() : CodeerWachtwoord(password);
    operators.edit();
    operators.fieldByName(kAccountNaam).setValue(name);
    if (!hash.isEmpty())
        operators.fieldByName(kAccountWachtwoord).setValue(hash);
    RowEdits::PostOrCancel(operators, [] {});
    return true;
}

bool SetRights(TOperators &operators, int number, quint32 rights)
{
    if (!GoTo(operators, number))
        return false;
    operators.edit();
    operators.fieldByName(kAccountRechten).setValue(int(rights));
    RowEdits::PostOrCancel(operators, [] {});
    return true;
}

bool MayDelete(const QString &name, const QString &loggedIn)
{
    return name != Anonymous() && name.compare(loggedIn, Qt::CaseInsensitive) != 0;
}

TDelete DeleteOperator(TOperators &operators, int number, const QString &loggedIn)
{
    if (!GoTo(operators, number))
        return TDelete::Gone;
    if (!MayDelete(operators.fieldByName(kAccountNaam).asString(), loggedIn))
        return TDelete::Refused;
    operators.deleteRecord();
    return TDelete::Deleted;
}

} // namespace OperatorAccounts
