#pragma once
// A Dupline driver over a network held in this process, for the field interface's own tests: nodes
// 1 to 16 that answer or not, channels that are on or off, the channels registered, and every call
// noted. As the real drivers, it never reports inside a call: the events wait until the test hands
// them out (DeliverEvents), as the event loop would. A chosen operation can be made to fail.

#include "DuplineDriver.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <set>
#include <utility>

class TDuplineFakeDriver : public TDuplineDriver {
public:
    static constexpr int kNodes = 16;

    struct TEvent {
        qint16 valid;
        quint8 node;
        QString addr;
        qint16 state;
    };

    TDuplineFakeDriver();

    void SetBaudRate(int port, int baud) override;
    void Open(int port) override;
    void Close() override;
    void AddDigital(int node, const QString &addr) override;
    void RemoveDigital(int node, const QString &addr) override;
    void ForceDigital(int node, const QString &addr, bool state) override;

    // The network: a master that stops or starts answering, a channel that switches; each reports
    // its registered channels as the masters do.
    void SetNode(int node, bool present);
    void SetChannel(int node, const QString &addr, bool on);
    bool State(int node, const QString &addr) const;
    bool Registered(int node, const QString &addr) const { return m_registered.count({node, addr}) > 0; }
    int RegisteredCount() const { return int(m_registered.size()); }
    bool IsOpen() const { return m_open; }
    // An event as a driver might bring it (also one no network would make).
    void Queue(const TEvent &event) { m_events.append(event); }
    // The link breaks (the driver went away): closed, nothing registered, OnLinkLost told after the
    // events that came before.
    void DropLink();
    // The events so far to OnDigital, in order, then a break of the link; how many events.
    int DeliverEvents();

    // Every call, as "Close", "SetBaudRate 2 9600", "Open 2", "AddDigital 3 C5",
    // "RemoveDigital 3 C5", "ForceDigital 3 C5 1".
    QStringList calls;
    // The serial ports a master is on.
    QSet<int> ports{1};
    // An operation ("Close", "Open", "AddDigital", ...) that raises its error on every call.
    QString failing;

private:
    using TChannel = std::pair<int, QString>;
    void Note(const char *operation, const QString &arguments);
    void Report(int node, const QString &addr);

    std::array<bool, kNodes + 1> m_present{};
    std::map<TChannel, bool> m_states;
    std::set<TChannel> m_registered;
    QList<TEvent> m_events;
    bool m_open = false;
    bool m_lost = false; // a break not yet told
};
