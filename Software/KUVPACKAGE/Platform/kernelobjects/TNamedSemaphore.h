#pragma once
// The named semaphores the programs use to tell each other that they run ("Kuvmeld", "MeldBestaat",
// "KUVLOCAL_ACTIVE_SEMAPHORE"). Only their existence crosses process boundaries (see TNamedObject);
// nobody waits on them, so the count is this handle's own and only checked against the maximum.

#include "TNamedObject.h"

class TNamedSemaphore {
public:
    // Opens the semaphore, creating it when no process holds it. See IsOpen() / AlreadyExisted().
    TNamedSemaphore(const QString &name, int initialCount, int maximumCount);

    bool IsOpen() const { return m_object.IsOpen(); }
    bool AlreadyExisted() const { return m_object.AlreadyExisted(); }
    // Adds count; false (count unchanged) when that would pass the maximum or the handle is closed.
    bool Release(int count = 1);
    void Close() { m_object.Close(); }

    static bool Exists(const QString &name) { return TNamedObject::Exists(name); }

private:
    TNamedObject m_object;
    int m_count;
    int m_maximum;
};
