#pragma once
// An item of a server conversation: a text that clients request, poke and advise. Every change of
// the text reaches each client that holds an advise link on it.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "TDdeServerConv.h"

class TDdeServerItem : public QObject {
    Q_OBJECT
public:
    TDdeServerItem(TDdeServerConv *conv, const QString &name, QObject *parent = nullptr);
    ~TDdeServerItem() override;

    QString Name() const { return m_name; }
    TDdeServerConv *ServerConv() const { return m_conv; }

    QString Text() const { return m_lines.join(QStringLiteral("\r\n")); }
    void SetText(const QString &text);
    QStringList Lines() const { return m_lines; }
    void SetLines(const QStringList &lines);

    // A client's poke: the text changes and PokeData follows the change.
    void Poked(const QString &text);

signals:
    void Change();
    void PokeData();

private:
    QPointer<TDdeServerConv> m_conv;
    QString m_name;
    QStringList m_lines;
};

// Cuts a DDE text into its lines (CR LF, LF or CR); a text ending in a line break has no empty
// last line.
QStringList DdeTextLines(const QString &text);
