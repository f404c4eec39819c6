#pragma once
// The console's work on Operator.DB: the login check, the accounts the account form makes, changes
// and deletes, and the first administrator of a database where nobody may manage accounts. Passwords
// go through the hash the engine checks too, so an account made here logs in there and back.
//
// Every function opens its own cursor on the database. A change starts from the operator as the form
// showed him (kept by his number with the values read): an operator another program deleted or
// changed since is refused (ERowGone, ERowChanged) and nothing is written, never a neighbour.

#include "KeyedRow.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

#include <optional>
#include <vector>

class TDatabase;

namespace OperatorRights {
constexpr quint32 kLogboek = 0x1;
constexpr quint32 kExporteren = 0x2;
constexpr quint32 kLokaties = 0x4;
constexpr quint32 kServicegroepen = 0x8;
constexpr quint32 kDienstrooster = 0x10;
constexpr quint32 kOperators = 0x20;
constexpr quint32 kOpties = 0x40;
constexpr quint32 kBevestig = 0x80;
constexpr quint32 kZoemer = 0x100;
constexpr quint32 kAfsluiten = 0x200;
constexpr quint32 kResetMeld = 0x400;
constexpr quint32 kToonStat = 0x800;
constexpr quint32 kResetStat = 0x1000;
constexpr quint32 kToonPlattegr = 0x2000;
constexpr quint32 kEditPlattegr = 0x4000;
constexpr quint32 kMail = 0x8000;
constexpr quint32 kImpLoc = 0x10000;
constexpr quint32 kAll = 0x1FFFF;
} // namespace OperatorRights

struct TOperatorLogin {
    bool loggedIn = false;
    int number = 0;
    QString name; // as stored
};

// An operator as a form shows him: his number and what was read.
using TOperatorShown = TKeyedRow<Tbl::Operator>;

namespace OperatorAccounts {

// The anonymous operator's name.
inline QString Anonymous() { return QStringLiteral("--"); }

// The name is found without regard to case; the password is checked against the row's own name.
// A password kept in the old scrambled form is replaced by a hash in the same login.
TOperatorLogin CheckLogin(TDatabase &db, const QString &name, const QString &password);

// Whether any operator may manage accounts. Without one, nobody could ever give a right again.
bool HasAccountsAdministrator(TDatabase &db);

// An operator has a name: blanks alone are none.
inline bool NameValid(const QString &name) { return !name.trimmed().isEmpty(); }

// Every operator, by name without regard to case, as the account form lists them.
std::vector<TOperatorShown> ByName(TDatabase &db);
// The operator with the name (any case) as stored now; nothing when nobody has it.
std::optional<TOperatorShown> Named(TDatabase &db, const QString &name);

// A new operator: number one past the highest, the password hashed. The store's error passes on
// (a name that exists already is a key violation) and nothing is stored.
int CreateOperator(TDatabase &db, const QString &name, const QString &password, quint32 rights);

// Renames the shown operator; an empty password keeps the stored hash. The store's error passes on
// (a name another has is a key violation). The operator as written.
TOperatorShown ChangeOperator(TDatabase &db, const TOperatorShown &shown, const QString &name, const QString &password);

// The shown operator's rights, the whole mask at once. The operator as written.
TOperatorShown SetRights(TDatabase &db, const TOperatorShown &shown, quint32 rights);

// Whether an account may be deleted while `loggedIn` works at the console: the anonymous operator
// stays, and nobody deletes the account he is logged in with (the name without regard to case).
bool MayDelete(const QString &name, const QString &loggedIn);

enum class TDelete { Deleted, Refused };
// Deletes the shown operator unless MayDelete refuses it.
TDelete DeleteOperator(TDatabase &db, const TOperatorShown &shown, const QString &loggedIn);

} // namespace OperatorAccounts
