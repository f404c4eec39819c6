#pragma once
// INI files as the programs and their outside partners share them ("KUVLOCAL.INI", the mailer's
// files, the platform configuration): sections and keys are found without regard to case, values
// are text, every line the writer does not touch (comments, blank lines, unknown keys) stays as it
// was, lines end in CR LF and the bytes on disk are Windows-1252 (UTF-8 for a file of our own that
// no Windows partner reads). Nothing is cached: every call reads the file again, so a value written
// by another program is seen at once. Reads take a shared lock and writes an exclusive one for their
// whole read-modify-write, so two programs writing the same file never lose each other's keys. A
// lock is waited for a limited time only: any local user may hold one on a file he can read, and a
// program must not hang on that; it fails with EIniFileException instead. A symbolic link in the
// file's place is never followed, and a new file gets the programs' file mode (settings/KuvFiles.h).
//
// QSettings is not used on purpose: it matches keys with case and rewrites the whole file in its own
// layout.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

// A write that could not be done (folder missing or not writable, disk full, empty name), or a read
// or write whose lock another program held for longer than the lock time-out, or a link in the
// file's place.
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFile {
public:
    enum class Encoding { Windows1252, Utf8 };

    explicit TIniFile(const QString &fileName, Encoding encoding = Encoding::Windows1252);
    // The lines of a file its caller has already read (through a descriptor, say): every read works
    // on those bytes, and every write throws EIniFileException.
    static TIniFile FromBytes(const QByteArray &bytes, Encoding encoding = Encoding::Windows1252);

    // How long a read or write waits for another program's lock on the file, in milliseconds.
    static constexpr int kDefaultLockTimeoutMs = 2000;
    static void SetLockTimeout(int milliseconds);
    static int LockTimeout();

    // The name as given. When no file of exactly that name exists but one whose name differs only in
    // case does (in the same folder), that one is read and written instead.
    QString FileName() const { return m_fileName; }

    // Every section of one name (in any case) is one section, as Windows has it: a read finds a key
    // in whichever of them holds it (the first in file order), a write replaces the key where a read
    // finds it and adds a new key to the first of them, ReadSection lists the keys of all of them.

    // The value of the first key of that name in the sections of that name, without the blanks
    // around it; def when the section or the key is missing.
    QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    // Decimal text with an optional sign; def when the key is missing or its value is no such number.
    int ReadInteger(const QString &section, const QString &ident, int def) const;

    // Replaces the value of an existing key (the key keeps its spelling) or adds the key at the end
    // of its section, adding the section at the end of the file when it is missing. The file is
    // created when missing; its folder is not. Throws EIniFileException.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);

    QStringList ReadSection(const QString &section) const; // the key names, in file order, each once
    QStringList ReadSections() const; // the section names, in file order, each once
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;

    // Remove every section of that name with all its lines / every key of that name in them.
    // Nothing happens when the file does not exist. Throw EIniFileException.
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);

private:
    QString ResolvedName() const;
    QStringList Load() const;
    void Modify(bool createMissing, const std::function<bool(QStringList &)> &edit);

    QString m_fileName;
    Encoding m_encoding;
    std::optional<QByteArray> m_bytes;
};
