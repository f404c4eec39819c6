#pragma once
// The optional debug link of the gateway: a DDE client conversation with an outside debug viewer
// (service "debserv", topic "DebugServerConv") to whose item "DebugString" every line read from a
// port is poked; the viewer is told to clear its view ("Clear") after every 101 pokes.

#include <QString>

class TDdeClientConv;
class TDdeClientItem;

// False, with the link left closed, when the viewer cannot be reached.
bool OpenDebugLink();
bool DebugLinkOpen();
void SendDebugString(const QString &text);
void ClearDebugView();
// The clean-up at the end of the program.
void CloseDebugLink();

// The conversation and its item while the link is open (nullptr otherwise).
TDdeClientConv *DdeClientConv1();
TDdeClientItem *DebugStringItem();
