#include "HandleMessages.h"

#include "ClockSource.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
// How often the clock is read again while no event arrives.
constexpr int kPollMs = 10;
} // namespace

bool WaitHandlingMessages(qint64 ms, const std::function<bool()> &done)
{
    const QDateTime deadline = CurrentClock().utcNow().addMSecs(ms);
    QTimer poll; // wakes the loop so that the deadline is seen without any other event
    poll.start(kPollMs);
    QEventLoop loop;
    for (;;) {
        if (done && done())
            return true;
        if (CurrentClock().utcNow() >= deadline)
            return !done;
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
