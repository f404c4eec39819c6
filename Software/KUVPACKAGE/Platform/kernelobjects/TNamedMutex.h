#pragma once
// Named mutexes inside one program ("KUV_COMM_SYNCHRONISATIE"): every handle opened with the same
// name shares one mutex. As with the kernel's mutexes, the owning thread may take it again and must
// release it as often; a wait gives up after its time-out.

#include <QString>
#include <memory>

class TNamedMutex {
public:
    explicit TNamedMutex(const QString &name); // opens the mutex of that name, creating it when missing
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex &) = delete;
    TNamedMutex &operator=(const TNamedMutex &) = delete;

    bool Wait(int timeoutMs); // true when obtained within the time
    bool Release(); // false when the calling thread does not own it

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    int m_heldByThisHandle = 0; // released when the handle closes: no mutex stays owned by a handle that is gone
};
