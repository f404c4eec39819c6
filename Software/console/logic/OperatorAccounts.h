#pragma once
// The console's work on Operator.DB: the login check, the accounts the account form makes, changes
// and deletes, and the first administrator of a database where nobody may manage accounts. Passwords
// go through the hash the engine checks too, so an account made here logs in there and back.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

using TOperators = TTableOf<Tbl::Operator>;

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

namespace OperatorAccounts {

// The anonymous operator's name.
inline QString Anonymous() { return QStringLiteral("--"); }

// The name is found without regard to case; the password is checked against the row's own name.
// A password kept in the old scrambled form is replaced by a hash in the same login.
TOperatorLogin CheckLogin(TOperators &operators, const QString &name, const QString &password);

// Whether any operator may manage accounts. Without one, nobody could ever give a right again.
bool HasAccountsAdministrator(TOperators &operators);

// An operator has a name: blanks alone are none.
inline bool NameValid(const QString &name) { return !name.trimmed().isEmpty(); }

// A new operator: number one past the highest, the password hashed. The store's error passes on
// (a name that exists already is a key violation); the row is then cancelled.
int CreateOperator(TOperators &operators, const QString &name, const QString &password, quint32 rights);

// Renames the operator with the number; an empty password keeps the stored hash. False when no
// operator has the number. The store's error passes on (a name another has is a key violation);
// the row is then as it was.
bool ChangeOperator(TOperators &operators, int number, const QString &name, const QString &password);

// The operator's rights; false when no operator has the number.
bool SetRights(TOperators &operators, int number, quint32 rights);

// Whether an account may be deleted while `loggedIn` works at the console: the anonymous operator
// stays, and nobody deletes the account he is logged in with (the name without regard to case).
bool MayDelete(const QString &name, const QString &loggedIn);

enum class TDelete { Deleted, Refused, Gone };
// Deletes the operator with the number unless MayDelete refuses it.
TDelete DeleteOperator(TOperators &operators, int number, const QString &loggedIn);

} // namespace OperatorAccounts
