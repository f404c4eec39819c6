#pragma once
// TLineCutter: what the line-interface device on one COM port sends, collected and cut into lines,
// one line a tick (the port's line timer gives the ticks). The device's goodbye and banner texts
// count as "OK..". The channel status answers ("CH TL: -") are logged only when a channel's state
// changes, with the query that asked for them; a line longer than a buffer is dropped with a log
// line, and what arrives while the waiting lines fill ReceiveLimit is dropped with one.

#include <QByteArray>
#include <QString>

// Where the cutter's log lines go (the port's own log).
class TLineCutterLog {
public:
    virtual ~TLineCutterLog() = default;
    virtual void CutterLog(const QString &message, const QString &category) = 0;
};

class TLineCutter {
public:
    // The most characters a buffer holds; a line longer than this is dropped.
    static constexpr int BufferChars = 1023;
    // Lines waiting for the cutter are kept up to this many bytes in all.
    static constexpr int ReceiveLimit = 64 * 1024;

    // Channel states of the status answers.
    static constexpr int csUnknown = 1;
    static constexpr int csQuiet = 2;
    static constexpr int csActive = 3;
    enum TStatusKind { skTL, skP, skLB, skBF, StatusKindCount };

    explicit TLineCutter(TLineCutterLog &log);

    // Takes what the device sent; true when a whole line waits for a tick.
    bool Receive(QByteArray chunk);
    // One tick: takes the first whole line off the buffer. True when it is ready for the engine;
    // false when no whole line waits, the line before has not been taken, or the line was too long.
    bool Cut();
    // Text (a whole line or part of one) still waits in the buffer.
    bool HasText() const { return !m_receive.isEmpty(); }
    // The device went away: the half of a line it was sending would spoil the first line after
    // its return.
    void DropPartLine();
    // A port opened afresh knows nothing of its channels.
    void ForgetChannelStates();

    bool LineReady() const { return m_lineReady; }
    QByteArray Line() const { return m_line; }
    void ClearLineReady() { m_lineReady = false; }
    QByteArray ReceiveBuffer() const { return m_receive; }
    int ChannelState(TStatusKind kind) const { return m_states[kind]; }

private:
    bool StatusAnswersAllowLog();
    void DropOverlongTail();

    TLineCutterLog &m_log;
    QByteArray m_receive;
    QByteArray m_line;
    bool m_lineReady = false;
    int m_states[StatusKindCount] = {csUnknown, csUnknown, csUnknown, csUnknown};
};
