#pragma once
// The clients the open interface lets in ("AllowFrom" of "KUVLOCAL.INI", section "IP"): addresses
// and networks, comma-separated ("127.0.0.1, 192.168.1.0/24, ::1"). An empty list lets in this
// machine only (its loopback addresses), since whoever reaches the port can raise and accept
// alarms and change the open interface settings; a site names the other machines it trusts. An
// entry that is neither an address nor a network is left out and named in Rejected(), so a typing
// error never widens the list: a list whose every entry is malformed lets in nobody.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TOIAllowList {
public:
    TOIAllowList() = default;
    explicit TOIAllowList(const QString &text);

    // No AllowFrom: this machine only.
    bool ThisMachineOnly() const { return m_thisMachineOnly; }
    bool Allows(const QHostAddress &peer) const;
    // Why a peer is not let in, naming the setting that would let it in.
    QString RefusalReason() const;
    // The entries taken, as the log shows them, and the malformed ones.
    QStringList Entries() const;
    QStringList Rejected() const { return m_rejected; }

    // An IPv4 peer of a dual-stack listener as its plain IPv4 address.
    static QHostAddress Plain(const QHostAddress &address);

private:
    bool m_thisMachineOnly = true;
    QList<QPair<QHostAddress, int>> m_networks;
    QStringList m_rejected;
};
