#pragma once
// The network task (NuDamTaskStateMachine), run by tmmMain: hold mode while "Edit settings" is
// on, the output list request until the list has arrived, then one step of the field network
// machine per tick. Every exception of a step goes to the program's exception handler.
//
// Each tick runs one state, and the window's events are handled between any two. A state due at
// once follows at the next pass of the event loop: a sleep of a millisecond between the states of
// a module's poll costs the system more than the states themselves. While the machine waits (for
// an answer, a pause, a time-out) the task rests until the wait is over or the program wakes it
// (Wake: the port received bytes, a search was asked, a setting changed), so an answer is taken as
// soon as it comes and no wait ends later than the machine's own clock says. A step that fails
// leaves the 1 ms tick, so a step failing again and again does not run at full speed.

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
    // A port that cannot be opened is tried again at this pace (rather than every millisecond).
    static constexpr int kPortRetryMs = 100;

    TNetworkTask(TKuvMeldLink &link, INetworkMachine *machine);

    // When Dupline comes after NuDam, the NuDam port is closed and the master link left this long
    // before the Dupline machine runs.
    static constexpr int kPortHandOverMs = 2000;

    // The NuDam machine, and the Dupline machine (none: the network cannot run here).
    void SetMachine(INetworkMachine *machine) { m_machine = machine; }
    void SetDuplineMachine(INetworkMachine *machine) { m_dupline = machine; }
    bool Hold() const { return m_hold; }

    // One tick of tmmMain.
    void Step(tKuvTimeMachine *m);
    // Something the task may be resting for has happened: its next tick comes at once.
    void Wake();

    // What the task asks of the program.
    std::function<bool()> EditSettings; // "Edit settings" checked
    std::function<int()> NetType;
    std::function<void(bool hold)> HoldChanged; // panel, notices, views, settings written
    std::function<void()> TrimLists; // the two lists kept at 1000 lines
    // The network type names a network that cannot run here: said once each time the task comes
    // to it (at the start, after a change of the type, after hold mode).
    std::function<void(int type)> NoNetwork;

private:
    void RunNetwork(tKuvTimeMachine *m);
    void RestUntilDue(tKuvTimeMachine *m, INetworkMachine *machine);

    TKuvMeldLink &m_link;
    INetworkMachine *m_machine;
    INetworkMachine *m_dupline = nullptr;
    tKuvTimeMachine *m_timer = nullptr; // the one that runs the task, known from its first tick
    bool m_hold = false;
    int m_noNetworkSaid = -1; // the type last said to be unable to run; -1 none
    int m_lastType = -1; // the network last run (NuDam or Dupline); -1 none yet
};
