#pragma once
// The e-mail notification as the alarm processing, the call-out and the alarm form's timers see
// it: it keeps each mail record asked for ("logNr,kind,profile") and counts the settings read and
// the fault flag cleared.
#include "MailNotification.h"

#include <QStringList>

class TFakeMailNotification : public TMailNotification {
public:
    void UpdateMailLog(int logNr, int kind, int profile) override
    {
        records << QStringLiteral("%1,%2,%3").arg(logNr).arg(kind).arg(profile);
    }
    void LoadMailSettings() override { ++loads; }
    void ClearMailFault() override { ++faultClears; }

    QStringList records;
    int loads = 0;
    int faultClears = 0;
};
