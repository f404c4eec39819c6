#pragma once
// What the hub and the channel machines need of the line sender: a line queued for the gateway,
// the link's state and its end. TSocketMachine is the engine's; a test gives its own.

#include <QString>

class TLineSender {
public:
    virtual ~TLineSender() = default;

    // Appends a line (without CR) to the queue for the gateway.
    virtual void QueuePortCommand(const QString &line) = 0;
    // Whether the link to the gateway is up.
    virtual bool PortLinkOpen() const = 0;
    // Drops the link at once (the hub's end, after the gateway was told to go).
    virtual void ClosePortSocket() = 0;
};
