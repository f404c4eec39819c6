#pragma once
// The outputs' hold counters as the alarm processing sees them: it keeps each output raised and
// released ("localId:address").
#include "LocalOutputs.h"

#include <QStringList>

class TFakeLocalOutputs : public TLocalOutputs {
public:
    void OutputActivate(int localId, const QString &address) override
    {
        activated << QStringLiteral("%1:%2").arg(localId).arg(address);
    }
    void OutputRelease(int localId, const QString &address) override
    {
        released << QStringLiteral("%1:%2").arg(localId).arg(address);
    }

    QStringList activated, released;
};
