#pragma once
// The INI helpers every program uses for its shared settings file ("KUVLOCAL.INI"): each call opens
// the named file, does one operation and closes it again, so the programs that share the file always
// see each other's latest values.

#include <QString>

#include <functional>

// The integer, or def when the key is missing or its value is not a decimal number.
int IniReadInteger(const QString &file, const QString &section, const QString &key, int def);

// The text, also stored in value; an empty or missing value yields def.
QString IniReadString(const QString &file, const QString &section, const QString &key, QString &value,
                      const QString &def);

// True when written; false when the write failed (folder missing or not writable, ...).
bool IniWriteInteger(const QString &file, const QString &section, const QString &key, int value);
bool IniWriteString(const QString &file, const QString &section, const QString &key, const QString &value);

// How a value of a settings file came to fall back to its default.
enum class TIniFallback {
    Missing, // the key is not in the file: nobody has set it
    Malformed, // the key holds no whole decimal number (an empty value included)
    OutOfRange, // the number lies outside what the setting allows
};
// Told once for a value that falls back: how, and one line naming the file, the key, the value
// found and the default taken ("KUVLOCAL.INI: WDid=12 is outside 0-9, 0 used").
using TIniFallbackReport = std::function<void(TIniFallback how, const QString &line)>;

// The integer when the key holds a decimal number from low to high; otherwise def, and report says
// why. A setting never falls back silently, whatever was wrong with it.
int IniReadCheckedInteger(const QString &file, const QString &section, const QString &key, int def, int low, int high,
                          const TIniFallbackReport &report);
