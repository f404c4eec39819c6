#pragma once
// What the line sender (TSocketMachine) calls out to. Every variant has a client: the lines read
// from the peer, each line as it is written, the link's loss and errors, and its diagnostic lines.
// The engine's variant, which starts the gateway and sends it the channel machines' lines, has a
// host as well: the engine's module list and stop flag, the restart of every machine after a link
// error, and the lines of the "comm" category. The engine gives its own, KuvLocal its link with
// the engine, a test its doubles.

#include <QString>

class TLineSenderClient {
public:
    virtual ~TLineSenderClient() = default;

    // A line read from the peer (without its CR); in the engine, not the gateway's handle lines.
    virtual void LineReceived(const QString &line) = 0;
    // Each line as it is written to the socket (the replies come back in this order), and the
    // link going down (the lines written before get no reply).
    virtual void LineSent(const QString &line) = 0;
    virtual void LinkLost() = 0;
    // A socket error that fails the link (the retries of a refused connect excepted).
    virtual void SocketError(int error) = 0;
    virtual void LogLine(const QString &text) = 0;
};

class TGatewayHost {
public:
    virtual ~TGatewayHost() = default;

    // The engine is stopping: the machine gives up its module line and shows no more states.
    virtual bool Stopping() const = 0;
    virtual void SetModuleStatus(int n, const QString &text) = 0;
    virtual void UnregisterModule(int n) = 0;
    // After a link error (and the end of the gateway this machine started) every machine starts
    // again.
    virtual void RestartMachines() = 0;
    // A line of the diagnostic log's "comm" category.
    virtual void CommLog(const QString &text) = 0;
    // The gateway program could not be started: said at its first failure and then at a slow pace
    // while it keeps failing (the machine keeps trying at the pace of its restarts).
    virtual void GatewayNotStarted(const QString &program) = 0;
};
