/*
 * Keeps one read-only descriptor on /dev/null open in reserve under a single mutex: Open gives it
 * up only when the caller's open fails with EMFILE or ENFILE, tries once more, and Close reopens
 * it.
 */
#include "SpareDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_mutex;
int g_spare = -1;
bool g_reserved = false; // reserved once: from then on the reserve is kept or lent

void reserve()
{
    if (g_spare < 0)
        g_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

namespace SpareDescriptor {

int Open(const std::function<int()> &open)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_reserved) {
        g_reserved = true;
        reserve();
    }
    int fd = open();
    // Any other failure, or a failure with no reserve to give up, is returned unchanged.
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || g_spare < 0)
        return fd;
    ::close(g_spare);
    g_spare = -1;
    fd = open();
    const int error = errno;
    if (fd < 0)
        reserve();
    errno = error;
    return fd;
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_reserved)
        reserve();
}

} // namespace SpareDescriptor
