/*
 * Hashes passwords as libsodium Argon2 strings and checks them. Older stored values use a
 * reversible scrambling keyed by the user name and are still accepted. ControleerWachtwoord
 * chooses the scheme by the "$argon2" prefix. An old-form match, or a hash made with a different
 * cost, returns RightReplace so the caller can store a fresh hash. The cost is one process-wide
 * value that starts at libsodium's interactive limits and can be replaced with
 * SetPasswordHashCost.
 */
#include "CodeerWachtwoord.h"

#include "text/Win1252.h"

#include <sodium.h>

#include <stdexcept>

namespace {

// The old scrambling's start value; old databases were written with it, so it never changes.
constexpr quint8 kOldStartValue = 0xA7;

void EnsureSodium()
{
    // sodium_init runs once. A failing result is kept in the static, so every later call throws as
    // well.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("the password library cannot start");
}

// A typed password in the bytes that are hashed; the buffer is wiped when it goes.
class TSecretBytes {
public:
    // The copy constructor and assignment are deleted, so there is exactly one byte buffer to
    // wipe.
    explicit TSecretBytes(const QString &text) : m_bytes(text.toUtf8()) { }
    ~TSecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    TSecretBytes(const TSecretBytes &) = delete;
    TSecretBytes &operator=(const TSecretBytes &) = delete;
    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return (unsigned long long)m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// A function-local static shared by PasswordHashCost and SetPasswordHashCost.
TPasswordHashCost &CurrentCost()
{
    static TPasswordHashCost cost = ProductionPasswordHashCost();
    return cost;
}

} // namespace

TPasswordHashCost ProductionPasswordHashCost()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

TPasswordHashCost PasswordHashCost() { return CurrentCost(); }

void SetPasswordHashCost(TPasswordHashCost cost) { CurrentCost() = cost; }

// Name bytes are taken from last to first, and each one multiplies value modulo 256; a zero result
// restarts from the start value. For the name "A", 0xA7 × 0x41 leaves 0x67, so the key is 0x67.
// The text is then XORed with the key in reverse order. A byte equal to the key stays as it is, so
// this step never yields a zero byte.
QString OudeWachtwoordCodering(const QString &name, const QString &text)
{
    const QByteArray n = ToWin1252(name);
    quint8 value = kOldStartValue;
    for (qsizetype i = n.size() - 1; i >= 0; --i) {
        value = quint8(value * quint8(n[i]));
        if (value == 0)
            value = kOldStartValue;
    }
    const quint8 key = value & 0x7F;
    const QByteArray t = ToWin1252(text);
    QByteArray out;
    out.reserve(t.size());
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        const quint8 c = quint8(t[i]);
        out.append(char(c == key ? c : quint8(c ^ key)));
    }
    return FromWin1252(out);
}

bool IsWachtwoordHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2")); }

// Each call adds a random salt, so the same password gives a different string each time. The
// string carries its own parameters, which the check and rehash test read back.
QString CodeerWachtwoord(const QString &password)
{
    EnsureSodium();
    const TSecretBytes secret(password);
    char hash[crypto_pwhash_STRBYTES];
    const TPasswordHashCost cost = PasswordHashCost();
    if (crypto_pwhash_str(hash, secret.data(), secret.size(), cost.opsLimit, cost.memLimit) != 0)
        throw std::runtime_error("the password hash cannot be made (out of memory)");
    return QString::fromLatin1(hash);
}

TWachtwoordCheck ControleerWachtwoord(const QString &stored, const QString &name, const QString &typed)
{
    // The old form can only match when name is the same user name the stored value was scrambled
    // with.
    if (!IsWachtwoordHash(stored)) {
        // The old form: right when it equals the scrambled typed password.
        return stored == OudeWachtwoordCodering(name, typed) ? TWachtwoordCheck::RightReplace : TWachtwoordCheck::Wrong;
    }
    EnsureSodium();
    const QByteArray hash = stored.toLatin1();
    const TSecretBytes secret(typed);
    if (crypto_pwhash_str_verify(hash.constData(), secret.data(), secret.size()) != 0)
        return TWachtwoordCheck::Wrong;
    const TPasswordHashCost cost = PasswordHashCost();
    // needs_rehash returns nonzero when the stored parameters differ from the current cost, and
    // RightReplace then asks for a new hash.
    return crypto_pwhash_str_needs_rehash(hash.constData(), cost.opsLimit, cost.memLimit) != 0
        ? TWachtwoordCheck::RightReplace
        : TWachtwoordCheck::Right;
}
