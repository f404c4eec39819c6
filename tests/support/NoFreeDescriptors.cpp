/*
 * Lowers the soft descriptor limit to the highest open descriptor plus 16, then opens /dev/null
 * until an open fails. Release closes those descriptors and puts back the saved limit.
 */
#include "NoFreeDescriptors.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr rlim_t kHeadroom = 16;

// The highest descriptor open now.
int HighestOpen()
{
    int highest = 2;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        highest = qMax(highest, name.toInt());
    return highest;
}
} // namespace

NoFreeDescriptors::NoFreeDescriptors()
{
    if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
        return;
    rlimit lowered = m_saved;
    lowered.rlim_cur = rlim_t(HighestOpen()) + kHeadroom;
    // A current limit already below that is left alone, so the constructor never raises it.
    if (lowered.rlim_cur > m_saved.rlim_cur || ::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
        return;
    m_lowered = true;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // Only EMFILE shows that every descriptor was taken; any other error leaves Taken()
            // false.
            m_taken = errno == EMFILE;
            return;
        }
        m_fds.push_back(fd);
    }
}

void NoFreeDescriptors::Release()
{
    for (const int fd : m_fds)
        ::close(fd);
    m_fds.clear();
    if (m_lowered)
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    m_lowered = false;
}
