#pragma once
// An alarm processing that keeps what it is given: the messages (answered with alarmAnswer, and
// shown to onAlarm first), the acceptances (answered with acceptAnswer), the closed alarms and
// released outputs; logbook numbers count up from logNumbers.
#include "AlarmProcessing.h"

#include <QList>
#include <QStringList>

#include <functional>

class TFakeAlarmProcessing : public TAlarmProcessing {
public:
    int ProcessAlarm(const QString &message) override
    {
        alarms << message;
        if (onAlarm)
            onAlarm(message);
        return alarmAnswer;
    }
    int LastLogNumber() const override { return logNumbers; }
    int NextLogNumber() override { return ++logNumbers; }
    bool AcceptCall(const QString &text) override
    {
        acceptances << text;
        return acceptAnswer;
    }
    void CloseAlarm(int alarmNumber) override { closed << alarmNumber; }
    void ReleaseAlarmOutput(int alarmNumber) override { released << alarmNumber; }

    QStringList alarms, acceptances;
    QList<int> closed, released;
    std::function<void(const QString &message)> onAlarm;
    int alarmAnswer = 1;
    bool acceptAnswer = true;
    int logNumbers = 100;
};
