#pragma once
// The one file that holds what the programs elsewhere keep in the registry, in the database engine's
// configuration and in fixed installation paths: `$KUV_CONFIG`, else ~/.config/Tavrin/kuv.ini.
// It is an INI file with the usual Windows semantics (see ini/TIniFile.h), read afresh on every call,
// but in UTF-8: it is ours alone, and its paths are the file system's names.
//
// Sections: [Aliases] database aliases to directories, [ComPorts] COM1..COM10 to device paths,
// [Paths] fixed folders and files by role, [Files] the sharing of the programs' files, [Printers], [Speech], [Database
// Engine] (the database engine's settings, see BDEConfig), and the registry keys under their own names ("Tavrin" with
// "Netdir", "Tavrin\Kuv" with "Speech").

#include <QString>

class PlatformConfig {
public:
    // Section names.
    static constexpr const char *kAliases = "Aliases";
    static constexpr const char *kComPorts = "ComPorts";
    static constexpr const char *kPaths = "Paths";
    static constexpr const char *kFiles = "Files";
    static constexpr const char *kPrinters = "Printers";
    static constexpr const char *kSpeech = "Speech";
    static constexpr const char *kRegTavrin = "Tavrin"; // value "Netdir"
    static constexpr const char *kRegTavrinKuv = "Tavrin\\Kuv"; // value "Speech"

    // Roles in [Paths].
    static constexpr const char *kPathProgramFiles = "ProgramFiles"; // stand-in for "C:\Program Files\KUV"
    static constexpr const char *kPathMailerComputerIni = "MailerComputerIni"; // the mailer's "computer.ini"
    static constexpr const char *kPathMailerFolder = "MailerFolder"; // stand-in for the mailer's default folder

    // Keys of [Files]: the group that shares the programs' files (none: only their owner), and how
    // many database backups a rebuild keeps.
    static constexpr const char *kFilesGroup = "Group";
    static constexpr const char *kFilesKeepBackups = "KeepBackups";
    static constexpr int kDefaultKeepBackups = 10;

    static QString DefaultFileName(); // $KUV_CONFIG, else ~/.config/Tavrin/kuv.ini

    explicit PlatformConfig(const QString &fileName = DefaultFileName());
    QString FileName() const { return m_fileName; }

    // The directory of a database alias ("KUV", "KUV_DEMO"): the environment's KUV_ALIAS_<NAME>, else
    // [Aliases], else ~/.local/share/kuv/data or ~/.local/share/kuv-demo/data. The directory is created
    // when missing. Empty for an alias that is named nowhere.
    QString AliasDirectory(const QString &alias) const;

    // The device of "COM1".."COM10" (any case) or of port 1..10: [ComPorts], else /dev/ttyS<n-1>.
    // Empty for anything else: there are no other ports.
    QString ComPortDevice(const QString &portName) const;
    QString ComPortDevice(int port) const;

    // A role of [Paths], with the built-in default for the roles above (empty for an unknown role).
    QString Path(const QString &role) const;

    QString ReadString(const QString &section, const QString &key, const QString &def = QString()) const;
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // Creates the file's folder when needed. False when the value could not be written.
    bool WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_fileName;
};
