#pragma once
// What a channel machine needs of the hub: the line sender, the argument of the last line routed
// to the channel, the channel states it reports, line availability, the call-out heartbeat and
// the speech options. TKuvComm is the engine's; a test gives its own.

#include <QDateTime>
#include <QString>

class TChannelHub {
public:
    virtual ~TChannelHub() = default;

    // A line for the gateway (without CR).
    virtual void QueuePortCommand(const QString &line) = 0;
    // The argument part of the last line routed to this channel, taken once.
    virtual QString NextStrippedPart(int channel) = 0;
    // The channel's line, mains, battery-empty and battery-defective states as the device gave them.
    virtual void EvalChannelTL(int channel, const QString &status) = 0;
    virtual void EvalChannelP(int channel, const QString &status) = 0;
    virtual void EvalChannelLB(int channel, const QString &status) = 0;
    virtual void EvalChannelBF(int channel, const QString &status) = 0;
    // Whether some channel has a good line of that type (1 PSTN, 2 GSM); whether this one has.
    virtual bool LineAvailable(int lineType) const = 0;
    virtual bool ChannelLineAvailable(int channel) const = 0;
    // The call-out machine's last heartbeat (UTC).
    virtual QDateTime Heartbeat() const = 0;
    // Speech on (option 23); a spoken message that failed is tried again.
    virtual bool SpeechOn() const = 0;
    virtual bool SpeechRetry() const = 0;
};
