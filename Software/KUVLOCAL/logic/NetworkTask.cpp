#include "NetworkTask.h"

#include "KuvMeldLink.h"
#include "KuvTimeMachine.h"
#include "NetworkHost.h"

#include <algorithm>

TNetworkTask::TNetworkTask(TKuvMeldLink &link, INetworkMachine *machine) : m_link(link), m_machine(machine) { }

void TNetworkTask::Wake()
{
    if (m_timer)
        m_timer->Wake();
}

void TNetworkTask::Step(tKuvTimeMachine *m)
{
    m_timer = m;
    const bool edit = EditSettings && EditSettings();
    if (edit) {
        if (!m_hold) {
            m_hold = true;
            if (HoldChanged)
                HoldChanged(true);
        }
        m->SetInterval(kHoldTickMs);
        return;
    }
    if (m_hold) {
        m_hold = false;
        m_noNetworkSaid = -1; // leaving hold mode clears the status line, so it is said again
        const int type = NetType ? NetType() : kNuDam;
        if (type == kNuDam && m_machine)
            m_machine->Restart(1);
        else if (type == kDupline && m_dupline)
            m_dupline->Restart(0);
        if (HoldChanged)
            HoldChanged(false);
    }
    if (m_link.OutputListRequested()) {
        // The machine waits for the output list; the request repeats every 4 s by the clock.
        m->SetInterval(std::max(kTickMs, m_link.RequestOutputList()));
        return;
    }
    m->SetInterval(kTickMs);
    if (TrimLists)
        TrimLists();
    RunNetwork(m);
}

void TNetworkTask::RunNetwork(tKuvTimeMachine *m)
{
    const int type = NetType ? NetType() : kNuDam;
    if (type == kDupline && m_dupline) {
        m_noNetworkSaid = -1;
        // Back from NuDam, which closed the master link: the machine arms the link again.
        if (m_lastType != -1 && m_lastType != kDupline)
            m_dupline->Restart(0);
        m_lastType = type;
        // The NuDam port and the master link may be the same serial port: the one is closed, and
        // given a moment, before the other is opened.
        if (m_machine && m_machine->PortOpen()) {
            m_machine->ClosePort();
            m->Rest(kPortHandOverMs);
            return;
        }
        m_dupline->Step();
        RestUntilDue(m, m_dupline);
        return;
    }
    if (type != kNuDam) {
        // No machine of this program drives that network; the NuDam port is given free for it.
        // Here there is nothing to do but say so and watch the network type.
        if (m_machine && m_machine->PortOpen())
            m_machine->ClosePort();
        if (m_noNetworkSaid != type && NoNetwork)
            NoNetwork(type);
        m_noNetworkSaid = type;
        m->SetInterval(kHoldTickMs);
        return;
    }
    m_noNetworkSaid = -1;
    m_lastType = type;
    // The Dupline driver leaves the port to NuDam; closing a closed link is no error.
    if (m_dupline)
        m_dupline->ClosePort();
    if (!m_machine)
        return;
    if (!m_machine->PortOpen())
        m_machine->OpenPort();
    m_machine->Step();
    RestUntilDue(m, m_machine);
}

void TNetworkTask::RestUntilDue(tKuvTimeMachine *m, INetworkMachine *machine)
{
    int due = machine->NextDueMs();
    // The Dupline machine retries its own link at its own pace (every 5 s in state 1); the NuDam
    // port is tried again here.
    if (machine == m_machine && !machine->PortOpen())
        due = due == INetworkMachine::kUntilWoken ? kPortRetryMs : std::min(due, kPortRetryMs);
    if (due == INetworkMachine::kUntilWoken)
        m->Rest();
    else if (due > kTickMs)
        m->Rest(due);
    else if (due == 0)
        m->Rest(0); // the next state at the next pass of the event loop, without a sleep
}
