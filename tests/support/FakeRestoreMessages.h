#pragma once
// The restore messages as the call-out sees them: it keeps each one stored
// ("sysNr/serviceman/logNr") and counts the alarms whose messages were dropped.
#include "RestoreMessages.h"

#include <QStringList>

class TFakeRestoreMessages : public TRestoreMessages {
public:
    void StoreRestoreMessage(int sysNr, int serviceman, int logNr, const QString &) override
    {
        stored << QStringLiteral("%1/%2/%3").arg(sysNr).arg(serviceman).arg(logNr);
    }
    void DeleteRestoreMessages(int) override { ++deletes; }

    QStringList stored;
    int deletes = 0;
};
