#pragma once
// The Dupline driver that talks to the network simulator (tools/duplinesim) over TCP: each call is
// one command line ("SETBAUD port baud", "OPEN port", "CLOSE", "ADD node addr", "REMOVE node addr",
// "FORCE node addr 0|1") answered "OK" or "ERR text"; the simulator's "DIGITAL valid node addr
// state" lines become OnDigital events. The link is made at the first call and made again after it
// broke; a simulator that does not answer within the answer time fails the call, so the field
// interface's machine goes on. A link that breaks after an Open (the simulator closed it or stopped
// answering) is told through OnLinkLost once, after the events that came before it.

#include "DuplineDriver.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>

class TDuplineSimDriver : public QObject, public TDuplineDriver {
    Q_OBJECT
public:
    static constexpr int kAnswerMs = 2000;

    TDuplineSimDriver(const QString &host, quint16 port, int answerMs = kAnswerMs, QObject *parent = nullptr);

    void SetBaudRate(int port, int baud) override;
    void Open(int port) override;
    void Close() override;
    void AddDigital(int node, const QString &addr) override;
    void RemoveDigital(int node, const QString &addr) override;
    void ForceDigital(int node, const QString &addr, bool state) override;

private:
    QByteArray Command(const char *operation, const QByteArray &line);
    void Connect(const char *operation);
    [[noreturn]] void Fail(const char *operation, const QString &text);
    void ReadEvents();
    bool TakeEvent(const QByteArray &line);
    void DispatchLater();
    void Dispatch();
    // The opened link broke: told once, after the call that found it.
    void LinkBroke(const QString &why);

    QString m_host;
    quint16 m_port;
    int m_answerMs;
    QTcpSocket m_socket;
    bool m_inCommand = false;
    bool m_dispatchDue = false;
    bool m_mayBeOpen = false; // no Close has succeeded since the link was made or opened
    QList<QByteArray> m_events;
    bool m_opened = false; // an Open succeeded, and neither a Close nor a break came since
    QString m_lost; // a break not yet told
};
