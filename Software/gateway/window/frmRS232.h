#pragma once
// TRS232: the window of one open COM port. It owns the port's serial component, collects what the
// line-interface device sends, cuts it into lines on a 25 ms timer (one line per tick), logs the
// channel status answers only when they change, and shows the port's traffic.
//
// The line timer is a Qt timer, whose wait Qt rounds up to the next whole millisecond; an exact
// wake-up armed with it gives the tick at the 25 ms themselves, whichever of the two comes first.
//
// The serial line is framed both ways: every line written gets "[", three upper-case hex digits
// (the low 12 bits of the byte sum of the text) and "]" before its CR; every line read must end
// in such a suffix, upper case, to reach the engine.
//
// A port that cannot be opened, or whose device goes away (an adapter unplugged, a cable pulled),
// is tried again every ReopenMs until the device is back; the outage is logged once, with the
// reason of its first failed attempt, and the return as "Poort geopend".

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QWidget>

class QListWidget;
class TComm32;
class TExactWake;

// The checksum suffix: "[" + three upper-case hex digits + "]".
QByteArray ChecksumSuffix(const QByteArray &text);
void AddChecksum(QByteArray &text);
// True when the suffix has more than 2 characters and its first three equal the text's digits
// (case-sensitive).
bool ChecksumValid(const QByteArray &text, const QByteArray &suffix);
// A line as it goes out on the serial line: the bare "QX" gets only a CR, exactly three ESC bytes
// go as they stand, anything else gets the checksum suffix and a CR.
QByteArray FrameLine(const QByteArray &data);

// What a port window needs of the main window.
class TPortHost {
public:
    virtual ~TPortHost() = default;
    virtual void LogLine(const QString &message, const QString &category, int port) = 0;
    virtual void ForwardPortLines() = 0;
};

class TRS232 : public QWidget {
    Q_OBJECT
public:
    // The most characters a buffer holds; a line longer than this is dropped.
    static constexpr int BufferChars = 1023;
    // Lines waiting for the cutter are kept up to this many bytes in all.
    static constexpr int ReceiveLimit = 64 * 1024;
    static constexpr int LineTimerMs = 25;
    static constexpr int ReopenMs = 2000;

    // Channel states of the status answers.
    static constexpr int csUnknown = 1;
    static constexpr int csQuiet = 2;
    static constexpr int csActive = 3;
    enum TStatusKind { skTL, skP, skLB, skBF, StatusKindCount };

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

    bool LineReady() const { return m_lineReady; }
    QByteArray Line() const { return m_line; }
    void ClearLineReady() { m_lineReady = false; }
    QByteArray ReceiveBuffer() const { return m_receive; }
    int ChannelState(TStatusKind kind) const { return m_states[kind]; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The line timer and its exact wake-up start and stop together.
    void StartLineTimer();
    void StopLineTimer();
    void LineTimeReached();
    bool StatusAnswersAllowLog();
    void DropOverlongTail();
    bool TryStartComm();

    TPortHost *m_host;
    TExactWake *m_lineWake;
    int m_port = 0;
    QByteArray m_receive;
    QByteArray m_line;
    bool m_lineReady = false;
    int m_states[StatusKindCount] = {csUnknown, csUnknown, csUnknown, csUnknown};
    bool m_outageLogged = false; // this outage's failed attempt is in the log already
    bool m_holdReports = false; // the component's reports of an attempt wait for its outcome
    QList<QPair<quint32, QString>> m_heldReports;
};
