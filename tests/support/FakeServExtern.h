#pragma once
// The engine's open interface over DDE as KuvOi meets it, in the test's process: the topic
// "ServExtern" of the service "Kuvmeld", noting every macro line executed on it, and a client
// conversation that pokes into KuvOi's topics as the engine does. KuvOi's own topics must be
// served under another service name than the test program's (SetDdeServiceName("KuvOi")).

#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"

#include <QStringList>

class FakeServExtern {
public:
    FakeServExtern() : m_conv(QStringLiteral("Kuvmeld"), QStringLiteral("ServExtern"))
    {
        QObject::connect(&m_conv, &TDdeServerConv::ExecuteMacro, [this](const QStringList &lines) {
            if (!lines.isEmpty())
                m_lines.append(lines.first());
        });
    }

    // As the engine does: when KuvOi's link to "ServExtern" ends, its own links to KuvOi's topics
    // end too.
    void LetGoWhenLinkEnds()
    {
        QObject::connect(&m_conv, &TDdeServerConv::Close, [this] { ClosePokes(); });
    }

    bool Serving() const { return m_conv.Serving(); }
    int Conversations() const { return m_conv.ConversationCount(); }
    const QStringList &Lines() const { return m_lines; }
    void ClearLines() { m_lines.clear(); }

    // Pokes text into an item of a topic of KuvOi, opening that conversation first; it stays open
    // (as the engine keeps its links) until ClosePokes().
    bool Poke(const QString &topic, const QString &item, const QString &text)
    {
        TDdeClientConv *&conv = topic.compare(QLatin1String("TestServer"), Qt::CaseInsensitive) == 0 ? m_test : m_debug;
        if (!conv) {
            conv = new TDdeClientConv;
            conv->SetConnectMode(TDataMode::ddeManual);
            conv->SetLink(QStringLiteral("KuvOi"), topic);
        }
        if (!conv->Linked() && !conv->OpenLink())
            return false;
        return conv->PokeData(item, text);
    }
    void ClosePokes()
    {
        for (TDdeClientConv *c : {m_test, m_debug})
            if (c)
                c->CloseLink();
    }
    ~FakeServExtern()
    {
        delete m_test;
        delete m_debug;
    }
    FakeServExtern(const FakeServExtern &) = delete;
    FakeServExtern &operator=(const FakeServExtern &) = delete;

private:
    TDdeServerConv m_conv;
    QStringList m_lines;
    TDdeClientConv *m_test = nullptr;
    TDdeClientConv *m_debug = nullptr;
};
