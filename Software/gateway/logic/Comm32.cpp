/*
 * TComm32 wraps a TSerialLine. StartComm opens the optional trace file, maps CommPort to a device,
 * opens it with the port settings and then sets the open and run flags; StopComm clears them and
 * closes the line and the trace. Line data reaches OnReceiveData only while the reader flag is
 * set, and writes reach the line only while the writer flag is set. A line failure clears both
 * flags and requests a hang-up. Reports go to OnLogError and, together with the error text, to the
 * trace file.
 */
#include "Comm32.h"

#include "Misc.h"
#include "serial/TSerialLine.h"

#include <cerrno>

ECommsError::ECommsError(const QString &message) : std::runtime_error(message.toStdString()) { }

TComm32::TComm32(QObject *owner) : QObject(owner), m_line(new TSerialLine(this))
{
    connect(m_line, &TSerialLine::received, this, &TComm32::Received);
    connect(m_line, &TSerialLine::failed, this, &TComm32::LineFailed);
}

TComm32::~TComm32() = default;

bool TComm32::PortOpen() const { return m_open; }

QString TComm32::Device() const { return m_line->Device(); }

bool TComm32::StartComm()
{
    Report(0, QStringLiteral("Starting communication"));
    // A line failure leaves m_open set, so StopComm must come before a new StartComm.
    if (m_open)
        throw ECommsError(QStringLiteral("Already have a comm file open"));
    if (!CommsLogFileName.isEmpty()) {
        m_trace.setFileName(CommsLogFileName);
        // Whether the open succeeds is not checked; if it fails, Trace skips every line because it
        // tests isOpen.
        m_trace.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    const QString device = TSerialLine::DeviceFor(CommPort);
    if (device.isEmpty()) {
        Report(ENODEV, CommPort + QStringLiteral(" is no port of this system: "));
        throw ECommsError(QStringLiteral("Error opening com port"));
    }
    TSerialLine::Settings settings;
    settings.baudRate = qint32(BaudRate);
    settings.dataBits = ByteSize;
    // Converted by ordinal, so pOdd becomes value 1 and sb2_0 becomes value 2 of the line's enums.
    settings.parity = TSerialLine::Parity(int(Parity));
    settings.stopBits = TSerialLine::StopBits(int(StopBits));
    if (!m_line->Open(device, settings)) {
        // Reported in the log instead of a message box: the gateway runs unattended.
        Report(quint32(m_line->ErrorCode()),
               QStringLiteral("Error opening %1 (%2): %3. ").arg(CommPort, device, m_line->ErrorText()));
        // Only ENOTTY gets its own message; every other code is thrown as a generic open failure.
        if (m_line->ErrorCode() == ENOTTY)
            throw ECommsError(QStringLiteral("File handle is not a comm handle. "));
        throw ECommsError(QStringLiteral("Error opening com port"));
    }
    m_open = true;
    m_readerRuns = m_writerRuns = true;
    m_readStarted = m_writeStarted = true;
    return true;
}

void TComm32::StopComm()
{
    if (!m_open)
        return;
    Trace(QStringLiteral("Stopping the Comm"));
    // Cleared before the line closes, so Received drops any chunk that still arrives.
    m_readerRuns = m_writerRuns = false;
    m_line->Close();
    m_open = false;
    if (m_trace.isOpen())
        m_trace.close();
}

bool TComm32::WriteCommData(const char *data, quint16 length)
{
    if (!m_writerRuns) {
        Trace(QStringLiteral("Write thread not created"));
        return false;
    }
    if (!m_line->Write(QByteArray(data, length))) {
        Trace(QStringLiteral("Failed to Post to Write thread. "));
        return false;
    }
    return true;
}

void TComm32::Received(const QByteArray &chunk)
{
    if (!m_readerRuns || !OnReceiveData)
        return;
    // The receiver may read up to a NUL after the data, as it could from the copied buffer.
    QByteArray copy = chunk;
    copy.append('\0');
    // The length excludes the added NUL: a 5-byte chunk is passed as length 5, with a sixth byte
    // of 0.
    OnReceiveData(copy.constData(), quint16(chunk.size()));
}

void TComm32::LineFailed(int code, const QString &text)
{
    // Both directions have lost the line: as the reader and the writer giving up.
    const bool reading = m_readerRuns;
    m_readerRuns = m_writerRuns = false;
    m_threadEnded = true;
    Report(quint32(code),
           (reading ? QStringLiteral("Unable to HandleReadEvent: ") : QStringLiteral("Error to writing to CommFile")) +
               QStringLiteral("(%1) ").arg(text));
    Trace(QStringLiteral("Read thread shutting down"));
    Trace(QStringLiteral("Write thread shutting down"));
    if (OnRequestHangup)
        OnRequestHangup(this);
}

void TComm32::Report(quint32 code, const QString &prefix)
{
    if (OnLogError)
        OnLogError(code, prefix);
    // The start message goes only to OnLogError; in StartComm it comes before the trace file is
    // opened.
    if (code == 0 && prefix == QLatin1String("Starting communication"))
        return;
    Trace(prefix + QStringLiteral("GetLastError returned: \"") + FormatLastError(code) + QLatin1Char('"'));
}

void TComm32::Trace(const QString &line)
{
    // The name is tested as well, since an emptied CommsLogFileName stops tracing even while the
    // file stays open.
    if (CommsLogFileName.isEmpty() || !m_trace.isOpen())
        return;
    m_trace.write((line + QLatin1Char('\n')).toLocal8Bit());
    m_trace.flush();
}
