/*
 * Provides the plumbing of DDE conversations: socket paths in the runtime folder, peer-uid checks
 * through SO_PEERCRED, the length-prefixed frame codec and TDdeLink. A link feeds all readable
 * bytes into its TDdeFrameReader, files replies under a kind-and-number key only while WaitReply
 * asks for them, and queues every other frame as an event. Events and then the close are handed
 * out from a queued call, one Deliver at a time, so a handler may wait in a nested event loop
 * while the socket keeps being read. The shared m_alive flag lets every loop notice that a handler
 * destroyed the link.
 */
#include "DdeLink.h"

#include "clock/HandleMessages.h"
#include "kernelobjects/KuvRuntimeFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QString &ServiceOverride()
{
    static QString service;
    return service;
}

constexpr qsizetype kHeaderBytes = 4;
constexpr qsizetype kFixedPayloadBytes = 1 + 4 + 1; // kind, number, flag

void AppendU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

quint32 ReadU32(const char *p) { return qFromBigEndian<quint32>(p); }

void AppendText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    AppendU32(out, quint32(utf8.size()));
    out.append(utf8);
}

// Reads one text at pos of the payload; false when it does not fit.
bool TakeText(const QByteArray &payload, qsizetype &pos, QString &text)
{
    if (payload.size() - pos < 4)
        return false;
    const quint32 n = ReadU32(payload.constData() + pos);
    pos += 4;
    // Compared in 64 bits, so a length near 2^32 cannot wrap around and pass.
    if (quint64(payload.size() - pos) < n)
        return false;
    text = QString::fromUtf8(payload.constData() + pos, qsizetype(n));
    pos += n;
    return true;
}

// Only kinds 1 through 10 are accepted.
bool KnownKind(quint8 kind) { return kind >= DdeFrameKind::Open && kind <= DdeFrameKind::Update; }

bool IsReply(quint8 kind)
{
    return kind == DdeFrameKind::Opened || kind == DdeFrameKind::Ack || kind == DdeFrameKind::Data;
}

// The kind goes in the upper 32 bits and the number in the lower: Ack (8) with number 3 gives (8
// << 32) | 3, distinct from Data with number 3.
quint64 ReplyKey(quint8 kind, quint32 id) { return (quint64(kind) << 32) | id; }

} // namespace

