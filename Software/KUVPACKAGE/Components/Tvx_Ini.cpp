/*
 * Wraps TIniFile with a fresh object for each call. The checked read tests the key in three steps,
 * and each failing step returns def and tells report why: the key is missing, its value is not a
 * base-10 integer, or it lies outside low to high.
 */
#include "Tvx_Ini.h"

#include "ini/TIniFile.h"

#include <QFileInfo>

#include <limits>

int IniReadInteger(const QString &file, const QString &section, const QString &key, int def)
{
    return TIniFile(file).ReadInteger(section, key, def);
}

QString IniReadString(const QString &file, const QString &section, const QString &key, QString &value,
                      const QString &def)
{
    // Reads with an empty default, so a key set to an empty value also yields def.
    value = TIniFile(file).ReadString(section, key, QString());
    if (value.isEmpty())
        value = def;
    return value;
}

bool IniWriteInteger(const QString &file, const QString &section, const QString &key, int value)
{
    // Write failures surface as EIniFileException and become false; any other exception passes on.
    try {
        TIniFile(file).WriteInteger(section, key, value);
        return true;
    } catch (const EIniFileException &) {
        return false;
    }
}

bool IniWriteString(const QString &file, const QString &section, const QString &key, const QString &value)
{
    try {
        TIniFile(file).WriteString(section, key, value);
        return true;
    } catch (const EIniFileException &) {
        return false;
    }
}

int IniReadCheckedInteger(const QString &file, const QString &section, const QString &key, int def, int low, int high,
                          const TIniFallbackReport &report)
{
    const TIniFile ini(file);
    const QString name = QFileInfo(file).fileName();
    if (!ini.ValueExists(section, key)) {
        if (report)
            report(TIniFallback::Missing,
                   QStringLiteral("%1: [%2] %3 is not set, %4 used").arg(name, section, key).arg(def));
        return def;
    }
    const QString text = ini.ReadString(section, key, QString());
    bool ok = false;
    // Base 10 only, so "0x10" or "12a" fails here and is reported as Malformed.
    const int value = text.toInt(&ok, 10);
    if (!ok) {
        if (report)
            report(TIniFallback::Malformed,
                   QStringLiteral("%1: %2=%3 is no whole number, %4 used").arg(name, key, text).arg(def));
        return def;
    }
    // Both bounds are inclusive: with low 0 and high 9, both 0 and 9 are kept and 12 falls back.
    if (value >= low && value <= high)
        return value;
    if (report) {
        // With high at INT_MAX there is only a lower bound, so low 1 and value 0 read "below 1"
        // instead of "outside 1-2147483647".
        const QString range = high == std::numeric_limits<int>::max()
            ? QStringLiteral("below %1").arg(low)
            : QStringLiteral("outside %1-%2").arg(low).arg(high);
        report(TIniFallback::OutOfRange,
               QStringLiteral("%1: %2=%3 is %4, %5 used").arg(name, key).arg(value).arg(range).arg(def));
    }
    return def;
}
