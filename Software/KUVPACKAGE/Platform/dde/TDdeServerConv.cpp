/*
 * Serves one (service, topic) pair on a local socket. Listen creates the server socket, and Accept
 * turns each allowed connection into a TDdeLink with a Conversation entry that starts out not
 * open. Handle accepts only Open as a first frame, then answers execute, poke, request, advise and
 * unadvise frames, and looks items up by name without regard to case. ItemChanged pushes an Update
 * to every conversation advised on the item, and Ended removes a conversation's entry when its
 * link closes.
 */
#include "TDdeServerConv.h"

#include "DdeLink.h"
#include "TDdeServerItem.h"
#include "kernelobjects/KuvRuntimeFolder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QPointer>

// The service name defaults to DdeServiceName().
TDdeServerConv::TDdeServerConv(const QString &topic, QObject *parent) : TDdeServerConv(DdeServiceName(), topic, parent)
{ }

TDdeServerConv::TDdeServerConv(const QString &service, const QString &topic, QObject *parent)
    : QObject(parent), m_service(service), m_topic(topic)
{
    // When listening fails, m_server stays null and Serving reports false.
    Listen();
}

TDdeServerConv::~TDdeServerConv()
{
    // Connections between the items and this object are cut and the list emptied before the links
    // are aborted.
    for (TDdeServerItem *item : std::as_const(m_items))
        item->disconnect(this);
    m_items.clear();
    for (const Conversation &c : std::as_const(m_links))
        c.link->Abort();
    delete m_server; // closes and removes the socket file
}

void TDdeServerConv::Listen()
{
    // A live socket belongs to another server of these names, which keeps it.
    QLocalServer *server = ListenOnLocalSocket(DdeSocketPath(m_service, m_topic), this);
    // Without a server, Accept is never connected.
    if (!server)
        return;
    connect(server, &QLocalServer::newConnection, this, &TDdeServerConv::Accept);
    m_server = server;
}

void TDdeServerConv::Accept()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const qintptr fd = socket->socketDescriptor();
        // A peer of another user, or one refused by the optional check, is aborted without an
        // entry and raises no events.
        if (!DdePeerIsSameUser(fd) || (m_peerCheck && !m_peerCheck(fd))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *link = new TDdeLink(socket, this);
        link->OnEvent = [this, link](const DdeFrame &frame) { Handle(link, frame); };
        link->OnClosed = [this, link] { Ended(link); };
        m_links.append({link, false, {}});
    }
}

void TDdeServerConv::Handle(TDdeLink *link, const DdeFrame &frame)
{
    // A frame from a link that is no longer listed is ignored.
    const auto conv =
        std::find_if(m_links.begin(), m_links.end(), [link](const Conversation &c) { return c.link == link; });
    if (conv == m_links.end())
        return;
    // A connection is a conversation only once it asks for one, so a probe that merely connects
    // (is anybody serving here?) raises no events.
    if (!conv->open) {
        // Any first frame other than Open ends the connection before it counts as a conversation.
        if (frame.kind != DdeFrameKind::Open) {
            link->Abort();
            Ended(link);
            return;
        }
        conv->open = true;
        // Opened echoes the client's id so that its WaitReply matches it.
        link->Send({DdeFrameKind::Opened, frame.id, true, {}, {}});
        emit Open();
        return;
    }
    switch (frame.kind) {
    case DdeFrameKind::Execute: {
        const QPointer<TDdeLink> alive(link); // a handler may end this conversation or the server
        const bool ok = RunMacro(frame.data);
        // An Ack goes back only when the client asked to wait; its flag says whether RunMacro
        // found a handler.
        if (frame.flag && alive)
            alive->Send({DdeFrameKind::Ack, frame.id, ok, {}, {}});
        break;
    }
    case DdeFrameKind::Poke: {
        const QPointer<TDdeLink> alive(link);
        TDdeServerItem *item = FindItem(frame.item);
        if (item)
            item->Poked(frame.data);
        if (alive)
            alive->Send({DdeFrameKind::Ack, frame.id, item != nullptr, {}, {}});
        break;
    }
    case DdeFrameKind::Request: {
        const TDdeServerItem *item = FindItem(frame.item);
        // The reply carries the client's id; an unknown item gives flag false and empty text.
        link->Send({DdeFrameKind::Data, frame.id, item != nullptr, frame.item, item ? item->Text() : QString()});
        break;
    }
    case DdeFrameKind::Advise: {
        const TDdeServerItem *item = FindItem(frame.item);
        // Advising an unknown item is ignored and gets no reply at all.
        if (!item)
            break;
        // Names are stored in lower case, once each, so ItemChanged and Unadvise match them
        // without regard to case.
        if (!conv->advised.contains(frame.item.toLower()))
            conv->advised.append(frame.item.toLower());
        // The current text goes out at once, so a new advise link starts with the item's value; id
        // 0, because no call waits for it.
        link->Send({DdeFrameKind::Update, 0, true, item->Name(), item->Text()});
        break;
    }
    case DdeFrameKind::Unadvise: conv->advised.removeAll(frame.item.toLower()); break;
    default: break; // a server's frame, or a second open, means nothing here
    }
}

bool TDdeServerConv::RunMacro(const QString &text)
{
    // Without a handler the macro is refused, as a server without one would do.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TDdeServerConv::ExecuteMacro)))
        return false;
    emit ExecuteMacro(DdeTextLines(text));
    return true;
}

void TDdeServerConv::Ended(TDdeLink *link)
{
    const auto gone =
        std::remove_if(m_links.begin(), m_links.end(), [link](const Conversation &c) { return c.link == link; });
    // A link that is not listed, for example one already ended, changes nothing.
    if (gone == m_links.end())
        return;
    const bool wasOpen = gone->open;
    m_links.erase(gone, m_links.end());
    // The delete is deferred because Ended runs from the link's OnClosed callback or from inside
    // Handle.
    link->deleteLater();
    if (wasOpen)
        emit Close();
}

int TDdeServerConv::ConversationCount() const
{
    // Connections that never sent Open are not counted.
    return int(std::count_if(m_links.begin(), m_links.end(), [](const Conversation &c) { return c.open; }));
}

TDdeServerItem *TDdeServerConv::FindItem(const QString &name) const
{
    // When several items share a name, the first one registered wins.
    for (TDdeServerItem *item : m_items)
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

void TDdeServerConv::AddItem(TDdeServerItem *item)
{
    if (!m_items.contains(item))
        m_items.append(item);
}

void TDdeServerConv::RemoveItem(TDdeServerItem *item) { m_items.removeAll(item); }

void TDdeServerConv::ItemChanged(TDdeServerItem *item)
{
    // Lower case matches the form the advised names are stored in.
    const QString key = item->Name().toLower();
    for (const Conversation &c : std::as_const(m_links))
        if (c.advised.contains(key))
            c.link->Send({DdeFrameKind::Update, 0, true, item->Name(), item->Text()});
}
