#pragma once
// TKuvPoort: the gateway itself, without a window. The engine starts the gateway hidden with
// "IP<port>" and drives it over the link server (TLinkServer) with command lines and traffic
// lines. Each COM port it opens is a TRS232Port; what goes out is framed, and a line a port has
// cut goes back to every connected client once its checksum is checked.
// Everything is written to "KUVPOORT.LOG" in the data directory (moved to "oldpoort.log" past
// 10 MiB) and to the lines of the port concerned, which its window shows. The main window TKuvPoortView
// looks at this object; it learns of ports opened and closed through the signals below.
//
// Owns: the log writer, the link server and the session watcher (Qt children), the open ports
// (unique_ptr, one per port number).

#include "KuvPorts.h"
#include "LinkServer.h"
#include "RS232Port.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <memory>

class TSessionWatcher;
class TTextFile;

class TKuvPoort : public QObject, public TPortHost, private TLinkServerHost {
    Q_OBJECT
public:
    static constexpr int PortCount = 10;
    static constexpr int DefaultLinkPort = KuvPort::kGatewayLink;
    static constexpr int SendBufferChars = 1023;
    static constexpr qint64 LogLimitBytes = 10485760;

    // processId and threadId are the ids taken at the very start of the program.
    TKuvPoort(qint64 processId, qint64 threadId, QObject *parent = nullptr);
    ~TKuvPoort() override;

    // The start: data directory and log, the version row, the debug link ("/D"), the link server
    // and the first log lines. version is the program's version as the version table holds it.
    // False when the link server could not listen (the program then ends).
    bool Start(const QStringList &arguments, const QString &version);

    bool Listening() const;
    int LinkPort() const { return m_linkPort; }
    QString DataDirectory() const { return m_dataDir; }
    QString LogFileName() const;
    bool TrafficFlag() const { return m_traffic; }
    // Port n while it is open; nullptr otherwise.
    TRS232Port *Port(int n) const;

    // The link protocol, public so tests can drive it without a socket.
    void HandleLinkLine(const QByteArray &line);
    void OpenPort(int n);
    void ClosePorts();
    void SendHandles();
    void SendToKuvMeld(const QByteArray &line);
    // Empties the lines every open port keeps for its window.
    void ClearPortLines();

    // TPortHost.
    void LogLine(const QString &message, const QString &category, int port) override;
    void ForwardPortLines() override;

    // The handler of exceptions that no handler caught: logs and ends the process.
    void ApplicationException(const std::exception *e, const QString &className);

    // Ends the program after "Command-Exit" or the end of the session; tests put their own in place.
    std::function<void(int code)> endProgram;
    // Ends the process at once; tests put their own in place.
    std::function<void(int code)> terminateProcess;

    TTextFile *tfLog = nullptr;
    TLinkServer *ssPortServer = nullptr;

signals:
    // Port n is open (or tried, and tried again on its timer); its window may show it.
    void PortOpened(int n);
    // Port n goes: its window goes with it, before the port itself.
    void PortClosing(int n);
    // "Command-Exit" came: the program ends once this returns.
    void Exiting();

private:
    void WriteVersionRow(const QString &version);
    void StartDebugLink(const QStringList &arguments);
    // TLinkServerHost.
    void LinkLinesRead(const QList<QByteArray> &lines) override;
    void LinkLog(const QString &message, const QString &category) override;
    void HandleTraffic(const QByteArray &line);
    // A traffic line's log line; held while the lines of one read go out (see LinkLinesRead).
    void LogTraffic(const QString &message, const QString &category, int port);
    void WriteHeldLogLines();
    void ClosePort(int n);
    void RotateLog();

    std::array<std::unique_ptr<TRS232Port>, PortCount + 1> m_ports{};
    struct HeldLogLine {
        QString message;
        QString category;
        int port;
    };
    bool m_holdLogLines = false;
    QList<HeldLogLine> m_heldLogLines;
    TSessionWatcher *m_session = nullptr;
    bool m_traffic = true;
    qint64 m_processId;
    qint64 m_threadId;
    QString m_dataDir;
    int m_linkPort = DefaultLinkPort;
};
