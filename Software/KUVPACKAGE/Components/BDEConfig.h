#pragma once
// The database engine's configuration entries that the programs read and set at start. They live in
// the platform configuration's [Database Engine] section as "<node><entry>" keys, e.g.
// "\SYSTEM\INIT\LOCAL SHARE=TRUE". The table store shares its tables between programs in any case;
// the entries are accepted and recorded so the start sequence behaves as it always did.

#include <QString>
#include <stdexcept>

// A configuration error, with the engine's message text.
class EBDEConfigError : public std::runtime_error {
public:
    explicit EBDEConfigError(const QString &message);
    QString Message() const;
};

// path is node ";" entry, e.g. "\SYSTEM\INIT\;LOCAL SHARE". Returns the entry's value (empty when the
// node has no such entry) and stores the node's number of entries in count.
QString GetConfigValue(const QString &path, int &count);
// Sets an existing entry; throws EBDEConfigError when the node has no entry of that name.
void SetConfigValue(const QString &path, const QString &value);
// Switches "LOCAL SHARE" from exactly "FALSE" to "TRUE"; true when it changed it.
bool EnsureLocalShare();
