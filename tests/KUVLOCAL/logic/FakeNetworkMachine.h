#pragma once
// A field network machine that only notes what the network task asks of it.

#include "NetworkHost.h"

#include <QList>

#include <functional>

class TFakeNetworkMachine : public INetworkMachine {
public:
    void Restart(int state) override
    {
        restarts.append(state);
        state_ = state;
    }
    void Prepare() override { ++prepared; }
    void Step() override
    {
        ++steps;
        if (onStep)
            onStep();
    }
    bool PortOpen() const override { return portOpen; }
    bool OpenPort() override
    {
        ++opens;
        portOpen = opensSucceed;
        return portOpen;
    }
    void ClosePort() override
    {
        ++closes;
        portOpen = false;
    }
    void SetDtr(bool on) override { dtr.append(on); }
    int State() const override { return state_; }
    int prepared = 0;
    int NextDueMs() const override { return nextDue; }
    void UpdateModuleInputs(int address, int model, const QString &values, qint64 data) override
    {
        inputUpdates.append({address, model, values, data});
    }

    struct InputUpdate {
        int address;
        int model;
        QString values;
        qint64 data;
        bool operator==(const InputUpdate &) const = default;
    };
    QList<InputUpdate> inputUpdates;

    QList<int> restarts;
    QList<bool> dtr;
    int steps = 0;
    int opens = 0;
    int closes = 0;
    bool portOpen = false;
    bool opensSucceed = true;
    int nextDue = 0; // what the machine tells the task after its step
    std::function<void()> onStep; // may throw, as a failing step does

private:
    int state_ = -1;
};
