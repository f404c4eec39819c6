/*
 * Keeps one process-wide DDE link to the debug viewer in a function-local static. OpenDebugLink
 * builds the conversation and its item and stores them only once the link opens, so a null conv
 * means the link is closed. All the other functions do nothing while the link is closed.
 * SendDebugString counts pokes and tells the viewer to clear once the count passes
 * kPokesBeforeClear.
 */
#include "debugi.h"

#include "dde/TDdeClientConv.h"
#include "dde/TDdeClientItem.h"

#include <memory>

namespace {

constexpr int kPokesBeforeClear = 100;
// A viewer that does not answer must not hold up the lines for long; a lost poke does no harm.
constexpr int kPokeTimeoutMs = 1000;

struct DebugLink {
    std::unique_ptr<TDdeClientConv> conv;
    std::unique_ptr<TDdeClientItem> item;
    int pokes = 0;
};

DebugLink &Link()
{
    static DebugLink link;
    return link;
}

} // namespace

bool OpenDebugLink()
{
    DebugLink &link = Link();
    if (link.conv)
        return true;
    auto conv = std::make_unique<TDdeClientConv>();
    conv->setObjectName(QStringLiteral("DdeClientConv1"));
    conv->SetConnectMode(TDataMode::ddeManual);
    conv->SetTimeout(kPokeTimeoutMs);
    conv->SetLink(QStringLiteral("debserv"), QStringLiteral("DebugServerConv"));
    auto item = std::make_unique<TDdeClientItem>();
    item->SetDdeConv(conv.get());
    item->SetDdeItem(QStringLiteral("DebugString"));
    if (!conv->OpenLink())
        return false; // both go again
    link.conv = std::move(conv);
    link.item = std::move(item);
    link.pokes = 0;
    return true;
}

bool DebugLinkOpen() { return Link().conv != nullptr; }

void SendDebugString(const QString &text)
{
    DebugLink &link = Link();
    if (!link.conv)
        return;
    ++link.pokes;
    link.conv->PokeData(QStringLiteral("DebugString"), text); // a failed poke is of no consequence
    // The count reaches 101 before the clear is sent and then restarts from zero.
    if (link.pokes > kPokesBeforeClear) {
        ClearDebugView();
        link.pokes = 0;
    }
}

void ClearDebugView()
{
    DebugLink &link = Link();
    if (link.conv)
        link.conv->ExecuteMacro(QStringLiteral("Clear"), false);
}

void CloseDebugLink()
{
    DebugLink &link = Link();
    // The item is released before the conversation it was attached to.
    link.item.reset();
    if (link.conv)
        link.conv->CloseLink();
    link.conv.reset();
    link.pokes = 0;
}

TDdeClientConv *DdeClientConv1() { return Link().conv.get(); }

TDdeClientItem *DebugStringItem() { return Link().item.get(); }
