#pragma once
// What the DDE conversations have in common: where a conversation's socket lives, who may be on
// the other end, the frames on the wire and the link that carries them.
//
// A server conversation (service, topic) listens on a local socket in the user's private runtime
// folder, named "<service>.<topic>" in lower case, since DDE names ignore case. A client
// conversation is a connection to it. Both ends accept only a peer of their own user.
//
// On the wire every frame is a 32-bit big-endian length and that many bytes: a kind, a transaction
// number, a flag and two texts (item, data), each a 32-bit length and UTF-8 bytes.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QLocalSocket;

// The service name of this program's server conversations: its executable's name, unless set.
QString DdeServiceName();
void SetDdeServiceName(const QString &service); // empty: the executable's name again

// The socket of a server conversation; empty when a name is empty or the runtime folder unusable.
QString DdeSocketPath(const QString &service, const QString &topic);

// Whether a peer of this uid may hold a conversation with a program running as self.
bool DdeAcceptsPeerUid(uid_t peer, uid_t self);
// The uid of the process at the other end of a local socket; none when the system does not say.
std::optional<uid_t> DdePeerUid(qintptr socketDescriptor);
// DdeAcceptsPeerUid for the peer of the socket and this process's user.
bool DdePeerIsSameUser(qintptr socketDescriptor);

namespace DdeFrameKind {
// From the client.
constexpr quint8 Open = 1; // the client asks for the conversation; nothing else comes before it
constexpr quint8 Execute = 2; // flag: the client waits for the acknowledgement; data: macro text
constexpr quint8 Poke = 3; // item, data
constexpr quint8 Request = 4; // item
constexpr quint8 Advise = 5; // item
constexpr quint8 Unadvise = 6; // item
// From the server.
constexpr quint8 Opened = 7; // the conversation is open
constexpr quint8 Ack = 8; // flag: the transaction succeeded
constexpr quint8 Data = 9; // answer to Request; flag: the item exists; data: its text
constexpr quint8 Update = 10; // an advised item changed; item, data
} // namespace DdeFrameKind

struct DdeFrame {
    quint8 kind = 0;
    quint32 id = 0;
    bool flag = false;
    QString item;
    QString data;
};

// Frames larger than this are taken for garbage.
constexpr quint32 kDdeMaxFrameBytes = 4u * 1024u * 1024u;

QByteArray EncodeDdeFrame(const DdeFrame &frame);

// Cuts received bytes into frames; keeps a frame that is not complete yet.
class TDdeFrameReader {
public:
    enum class Result { Incomplete, Frame, Bad };
    void Feed(const QByteArray &bytes) { m_buffer.append(bytes); }
    Result Next(DdeFrame &frame);
    qsizetype Pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

// One connection of a conversation. Replies (Opened, Ack, Data) are kept for the caller that waits
// for them; every other frame is an event, handed to OnEvent one at a time and in order: while an
// event's handler runs (and perhaps waits, handling messages), the next event of this link waits
// for it, while other links and the replies of this one go on. The end of the connection comes
// after the events before it, as OnClosed.
class TDdeLink : public QObject {
public:
    // Takes the socket, which must be connected.
    explicit TDdeLink(QLocalSocket *socket, QObject *parent = nullptr);
    ~TDdeLink() override;

    std::function<void(const DdeFrame &)> OnEvent;
    std::function<void()> OnClosed;

    bool IsConnected() const { return !m_closed; }
    bool Send(const DdeFrame &frame);
    quint32 NextId() { return ++m_lastId; }
    // Waits, handling messages, for the reply of that kind and number; none when the link ends or
    // the time runs out.
    std::optional<DdeFrame> WaitReply(quint8 kind, quint32 id, int timeoutMs);
    // Ends the connection without OnClosed.
    void Abort();

private:
    void Read();
    void Lost();
    void ScheduleDelivery();
    void Deliver();

    QLocalSocket *m_socket;
    TDdeFrameReader m_reader;
    QList<DdeFrame> m_events;
    QHash<quint64, DdeFrame> m_replies; // by kind and number
    QSet<quint64> m_awaited;
    bool m_closed = false;
    bool m_closeDelivered = false;
    bool m_delivering = false;
    bool m_deliveryPosted = false;
    quint32 m_lastId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
