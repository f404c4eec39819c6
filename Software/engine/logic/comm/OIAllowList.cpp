/*
 * Turns a comma-separated text of addresses and CIDR networks into a list of subnets, and answers
 * whether a peer lies in one of them. Entries and peers are both reduced to plain IPv4 where they
 * are IPv4-mapped IPv6, so the two forms compare alike. Entries that cannot be parsed go to
 * m_rejected and allow nothing.
 */
#include "OIAllowList.h"

namespace {

// An address alone is a network of its full length.
QPair<QHostAddress, int> parseEntry(const QString &entry)
{
    if (entry.contains(QLatin1Char('/')))
        return QHostAddress::parseSubnet(entry);
    QHostAddress address;
    if (!address.setAddress(entry))
        return {QHostAddress(), -1};
    return {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
}

} // namespace

TOIAllowList::TOIAllowList(const QString &text)
{
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        // Any non-blank entry, even a rejected one, ends this-machine-only mode.
        m_thisMachineOnly = false;
        QPair<QHostAddress, int> network = parseEntry(entry);
        if (network.second < 0 || network.first.isNull()) {
            m_rejected << entry;
            continue;
        }
        // "::ffff:10.0.0.1" is the IPv4 peer it names.
        const QHostAddress plain = Plain(network.first);
        if (plain.protocol() != network.first.protocol())
            network = {plain, network.second == 128 ? 32 : qMax(0, network.second - 96)};
        m_networks << network;
    }
}

QHostAddress TOIAllowList::Plain(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4) : address;
}

bool TOIAllowList::Allows(const QHostAddress &peer) const
{
    const QHostAddress plain = Plain(peer);
    if (m_thisMachineOnly)
        return plain.isLoopback();
    for (const auto &network : m_networks)
        if (plain.isInSubnet(network))
            return true;
    return false;
}

QString TOIAllowList::RefusalReason() const
{
    return m_thisMachineOnly ? QStringLiteral("is not this machine, and AllowFrom names no other")
                             : QStringLiteral("is not in AllowFrom");
}

QStringList TOIAllowList::Entries() const
{
    QStringList out;
    for (const auto &network : m_networks)
        out << network.first.toString() + QLatin1Char('/') + QString::number(network.second);
    return out;
}
