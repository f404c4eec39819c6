#include "ExactWake.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

itimerspec Once(std::chrono::nanoseconds after)
{
    // An all-zero time would disarm the timer: a moment already past fires at once instead.
    const auto ns = std::max<std::chrono::nanoseconds::rep>(after.count(), 1);
    itimerspec when{};
    when.it_value.tv_sec = time_t(ns / 1000000000);
    when.it_value.tv_nsec = long(ns % 1000000000);
    return when;
}

} // namespace

TExactWake::TExactWake(QObject *parent)
    : QObject(parent), m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TExactWake::Readable);
}

TExactWake::~TExactWake()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void TExactWake::Start(std::chrono::nanoseconds after)
{
    if (m_fd < 0)
        return;
    const itimerspec when = Once(after);
    m_set = ::timerfd_settime(m_fd, 0, &when, nullptr) == 0;
}

void TExactWake::Stop()
{
    // Once its expiry is read the timer is off already: a stop after each tick costs nothing.
    if (!m_set)
        return;
    m_set = false;
    // Setting the timer also forgets an expiry nobody has read yet.
    const itimerspec off{};
    ::timerfd_settime(m_fd, 0, &off, nullptr);
}

bool TExactWake::IsArmed() const { return Remaining().count() > 0; }

std::chrono::nanoseconds TExactWake::Remaining() const
{
    itimerspec now{};
    if (m_fd < 0 || ::timerfd_gettime(m_fd, &now) != 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::seconds(now.it_value.tv_sec) + std::chrono::nanoseconds(now.it_value.tv_nsec);
}

void TExactWake::Readable()
{
    std::uint64_t expiries = 0;
    if (::read(m_fd, &expiries, sizeof expiries) != sizeof expiries)
        return; // re-armed or stopped since it expired
    m_set = false;
    emit expired();
}
