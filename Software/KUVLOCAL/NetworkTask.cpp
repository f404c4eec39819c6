#include "NetworkTask.h"

#include "KuvMeldLink.h"
#include "KuvTimeMachine.h"
#include "NetworkHost.h"

#include <algorithm>

TNetworkTask::TNetworkTask(TKuvMeldLink &link, INetworkMachine *machine) : m_link(link), m_machine(machine) { }

void TNetworkTask::Step(tKuvTimeMachine *m)
{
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
        const int type = NetType ? NetType() : kNuDam;
        if (m_machine)
            m_machine->Restart(type == kNuDam ? 1 : 0);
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
    RunNetwork();
}

void TNetworkTask::RunNetwork()
{
    if (!m_machine)
        return;
    const int type = NetType ? NetType() : kNuDam;
    if (type != kNuDam) {
        // The Dupline master has a machine of its own; the NuDam port is given free for it.
        if (m_machine->PortOpen())
            m_machine->ClosePort();
        return;
    }
    if (!m_machine->PortOpen())
        m_machine->OpenPort();
    m_machine->Step();
}
