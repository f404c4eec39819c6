/*
 * Reads the program's INI settings key by key, replacing any value that is out of range or not a
 * host with its default and handing a message to the optional report callback, and writes them
 * back. Checked is the range rule for every integer key and ValidHost the rule for the address.
 */
#include "KuvLocalSettings.h"

#include "Tvx_Ini.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

const QString kCom = QStringLiteral("Com");
const QString kIp = QStringLiteral("IP");
const QString kLocal = QStringLiteral("Local");
// WDid is read from the section spelled "LOCAL", the other local keys from "Local".
const QString kLocalUpper = QStringLiteral("LOCAL");
// The longest host name DNS allows.
constexpr int kMaxHostLength = 253;
constexpr int kLastPort = 65535;

// The value when it lies in [low, high]; otherwise the default, with the reason reported.
int Checked(const QString &key, int value, int low, int high, int def,
            const std::function<void(const QString &)> &report)
{
    // Both ends count as inside: with low 1 and high 65535, a value of 0 gives the default and
    // 65535 passes.
    if (value >= low && value <= high)
        return value;
    // With no report callback the default is still returned, only silently.
    if (report)
        report(QStringLiteral("KUVLOCAL.INI: %1=%2 is outside %3-%4, %5 used")
                   .arg(key)
                   .arg(value)
                   .arg(low)
                   .arg(high)
                   .arg(def));
    return def;
}

} // namespace

bool TKuvLocalSettings::ValidHost(const QString &host)
{
    if (QHostAddress(host).isNull() == false)
        return true;
    // Dot-separated labels of letters, digits and hyphens, none starting or ending with a hyphen,
    // with an optional trailing dot; static, so the pattern is compiled once.
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\\.?$"));
    return host.size() <= kMaxHostLength && name.match(host).hasMatch();
}

void TKuvLocalSettings::Read(const QString &iniPath, const std::function<void(const QString &)> &report)
{
    ComPort = Checked(QStringLiteral("Port"), IniReadInteger(iniPath, kCom, QStringLiteral("Port"), kDefaultComPort), 0,
                      kLastComPort, kDefaultComPort, report);
    QString text;
    // A value of spaces only trims to empty and so takes the default address.
    const QString host = IniReadString(iniPath, kIp, QStringLiteral("address"), text, kDefaultAddress).trimmed();
    Address = host.isEmpty() ? kDefaultAddress : host;
    if (!ValidHost(Address)) {
        if (report)
            report(QStringLiteral("KUVLOCAL.INI: address=%1 is no host name or address, %2 used")
                       .arg(Address, kDefaultAddress));
        Address = kDefaultAddress;
    }
    // Port 0 is refused here, while the COM port index above may be 0.
    OIPort = Checked(QStringLiteral("OIPort"), IniReadInteger(iniPath, kIp, QStringLiteral("OIPort"), kDefaultOIPort),
                     1, kLastPort, kDefaultOIPort, report);
    Filter = Checked(QStringLiteral("Filter"), IniReadInteger(iniPath, kLocal, QStringLiteral("filter"), 0), 0,
                     kMasters - 1, 0, report);
    // Only the types 0 and 1 are accepted.
    NetType = Checked(QStringLiteral("NetType"), IniReadInteger(iniPath, kLocal, QStringLiteral("Nettype"), 0), 0, 1, 0,
                      report);
    WDid = Checked(QStringLiteral("WDid"), IniReadInteger(iniPath, kLocalUpper, QStringLiteral("WDid"), 0), 0, kIds - 1,
                   0, report);
}

bool TKuvLocalSettings::Write(const QString &iniPath) const
{
    // Each write is tried even after one fails, since the call comes before "&& ok"; the result is
    // true only when all of them worked.
    bool ok = IniWriteInteger(iniPath, kCom, QStringLiteral("Port"), ComPort);
    ok = IniWriteString(iniPath, kIp, QStringLiteral("address"), Address) && ok;
    ok = IniWriteInteger(iniPath, kIp, QStringLiteral("OIPort"), OIPort) && ok;
    ok = IniWriteInteger(iniPath, kLocal, QStringLiteral("Filter"), Filter) && ok;
    ok = IniWriteInteger(iniPath, kLocal, QStringLiteral("NetType"), NetType) && ok;
    return ok;
}
