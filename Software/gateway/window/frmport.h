#pragma once
// TKuvPort: the gateway's main window. The engine starts the gateway hidden with "IP<port>" and
// drives it over the link server (TLinkServer) with command lines and traffic lines. Each COM port
// gets a port window (TRS232); what goes out is framed, and a line a port has cut goes back to
// every connected client once its checksum is checked.
// Everything is written to "KUVPOORT.LOG" in the data directory (moved to "oldpoort.log" past
// 10 MiB) and to the port window concerned.

#include "KuvPorts.h"
#include "LinkServer.h"
#include "frmRS232.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <array>
#include <exception>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class TSessionWatcher;
class TTextFile;
class TTrayIcon;
class TVersionInfo;
class tTVXButton;

class TKuvPort : public QMainWindow, public TPortHost, private TLinkServerHost {
    Q_OBJECT
public:
    static constexpr int PortCount = 10;
    static constexpr int DefaultLinkPort = KuvPort::kGatewayLink;
    static constexpr int SendBufferChars = 1023;
    static constexpr int MemoLines = 250;
    static constexpr qint64 LogLimitBytes = 10485760;

    // Runs the creation handler. processId and threadId are the ids taken at the very start.
    TKuvPort(const QStringList &arguments, qint64 processId, qint64 threadId, QWidget *parent = nullptr);
    ~TKuvPort() override;

    // False when the link server could not listen (the program then ends).
    bool Listening() const;
    int LinkPort() const { return m_linkPort; }
    QString DataDirectory() const { return m_dataDir; }
    QString LogFileName() const;
    bool TrafficFlag() const { return m_traffic; }
    bool WindowShown() const { return m_windowShown; }
    TRS232 *PortWindow(int n) const;

    // The link protocol, public so tests can drive it without a socket.
    void HandleLinkLine(const QByteArray &line);
    void OpenPort(int n);
    void ClosePorts();
    void SendHandles();
    void SendToKuvMeld(const QByteArray &line);

    // TPortHost.
    void LogLine(const QString &message, const QString &category, int port) override;
    void ForwardPortLines() override;

    // The handler of exceptions that no handler caught: logs and ends the process.
    void ApplicationException(const std::exception *e, const QString &className);

    // Ends the program after "Command-Exit" or the end of the session; tests put their own in place.
    std::function<void(int code)> endProgram;
    // Ends the process at once; tests put their own in place.
    std::function<void(int code)> terminateProcess;

    // Window handlers.
    void sbAfslClick();
    void sbClearClick();
    void sbTileClick();
    void sbCascadeClick();
    void TrayX1DblClick();

    // Components.
    QMdiArea *MdiArea = nullptr;
    QWidget *Panel1 = nullptr;
    tTVXButton *sbAfsl = nullptr;
    tTVXButton *sbClear = nullptr;
    tTVXButton *sbTile = nullptr;
    tTVXButton *sbCascade = nullptr;
    TTrayIcon *TrayX1 = nullptr;
    TVersionInfo *VersionInfo1 = nullptr;
    TTextFile *tfLog = nullptr;
    QTimer CloseTimer;
    TLinkServer *ssPortServer = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildWindow();
    void FormCreate(const QStringList &arguments);
    void FormActivate(const QStringList &arguments);
    void WriteVersionRow();
    void StartServer(const QStringList &arguments);
    // TLinkServerHost.
    void LinkLinesRead(const QList<QByteArray> &lines) override;
    void LinkLog(const QString &message, const QString &category) override;
    void HandleTraffic(const QByteArray &line);
    // A traffic line's log line; held while the lines of one read go out (see LinkLinesRead).
    void LogTraffic(const QString &message, const QString &category, int port);
    void WriteHeldLogLines();
    void ClosePort(int n);
    void ArrangePorts();
    void HideAll();
    void RotateLog();

    std::array<QPointer<TRS232>, PortCount + 1> m_ports{};
    struct HeldLogLine {
        QString message;
        QString category;
        int port;
    };
    bool m_holdLogLines = false;
    QList<HeldLogLine> m_heldLogLines;
    TSessionWatcher *m_session = nullptr;
    bool m_traffic = true;
    bool m_windowShown = false;
    bool m_tile = true;
    bool m_firstActivation = true;
    qint64 m_processId;
    qint64 m_threadId;
    QString m_dataDir;
    int m_linkPort = DefaultLinkPort;
};

// The program block: single instance, formats, title, main window, message loop.
int KuvPoortMain(int argc, char **argv);
