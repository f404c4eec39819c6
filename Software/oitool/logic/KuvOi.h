#pragma once
// KuvOi itself, windowless: the open interface settings (the row of "dde.db" and [IP] OIPort of
// "KUVLOCAL.INI"), the test traffic to the engine over DDE (the client conversation to "Kuvmeld",
// topic "ServExtern") and over TCP (the line sender in KuvOi's variant on its 10 ms timer
// machine), and the two topics the engine pokes into: "TestServer" (item "DdeResult": replies and
// forwarded alarms) and "DdeDebugServer" (item "DdeDebug": the engine's copy of the interface
// traffic), served under this program's own name. What the window shows comes out as signals.
//
// Owns: the database and the settings table (unique_ptr), the conversations, the line sender and
// its timer machine (Qt children).

#include "DdeRow.h"
#include "LineSenderLinks.h"
#include "TypedTables.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TDatabase;
class TDdeClientConv;
class TDdeServerConv;
class TDdeServerItem;
class TSocketMachine;
class tKuvTimeMachine;

class TKuvOi : public QObject, private TLineSenderClient {
    Q_OBJECT
public:
    static inline const QString kKuvMeldService = QStringLiteral("Kuvmeld");
    static inline const QString kServExtern = QStringLiteral("ServExtern");
    static inline const QString kTestServer = QStringLiteral("TestServer");
    static inline const QString kDdeResult = QStringLiteral("DdeResult");
    static inline const QString kDdeDebugServer = QStringLiteral("DdeDebugServer");
    static inline const QString kDdeDebug = QStringLiteral("DdeDebug");
    static inline const QString kIniName = QStringLiteral("KUVLOCAL.INI");
    static constexpr int kDefaultPort = 8132;
    // A port the engine may have been given in the INI file by hand (up to 65535) is shown and
    // stored whole, not cut to the four digits of the usual ports.
    static constexpr int kLastPort = 65535;
    static constexpr int kSocketIntervalMs = 10;
    // The close waits this long at most for the engine to let go of the topics, then settles.
    static constexpr int kCloseWaitMs = 5000;
    static constexpr int kCloseSettleMs = 1500;

    explicit TKuvOi(QObject *parent = nullptr);
    ~TKuvOi() override;

    // The window's creation: the database of the alias, the settings row (a new one is started
    // when there is none), the port from the INI file, the TCP link's machine started. False, the
    // reason in StartError(), when the database cannot be opened.
    bool Start(const QString &alias = QStringLiteral("KUV"));
    QString StartError() const { return m_startError; }
    // What the start had to make do without (the INI file unreadable, its port no port); empty
    // when nothing.
    QString StartWarning() const { return m_startWarning; }

    QString DataDirectory() const { return m_dataDir; }
    QString IniPath() const { return m_iniPath; }
    int Port() const { return m_port; }
    TDdeRow Settings() const { return m_settings; }
    // The table held no row when it was read: Save inserts one.
    bool NewRow() const { return m_newRow; }

    // Checks the port text, then stores the row and [IP] OIPort; the error text (nothing stored
    // when the port is wrong) or empty.
    QString Save(const TDdeRow &settings, const QString &portText);
    // The port the text names: a whole number 1 to 65535; 0 otherwise.
    static int ParsePort(const QString &text);
    // The test alarm of the debug page: location, input, state letter (made upper case), value and
    // text, as typed.
    static QString TestAlarmLine(const QString &location, const QString &input, const QString &state,
                                 const QString &value, const QString &text);

    // One line over DDE, linking first when needed.
    void SendDdeString(const QString &line);
    // One line over TCP, queued for the line sender.
    void QueueIPString(const QString &line);
    QStringList QueuedLines() const;

    // The window's close: the client link closed, then messages handled until the engine has let
    // go of the topics (at most kCloseWaitMs), then kCloseSettleMs more.
    void Close();

    bool ClientLinked() const { return m_clientLinked; }
    bool TestTopicOpen() const { return m_testOpen; }
    bool DebugTopicOpen() const { return m_debugOpen; }
    bool SocketConnected() const;
    bool SocketFailed() const { return m_socketError; } // the link machine starts over

    TDdeClientConv *DdeClientKuvMeldConv = nullptr;
    TDdeServerConv *TestServer = nullptr;
    TDdeServerItem *DdeResult = nullptr;
    TDdeServerConv *DdeDebugServer = nullptr;
    TDdeServerItem *DdeDebug = nullptr;
    tKuvTimeMachine *tmmSockets = nullptr;
    TSocketMachine &Sender() const { return *m_sender; }

signals:
    // A line for the DDE list.
    void DebugLine(const QString &line);
    // A line for the TCP list; select: it becomes the selected line.
    void IpLine(const QString &line, bool select);
    // The engine's reply over DDE.
    void Result(const QString &text);

private:
    void ReadSettings();
    void DdeResultPoked();
    void TestServerClosed();
    // TLineSenderClient
    void LineReceived(const QString &line) override;
    void LineSent(const QString &line) override;
    void LinkLost() override;
    void SocketError(int error) override;
    void LogLine(const QString &text) override;

    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTableOf<Tbl::dde>> m_tblDde;
    TSocketMachine *m_sender = nullptr;
    QString m_startError;
    QString m_startWarning;
    QString m_dataDir;
    QString m_iniPath;
    int m_port = kDefaultPort;
    TDdeRow m_settings;
    bool m_newRow = false;
    bool m_clientLinked = false;
    bool m_testOpen = false;
    bool m_debugOpen = false;
    bool m_socketError = false;
};
