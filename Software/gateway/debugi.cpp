/*
 * Keeps one process-wide debug link in a function-local static: a transport is installed, opening
 * succeeds once that transport opens, lines are poked only while open, and closing resets the
 * state.
 */
#include "debugi.h"

namespace {

constexpr int kPokesBeforeClear = 100;

struct DebugLink {
    std::unique_ptr<TDebugLinkTransport> transport;
    bool open = false;
    int pokes = 0;
};

DebugLink &Link()
{
    static DebugLink link;
    return link;
}

}  // namespace

void SetDebugLinkTransport(std::unique_ptr<TDebugLinkTransport> transport)
{
    // The old transport is closed before it is replaced and destroyed.
    CloseDebugLink();
    Link().transport = std::move(transport);
}

bool OpenDebugLink()
{
    DebugLink &link = Link();
    if (link.open)
        return true;
    if (!link.transport || !link.transport->Open(QStringLiteral("debserv"), QStringLiteral("DebugServerConv")))
        return false;
    link.open = true;
    link.pokes = 0;
    return true;
}

bool DebugLinkOpen() { return Link().open; }

void SendDebugString(const QString &text)
{
    DebugLink &link = Link();
    if (!link.open)
        return;
    ++link.pokes;
    link.transport->Poke(QStringLiteral("DebugString"), text);  // a lost poke is of no consequence
    // The 101st poke after opening or a clear sends the clear macro, then counting starts over.
    if (link.pokes > kPokesBeforeClear) {
        ClearDebugView();
        link.pokes = 0;
    }
}

void ClearDebugView()
{
    DebugLink &link = Link();
    if (link.open)
        link.transport->ExecuteMacro(QStringLiteral("Clear"));
}

void CloseDebugLink()
{
    DebugLink &link = Link();
    if (link.open && link.transport)
        link.transport->Close();
    link.open = false;
    link.pokes = 0;
}
