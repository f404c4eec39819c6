/*
 * The client side of a conversation over a local socket. SetLink stores the service and topic and,
 * in automatic mode, opens the link at once. OpenLink connects, wraps the socket in a TDdeLink and
 * runs an Open/Opened handshake; after that it emits Open and advises each registered item again.
 * Execute, poke and request go through Transact, which stamps the frame with a fresh id, sends it
 * and waits for the reply of the given kind with that id. Update frames from the server reach
 * Handle, which hands their text to the matching TDdeClientItem objects; CloseLink and Lost both
 * drop the link and emit Close.
 */
#include "TDdeClientConv.h"

#include "TDdeClientItem.h"

#include <QLocalSocket>

TDdeClientConv::TDdeClientConv(QObject *parent) : QObject(parent) { }

TDdeClientConv::~TDdeClientConv()
{
    if (m_link)
        m_link->Abort(); // the link is a child and goes with this object; no Close from a destructor
}

bool TDdeClientConv::SetLink(const QString &service, const QString &topic)
{
    // An open link is closed first, which emits Close, so the conversation never keeps a link to
    // the old service and topic.
    CloseLink();
    m_service = service;
    m_topic = topic;
    if (m_mode == TDataMode::ddeAutomatic)
        return OpenLink();
    return true;
}

bool TDdeClientConv::Linked() const { return m_link && m_link->IsConnected(); }

bool TDdeClientConv::OpenLink()
{
    // A call made during the handshake below also returns true here, because m_link is set before
    // the wait.
    if (m_link)
        return true;
    if (m_opening)
        return false;
    const QString path = DdeSocketPath(m_service, m_topic);
    // An empty socket path fails at once, with no socket made.
    if (path.isEmpty())
        return false;
    auto *socket = new QLocalSocket(this);
    socket->connectToServer(path);
    // A local socket connects at once or not at all: no server, a stale socket file, a full backlog.
    if (!socket->waitForConnected(m_timeoutMs) || !DdePeerIsSameUser(socket->socketDescriptor())) {
        // On a timeout, or when the peer runs as another user, the socket is aborted and deleted;
        // no link exists and nothing is emitted.
        socket->abort();
        delete socket;
        return false;
    }
    auto *link = new TDdeLink(socket, this);
    // Frames the server sends on its own go to Handle, and a peer that closes goes to Lost.
    link->OnEvent = [this](const DdeFrame &frame) { Handle(frame); };
    link->OnClosed = [this] { Lost(); };
    // m_link is set before the wait, so a Lost during the wait can clear it; the check against
    // link below notices that.
    m_link = link;
    m_opening = true;
    // The wait may run handlers that delete this conversation; self is then null, and no member is
    // touched again.
    const QPointer<TDdeClientConv> self(this);
    const quint32 id = link->NextId();
    std::optional<DdeFrame> opened;
    if (link->Send({DdeFrameKind::Open, id, false, {}, {}}))
        opened = link->WaitReply(DdeFrameKind::Opened, id, m_timeoutMs);
    if (!self)
        return false;
    m_opening = false;
    if (m_link != link)
        return false; // lost while waiting
    // With no Opened reply within the timeout, the link is dropped without Close, because Open was
    // never emitted.
    if (!opened) {
        DropLink();
        return false;
    }
    // A handler of Open may delete this object or close the link, so both are checked again before
    // advising.
    emit Open();
    if (!self || m_link != link)
        return false;
    // The server keeps advise state for each connection, so a new link starts with none and every
    // named item asks again.
    for (const QPointer<TDdeClientItem> &item : std::as_const(m_items))
        if (item && !item->DdeItem().isEmpty())
            Advise(item->DdeItem());
    return true;
}

void TDdeClientConv::CloseLink()
{
    // Without a link this does nothing and emits nothing.
    if (!m_link)
        return;
    DropLink();
    emit Close();
}

