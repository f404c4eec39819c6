#pragma once
// The serial unit of the NuDam polling: a table of ports by number and one line buffer for the
// whole program. The line is the platform's serial line; what it receives waits here until the
// machine reads it, so a read never blocks the main thread: the machine's states keep the
// time-outs instead (a read that finds no complete line returns empty and keeps what came).
//
// A port may instead be attached to a device in this process (the simulator in tests and demos):
// writes go to the device at once and its answer comes back through Deliver.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class TSerialLine;

class TDcomm2 : public QObject {
    Q_OBJECT
public:
    static constexpr int kLineBufferSize = 100;
    enum class Parity { None, Odd, Even };

    explicit TDcomm2(QObject *parent = nullptr);
    ~TDcomm2() override;

    // Opens "COM" + port through the platform configuration's [ComPorts]; false when it cannot
    // be opened (the port then counts as closed). ErrorText() tells why.
    bool OpenComPort(int port, int baudRate, Parity parity, int byteSize, int stopBits);
    void CloseComPort(int port);
    bool IsOpen(int port) const;
    bool WriteComString(int port, const QByteArray &text);
    // One received byte, or -1 when none is waiting.
    int ReadComByte(int port);
    // Whether received bytes wait to be read.
    bool Waiting(int port) const;
    // When the port last received bytes (UTC); invalid when it has received none since it opened.
    QDateTime LastInput(int port) const;
    // Moves waiting bytes into the line buffer until a CR (the line with its CR is returned and the
    // buffer emptied) or the buffer holds kLineBufferSize characters (then it is emptied and the
    // result is empty). Otherwise empty, and what came stays for the next call.
    QByteArray ReadComLine(int port);
    void ResetLineBuffer();
    void SetComDtr(int port, bool on);
    bool Dtr(int port) const;
    QString ErrorText() const { return m_errorText; }

    // A port wired to a device in this process: what is written goes to toDevice.
    void Attach(int port, std::function<void(const QByteArray &)> toDevice);
    // Bytes from an attached device (or from the line).
    void Deliver(int port, const QByteArray &bytes);

signals:
    // Bytes arrived on the port, or its line failed: whoever waits on the port looks again, so a
    // wait for an answer lasts no longer than the answer takes to come.
    void PortEvent(int port);

private:
    struct Port {
        std::unique_ptr<TSerialLine> line;
        std::function<void(const QByteArray &)> toDevice;
        QByteArray input;
        QDateTime lastInput;
        bool dtr = false;
    };
    Port *Find(int port);

    std::map<int, Port> m_ports;
    QByteArray m_lineBuffer;
    QString m_errorText;
};
