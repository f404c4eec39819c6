#pragma once
// A longer wait for another program's write, for as long as this object lives. A program whose
// machines wait briefly and try their step again at the next tick still has work that must not be
// refused (an alarm taken in, the number it gets): that work waits out another program's short
// write instead. Nested waits keep the longest; the program's own wait comes back at the end.
#include "TableStore.h"

class TBusyWait {
public:
    TBusyWait(TDatabase &db, int milliseconds) : m_db(db), m_previous(db.busyTimeout())
    {
        if (milliseconds > m_previous)
            m_db.setBusyTimeout(milliseconds);
    }
    ~TBusyWait()
    {
        if (m_db.busyTimeout() == m_previous)
            return;
        try {
            m_db.setBusyTimeout(m_previous);
        } catch (...) {
            // Only a connection without a handle can refuse; the next connection takes the value.
        }
    }
    TBusyWait(const TBusyWait &) = delete;
    TBusyWait &operator=(const TBusyWait &) = delete;

private:
    TDatabase &m_db;
    int m_previous;
};
