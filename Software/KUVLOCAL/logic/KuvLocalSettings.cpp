/*
 * Reads and writes the program's keys in an INI file, putting a default in place wherever a value
 * is missing, out of range or not a usable host. Read goes key by key through a checking helper
 * whose callback sends a missing key to note and an unusable value to report, and it keeps the
 * line said for Nettype. The Dupline section is read on its own: a missing Dupline key is never
 * noted, and its Port report line gets the section name put in. Write stores only five keys, not
 * WDid or the Dupline ones, and tells whether every write succeeded.
 */
#include "KuvLocalSettings.h"

#include "Tvx_Ini.h"
#include "ini/TIniFile.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString kCom = QStringLiteral("Com");
const QString kIp = QStringLiteral("IP");
const QString kLocal = QStringLiteral("Local");
const QString kLocalUpper = QStringLiteral("LOCAL");
const QString kDuplineSection = QStringLiteral("Dupline");
constexpr int kMaxHostLength = 253;
constexpr int kLastPort = 65535;

} // namespace

bool TKuvLocalSettings::ValidHost(const QString &host)
{
    // Anything QHostAddress parses as an IP address passes at once. Otherwise the text must be a
    // dotted name whose labels start and end with a letter or digit, with one trailing dot
    // allowed: "plc-1.local" passes, "-plc" fails.
    if (QHostAddress(host).isNull() == false)
        return true;
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\\.?$"));
    return host.size() <= kMaxHostLength && name.match(host).hasMatch();
}

void TKuvLocalSettings::Read(const QString &iniPath, const std::function<void(const QString &)> &report,
                             const std::function<void(const QString &)> &note)
{
    QString netTypeFallback;
    // Every integer key is read through this, so all of them share one callback. netTypeFallback
    // is set only when Nettype held an unusable value; a missing Nettype leaves it empty.
    const auto checked = [&](const QString &section, const QString &key, int def, int low, int high) {
        return IniReadCheckedInteger(iniPath, section, key, def, low, high, [&](TIniFallback how, const QString &line) {
            // A key nobody has set takes its default as meant; a value
            // that is there but cannot be used is a mistake to see.
            if (how == TIniFallback::Missing) {
                if (note)
                    note(line);
                return;
            }
            if (key == QLatin1String("Nettype"))
                netTypeFallback = line;
            if (report)
                report(line);
        });
    };
    ComPort = checked(kCom, QStringLiteral("Port"), kDefaultComPort, 0, kLastComPort);
    QString text;
    const QString host = IniReadString(iniPath, kIp, QStringLiteral("address"), text, kDefaultAddress).trimmed();
    // An empty or blank address counts as unset and takes the default without a report.
    Address = host.isEmpty() ? kDefaultAddress : host;
    if (!ValidHost(Address)) {
        if (report)
            report(QStringLiteral("KUVLOCAL.INI: address=%1 is no host name or address, %2 used")
                       .arg(Address, kDefaultAddress));
        Address = kDefaultAddress;
    }
    OIPort = checked(kIp, QStringLiteral("OIPort"), kDefaultOIPort, 1, kLastPort);
    // The range is 0..kMasters-1, that is 0..15; WDid below is likewise 0..kIds-1, that is 0..9.
    Filter = checked(kLocal, QStringLiteral("filter"), 0, 0, kMasters - 1);
    NetType = checked(kLocal, QStringLiteral("Nettype"), kNuDam, kNuDam, kDupline);
    NetTypeFallback = netTypeFallback;
    WDid = checked(kLocalUpper, QStringLiteral("WDid"), 0, 0, kIds - 1);
    ReadDupline(iniPath, report);
}

// The Dupline keys matter only on a Dupline network, so a key that is not set is not noted.
void TKuvLocalSettings::ReadDupline(const QString &iniPath, const std::function<void(const QString &)> &report)
{
    QString text;
    DuplineSection = TIniFile(iniPath).SectionExists(kDuplineSection);
    DuplineDriver = IniReadString(iniPath, kDuplineSection, QStringLiteral("Driver"), text, QString()).trimmed();
    const QString host =
        IniReadString(iniPath, kDuplineSection, QStringLiteral("Host"), text, kDefaultAddress).trimmed();
    DuplineHost = host.isEmpty() ? kDefaultAddress : host;
    if (!ValidHost(DuplineHost)) {
        if (report)
            report(QStringLiteral("KUVLOCAL.INI: [Dupline] Host=%1 is no host name or address, %2 used")
                       .arg(DuplineHost, kDefaultAddress));
        DuplineHost = kDefaultAddress;
    }
    // The helper's line names the key alone, which reads like [Com] Port: the section goes in.
    const QString key = QStringLiteral("Port");
    DuplinePort = IniReadCheckedInteger(
        iniPath, kDuplineSection, key, 0, 0, kLastPort, [&](TIniFallback how, const QString &line) {
            if (how == TIniFallback::Missing || !report)
                return;
            QString named = line;
            const QString bare = QStringLiteral(": ") + key + QLatin1Char('=');
            // Puts the section name into the helper's line, so that ": Port=" becomes ": [Dupline]
            // Port=".
            report(named.replace(named.indexOf(bare), bare.size(),
                                 QStringLiteral(": [%1] %2=").arg(kDuplineSection, key)));
        });
}

bool TKuvLocalSettings::Write(const QString &iniPath) const
{
    bool ok = IniWriteInteger(iniPath, kCom, QStringLiteral("Port"), ComPort);
    // The write call stands before the && so that each key is still written after an earlier one
    // failed.
    ok = IniWriteString(iniPath, kIp, QStringLiteral("address"), Address) && ok;
    ok = IniWriteInteger(iniPath, kIp, QStringLiteral("OIPort"), OIPort) && ok;
    ok = IniWriteInteger(iniPath, kLocal, QStringLiteral("Filter"), Filter) && ok;
    ok = IniWriteInteger(iniPath, kLocal, QStringLiteral("NetType"), NetType) && ok;
    return ok;
}
