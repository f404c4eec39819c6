#pragma once
// TRS232: the window of one open COM port. It owns the port's serial component and its line
// cutter (TLineCutter), which gets what the line-interface device sends and cuts it into lines on
// a 25 ms timer (one line per tick), and shows the port's traffic.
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
#include <QPair>
#include <QString>
#include <QTimer>
#include <QWidget>

class QListWidget;
class TComm32;
class TExactWake;

// What a port window needs of the main window.
class TPortHost {
public:
    virtual ~TPortHost() = default;
    virtual void LogLine(const QString &message, const QString &category, int port) = 0;
    virtual void ForwardPortLines() = 0;
};

class TRS232 : public QWidget, private TLineCutterLog {
    Q_OBJECT
public:
    static constexpr int LineTimerMs = 25;
    static constexpr int ReopenMs = 2000;

    TRS232(TPortHost *host, QWidget *parent = nullptr);
    ~TRS232() override;

    int PortNumber() const { return m_port; }
    void SetPortNumber(int n) { m_port = n; }

    QListWidget *Memo1 = nullptr;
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

    // What the device sent, cut into lines; the main window takes a line that is ready.
    TLineCutter &Cutter() { return m_cutter; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The line timer and its exact wake-up start and stop together.
    void StartLineTimer();
    void StopLineTimer();
    void LineTimeReached();
    bool TryStartComm();
    // TLineCutterLog.
    void CutterLog(const QString &message, const QString &category) override;

    TPortHost *m_host;
    TExactWake *m_lineWake;
    int m_port = 0;
    TLineCutter m_cutter{*this};
    bool m_outageLogged = false; // this outage's failed attempt is in the log already
    bool m_holdReports = false; // the component's reports of an attempt wait for its outcome
    QList<QPair<quint32, QString>> m_heldReports;
};
