#pragma once
// Operator passwords, shared by the engine's login and the console's login and account form.
// A password is stored as a salted slow hash (libsodium's crypto_pwhash_str text), never in a
// form that gives the password back. Databases from before keep the old scrambled form in
// Operator.Wachtwoord; such a value is still accepted by the old rule, and the login that
// accepts it replaces it by a hash (ControleerWachtwoord says when).
//
// No routine here logs or returns a password.

#include <QString>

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
