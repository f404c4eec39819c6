/*
 * Wraps the platform's DDE client conversation behind TDdeConversation: each call is handed
 * straight through, and the inner object's Close signal is passed on to OnClose.
 */
#include "DdeConversation.h"

#include "dde/TDdeClientConv.h"

TDdeClientConversation::TDdeClientConversation() : m_conv(std::make_unique<TDdeClientConv>())
{
    // Manual mode: the link opens only when OpenLink is called.
    m_conv->SetConnectMode(TDataMode::ddeManual);
    QObject::connect(m_conv.get(), &TDdeClientConv::Close, [this] {
        if (OnClose)
            OnClose();
    });
}

// Drops every connection of the inner object first, so its Close can no longer reach the lambda of
// a wrapper being destroyed.
TDdeClientConversation::~TDdeClientConversation() { m_conv->disconnect(); }

void TDdeClientConversation::SetLink(const QString &service, const QString &topic) { m_conv->SetLink(service, topic); }

bool TDdeClientConversation::OpenLink() { return m_conv->OpenLink(); }

void TDdeClientConversation::CloseLink() { m_conv->CloseLink(); }

bool TDdeClientConversation::IsOpen() const { return m_conv->Linked(); }

bool TDdeClientConversation::PokeData(const QString &item, const QString &text) { return m_conv->PokeData(item, text); }