void TDdeClientConv::DropLink()
{
    m_link->Abort();
    // The delete is deferred because DropLink is also reached from the link's own OnClosed
    // callback, through Lost.
    m_link->deleteLater();
    m_link = nullptr;
    m_opening = false;
}

void TDdeClientConv::Lost()
{
    if (!m_link)
        return;
    DropLink();
    emit Close();
}

bool TDdeClientConv::EnsureLinked()
{
    if (Linked())
        return true;
    // In manual mode, or while a link object exists but is not connected, no new link is opened
    // and the call fails.
    return m_mode == TDataMode::ddeAutomatic && !m_link && OpenLink();
}

std::optional<DdeFrame> TDdeClientConv::Transact(const DdeFrame &frame, quint8 replyKind)
{
    if (!EnsureLinked())
        return std::nullopt;
    const QPointer<TDdeLink> link(m_link);
    DdeFrame sent = frame;
    // The caller's id is replaced by a fresh one, so WaitReply accepts only the reply to this
    // frame.
    sent.id = link->NextId();
    if (!link->Send(sent))
        return std::nullopt;
    return link->WaitReply(replyKind, sent.id, m_timeoutMs);
}

bool TDdeClientConv::ExecuteMacro(const QString &cmd, bool wait)
{
    // The frame's flag carries wait, which tells the server whether to answer with an Ack.
    const DdeFrame frame{DdeFrameKind::Execute, 0, wait, {}, cmd};
    if (wait) {
        const std::optional<DdeFrame> ack = Transact(frame, DdeFrameKind::Ack);
        return ack && ack->flag;
    }
    // Without waiting, success only means the frame was sent.
    if (!EnsureLinked())
        return false;
    DdeFrame sent = frame;
    sent.id = m_link->NextId();
    return m_link->Send(sent);
}

bool TDdeClientConv::ExecuteMacroLines(const QStringList &cmd, bool wait)
{
    return ExecuteMacro(cmd.join(QStringLiteral("\r\n")), wait);
}

bool TDdeClientConv::PokeData(const QString &item, const QString &data)
{
    const std::optional<DdeFrame> ack = Transact({DdeFrameKind::Poke, 0, false, item, data}, DdeFrameKind::Ack);
    return ack && ack->flag;
}

bool TDdeClientConv::PokeDataLines(const QString &item, const QStringList &data)
{
    return PokeData(item, data.join(QStringLiteral("\r\n")));
}

QString TDdeClientConv::RequestData(const QString &item, bool *ok)
{
    const std::optional<DdeFrame> data = Transact({DdeFrameKind::Request, 0, false, item, {}}, DdeFrameKind::Data);
    // ok is false when no Data reply came or when its flag is clear, which the server sends for an
    // unknown item; an empty text with ok true is a real empty item.
    if (ok)
        *ok = data && data->flag;
    return data && data->flag ? data->data : QString();
}

void TDdeClientConv::AddItem(TDdeClientItem *item)
{
    // A second add of the same item is ignored.
    if (!m_items.contains(item))
        m_items.append(item);
}

void TDdeClientConv::RemoveItem(TDdeClientItem *item) { m_items.removeAll(item); }

void TDdeClientConv::Advise(const QString &item)
{
    // Without a connected link nothing is sent; OpenLink advises registered items once the link is
    // up.
    if (Linked())
        m_link->Send({DdeFrameKind::Advise, 0, false, item, {}});
}

void TDdeClientConv::Unadvise(const QString &item)
{
    if (Linked())
        m_link->Send({DdeFrameKind::Unadvise, 0, false, item, {}});
}

void TDdeClientConv::Handle(const DdeFrame &frame)
{
    if (frame.kind != DdeFrameKind::Update)
        return; // a client's frame from a server means nothing here
    const QList<QPointer<TDdeClientItem>> items = m_items; // a handler may add or remove items
    // Names match without regard to case, and each item of that name gets the text.
    for (const QPointer<TDdeClientItem> &item : items)
        if (item && item->DdeItem().compare(frame.item, Qt::CaseInsensitive) == 0)
            item->Updated(frame.data);
}
