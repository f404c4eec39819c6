/*
 * Gives every TNamedMutex handle opened with the same name in this process one shared recursive
 * timed mutex, found through a registry of weak pointers keyed by name. Shared records the owning
 * thread and the nesting depth, so Release can refuse a thread that does not own the mutex. Each
 * handle counts its own holds, so its destructor can give them back.
 */
#include "TNamedMutex.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

struct TNamedMutex::Shared {
    std::recursive_timed_mutex mutex;
    std::mutex stateLock;
    std::thread::id owner;
    int depth = 0;
};

namespace {

std::mutex g_registryLock;
std::map<QString, std::weak_ptr<TNamedMutex::Shared>> g_registry;

} // namespace

TNamedMutex::TNamedMutex(const QString &name)
{
    std::lock_guard<std::mutex> guard(g_registryLock);
    // The slot holds a weak pointer: a name's Shared lives while any handle holds it, and an
    // expired slot gets a new mutex.
    std::weak_ptr<Shared> &slot = g_registry[name];
    m_shared = slot.lock();
    if (!m_shared) {
        m_shared = std::make_shared<Shared>();
        slot = m_shared;
    }
}

TNamedMutex::~TNamedMutex()
{
    // Releases until this handle's count reaches zero, and stops early when Release fails, e.g. on
    // a thread that does not own the mutex.
    while (m_heldByThisHandle > 0 && Release()) {
    }
}

bool TNamedMutex::Wait(int timeoutMs)
{
    // A negative time-out means one try without waiting.
    if (!m_shared->mutex.try_lock_for(std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)))
        return false;
    std::lock_guard<std::mutex> guard(m_shared->stateLock);
    m_shared->owner = std::this_thread::get_id();
    ++m_shared->depth;
    ++m_heldByThisHandle;
    return true;
}

bool TNamedMutex::Release()
{
    {
        std::lock_guard<std::mutex> guard(m_shared->stateLock);
        if (m_shared->depth == 0 || m_shared->owner != std::this_thread::get_id())
            return false;
        // Ownership ends only with the last nested hold; two Waits need two Releases.
        if (--m_shared->depth == 0)
            m_shared->owner = std::thread::id();
        if (m_heldByThisHandle > 0)
            --m_heldByThisHandle;
    }
    m_shared->mutex.unlock();
    return true;
}
