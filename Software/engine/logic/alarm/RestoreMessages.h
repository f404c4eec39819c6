#pragma once
// What the call-out needs of the restore messages (StatRust.DB), which the alarm processing keeps
// and sends once the alarm is at rest: a new call-out drops those its alarm still has, and each
// serviceman who accepts gets one. TAlarm is the engine's; a test gives its own.

#include <QString>

class TRestoreMessages {
public:
    virtual ~TRestoreMessages() = default;

    virtual void StoreRestoreMessage(int sysNr, int serviceman, int logNr, const QString &text) = 0;
    virtual void DeleteRestoreMessages(int sysNr) = 0;
};
