#pragma once
// What the line sender calls out to, recorded: the client keeps the lines read and written, the
// losses of the link, its errors and its diagnostic lines; the engine's host answers the stop
// flag with stopping and keeps the module lines ("n text"), the lines given up, the restarts and
// the "comm" lines, and the gateway programs said not to have started.
#include "LineSenderLinks.h"

#include <QList>
#include <QStringList>

class TFakeLineSenderClient : public TLineSenderClient {
public:
    void LineReceived(const QString &line) override { received << line; }
    void LineSent(const QString &line) override { sent << line; }
    void LinkLost() override { ++losses; }
    void SocketError(int error) override { errors << error; }
    void LogLine(const QString &text) override { log << text; }

    QStringList received, sent, log;
    QList<int> errors;
    int losses = 0;
};

class TFakeGatewayHost : public TGatewayHost {
public:
    bool Stopping() const override { return stopping; }
    void SetModuleStatus(int n, const QString &text) override { statuses << QString::number(n) + ' ' + text; }
    void UnregisterModule(int n) override { unregistered << n; }
    void RestartMachines() override { ++restarts; }
    void CommLog(const QString &text) override { commLog << text; }
    void GatewayNotStarted(const QString &program) override { notStarted << program; }

    bool stopping = false;
    QStringList statuses, commLog, notStarted;
    QList<int> unregistered;
    int restarts = 0;
};
