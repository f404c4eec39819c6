#include "GatewayFixture.h"

#include "KuvProgram.h"
#include "TimerDriver.h"

void GatewayFixture::Send(const QByteArray &bytes)
{
    client.write(bytes);
    client.waitForBytesWritten(5000);
    // Loopback bytes are at the server's end once written: its read event is among the next.
    DrainEvents();
}

QByteArray GatewayFixture::ReceiveUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs)
{
    QByteArray got;
    KuvProgram::WaitUntil(
        [&] {
            got += client.readAll();
            return done(got);
        },
        timeoutMs);
    return got;
}

QByteArray GatewayFixture::ReceivedNow()
{
    // The gateway's writes are at the client's end at once; the client takes them in its next event.
    DrainEvents();
    DrainEvents();
    return client.readAll();
}

QString GatewayFixture::LogText() const { return KuvProgram::ReadText(program->LogFileName()); }

QStringList GatewayFixture::LogLines() const { return KuvProgram::ReadLines(program->LogFileName()); }

void GatewayFixture::Chunk(int n, const QByteArray &bytes)
{
    QByteArray copy = bytes;
    copy.append('\0');
    program->Port(n)->CompReceiveData(copy.constData(), quint16(bytes.size()));
}

bool GatewayFixture::Tick(int n) { return FireTimer(program->Port(n)->tmrOutpomp); }
