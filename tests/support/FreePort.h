#pragma once
// A TCP port on 127.0.0.1 that the operating system reports free at this moment.
#include <QtGlobal>

quint16 FreePort();
