#pragma once
// An item of a client conversation: holds an advise link on the server item of that name, so its
// text follows every change of the server's item. Change is raised for each new text.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "TDdeClientConv.h"

class TDdeClientItem : public QObject {
    Q_OBJECT
public:
    explicit TDdeClientItem(QObject *parent = nullptr);
    ~TDdeClientItem() override;

    TDdeClientConv *DdeConv() const { return m_conv; }
    void SetDdeConv(TDdeClientConv *conv);
    QString DdeItem() const { return m_item; }
    void SetDdeItem(const QString &item);

    QString Text() const { return m_lines.join(QStringLiteral("\r\n")); }
    QStringList Lines() const { return m_lines; }

    // For the conversation: the server's item has this text now.
    void Updated(const QString &text);

signals:
    void Change();

private:
    QPointer<TDdeClientConv> m_conv;
    QString m_item;
    QStringList m_lines;
};
