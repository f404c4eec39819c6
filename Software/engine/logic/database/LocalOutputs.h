#pragma once
// The outputs of the local interfaces (Outputs.DB) that alarms hold: each alarm with a local alarm
// raises the State counter of the outputs at its address when its status row is made, and lowers it
// once when its hold ends. The data module keeps the counters (TKuvData); a test gives its own.

#include <QString>

class TLocalOutputs {
public:
    virtual ~TLocalOutputs() = default;

    // Raise or lower the State counter of the outputs at an address of a local interface.
    virtual void OutputActivate(int localId, const QString &address) = 0;
    virtual void OutputRelease(int localId, const QString &address) = 0;
};
