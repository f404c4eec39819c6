#pragma once
// The INI helpers every program uses for its shared settings file ("KUVLOCAL.INI"): each call opens
// the named file, does one operation and closes it again, so the programs that share the file always
// see each other's latest values.

#include <QString>

// The integer, or def when the key is missing or its value is not a decimal number.
int IniReadInteger(const QString &file, const QString &section, const QString &key, int def);

// The text, also stored in value; an empty or missing value yields def.
QString IniReadString(const QString &file, const QString &section, const QString &key, QString &value,
                      const QString &def);

// True when written; false when the write failed (folder missing or not writable, ...).
bool IniWriteInteger(const QString &file, const QString &section, const QString &key, int value);
bool IniWriteString(const QString &file, const QString &section, const QString &key, const QString &value);
