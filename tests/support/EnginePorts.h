#pragma once
// The engine's ports in its shared settings file ("KUVLOCAL.INI"), set to free ones before it
// starts: the open interface it listens on and the gateway link it reaches. A test's engine so
// never takes the port of a real engine on the machine, nor that of a test running beside it.
#include <QString>
#include <QtGlobal>

struct EnginePorts {
    quint16 oi = 0; // "OIPort"
    quint16 link = 0; // "IntPort"
};

// Writes two distinct free ports into "KUVLOCAL.INI" of the data directory and keeps its other
// settings; both are zero when the file could not be written.
EnginePorts WriteFreeEnginePorts(const QString &dataDir);
