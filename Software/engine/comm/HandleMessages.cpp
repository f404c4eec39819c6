#include "HandleMessages.h"

#include "KuvClock.h"

#include <QEventLoop>
#include <QTimer>

namespace {
// How often the condition and the clock are looked at while nothing else happens.
constexpr int kPollMs = 20;
} // namespace

bool HandleMessagesUntil(int milliseconds, const std::function<bool()> &done)
{
    const QDateTime until = UtcNow().addMSecs(milliseconds);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done && done()) {
            held = true;
            loop.quit();
        } else if (UtcNow() >= until) {
            loop.quit();
        }
    });
    if (done && done())
        return true;
    poll.start();
    loop.exec();
    return held;
}
