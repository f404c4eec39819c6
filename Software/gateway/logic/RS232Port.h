#pragma once
// TRS232Port: one open COM port of the gateway, without a window. It owns the port's serial
// component and its line cutter (TLineCutter), which gets what the line-interface device sends
// and cuts it into lines on a 25 ms timer (one line per tick), and keeps the port's last lines for
// whoever shows them (the port window TRS232View).
//
// The line timer is a Qt timer, whose wait Qt rounds up to the next whole millisecond; an exact
// wake-up armed with it gives the tick at the 25 ms themselves, whichever of the two comes first.
//
// A port that cannot be opened, or whose device goes away (an adapter unplugged, a cable pulled),
// is tried again every ReopenMs until the device is back; the outage is logged once, with the
// reason of its first failed attempt, and the return as "Poort geopend".

#include "LineCutter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

class TComm32;
class TExactWake;

// What a port needs of the program.
class TPortHost {
public:
    virtual ~TPortHost() = default;
    virtual void LogLine(const QString &message, const QString &category, int port) = 0;
    virtual void ForwardPortLines() = 0;
};

class TRS232Port : public QObject, private TLineCutterLog {
    Q_OBJECT
public:
    static constexpr int LineTimerMs = 25;
    static constexpr int ReopenMs = 2000;
    // The port's lines kept for its window.
    static constexpr int ShownLines = 250;

    // Port n ("COM<n>"), not opened yet.
    TRS232Port(TPortHost &host, int n, QObject *parent = nullptr);
    ~TRS232Port() override;

    int PortNumber() const { return m_port; }

    TComm32 *Comp = nullptr;
    QTimer tmrOutpomp;
    QTimer tmrReopen;
    TExactWake *LineWake() const { return m_lineWake; }

    // Opens the port and logs "Poort geopend" or "Poort NIET geopend"; a port that stays closed is
    // tried again on tmrReopen.
    bool OpenComm();

    // The serial component's events.
    void CompReceiveData(const char *buffer, quint16 length);
    void CompLogError(quint32 code, const QString &prefix);
    void CompRequestHangup();
    // The line cutter.
    void tmrOutpompTimer();
    void tmrReopenTimer();

    // What the device sent, cut into lines; the program takes a line that is ready.
    TLineCutter &Cutter() { return m_cutter; }

    // The port's log lines, the last ShownLines of them.
    QStringList Lines() const { return m_lines; }
    void ShowLine(const QString &line);
    void ClearLines();

signals:
    void LineShown(const QString &line);
    void LinesCleared();

private:
    // The line timer and its exact wake-up start and stop together.
    void StartLineTimer();
    void StopLineTimer();
    void LineTimeReached();
    bool TryStartComm();
    // TLineCutterLog.
    void CutterLog(const QString &message, const QString &category) override;

    TPortHost &m_host;
    TExactWake *m_lineWake;
    int m_port;
    TLineCutter m_cutter{*this};
    bool m_outageLogged = false; // this outage's failed attempt is in the log already
    bool m_holdReports = false; // the component's reports of an attempt wait for its outcome
    QList<QPair<quint32, QString>> m_heldReports;
    QStringList m_lines;
};
