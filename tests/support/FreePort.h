#pragma once
// A TCP port on 127.0.0.1 that can be listened on at this moment, outside the range the system gives
// to outgoing connections, and never handed out twice in one process.
#include <QtGlobal>

quint16 FreePort();

// The system's range of ports for outgoing connections.
struct EphemeralRange {
    quint16 low;
    quint16 high;
};
EphemeralRange EphemeralPorts();

// A blocking socket connected to 127.0.0.1:port with Nagle off, for clients that time their own
// replies on a thread of their own; -1 when nothing listens there.
int ConnectLoopbackSocket(quint16 port);
