#pragma once
// An alarm processing that keeps what it is given: the messages (answered with alarmAnswer), the
// acceptances, the closed alarms and released outputs; logbook numbers count up from logNumbers.
#include "AlarmProcessing.h"

#include <QList>
#include <QStringList>

class TFakeAlarmProcessing : public TAlarmProcessing {
public:
    int ProcessAlarm(const QString &message) override
    {
        alarms << message;
        return alarmAnswer;
    }
    int LastLogNumber() const override { return logNumbers; }
    int NextLogNumber() override { return ++logNumbers; }
    bool AcceptCall(const QString &text) override
    {
        acceptances << text;
        return true;
    }
    void CloseAlarm(int alarmNumber) override { closed << alarmNumber; }
    void ReleaseAlarmOutput(int alarmNumber) override { released << alarmNumber; }

    QStringList alarms, acceptances;
    QList<int> closed, released;
    int alarmAnswer = 1;
    int logNumbers = 100;
};
