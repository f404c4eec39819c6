#pragma once
// What the hub needs of a line-interface channel machine: the machines themselves derive from
// this, so the hub starts, routes to, supervises and stops them without knowing their steps.

#include "StateM.h"

class TChannelMachine : public TStatemachine {
    Q_OBJECT
public:
    static constexpr int kIdBase = 10; // channel c runs as machine c + 10

    using TStatemachine::TStatemachine;

    // index: the machine's place in the hub's list; channel: 1 to 10.
    virtual void Init(int index, int channel) = 0;
    virtual int Channel() const = 0;
    // Gives back what the channel holds (its jobs, its device) before the machine is stopped.
    virtual void ReleaseChannelResources() = 0;
    // True once the machine has reached its stopped state (46) and does nothing more.
    virtual bool InStoppedState() const = 0;
};
