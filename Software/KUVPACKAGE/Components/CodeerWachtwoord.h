#pragma once
// Operator passwords, shared by the engine's login and the console's login and account form.
// A password is stored as a salted slow hash (libsodium's crypto_pwhash_str text), never in a
// form that gives the password back. Databases from before keep the old scrambled form in
// Operator.Wachtwoord; such a value is still accepted by the old rule, and the login that
// accepts it replaces it by a hash (ControleerWachtwoord says when).
//
// No routine here logs or returns a password.

#include <QString>

#include <cstddef>

// How slow a new hash is: libsodium's operations and memory limits. The cost is written into the
// hash text, so a stored hash is checked by the cost it was made with, whatever the setting.
struct TPasswordHashCost {
    unsigned long long opsLimit;
    std::size_t memLimit;
};

// The cost every program hashes with (libsodium's interactive limits).
TPasswordHashCost ProductionPasswordHashCost();

// The cost of new hashes from now on, and the one a stored hash is measured against to ask for
// its replacement. Programs never change it; a test program lowers it so that a hash is cheap.
TPasswordHashCost PasswordHashCost();
void SetPasswordHashCost(TPasswordHashCost cost);

// The stored form of a new password: a fresh salted hash. Throws std::runtime_error when the
// hash cannot be made (out of memory), so that no account is left with an unusable value.
QString CodeerWachtwoord(const QString &password);

enum class TWachtwoordCheck {
    Wrong, // the typed password is not the operator's
    Right, // right, and stored as it should be
    RightReplace, // right, but stored in the old form (or an outdated hash): store CodeerWachtwoord anew
};

// Checks a typed password against the stored value of the operator whose Naam (as stored in
// the row) is name. The comparison is case-sensitive.
TWachtwoordCheck ControleerWachtwoord(const QString &stored, const QString &name, const QString &typed);

// True when the stored value is a hash of CodeerWachtwoord (not the old scrambled form).
bool IsWachtwoordHash(const QString &stored);

// The old scrambling of a password for an operator name, on Windows-1252 characters: the text
// reversed, each character but the key taken XOR a 7-bit key made from the name. It is its own
// inverse. Only to recognise stored values of old databases.
QString OudeWachtwoordCodering(const QString &name, const QString &text);
