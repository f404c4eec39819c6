/*
 * Sends state messages to systemd through sd_notify and derives the keep-alive period.
 */
#include "ServiceNotify.h"

#include <systemd/sd-daemon.h>

void ServiceReady() { sd_notify(0, "READY=1"); }

void ServiceStopping() { sd_notify(0, "STOPPING=1"); }

void ServiceAlive() { sd_notify(0, "WATCHDOG=1"); }

int ServiceAliveIntervalMs()
{
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return 0;
    // Microseconds divided by 1000 give ms and by 2 give half, so 30000000 gives 15000.
    const uint64_t half = usec / 2000;
    return half < 1 ? 1 : int(half);
}
