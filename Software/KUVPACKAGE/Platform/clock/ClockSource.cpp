#include "ClockSource.h"

#include <atomic>

namespace {

class TSystemClock final : public ClockSource {
public:
    QDateTime utcNow() const override { return QDateTime::currentDateTimeUtc(); }

    QDateTime localNow() const override
    {
        // One reading, then the zone is dropped: the value is the wall clock as shown locally.
        const QDateTime local = QDateTime::currentDateTime();
        return QDateTime(local.date(), local.time(), Qt::UTC);
    }
};

TSystemClock systemClock;
std::atomic<ClockSource *> installed{nullptr};

} // namespace

ClockSource &SystemClock() { return systemClock; }

ClockSource &CurrentClock()
{
    ClockSource *source = installed.load(std::memory_order_acquire);
    return source ? *source : systemClock;
}

ClockSource *SetClockSource(ClockSource *source)
{
    if (source == &systemClock)
        source = nullptr;
    return installed.exchange(source, std::memory_order_acq_rel);
}