QString DdeServiceName()
{
    if (!ServiceOverride().isEmpty())
        return ServiceOverride();
    // completeBaseName drops only the last suffix, so "prog.exe" gives "prog".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void SetDdeServiceName(const QString &service) { ServiceOverride() = service; }

QString DdeSocketPath(const QString &service, const QString &topic)
{
    if (service.isEmpty() || topic.isEmpty())
        return QString();
    const QString folder = KuvRuntimeFolder();
    if (folder.isEmpty())
        return QString();
    // Both names are lowercased, so any spelling of a conversation reaches the same socket.
    return folder + QLatin1Char('/') + SafeObjectFileName(service.toLower() + QLatin1Char('.') + topic.toLower());
}

bool DdeAcceptsPeerUid(uid_t peer, uid_t self) { return peer == self; }

std::optional<uid_t> DdePeerUid(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    struct ucred cred = {};
    socklen_t len = sizeof cred;
    // A shorter answer than a full ucred is treated as no answer.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

bool DdePeerIsSameUser(qintptr socketDescriptor)
{
    const std::optional<uid_t> uid = DdePeerUid(socketDescriptor);
    return uid && DdeAcceptsPeerUid(*uid, ::getuid());
}

QByteArray EncodeDdeFrame(const DdeFrame &frame)
{
    QByteArray payload;
    payload.append(char(frame.kind));
    AppendU32(payload, frame.id);
    payload.append(char(frame.flag ? 1 : 0));
    AppendText(payload, frame.item);
    AppendText(payload, frame.data);
    QByteArray out;
    AppendU32(out, quint32(payload.size()));
    out.append(payload);
    return out;
}

TDdeFrameReader::Result TDdeFrameReader::Next(DdeFrame &frame)
{
    if (m_buffer.size() < kHeaderBytes)
        return Result::Incomplete;
    const quint32 length = ReadU32(m_buffer.constData());
    // At least the 6 fixed bytes plus two 4-byte text lengths (14). A length outside that range is
    // Bad at once, so a garbage header never makes the reader wait for up to 4 GiB.
    if (length > kDdeMaxFrameBytes || length < kFixedPayloadBytes + 8)
        return Result::Bad;
    if (quint64(m_buffer.size() - kHeaderBytes) < length)
        return Result::Incomplete;
    const QByteArray payload = m_buffer.mid(kHeaderBytes, length);
    // The frame's bytes leave the buffer before it is checked.
    m_buffer.remove(0, kHeaderBytes + length);
    frame = DdeFrame();
    frame.kind = quint8(payload.at(0));
    frame.id = ReadU32(payload.constData() + 1);
    frame.flag = payload.at(5) != 0;
    qsizetype pos = kFixedPayloadBytes;
    // The texts must end exactly at the payload's end; trailing bytes make the frame Bad.
    if (!KnownKind(frame.kind) || !TakeText(payload, pos, frame.item) || !TakeText(payload, pos, frame.data) ||
        pos != payload.size())
        return Result::Bad;
    return Result::Frame;
}

TDdeLink::TDdeLink(QLocalSocket *socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    // The link owns the socket from here on and deletes it with itself.
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &TDdeLink::Read);
    connect(m_socket, &QLocalSocket::disconnected, this, &TDdeLink::Lost);
    // A socket that is already down ends the link at once; OnClosed still comes from a queued
    // delivery, so the caller can set it after construction.
    if (m_socket->state() != QLocalSocket::ConnectedState)
        Lost();
    else if (m_socket->bytesAvailable() > 0)
        Read();
}

// alive is cleared first so a WaitReply or Deliver up the stack stops touching the link; the
// socket's signals are disconnected before abort so disconnected cannot call Lost on a dying
// object.
TDdeLink::~TDdeLink()
{
    *m_alive = false;
    m_socket->disconnect(this);
    m_socket->abort();
}

bool TDdeLink::Send(const DdeFrame &frame)
{
    if (m_closed)
        return false;
    const QByteArray bytes = EncodeDdeFrame(frame);
    // A partial write counts as failure; flush pushes the bytes without waiting.
    if (m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    return true;
}

std::optional<DdeFrame> TDdeLink::WaitReply(quint8 kind, quint32 id, int timeoutMs)
{
    const quint64 key = ReplyKey(kind, id);
    // Registered before waiting, since Read drops any reply nobody awaits.
    m_awaited.insert(key);
    // A copy of the flag, so the lambda and the code after it can still check it if a handler
    // deleted the link meanwhile.
    const auto alive = m_alive;
    WaitHandlingMessages(timeoutMs, [&] {
        if (!*alive)
            return true;
        // Reads bytes already buffered, for which no further readyRead may come.
        if (!m_closed && m_socket->bytesAvailable() > 0)
            Read();
        return m_closed || m_replies.contains(key);
    });
    if (!*alive)
        return std::nullopt;
    // Unregistered again, so a late duplicate reply is dropped.
    m_awaited.remove(key);
    if (!m_replies.contains(key))
        return std::nullopt;
    return m_replies.take(key);
}

void TDdeLink::Abort()
{
    // Clearing the handlers and events and marking the close delivered make any pending Deliver a
    // no-op.
    OnEvent = nullptr;
    OnClosed = nullptr;
    m_events.clear();
    m_closed = true;
    m_closeDelivered = true;
    m_socket->abort();
}

void TDdeLink::Read()
{
    if (m_closed)
        return;
    m_reader.Feed(m_socket->readAll());
    for (;;) {
        DdeFrame frame;
        const TDdeFrameReader::Result result = m_reader.Next(frame);
        if (result == TDdeFrameReader::Result::Incomplete)
            break;
        if (result == TDdeFrameReader::Result::Bad) {
            // Nothing after a bad frame can be trusted to start at a frame boundary.
            m_socket->abort();
            Lost();
            return;
        }
        if (IsReply(frame.kind)) {
            const quint64 key = ReplyKey(frame.kind, frame.id);
            if (m_awaited.contains(key)) // an answer nobody asks for is dropped, so none piles up
                m_replies.insert(key, frame);
        } else {
            m_events.push_back(frame);
        }
    }
    if (!m_events.isEmpty())
        ScheduleDelivery();
}

void TDdeLink::Lost()
{
    if (m_closed)
        return;
    // Remaining bytes are read first, so frames sent just before the disconnect still come before
    // OnClosed.
    if (m_socket->bytesAvailable() > 0)
        Read();
    if (m_closed)
        return;
    m_closed = true;
    ScheduleDelivery();
}

void TDdeLink::ScheduleDelivery()
{
    // At most one queued delivery is pending; later events join the queue it drains.
    if (m_deliveryPosted)
        return;
    m_deliveryPosted = true;
    // Handlers run from the event loop, not from inside the socket's own signal, so the socket keeps
    // reading while a handler waits.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_deliveryPosted = false;
            Deliver();
        },
        Qt::QueuedConnection);
}

void TDdeLink::Deliver()
{
    if (m_delivering)
        return; // the handler up the stack takes the rest when it returns
    m_delivering = true;
    const auto alive = m_alive;
    while (!m_events.isEmpty()) {
        const DdeFrame frame = m_events.takeFirst();
        // The handler is copied, so it may reset OnEvent or OnClosed while it runs.
        if (auto handler = OnEvent)
            handler(frame);
        // The link was destroyed by the handler, so no member may be touched, not even
        // m_delivering.
        if (!*alive)
            return;
    }
    // The close is handed out only after every queued event.
    if (m_closed && !m_closeDelivered) {
        m_closeDelivered = true;
        if (auto handler = OnClosed)
            handler();
        if (!*alive)
            return;
    }
    m_delivering = false;
}
