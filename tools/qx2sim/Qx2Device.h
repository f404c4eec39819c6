#pragma once
// A stand-in for the line-interface device, for tests and demonstrations: it speaks the device's
// command lines with the serial checksum framing both ways, answers each command as the device
// does, calls a serviceman when it is given a reporter text, and can be told to misbehave (fail
// its calls, never report a call done, fall silent, garble its checksums) or to take a call
// itself (an alarm keyed in, an acceptance, the acceptance of the call it has just made).
//
// The device has no port of its own: bytes from the line go into Feed(), and what it sends comes
// out through the Send hook, so a program can put it on a pseudo-terminal and a test can drive
// it directly.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>

class TQx2Device : public QObject {
    Q_OBJECT
public:
    explicit TQx2Device(QObject *parent = nullptr);

    // Framing of one line: the text, "[", three upper-case hex digits of the low 12 bits of the
    // byte sum of the text, "]".
    static QByteArray Checksum(const QByteArray &text);

    // Bytes as they come off the line.
    void Feed(const QByteArray &bytes);
    // A control line ("alarm 00,1,2", "fail 2", "status TL A", ...); false when not understood.
    bool Control(const QString &line);

    // Behaviour.
    QString Version = QStringLiteral("3.70");
    QString Variant = QStringLiteral("46"); // empty: an older device without "QXX"
    int FailDeliveries = 0; // this many next calls end "FAILED"
    bool NeverReady = false; // no "KUV READY" after a call
    bool Silent = false; // answers nothing at all
    // While silent: the command line that brings the device back, answered with every one after
    // it (empty: only Silent = false does).
    QString WakeOn;
    bool BadChecksums = false; // every line sent carries a wrong checksum
    bool AcceptCalls = false; // every delivered call is accepted by the serviceman
    bool AcceptNext = false; // only the next delivered call is
    int ReadyDelayMs = 100; // from "QX REP" to "KUV READY"; below 0 right after the "OK"
    std::map<QString, QChar> Status{{QStringLiteral("TL"), QLatin1Char('-')},
                                    {QStringLiteral("P"), QLatin1Char('-')},
                                    {QStringLiteral("LB"), QLatin1Char('-')},
                                    {QStringLiteral("BF"), QLatin1Char('-')}};

    // Where the framed bytes go, and a trace of every line in ("< text") and out ("> text").
    std::function<void(const QByteArray &bytes)> Send;
    std::function<void(const QString &line)> Trace;

    bool MenuOpen() const { return m_menuOpen; }
    int Calls() const { return m_calls; }

private:
    void HandleLine(const QByteArray &line);
    void Command(const QString &text);
    void Reply(const QString &text);
    void StartIncoming(const QStringList &lines);
    void NextIncoming();
    void CallDone();
    static QString AcceptanceDigits(const QString &reporterText);

    QByteArray m_buffer;
    bool m_menuOpen = false;
    bool m_recording = false;
    int m_calls = 0;
    bool m_lastFailed = false;
    QString m_lastReporter;
    QStringList m_incoming; // lines of an incoming call still to send, each after the engine's reply
    bool m_inCall = false;
    QTimer m_ready;
};
