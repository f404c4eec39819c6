#pragma once
// The network task (NuDamTaskStateMachine), run by tmmMain: hold mode while "Edit settings" is
// on, the output list request until the list has arrived, then one step of the field network
// machine per tick. Every exception of a step goes to the program's exception handler.

#include <functional>

class INetworkMachine;
class TKuvMeldLink;
class tKuvTimeMachine;

class TNetworkTask {
public:
    static constexpr int kTickMs = 1;
    // While on hold there is nothing to do but watch the check box: no need to look every 1 ms.
    static constexpr int kHoldTickMs = 50;
    static constexpr int kNuDam = 0;
    static constexpr int kDupline = 1;

    TNetworkTask(TKuvMeldLink &link, INetworkMachine *machine);

    void SetMachine(INetworkMachine *machine) { m_machine = machine; }
    bool Hold() const { return m_hold; }

    // One tick of tmmMain.
    void Step(tKuvTimeMachine *m);

    // What the task asks of the program.
    std::function<bool()> EditSettings; // "Edit settings" checked
    std::function<int()> NetType;
    std::function<void(bool hold)> HoldChanged; // panel, notices, views, settings written
    std::function<void()> TrimLists; // the two lists kept at 1000 lines

private:
    void RunNetwork();

    TKuvMeldLink &m_link;
    INetworkMachine *m_machine;
    bool m_hold = false;
};
