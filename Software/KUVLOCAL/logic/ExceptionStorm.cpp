#include "ExceptionStorm.h"

#include "KuvClock.h"

bool TExceptionStorm::Count(bool exempt)
{
    const QDateTime now = UtcNow();
    bool end = false;
    ++m_count;
    if (m_count > kLimit && !exempt) {
        // A previous time in the future (the clock was set back) counts as long ago: only two
        // exceptions seen to follow each other closely make a storm.
        const qint64 gap = m_last.isValid() ? m_last.msecsTo(now) : qint64(kStormMs);
        if (gap >= 0 && gap < kStormMs)
            end = true;
        else
            m_count = 0;
    }
    m_last = now;
    return end;
}

void TExceptionStorm::Reset()
{
    m_count = 0;
    m_last = QDateTime();
}
