/*
 * Checks operator logins and keeps the operator accounts: create, rename, set rights and delete.
 * Logins and lookups find an operator by name without regard to case. CreateOperator numbers the
 * new row under a write lock. Changes to an existing account go through the TOperatorShown row the
 * form showed, whose Write and Delete act on that row.
 */
#include "OperatorAccounts.h"

#include "CodeerWachtwoord.h"
#include "KuvTables.h"
#include "OperatorRow.h"
#include "RowEdits.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

#include <algorithm>

namespace {

using Op = Tbl::Operator;

// The row of the name, without regard to case, made the cursor's current row.
bool FindName(TTableOf<Op> &operators, const QString &name)
{
    // Names are matched without regard to case, so "ADMIN" finds the row "admin".
    LocateOptions options;
    options.caseInsensitive = true;
    return operators.locate(Op::Naam, {name}, options);
}

} // namespace

namespace OperatorAccounts {

TOperatorLogin CheckLogin(TDatabase &db, const QString &name, const QString &password)
{
    TOperatorLogin result;
    TTableOf<Op> operators(&db);
    operators.open();
    // An unknown name and a wrong password both return the result just as it was constructed.
    if (!FindName(operators, name))
        return result;
    const TOperatorRow op = TOperatorRow::Read(operators);
    const TWachtwoordCheck check = ControleerWachtwoord(op.wachtwoord, op.naam, password);
    if (check == TWachtwoordCheck::Wrong)
        return result;
    // The password was right but is stored in a form that should be replaced, so the row is
    // rewritten with CodeerWachtwoord's form of it.
    if (check == TWachtwoordCheck::RightReplace) {
        try {
            RowEdits::PostOrCancel(operators, [&] {
                operators.edit();
                operators.setValue(Op::Wachtwoord, CodeerWachtwoord(password));
            });
        } catch (const std::exception &) {
            // The operator is who he said; the old form stays and the next login tries again.
        }
    }
    result.loggedIn = true;
    result.number = op.operatorNummer;
    result.name = op.naam;
    return result;
}

bool HasAccountsAdministrator(TDatabase &db)
{
    TTableOf<Op> operators(&db);
    operators.open();
    for (operators.first(); !operators.eof(); operators.next())
        if (quint32(TOperatorRow::Read(operators).bevoegdheden) & OperatorRights::kOperators)
            return true;
    return false;
}

std::vector<TOperatorShown> ByName(TDatabase &db)
{
    std::vector<TOperatorShown> all = TOperatorShown::All(db);
    // The sort is stable, so names equal apart from case keep the order All gave them.
    std::stable_sort(all.begin(), all.end(), [](const TOperatorShown &a, const TOperatorShown &b) {
        return a.Text(Op::Naam).compare(b.Text(Op::Naam), Qt::CaseInsensitive) < 0;
    });
    return all;
}

std::optional<TOperatorShown> Named(TDatabase &db, const QString &name)
{
    TTableOf<Op> operators(&db);
    operators.open();
    if (!FindName(operators, name))
        return std::nullopt;
    // The row is read again by its operator number, so a later Write or Delete through it can
    // check it.
    return TOperatorShown::Find(db, {operators.value(Op::OperatorNummer)});
}

int CreateOperator(TDatabase &db, const QString &name, const QString &password, quint32 rights)
{
    // The password is encoded before the write lock is taken.
    const QString hash = CodeerWachtwoord(password);
    // The highest number and the new row in one write: a second console making an operator at the
    // same moment waits for this one and takes the next number.
    TWriteTransaction transaction(db);
    TTableOf<Op> operators(&db);
    operators.open();
    int highest = 0;
    for (operators.first(); !operators.eof(); operators.next())
        highest = std::max(highest, TOperatorRow::Read(operators).operatorNummer);
    RowEdits::PostOrCancel(operators, [&] {
        operators.insert();
        operators.setValue(Op::OperatorNummer, highest + 1);
        operators.setValue(Op::Naam, name);
        operators.setValue(Op::Bevoegdheden, int(rights));
        operators.setValue(Op::Wachtwoord, hash);
    });
    transaction.commit();
    return highest + 1;
}

TOperatorShown ChangeOperator(TDatabase &db, const TOperatorShown &shown, const QString &name, const QString &password)
{
    std::vector<TOperatorShown::Change> changes{{Op::Naam, name}};
    // An empty password leaves the stored one as it is; only the name is written then.
    if (!password.isEmpty())
        changes.emplace_back(Op::Wachtwoord, CodeerWachtwoord(password));
    return shown.Write(db, changes);
}

TOperatorShown SetRights(TDatabase &db, const TOperatorShown &shown, quint32 rights)
{
    return shown.Write(db, {{Op::Bevoegdheden, int(rights)}});
}

bool MayDelete(const QString &name, const QString &loggedIn)
{
    // The Anonymous account can never be deleted, nor the account that is logged in, whatever the
    // case of its name.
    return name != Anonymous() && name.compare(loggedIn, Qt::CaseInsensitive) != 0;
}

TDelete DeleteOperator(TDatabase &db, const TOperatorShown &shown, const QString &loggedIn)
{
    // A refusal returns before anything is written.
    if (!MayDelete(shown.Text(Op::Naam), loggedIn))
        return TDelete::Refused;
    shown.Delete(db);
    return TDelete::Deleted;
}

} // namespace OperatorAccounts
