/*
 * Reads and sets database engine entries stored as keys in the platform configuration's [Database
 * Engine] section. A path is split at its ';' into a node and an entry name. NodeEntries re-reads
 * the file on each call, overlays the built-in entries, and keeps only the node's direct children.
 * Lookups ignore case. SetConfigValue writes only entries present in that merged view, which is
 * why the built-in list makes LOCAL SHARE settable even when the file lacks it.
 */
#include "BDEConfig.h"

#include "ini/TIniFile.h"
#include "settings/PlatformConfig.h"

#include <QList>
#include <QPair>

namespace {

const QString kSection = QStringLiteral("Database Engine");
// Node "\SYSTEM\INIT\" with entry "LOCAL SHARE".
const QString kLocalSharePath = QStringLiteral("\\SYSTEM\\INIT\\;LOCAL SHARE");

using Entry = QPair<QString, QString>; // key in the section ("\SYSTEM\INIT\LOCAL SHARE"), value

// What a fresh configuration holds before anything is written.
const QList<Entry> &BuiltInEntries()
{
    static const QList<Entry> entries = {
        {QStringLiteral("\\SYSTEM\\INIT\\LOCAL SHARE"), QStringLiteral("FALSE")},
    };
    return entries;
}

struct ConfigPath {
    QString node; // ends in '\'
    QString entry;
};

// Splits at the first ';'. "\SYSTEM\INIT;LOCAL SHARE" becomes node "\SYSTEM\INIT\" and entry
// "LOCAL SHARE", because the trailing backslash is added when it is missing. A path without ';'
// throws.
ConfigPath SplitPath(const QString &path)
{
    const qsizetype semi = path.indexOf(QLatin1Char(';'));
    if (semi < 0)
        throw EBDEConfigError(
            QStringLiteral("Invalid parameter passed to function.  There must be a semi-colon delimited sting passed"));
    ConfigPath p{path.left(semi), path.mid(semi + 1)};
    if (!p.node.endsWith(QLatin1Char('\\')))
        p.node += QLatin1Char('\\');
    return p;
}

bool Same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The entries directly under the node: the built-in ones overlaid by those in the file.
QList<Entry> NodeEntries(const QString &node)
{
    const TIniFile ini(PlatformConfig().FileName(), TIniFile::Encoding::Utf8);
    QList<Entry> all = BuiltInEntries();
    for (const QString &key : ini.ReadSection(kSection)) {
        const QString value = ini.ReadString(kSection, key, QString());
        bool known = false;
        // A file key that matches a built-in key, ignoring case, overrides its value; any other
        // key is appended.
        for (Entry &e : all)
            if (Same(e.first, key)) {
                e.second = value;
                known = true;
            }
        if (!known)
            all.append({key, value});
    }
    QList<Entry> inNode;
    for (const Entry &e : all) {
        // For node "\SYSTEM\INIT\", the key "\SYSTEM\INIT\LOCAL SHARE" yields "LOCAL SHARE".
        // "\SYSTEM\INIT\SUB\X" is skipped because a backslash remains, and the node key alone is
        // skipped because it is no longer than the node.
        if (e.first.size() <= node.size() || !e.first.startsWith(node, Qt::CaseInsensitive))
            continue;
        const QString name = e.first.mid(node.size());
        if (!name.contains(QLatin1Char('\\')))
            inNode.append({name, e.second});
    }
    return inNode;
}

} // namespace

EBDEConfigError::EBDEConfigError(const QString &message) : std::runtime_error(message.toStdString()) { }

QString EBDEConfigError::Message() const { return QString::fromStdString(what()); }

QString GetConfigValue(const QString &path, int &count)
{
    const ConfigPath p = SplitPath(path);
    const QList<Entry> entries = NodeEntries(p.node);
    // count is set even when the entry is missing, and an empty string is then returned.
    count = int(entries.size());
    for (const Entry &e : entries)
        if (Same(e.first, p.entry))
            return e.second;
    return QString();
}

void SetConfigValue(const QString &path, const QString &value)
{
    const ConfigPath p = SplitPath(path);
    for (const Entry &e : NodeEntries(p.node)) {
        if (!Same(e.first, p.entry))
            continue;
        PlatformConfig config;
        // Writes under node plus the stored name, so the entry keeps its existing case. A failed
        // write throws.
        if (!config.WriteString(kSection, p.node + e.first, value))
            throw EBDEConfigError(path + QStringLiteral(" could not be written to ") + config.FileName());
        return;
    }
    throw EBDEConfigError(path + QStringLiteral(" entry was not found in configuration file"));
}

bool EnsureLocalShare()
{
    int count = 0;
    // Compares case-sensitively with "FALSE", so "false", "TRUE" or an empty value returns false
    // without writing. SetConfigValue may still throw.
    if (GetConfigValue(kLocalSharePath, count) != QLatin1String("FALSE"))
        return false;
    SetConfigValue(kLocalSharePath, QStringLiteral("TRUE"));
    return true;
}
