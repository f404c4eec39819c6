#pragma once
// A TCP port on 127.0.0.1 that the operating system reports free at this moment.
#include <QtGlobal>

quint16 FreePort();

// A blocking socket connected to 127.0.0.1:port with Nagle off, for clients that time their own
// replies on a thread of their own; -1 when nothing listens there.
int ConnectLoopbackSocket(quint16 port);
