#pragma once
// A stand-in for a Dupline network behind its masters (nodes 1 to 16, each with the channel groups
// A to P of channels 1 to 8), for tests and demonstrations. It answers the driver's line protocol:
//   SETBAUD port baud   OPEN port   CLOSE                       -> "OK" or "ERR text"
//   ADD node addr       REMOVE node addr   FORCE node addr 0|1  -> "OK" or "ERR text"
//   GET node addr                                               -> "OK state" or "ERR text"
// and reports channels with events "DIGITAL valid node addr state": a channel is reported when it
// is added (valid 1 with its state on a present node, valid 0 on an absent one) and whenever it
// changes while it is registered; a node that drops reports valid 0 for each of its registered
// channels, and one that comes back reports each of them again. Addresses are a group letter and a
// channel digit ("A1" .. "P8").
//
// The network has no socket of its own: a command line goes into Command() and its answer comes
// back; events go out through the Event hook, so a program can serve it over TCP and a test can
// drive it directly.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <utility>

class TDuplineNetwork {
public:
    static constexpr int kNodes = 16;

    // The serial ports a master is on ("OPEN" of any other answers an error).
    QSet<int> Ports{1};
    // Nodes present at the start: all by default.
    TDuplineNetwork();

    // One command line (without its line end); the answer line first, then the events it caused
    // (each without its line end).
    QList<QByteArray> Command(const QByteArray &line);
    // A control line; false when not understood:
    //   node N on|off        the master N answers or stops answering
    //   set N ADDR on|off    channel ADDR of node N switches (an input that closes or opens)
    //   port P               a master is on serial port P too
    bool Control(const QString &line);

    bool Present(int node) const { return m_present.at(size_t(node)); }
    bool State(int node, const QString &addr) const
    {
        return m_states.count({node, addr}) && m_states.at({node, addr});
    }
    bool Registered(int node, const QString &addr) const { return m_registered.count({node, addr}) > 0; }
    bool IsOpen() const { return m_openPort > 0; }
    // The driver went away: the link is closed and every registration forgotten; the masters and
    // their channels stay as they are.
    void DriverGone()
    {
        m_openPort = 0;
        m_registered.clear();
    }

    // Where the events go (one line each, without its line end).
    std::function<void(const QByteArray &line)> Event;
    // A trace of every command in ("< text"), answer out ("> text") and event ("> text").
    std::function<void(const QString &line)> Trace;

    // "A1" .. "P8" in any case, returned in upper case; false for anything else.
    static bool ChannelAddress(const QString &text, QString &addr);

private:
    using Channel = std::pair<int, QString>;

    QByteArray Answer(const QByteArray &line);
    QByteArray Channels(const QList<QByteArray> &words);
    void SetNode(int node, bool present);
    void SetChannel(int node, const QString &addr, bool on);
    void Report(int node, const QString &addr);
    void Emit(const QByteArray &line);
    static bool Node(const QByteArray &text, int &node);

    std::array<bool, kNodes + 1> m_present{};
    std::map<Channel, bool> m_states;
    std::set<Channel> m_registered;
    int m_openPort = 0;
    QList<QByteArray> *m_caused = nullptr; // while a command runs: its events
};
