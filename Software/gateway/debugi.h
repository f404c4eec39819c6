#pragma once
// The optional debug link of the gateway: every line read from a port is poked to an outside
// debug viewer (service "debserv", topic "DebugServerConv", item "DebugString"), which is told to
// clear its view after every 101 pokes.
//
// The conversation goes through a transport that the program installs; without one (no DDE layer
// in this build) the link cannot be opened and the program runs without it.

#include <QString>

#include <memory>

class TDebugLinkTransport {
public:
    virtual ~TDebugLinkTransport() = default;
    virtual bool Open(const QString &service, const QString &topic) = 0;
    virtual bool Poke(const QString &item, const QString &text) = 0;
    virtual bool ExecuteMacro(const QString &macro) = 0;
    virtual void Close() = 0;
};

// Installs the transport of later OpenDebugLink calls (nullptr: none).
void SetDebugLinkTransport(std::unique_ptr<TDebugLinkTransport> transport);

// False, with the link left closed, when the viewer cannot be reached.
bool OpenDebugLink();
bool DebugLinkOpen();
void SendDebugString(const QString &text);
void ClearDebugView();
// The clean-up at the end of the program.
void CloseDebugLink();
