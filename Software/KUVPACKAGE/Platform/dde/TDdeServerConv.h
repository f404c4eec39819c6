#pragma once
// A DDE server conversation: the topic a program serves under its service name. Clients open it,
// execute macros on it, poke, request and advise its items (TDdeServerItem). Its events come on the
// main thread, one at a time per client, also while this program waits in a call of its own.
//
// Only clients of this program's own user get a conversation; any other is refused at once.

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QLocalServer;
class TDdeLink;
class TDdeServerItem;
struct DdeFrame;

// Whether the program at the other end of an accepted socket may hold a conversation.
using TDdePeerCheck = std::function<bool(qintptr socketDescriptor)>;

class TDdeServerConv : public QObject {
    Q_OBJECT
public:
    // Serves the topic under this program's service name (DdeServiceName()).
    explicit TDdeServerConv(const QString &topic, QObject *parent = nullptr);
    TDdeServerConv(const QString &service, const QString &topic, QObject *parent = nullptr);
    ~TDdeServerConv() override;

    QString Service() const { return m_service; }
    QString Topic() const { return m_topic; }
    // False when the socket could not be made (another live server of the same names, no
    // usable runtime folder): clients will not find this conversation.
    bool Serving() const { return m_server != nullptr; }
    int ConversationCount() const;
    // By default only a program of this user (DdePeerIsSameUser); a check can only narrow that.
    void SetPeerCheck(TDdePeerCheck check) { m_peerCheck = std::move(check); }

    // The item of that name (compared without regard to case); nullptr when none.
    TDdeServerItem *FindItem(const QString &name) const;

    // For TDdeServerItem.
    void AddItem(TDdeServerItem *item);
    void RemoveItem(TDdeServerItem *item);
    void ItemChanged(TDdeServerItem *item);

signals:
    void Open(); // a client opened a conversation
    void Close(); // a client's conversation ended
    void ExecuteMacro(const QStringList &macro); // the macro's lines

private:
    void Listen();
    void Accept();
    void Handle(TDdeLink *link, const DdeFrame &frame);
    void Ended(TDdeLink *link);
    bool RunMacro(const QString &text);

    QString m_service;
    QString m_topic;
    TDdePeerCheck m_peerCheck;
    QLocalServer *m_server = nullptr;
    struct Conversation {
        TDdeLink *link;
        bool open; // the client has asked for the conversation
        QStringList advised; // item names, lower case
    };
    QList<Conversation> m_links;
    QList<TDdeServerItem *> m_items;
};
