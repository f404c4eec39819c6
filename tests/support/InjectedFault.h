#pragma once
// A fault of the storage engine at a chosen row, on one program's connection only (a temporary
// trigger, so the file and every other program stay as they are): while it lives, a write on the
// table (operation "INSERT", "UPDATE" or "DELETE") whose row matches `when` (a condition over NEW
// or OLD) fails as a full disk would. PauseUntilKilled stops the write there instead: the process
// (a TestChild) says "PAUSED" to its parent and waits to be killed, half way through its change.
#include <QString>

class TDatabase;
struct sqlite3_context;
struct sqlite3_value;

class InjectedFault {
public:
    enum class Kind { Fail, PauseUntilKilled };
    InjectedFault(TDatabase &db, const QString &table, const QString &operation, const QString &when,
                  Kind kind = Kind::Fail);
    ~InjectedFault();
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;

    bool Armed() const { return m_armed; }
    int Hits() const { return m_hits; } // writes that met the fault

private:
    static void Strike(sqlite3_context *context, int argc, sqlite3_value **argv);

    TDatabase &m_db;
    Kind m_kind;
    bool m_armed = false;
    int m_hits = 0;
};
