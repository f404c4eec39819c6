/*
 * Simulates a Dupline network behind a text command link. Command takes one driver line, and
 * Answer handles its open, close and channel verbs; any DIGITAL event lines produced meanwhile are
 * collected and returned after the answer. Control takes lines that switch nodes present or
 * absent, set channel states and add ports. Registered channels report on ADD, on a state change
 * of a present node, and when their node appears or disappears. Outside a Command call those
 * reports go to Event instead.
 */
#include "DuplineNetwork.h"

#include <QRegularExpression>

namespace {

const QByteArray kOk = "OK";

QByteArray Err(const char *text) { return QByteArray("ERR ") + text; }

bool Number(const QByteArray &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

bool OnOff(const QString &text, bool &on)
{
    if (text == QLatin1String("on") || text == QLatin1String("1"))
        on = true;
    else if (text == QLatin1String("off") || text == QLatin1String("0"))
        on = false;
    else
        return false;
    return true;
}

} // namespace

// Every node starts present; the array is indexed by node number.
TDuplineNetwork::TDuplineNetwork() { m_present.fill(true); }

bool TDuplineNetwork::ChannelAddress(const QString &text, QString &addr)
{
    // One letter A to P in either case and a digit 1 to 8: "c4" is accepted and stored as "C4".
    static const QRegularExpression channel(QStringLiteral("^[A-Pa-p][1-8]$"));
    if (!channel.match(text).hasMatch())
        return false;
    addr = text.toUpper();
    return true;
}

bool TDuplineNetwork::Node(const QByteArray &text, int &node)
{
    return Number(text, node) && node >= 1 && node <= kNodes;
}

QList<QByteArray> TDuplineNetwork::Command(const QByteArray &line)
{
    if (Trace)
        Trace(QStringLiteral("< ") + QString::fromLatin1(line));
    QList<QByteArray> out;
    QList<QByteArray> caused;
    // m_caused is set only while Answer runs, so Emit collects the events this line causes instead
    // of sending them through Event.
    m_caused = &caused;
    out << Answer(line);
    m_caused = nullptr;
    if (Trace)
        Trace(QStringLiteral("> ") + QString::fromLatin1(out.first()));
    // The answer goes before the events it caused, as the driver reads them.
    for (const QByteArray &event : caused) {
        if (Trace)
            Trace(QStringLiteral("> ") + QString::fromLatin1(event));
        out << event;
    }
    return out;
}

QByteArray TDuplineNetwork::Answer(const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    const QByteArray verb = words.value(0).toUpper();
    int port = 0, baud = 0;
    if (verb == "SETBAUD" && words.size() == 3)
        return Number(words[1], port) && Number(words[2], baud) && baud > 0 ? kOk : Err("bad port or baud rate");
    if (verb == "OPEN" && words.size() == 2) {
        // Only a port already in Ports can be opened.
        if (!Number(words[1], port) || !Ports.contains(port))
            return Err("no master on port ") + words[1];
        m_openPort = port;
        return kOk;
    }
    if (verb == "CLOSE" && words.size() == 1) {
        // Closing a closed link is no error: the field interface closes on every tick of another mode.
        m_openPort = 0;
        // Closing drops every registration, so channels must be added again after the next OPEN to
        // be reported.
        m_registered.clear();
        return kOk;
    }
    if (((verb == "ADD" || verb == "REMOVE" || verb == "GET") && words.size() == 3) ||
        (verb == "FORCE" && words.size() == 4))
        return Channels(words);
    return Err("unknown command");
}

QByteArray TDuplineNetwork::Channels(const QList<QByteArray> &words)
{
    const QByteArray verb = words[0].toUpper();
    if (!IsOpen())
        return Err("link not open");
    int node = 0;
    QString addr;
    if (!Node(words[1], node))
        return Err("no such node ") + words[1];
    if (!ChannelAddress(QString::fromLatin1(words[2]), addr))
        return Err("no such channel ") + words[2];
    const Channel channel{node, addr};
    if (verb == "GET")
        return "OK " + QByteArray::number(State(node, addr) ? 1 : 0);
    if (verb == "REMOVE") {
        m_registered.erase(channel);
        return kOk;
    }
    if (verb == "FORCE") {
        bool on = false;
        if (!OnOff(QString::fromLatin1(words[3]), on))
            return Err("bad state ") + words[3];
        // The state word is checked before the node, so a bad state is reported even for an absent
        // node.
        if (!Present(node))
            return Err("node does not answer");
        SetChannel(node, addr, on);
        return kOk;
    }
    // ADD registers the channel and reports its current value at once.
    m_registered.insert(channel);
    Report(node, addr);
    return kOk;
}

bool TDuplineNetwork::Control(const QString &line)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '));
    int node = 0;
    bool on = false;
    if (w.size() == 3 && w[0] == QLatin1String("node") && Node(w[1].toLatin1(), node) && OnOff(w[2], on)) {
        SetNode(node, on);
        return true;
    }
    QString addr;
    if (w.size() == 4 && w[0] == QLatin1String("set") && Node(w[1].toLatin1(), node) && ChannelAddress(w[2], addr) &&
        OnOff(w[3], on)) {
        SetChannel(node, addr, on);
        return true;
    }
    int port = 0;
    if (w.size() == 2 && w[0] == QLatin1String("port") && Number(w[1].toLatin1(), port) && port > 0) {
        Ports.insert(port);
        return true;
    }
    return false;
}

void TDuplineNetwork::SetNode(int node, bool present)
{
    // A repeated setting is ignored, so no duplicate reports are sent.
    if (Present(node) == present)
        return;
    m_present[size_t(node)] = present;
    // Each registered channel of the node reports; for an absent node both presence and value read
    // 0.
    for (const Channel &c : m_registered)
        if (c.first == node)
            Report(c.first, c.second);
}

void TDuplineNetwork::SetChannel(int node, const QString &addr, bool on)
{
    const bool was = State(node, addr);
    m_states[{node, addr}] = on;
    // The state is stored even for an absent or unregistered channel, but it is reported only when
    // it changed on a present node with a registration.
    if (was != on && Present(node) && Registered(node, addr))
        Report(node, addr);
}

void TDuplineNetwork::Report(int node, const QString &addr)
{
    const bool present = Present(node);
    // Node 3 present with channel B2 on gives "DIGITAL 1 3 B2 1".
    Emit("DIGITAL " + QByteArray(present ? "1 " : "0 ") + QByteArray::number(node) + ' ' + addr.toLatin1() + ' ' +
         QByteArray(present && State(node, addr) ? "1" : "0"));
}

void TDuplineNetwork::Emit(const QByteArray &line)
{
    if (m_caused) {
        m_caused->append(line);
        return;
    }
    if (Trace)
        Trace(QStringLiteral("> ") + QString::fromLatin1(line));
    if (Event)
        Event(line);
}
