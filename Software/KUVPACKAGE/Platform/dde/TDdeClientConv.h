#pragma once
// A DDE client conversation: a link to a server conversation (service, topic) of a program of this
// user. Macros are executed with or without waiting for the server's acknowledgement; pokes and
// requests wait for the server's answer. While a call waits, this program keeps handling its
// messages (its own server conversations included), so two programs calling each other from
// inside their event handlers do not lock up. A call to a server that is gone fails at once.

#include "DdeLink.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class TDdeClientItem;

enum class TDataMode { ddeAutomatic, ddeManual }; // how SetLink behaves: opens at once, or leaves it to OpenLink

class TDdeClientConv : public QObject {
    Q_OBJECT
public:
    explicit TDdeClientConv(QObject *parent = nullptr);
    ~TDdeClientConv() override;

    TDataMode ConnectMode() const { return m_mode; }
    void SetConnectMode(TDataMode mode) { m_mode = mode; }
    QString DdeService() const { return m_service; }
    QString DdeTopic() const { return m_topic; }
    // How long a call waits for the server's answer (ms).
    int Timeout() const { return m_timeoutMs; }
    void SetTimeout(int ms) { m_timeoutMs = ms; }

    // Points the conversation at a server (closing an open link first). In automatic mode the link
    // is opened too and the result says whether that succeeded; in manual mode it is true.
    bool SetLink(const QString &service, const QString &topic);
    bool OpenLink();
    void CloseLink();
    bool Linked() const;

    // wait: return only when the server has run the macro (true when it accepted it); otherwise
    // true once the macro is on its way.
    bool ExecuteMacro(const QString &cmd, bool wait);
    bool ExecuteMacroLines(const QStringList &cmd, bool wait);
    // True when the server took the text into its item.
    bool PokeData(const QString &item, const QString &data);
    bool PokeDataLines(const QString &item, const QStringList &data);
    // The server item's text; ok (when given) says whether there was an answer.
    QString RequestData(const QString &item, bool *ok = nullptr);

    // For TDdeClientItem.
    void AddItem(TDdeClientItem *item);
    void RemoveItem(TDdeClientItem *item);
    void Advise(const QString &item);
    void Unadvise(const QString &item);

signals:
    void Open();
    void Close();

private:
    bool EnsureLinked();
    std::optional<DdeFrame> Transact(const DdeFrame &frame, quint8 replyKind);
    void Handle(const DdeFrame &frame);
    void Lost();
    void DropLink();

    TDataMode m_mode = TDataMode::ddeAutomatic;
    QString m_service;
    QString m_topic;
    int m_timeoutMs = 10000;
    TDdeLink *m_link = nullptr;
    bool m_opening = false;
    QList<QPointer<TDdeClientItem>> m_items;
};
