#pragma once
// What the machines that receive alarms need of the alarm processing: the channel machines, the
// hub's open interface, the mail machine, the call-out and the printer's system alarm hand their
// messages in here and take the numbers out. TAlarm is the engine's; a test gives its own, so a
// machine is never built without one. It lives in the lowest layer because the printer's system
// alarm, below the alarm processing, raises its alarm through it.

#include <QString>

class TAlarmProcessing {
public:
    virtual ~TAlarmProcessing() = default;

    // One alarm message: 1 handled (OK), 0 rejected (NAK).
    virtual int ProcessAlarm(const QString &message) = 0;
    // The logbook sequence number of the alarm numbered last; a new logbook sequence number.
    virtual int LastLogNumber() const = 0;
    virtual int NextLogNumber() = 0;
    // A serviceman's acceptance (serviceman and alarm number, two digits each); true when accepted.
    virtual bool AcceptCall(const QString &text) = 0;
    // Ends an alarm's call-out; ends its hold on its local output.
    virtual void CloseAlarm(int alarmNumber) = 0;
    virtual void ReleaseAlarmOutput(int alarmNumber) = 0;
};
