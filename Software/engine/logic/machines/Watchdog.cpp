#include "Watchdog.h"

#include "KuvClock.h"
#include "TvxTimer.h"
#include "logging.h"

#include <algorithm>

TWatchdog::TWatchdog(TKuvComm *comm, int deadlinePeriodMs, QObject *parent)
    : QObject(parent), m_comm(comm), m_countTimer(std::make_unique<TTvxTimer>()),
      m_deadlineTimer(std::make_unique<TTvxTimer>())
{
    m_countTimer->SetPriority(QThread::HighestPriority);
    m_countTimer->OnTimer = [this](TTvxTimer *) { CountTick(); };
    m_countTimer->SetInterval(kCountPeriodMs);
    m_deadlineTimer->SetPriority(QThread::HighPriority);
    m_deadlineTimer->OnTimer = [this](TTvxTimer *) { DeadlineTick(); };
    m_deadlineTimer->SetInterval(deadlinePeriodMs);
    m_countTimer->Enable();
    m_deadlineTimer->Enable();
}

TWatchdog::~TWatchdog()
{
    m_countTimer->Disable();
    m_deadlineTimer->Disable();
    // The timers go before the machine list their ticks walk.
    m_countTimer.reset();
    m_deadlineTimer.reset();
}

TWatchdog::Entry *TWatchdog::Find(int id)
{
    for (Entry &e : m_machines)
        if (e.machine && e.id == id)
            return &e;
    return nullptr;
}

const TWatchdog::Entry *TWatchdog::Find(int id) const { return const_cast<TWatchdog *>(this)->Find(id); }

void TWatchdog::RegisterMachine(TStatemachine *machine, int startCount)
{
    if (!machine)
        return;
    Entry e;
    e.machine = machine;
    e.id = machine->Id();
    e.count = startCount;
    m_machines.push_back(e);
    if (m_deadlineResting) {
        m_deadlineResting = false;
        m_deadlineTimer->Enable(); // its first tick wakes the machine, as "next tick" asks
    }
    deadlineTickWithin(0);
}

void TWatchdog::UnregisterMachine(int id)
{
    const auto it =
        std::find_if(m_machines.begin(), m_machines.end(), [id](const Entry &e) { return e.machine && e.id == id; });
    if (it != m_machines.end())
        m_machines.erase(it);
}

void TWatchdog::SetWatchCount(int id, int count)
{
    if (Entry *e = Find(id))
        e->count = count;
}

void TWatchdog::SetWakeTime(int id, int ms)
{
    if (Entry *e = Find(id)) {
        e->deadline = UtcNow().addMSecs(ms);
        e->lastSleepMs = ms;
        deadlineTickWithin(ms);
    }
}

void TWatchdog::deadlineTickWithin(qint64 ms)
{
    // A timer that is not armed is inside its tick (which aims its next one itself), resting
    // without machines, or stopped by its owner.
    const int left = m_deadlineTimer->RemainingTime();
    const qint64 wanted = std::max<qint64>(ms, m_deadlineTimer->Interval());
    if (left >= 0 && left > wanted)
        m_deadlineTimer->SetNextDelay(int(wanted));
}

qint64 TWatchdog::msToEarliestDeadline(const QDateTime &now) const
{
    qint64 earliest = std::max(kLongestDeadlineSleepMs, m_deadlineTimer->Interval());
    for (const Entry &e : m_machines) {
        if (!e.machine)
            continue;
        if (!e.deadline.isValid())
            return 0;
        earliest = std::min(earliest, now.msecsTo(e.deadline));
    }
    return std::max<qint64>(earliest, 0);
}

int TWatchdog::WatchCount(int id) const
{
    const Entry *e = Find(id);
    return e ? e->count : kDisarmed;
}

void TWatchdog::DropFreedMachines()
{
    std::erase_if(m_machines, [](const Entry &e) { return e.machine.isNull(); });
}

