#pragma once
// TComm32: the serial port component of the gateway, one per open COM port. Received data and
// every report reach the owner on the thread that owns the component (the main thread), through
// the event loop; a write copies the data, queues it and returns at once.
//
// The reader and the writer are not threads of their own here: the event loop serves the line.
// They keep their start and end flags, so a line that failed while open (an unplugged adapter)
// behaves as a component whose threads gave up: reads stop, WriteCommData returns false, and a
// hang-up is requested, until StopComm and a new StartComm.

#include <QFile>
#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

class TSerialLine;

class ECommsError : public std::runtime_error {
public:
    explicit ECommsError(const QString &message);
    QString Message() const { return QString::fromUtf8(what()); }
};

enum class TParity { pNone, pOdd, pEven, pMark, pSpace };
enum class TStopBits { sb1_0, sb1_5, sb2_0 };

class TComm32 : public QObject {
    Q_OBJECT
public:
    using TReceiveDataEvent = std::function<void(const char *buffer, quint16 length)>;
    using TNotifyEvent = std::function<void(QObject *sender)>;
    using TLogErrorEvent = std::function<void(quint32 lastError, const QString &prefix)>;

    explicit TComm32(QObject *owner = nullptr);
    ~TComm32() override;

    QString CommPort = QStringLiteral("COM1");
    quint32 BaudRate = 19200;
    quint8 ByteSize = 8;
    TParity Parity = TParity::pNone;
    TStopBits StopBits = TStopBits::sb1_0;
    QString CommsLogFileName;

    TReceiveDataEvent OnReceiveData;
    TNotifyEvent OnRequestHangup;
    TLogErrorEvent OnLogError;

    // True when the port is open and reading and writing run. Raises ECommsError
    // ("Already have a comm file open", "Error opening com port", "File handle is not a comm handle. ").
    bool StartComm();
    void StopComm();
    bool WriteCommData(const char *data, quint16 length);

    bool PortOpen() const;
    bool ReadThreadStarted() const { return m_readStarted; }
    bool WriteThreadStarted() const { return m_writeStarted; }
    bool ThreadEnded() const { return m_threadEnded; }
    QString Device() const;

private:
    void Received(const QByteArray &chunk);
    void LineFailed(int code, const QString &text);
    void Report(quint32 code, const QString &prefix);
    void Trace(const QString &line);

    TSerialLine *m_line;
    bool m_open = false;
    bool m_readStarted = false;
    bool m_writeStarted = false;
    bool m_threadEnded = false;
    bool m_readerRuns = false;
    bool m_writerRuns = false;
    QFile m_trace;
};
