#include "Tvx_Ini.h"

#include "ini/TIniFile.h"

int IniReadInteger(const QString &file, const QString &section, const QString &key, int def)
{
    return TIniFile(file).ReadInteger(section, key, def);
}

QString IniReadString(const QString &file, const QString &section, const QString &key, QString &value,
                      const QString &def)
{
    value = TIniFile(file).ReadString(section, key, QString());
    if (value.isEmpty())
        value = def;
    return value;
}

bool IniWriteInteger(const QString &file, const QString &section, const QString &key, int value)
{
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
