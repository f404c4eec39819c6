/*
 * Pairs a TNamedObject, which other processes can see, with a count kept only in this handle.
 */
#include "TNamedSemaphore.h"

TNamedSemaphore::TNamedSemaphore(const QString &name, int initialCount, int maximumCount)
    : m_object(name), m_count(initialCount), m_maximum(maximumCount)
{ }

bool TNamedSemaphore::Release(int count)
{
    // Comparing with m_maximum - count never forms the sum; e.g. with count 3 and maximum 5,
    // Release(2) passes and Release(3) fails.
    if (!IsOpen() || count < 1 || m_count > m_maximum - count)
        return false;
    m_count += count;
    return true;
}
