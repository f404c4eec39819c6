/*
 * Keeps a Dupline network in memory for tests: each call is first noted in calls, and may throw as
 * told, then acts on the open flag, the registered set and each node's presence and channel
 * states. What a master would report is queued by Report and handed out only by DeliverEvents,
 * followed by one OnLinkLost after DropLink. AddDigital and ForceDigital need an open link;
 * RemoveDigital does not.
 */
#include "DuplineFakeDriver.h"

// Every node, slot 0 too, starts answering.
TDuplineFakeDriver::TDuplineFakeDriver() { m_present.fill(true); }

// The call is noted before it fails, so a failing call still appears in calls.
void TDuplineFakeDriver::Note(const char *operation, const QString &arguments)
{
    const QString name = QString::fromLatin1(operation);
    calls << (arguments.isEmpty() ? name : name + QLatin1Char(' ') + arguments);
    if (failing == name)
        throw EDuplineError(QStringLiteral("TDuplineFakeDriver::%1: failing as told").arg(name).toStdString());
}

void TDuplineFakeDriver::SetBaudRate(int port, int baud)
{
    Note("SetBaudRate", QStringLiteral("%1 %2").arg(port).arg(baud));
}

void TDuplineFakeDriver::Open(int port)
{
    Note("Open", QString::number(port));
    // A failing Open leaves the link as it was; a successful one also clears a break not yet told.
    if (!ports.contains(port))
        throw EDuplineError(QStringLiteral("TDuplineFakeDriver::Open: no master on port %1").arg(port).toStdString());
    m_open = true;
    m_lost = false;
}

void TDuplineFakeDriver::Close()
{
    Note("Close", {});
    m_open = false;
    m_registered.clear();
}

void TDuplineFakeDriver::AddDigital(int node, const QString &addr)
{
    Note("AddDigital", QStringLiteral("%1 %2").arg(node).arg(addr));
    if (!m_open || node < 1 || node > kNodes)
        throw EDuplineError(
            QStringLiteral("TDuplineFakeDriver::AddDigital: no channel %1 %2").arg(node).arg(addr).toStdString());
    m_registered.insert({node, addr});
    Report(node, addr);
}

void TDuplineFakeDriver::RemoveDigital(int node, const QString &addr)
{
    Note("RemoveDigital", QStringLiteral("%1 %2").arg(node).arg(addr));
    m_registered.erase({node, addr});
}

void TDuplineFakeDriver::ForceDigital(int node, const QString &addr, bool state)
{
    Note("ForceDigital", QStringLiteral("%1 %2 %3").arg(node).arg(addr).arg(state ? 1 : 0));
    if (!m_open || node < 1 || node > kNodes || !m_present.at(size_t(node)))
        throw EDuplineError(
            QStringLiteral("TDuplineFakeDriver::ForceDigital: node %1 does not answer").arg(node).toStdString());
    SetChannel(node, addr, state);
}

void TDuplineFakeDriver::SetNode(int node, bool present)
{
    // No change queues no events; at() throws std::out_of_range for a node above 16.
    if (m_present.at(size_t(node)) == present)
        return;
    m_present[size_t(node)] = present;
    for (const TChannel &c : m_registered)
        if (c.first == node)
            Report(c.first, c.second);
}

void TDuplineFakeDriver::SetChannel(int node, const QString &addr, bool on)
{
    const bool was = State(node, addr);
    // The state is kept even for an absent or unregistered channel, so SetNode reports it once the
    // node answers again.
    m_states[{node, addr}] = on;
    if (was != on && m_present.at(size_t(node)) && Registered(node, addr))
        Report(node, addr);
}

bool TDuplineFakeDriver::State(int node, const QString &addr) const
{
    const auto it = m_states.find({node, addr});
    return it != m_states.end() && it->second;
}

void TDuplineFakeDriver::Report(int node, const QString &addr)
{
    const bool present = m_present.at(size_t(node));
    // An absent node reports valid 0 and state 0, whatever its stored state.
    m_events.append({qint16(present ? 1 : 0), quint8(node), addr, qint16(present && State(node, addr) ? 1 : 0)});
}

int TDuplineFakeDriver::DeliverEvents()
{
    int n = 0;
    // Handlers may queue more events, such as an AddDigital from OnDigital; the loop delivers and
    // counts them too.
    while (!m_events.isEmpty()) {
        const TEvent e = m_events.takeFirst();
        ++n;
        if (OnDigital)
            OnDigital(e.valid, e.node, e.addr, e.state);
    }
    if (m_lost) {
        m_lost = false;
        if (OnLinkLost)
            OnLinkLost(QStringLiteral("the fake driver dropped its link"));
    }
    return n;
}

void TDuplineFakeDriver::DropLink()
{
    m_open = false;
    m_registered.clear();
    m_lost = true;
}
