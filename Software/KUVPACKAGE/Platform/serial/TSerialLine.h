#pragma once
// One serial line, opened the way the line-interface devices need it: raw (no echo, no CR/LF
// translation), exclusive (a second opener, in this or another program, is refused), with the
// input that waited before the open thrown away. Received bytes arrive on the thread that owns
// the object, in chunks of at most ChunkSize bytes; writes are queued and return at once.
//
// A port name "COM1".."COM10" is resolved through the platform configuration; only those ten
// exist. Modem-status and DTR calls that a pseudo-terminal refuses are ignored, so a pty pair can
// stand in for a device.
//
// Error codes are errno numbers, so the usual system text (strerror) describes them.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;

class TSerialLine : public QObject {
    Q_OBJECT
public:
    static constexpr int ChunkSize = 2048;

    enum class Parity { None, Odd, Even, Mark, Space };
    enum class StopBits { One, OneAndHalf, Two };
    struct Settings {
        qint32 baudRate = 19200;
        int dataBits = 8;
        Parity parity = Parity::None;
        StopBits stopBits = StopBits::One;
    };

    explicit TSerialLine(QObject *parent = nullptr);
    ~TSerialLine() override;

    // The device of a port name ("COM3" -> [ComPorts] COM3, else /dev/ttyS2); empty for any other name.
    static QString DeviceFor(const QString &portName);

    // False when the device cannot be opened; ErrorCode() and ErrorText() tell why.
    bool Open(const QString &device, const Settings &settings);
    void Close();
    bool IsOpen() const;
    QString Device() const { return m_device; }

    // Raises or drops DTR; a line that refuses (a pseudo-terminal) is left as it is.
    void SetDtr(bool on);

    // Queues the bytes; false when the line is not open.
    bool Write(const QByteArray &bytes);

    int ErrorCode() const { return m_errorCode; }
    QString ErrorText() const { return m_errorText; }

signals:
    void received(const QByteArray &chunk);
    // The line stopped working while open (device gone, read or write failure); it is closed
    // already when this is emitted.
    void failed(int code, const QString &text);

private:
    void ReadAvailable();
    void PortError(int error);
    void SetError(int code, const QString &text);

    QSerialPort *m_port;
    QString m_device;
    bool m_opening = false;
    int m_errorCode = 0;
    QString m_errorText;
};
