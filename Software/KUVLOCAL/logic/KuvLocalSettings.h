#pragma once
// KuvLocal's keys of the shared settings file "KUVLOCAL.INI": read once at start (host, port and id
// take effect only then), written when "Edit settings" is switched off and when the program closes.
// A value that cannot be used falls back to its default, and the reason is reported, so a typing
// error never leaves the program reaching for a host or port that cannot exist.

#include <QString>
#include <QStringList>

#include <functional>

class TKuvLocalSettings {
public:
    static constexpr int kDefaultComPort = 1; // COM2
    static constexpr int kDefaultOIPort = 8132;
    static inline const QString kDefaultAddress = QStringLiteral("127.0.0.1");
    static constexpr int kLastComPort = 8; // COM9
    static constexpr int kMasters = 16;
    static constexpr int kIds = 10;

    int ComPort = kDefaultComPort; // "Port:" 0 = COM1 .. 8 = COM9
    QString Address = kDefaultAddress;
    int OIPort = kDefaultOIPort;
    int Filter = 0; // 0..15
    static constexpr int kNuDam = 0;
    static constexpr int kDupline = 1;

    int NetType = kNuDam; // 0 NuDam, 1 Dupline
    int WDid = 0; // 0..9
    // The line said when "NetType" held no network this program knows (and NuDam was taken).
    QString NetTypeFallback;
    // [Dupline]: the master driver ("sim": the network simulator at host and port).
    bool DuplineSection = false; // the file has the section
    QString DuplineDriver;
    QString DuplineHost = kDefaultAddress;
    int DuplinePort = 0; // 0 when none is set

    // Reads the keys; a value that is there but cannot be used is told to report (one line naming
    // the key, its value and the default taken), a key that is not there to note.
    void Read(const QString &iniPath, const std::function<void(const QString &)> &report,
              const std::function<void(const QString &)> &note = {});
    // Writes the keys; false when the file could not be written.
    bool Write(const QString &iniPath) const;

    // A host name or address that can be reached at all: an IP address, or a name of letters,
    // digits, '-' and '.' of at most 253 characters.
    static bool ValidHost(const QString &host);

private:
    void ReadDupline(const QString &iniPath, const std::function<void(const QString &)> &report);
};
