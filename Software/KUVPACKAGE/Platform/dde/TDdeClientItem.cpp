/*
 * Keeps a client item attached to at most one conversation and keeps its advise link in step:
 * changing either the conversation or the name first unadvises the old pair, then advises the new
 * one. The conversation delivers the server's text through Updated.
 */
#include "TDdeClientItem.h"

#include "TDdeClientConv.h"
#include "TDdeServerItem.h"

TDdeClientItem::TDdeClientItem(QObject *parent) : QObject(parent) { }

// Detaching unadvises the name and unregisters, so the conversation no longer calls into this
// item.
TDdeClientItem::~TDdeClientItem() { SetDdeConv(nullptr); }

void TDdeClientItem::SetDdeConv(TDdeClientConv *conv)
{
    if (m_conv == conv)
        return;
    if (m_conv) {
        if (!m_item.isEmpty())
            m_conv->Unadvise(m_item);
        m_conv->RemoveItem(this);
    }
    m_conv = conv;
    if (m_conv) {
        m_conv->AddItem(this);
        if (!m_item.isEmpty())
            m_conv->Advise(m_item);
    }
}

void TDdeClientItem::SetDdeItem(const QString &item)
{
    if (m_item == item)
        return;
    if (m_conv && !m_item.isEmpty())
        m_conv->Unadvise(m_item);
    m_item = item;
    // The old item's lines are dropped at once; the new text arrives with the server's first
    // Update after Advise.
    m_lines.clear();
    if (m_conv && !m_item.isEmpty())
        m_conv->Advise(m_item);
}

void TDdeClientItem::Updated(const QString &text)
{
    m_lines = DdeTextLines(text);
    emit Change();
}
