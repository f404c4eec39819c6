#include "TSerialLine.h"

#include "settings/PlatformConfig.h"

#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>

namespace {

int ErrnoOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return ENOENT;
    case QSerialPort::PermissionError: return EBUSY; // no rights, or another program holds the line
    case QSerialPort::OpenError: return EBUSY;
    case QSerialPort::NotOpenError: return EBADF;
    case QSerialPort::TimeoutError: return ETIMEDOUT;
    case QSerialPort::UnsupportedOperationError: return EINVAL;
    default: return EIO;
    }
}

QSerialPort::Parity QtParity(TSerialLine::Parity p)
{
    switch (p) {
    case TSerialLine::Parity::Odd: return QSerialPort::OddParity;
    case TSerialLine::Parity::Even: return QSerialPort::EvenParity;
    case TSerialLine::Parity::Mark: return QSerialPort::MarkParity;
    case TSerialLine::Parity::Space: return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits QtStopBits(TSerialLine::StopBits s)
{
    switch (s) {
    case TSerialLine::StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case TSerialLine::StopBits::Two: return QSerialPort::TwoStop;
    default: return QSerialPort::OneStop;
    }
}

} // namespace

TSerialLine::TSerialLine(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &TSerialLine::ReadAvailable);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { PortError(e); });
}

TSerialLine::~TSerialLine() { Close(); }

QString TSerialLine::DeviceFor(const QString &portName) { return PlatformConfig().ComPortDevice(portName); }

bool TSerialLine::Open(const QString &device, const Settings &settings)
{
    SetError(0, QString());
    if (m_port->isOpen()) {
        SetError(EBUSY, QStringLiteral("The line is open already"));
        return false;
    }
    struct stat st { };
    if (device.isEmpty() || ::stat(QFileInfo(device).absoluteFilePath().toLocal8Bit().constData(), &st) != 0) {
        SetError(ENOENT, QStringLiteral("No such device: %1").arg(device));
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        SetError(ENOTTY, QStringLiteral("Not a character device: %1").arg(device));
        return false;
    }
    m_device = device;
    m_port->setPortName(device);
    m_port->setBaudRate(settings.baudRate);
    m_port->setDataBits(QSerialPort::DataBits(settings.dataBits));
    m_port->setParity(QtParity(settings.parity));
    m_port->setStopBits(QtStopBits(settings.stopBits));
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_opening = true;
    const bool opened = m_port->open(QIODevice::ReadWrite);
    m_opening = false;
    if (!opened) {
        SetError(ErrnoOf(m_port->error()), m_port->errorString());
        m_port->clearError();
        return false;
    }
    // Whatever the device said before anyone listened belongs to no request of ours.
    m_port->clear(QSerialPort::Input);
    m_port->clearError();
    return true;
}

void TSerialLine::Close()
{
    if (m_port->isOpen())
        m_port->close();
    m_port->clearError();
}

bool TSerialLine::IsOpen() const { return m_port->isOpen(); }

void TSerialLine::SetDtr(bool on)
{
    if (!m_port->isOpen())
        return;
    m_port->setDataTerminalReady(on);
    m_port->clearError(); // a pseudo-terminal has no DTR; that is no failure of the line
}

bool TSerialLine::Write(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return false;
    if (m_port->write(bytes) != bytes.size())
        return false;
    // Handed to the driver now, not after the rest of this event-loop pass: the engine awaits the
    // device's answer. Only while the driver has room: a full one would refuse the write as an
    // error, and what it cannot take yet follows when the line is writable again.
    pollfd room{int(m_port->handle()), POLLOUT, 0};
    if (::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT))
        m_port->flush();
    return m_port->isOpen();
}

void TSerialLine::ReadAvailable()
{
    while (m_port->isOpen() && m_port->bytesAvailable() > 0) {
        const QByteArray chunk = m_port->read(ChunkSize);
        if (chunk.isEmpty())
            break;
        emit received(chunk);
    }
}

void TSerialLine::PortError(int error)
{
    const auto e = QSerialPort::SerialPortError(error);
    if (m_opening)
        return; // Open reports it
    switch (e) {
    case QSerialPort::NoError: return;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError: {
        // A line that fails once keeps failing (an unplugged adapter, a closed pty): give the
        // device back at once, so it can be opened again when it returns.
        const QString text = m_port->errorString();
        const bool wasOpen = m_port->isOpen();
        Close();
        SetError(ErrnoOf(e), text);
        if (wasOpen)
            emit failed(ErrnoOf(e), text);
        return;
    }
    default:
        // Modem lines and the like that a pty does not have: nothing to do with the data.
        m_port->clearError();
        return;
    }
}

void TSerialLine::SetError(int code, const QString &text)
{
    m_errorCode = code;
    m_errorText = text;
}
