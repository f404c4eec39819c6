#pragma once
// Another program in the middle of a write on a database directory: a connection of its own that
// holds the database's write lock from construction until Release() or its end.
#include <QString>

struct sqlite3;

class HeldWriteLock {
public:
    explicit HeldWriteLock(const QString &directory);
    ~HeldWriteLock();
    HeldWriteLock(const HeldWriteLock &) = delete;
    HeldWriteLock &operator=(const HeldWriteLock &) = delete;

    bool Held() const { return m_held; }
    void Release(); // the write ends without a change

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};
