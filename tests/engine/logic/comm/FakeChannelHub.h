#pragma once
// A hub for a channel machine on its own: it keeps the lines sent and the channel states
// reported, hands out one argument for the next routed line and answers line availability.
#include "ChannelHub.h"
#include "KuvClock.h"

#include <QStringList>

#include <utility>

class TFakeChannelHub : public TChannelHub {
public:
    void QueuePortCommand(const QString &line) override { sent << line; }
    QString NextStrippedPart(int) override { return std::exchange(lastArgument, QString()); }
    void EvalChannelTL(int channel, const QString &status) override { Eval(channel, status); }
    void EvalChannelP(int channel, const QString &status) override { Eval(channel, status); }
    void EvalChannelLB(int channel, const QString &status) override { Eval(channel, status); }
    void EvalChannelBF(int channel, const QString &status) override { Eval(channel, status); }
    bool LineAvailable(int lineType) const override { return lineType == 1 ? pstnAvailable : gsmAvailable; }
    bool ChannelLineAvailable(int) const override { return pstnAvailable; }
    QDateTime Heartbeat() const override { return UtcNow(); }
    bool SpeechOn() const override { return speechOn; }
    bool SpeechRetry() const override { return false; }

    QStringList sent, evals; // evals: "channel status"
    QString lastArgument;
    bool pstnAvailable = true, gsmAvailable = false, speechOn = true;

private:
    void Eval(int channel, const QString &status) { evals << QStringLiteral("%1 %2").arg(channel).arg(status); }
};
