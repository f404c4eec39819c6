#pragma once
// What the field interface asks of a Dupline master driver: the serial link to the masters, the
// registration of input and output channels, switching an output, and one event per reported
// channel. A driver raises EDuplineError for a call that failed; the message names the operation
// ("...::AddDigital: ..."), which the program's exception rule relies on.
//
// The masters' own protocol is not known here, so the drivers are a simulator's line protocol over
// TCP (TDuplineSimDriver, for tests and demonstrations) and the tests' own fakes.

#include <QString>

#include <functional>
#include <stdexcept>

class EDuplineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDuplineDriver {
public:
    virtual ~TDuplineDriver() = default;

    // The serial speed of the master link on the port (1 = COM1).
    virtual void SetBaudRate(int port, int baud) = 0;
    // Opens the link on the port.
    virtual void Open(int port) = 0;
    // Closes the link; succeeds when it is closed already.
    virtual void Close() = 0;
    // Registers channel addr ("A1" .. "P8") of node 1..16: its state and the node's presence are
    // reported through OnDigital from now on (at once, too). "P8" of an unknown node is a probe.
    virtual void AddDigital(int node, const QString &addr) = 0;
    virtual void RemoveDigital(int node, const QString &addr) = 0;
    // Switches an output channel.
    virtual void ForceDigital(int node, const QString &addr, bool state) = 0;

    // One event per reported channel, on the thread that uses the driver, never inside one of the
    // calls above: valid 0 when the node does not answer, any other value when it does; state 1
    // when the channel is on, any other value off.
    std::function<void(qint16 valid, quint8 node, const QString &addr, qint16 state)> OnDigital;
    // The link to the masters broke (the driver went away or stopped answering), told once, on the
    // same terms as OnDigital: what was registered is gone, and the link must be opened again.
    std::function<void(const QString &why)> OnLinkLost;
};
