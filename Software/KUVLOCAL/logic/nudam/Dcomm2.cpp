#include "Dcomm2.h"

#include "KuvClock.h"

#include "serial/TSerialLine.h"

TDcomm2::TDcomm2(QObject *parent) : QObject(parent) { }

TDcomm2::~TDcomm2() = default;

TDcomm2::Port *TDcomm2::Find(int port)
{
    auto it = m_ports.find(port);
    return it == m_ports.end() ? nullptr : &it->second;
}

bool TDcomm2::OpenComPort(int port, int baudRate, Parity parity, int byteSize, int stopBits)
{
    if (Port *p = Find(port); p && p->toDevice)
        return true; // a device in this process has no line settings
    CloseComPort(port);
    const QString device = TSerialLine::DeviceFor(QStringLiteral("COM%1").arg(port));
    if (device.isEmpty()) {
        m_errorText = QStringLiteral("no such port");
        return false;
    }
    TSerialLine::Settings settings;
    settings.baudRate = baudRate;
    settings.dataBits = byteSize;
    settings.parity = parity == Parity::Odd ? TSerialLine::Parity::Odd
        : parity == Parity::Even            ? TSerialLine::Parity::Even
                                            : TSerialLine::Parity::None;
    settings.stopBits = stopBits == 2 ? TSerialLine::StopBits::Two : TSerialLine::StopBits::One;
    auto line = std::make_unique<TSerialLine>();
    if (!line->Open(device, settings)) {
        m_errorText = line->ErrorText();
        return false;
    }
    connect(line.get(), &TSerialLine::received, this, [this, port](const QByteArray &chunk) { Deliver(port, chunk); });
    // A line that stops working counts as closed, so the machine goes to its port-error state and
    // the network task opens it again.
    connect(line.get(), &TSerialLine::failed, this, [this, port](int, const QString &text) {
        m_errorText = text;
        Port *p = Find(port);
        if (!p)
            return;
        p->line.release()->deleteLater(); // this is its own signal: it goes once the signal is done
        m_ports.erase(port);
        emit PortEvent(port);
    });
    Port &p = m_ports[port];
    p.line = std::move(line);
    p.dtr = true;
    p.line->SetDtr(true);
    return true;
}

void TDcomm2::CloseComPort(int port) { m_ports.erase(port); }

bool TDcomm2::IsOpen(int port) const { return m_ports.count(port) > 0; }

bool TDcomm2::WriteComString(int port, const QByteArray &text)
{
    Port *p = Find(port);
    if (!p)
        return false;
    if (p->toDevice) {
        const auto toDevice = p->toDevice; // the device may answer (and so reach this table) at once
        toDevice(text);
        return true;
    }
    return p->line && p->line->Write(text);
}

int TDcomm2::ReadComByte(int port)
{
    Port *p = Find(port);
    if (!p || p->input.isEmpty())
        return -1;
    const int byte = static_cast<unsigned char>(p->input.at(0));
    p->input.remove(0, 1);
    return byte;
}

QByteArray TDcomm2::ReadComLine(int port)
{
    for (;;) {
        const int byte = ReadComByte(port);
        if (byte < 0)
            return {};
        m_lineBuffer.append(char(byte));
        if (byte == '\r') {
            QByteArray line;
            line.swap(m_lineBuffer);
            return line;
        }
        if (m_lineBuffer.size() >= kLineBufferSize) {
            m_lineBuffer.clear();
            return {};
        }
    }
}

void TDcomm2::ResetLineBuffer()
{
    m_lineBuffer.clear();
    // What a module said after its time-out belongs to no request still open: the next command's
    // answer must not be taken for an old one.
    for (auto &[number, p] : m_ports)
        p.input.clear();
}

void TDcomm2::SetComDtr(int port, bool on)
{
    Port *p = Find(port);
    if (!p)
        return;
    p->dtr = on;
    if (p->line)
        p->line->SetDtr(on);
}

bool TDcomm2::Dtr(int port) const
{
    auto it = m_ports.find(port);
    return it != m_ports.end() && it->second.dtr;
}

void TDcomm2::Attach(int port, std::function<void(const QByteArray &)> toDevice)
{
    Port &p = m_ports[port];
    p.line.reset();
    p.toDevice = std::move(toDevice);
    p.dtr = true;
}

bool TDcomm2::Waiting(int port) const
{
    auto it = m_ports.find(port);
    return it != m_ports.end() && !it->second.input.isEmpty();
}

QDateTime TDcomm2::LastInput(int port) const
{
    auto it = m_ports.find(port);
    return it == m_ports.end() ? QDateTime() : it->second.lastInput;
}

void TDcomm2::Deliver(int port, const QByteArray &bytes)
{
    Port *p = Find(port);
    if (!p || bytes.isEmpty())
        return;
    p->input.append(bytes);
    p->lastInput = UtcNow();
    emit PortEvent(port);
}
