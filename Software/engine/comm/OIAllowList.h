#pragma once
// The clients the open interface lets in ("AllowFrom" of "KUVLOCAL.INI", section "IP"): addresses
// and networks, comma-separated ("127.0.0.1, 192.168.1.0/24, ::1"). An empty list lets in any
// client. An entry that is neither an address nor a network is left out and named in Rejected(),
// so a typing error never widens the list: a list whose every entry is malformed lets in nobody.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TOIAllowList {
public:
    TOIAllowList() = default;
    explicit TOIAllowList(const QString &text);

    bool Any() const { return m_any; }
    bool Allows(const QHostAddress &peer) const;
    // The entries taken, as the log shows them, and the malformed ones.
    QStringList Entries() const;
    QStringList Rejected() const { return m_rejected; }

    // An IPv4 peer of a dual-stack listener as its plain IPv4 address.
    static QHostAddress Plain(const QHostAddress &address);

private:
    bool m_any = true;
    QList<QPair<QHostAddress, int>> m_networks;
    QStringList m_rejected;
};