void TWatchdog::DeadlineTick()
{
    DropFreedMachines();
    if (m_machines.empty() && m_deadlineTimer->Enabled()) {
        // A tick over an empty list does nothing, a hundred times a second on an engine without
        // channel machines: the timer rests until a machine registers.
        m_deadlineTimer->Disable();
        m_deadlineResting = true;
        return;
    }
    const QDateTime now = UtcNow();
    bool woke = false;
    for (Entry &e : m_machines) {
        const bool due = !e.deadline.isValid() || now >= e.deadline || now.msecsTo(e.deadline) > kClockSetBackMs;
        if (!due)
            continue;
        // Waking only queues the machine's next step, so the list stays as it is.
        e.machine->WakeOnDeadline();
        e.deadline = QDateTime();
        e.lastSleepMs = 0;
        woke = true;
    }
    // Ticks before the earliest deadline would find nothing due. The machines woken now set their
    // next deadlines in their steps, which run after this tick: the timer is aimed after them.
    if (woke)
        aimDeadlineTimerAfterSteps();
    else
        aimDeadlineTimer(now);
}

void TWatchdog::aimDeadlineTimer(const QDateTime &now)
{
    m_deadlineTimer->SetNextDelay(int(std::max<qint64>(msToEarliestDeadline(now), m_deadlineTimer->Interval())));
}

void TWatchdog::aimDeadlineTimerAfterSteps()
{
    if (m_aimQueued)
        return;
    m_aimQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_aimQueued = false;
            // Not armed: resting, stopped by its owner, or inside its tick, which aims it itself.
            if (m_deadlineTimer->Armed())
                aimDeadlineTimer(UtcNow());
        },
        Qt::QueuedConnection);
}

void TWatchdog::CountTick()
{
    DropFreedMachines();
    // By index and by pointer: the fail event may change the list.
    for (size_t i = 0; i < m_machines.size(); ++i) {
        const QPointer<TStatemachine> machine = m_machines[i].machine;
        const int c = m_machines[i].count;
        if (c > kDisarmed)
            m_machines[i].count = c - 1;
        if (!machine)
            continue;
        if (c <= 0 && c >= kLastCountOut)
            machine->WakeOnCountOut();
        if (c == kFailCount)
            KillThemAll(machine);
    }
}

QString TWatchdog::MachineName(const TStatemachine *machine)
{
    if (!machine)
        return QStringLiteral("unknown");
    QString name = machine->ClassName();
    if (machine->Tag() > 0)
        name += QStringLiteral("(%1)").arg(machine->Tag());
    return name;
}

void TWatchdog::KillThemAll(TStatemachine *failed)
{
    m_countTimer->Disable();
    try {
        // The machine whose count ran out, not whichever was registered last.
        m_failedMachine = MachineName(failed);
        LogDebug(QStringLiteral("Watchdog Failed: ") + m_failedMachine, 0,
                 QString::fromLatin1(metaObject()->className()));
    } catch (...) {
        LogDebug(QStringLiteral("KillThemAll() Failed! "));
    }
    // The restart comes at the next second whatever the fail event does.
    m_countTimer->OnTimer = [this](TTvxTimer *) { RestartTick(); };
    m_countTimer->Enable();
    runEvent(OnFail, QStringLiteral("fail"));
}

void TWatchdog::RestartTick()
{
    m_countTimer->Disable();
    // Counting goes on whatever the restart event does.
    m_countTimer->OnTimer = [this](TTvxTimer *) { CountTick(); };
    m_countTimer->Enable();
    runEvent(OnRestart, QStringLiteral("restart"));
}

void TWatchdog::runEvent(const TWatchdogEvent &event, const QString &name)
{
    if (!event)
        return;
    try {
        event();
    } catch (const std::exception &e) {
        LogDebug(QStringLiteral("Watchdog ") + name + QStringLiteral(" event failed: ") + QString::fromUtf8(e.what()),
                 0, QString::fromLatin1(metaObject()->className()));
    }
}
