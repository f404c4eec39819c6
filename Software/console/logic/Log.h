#pragma once
// The operator's events in the shared logbook (Logboek.DB), beside the engine's alarm events, and
// the names the entries mention.

#include <QString>

class TdmKuv;

class TLog {
public:
    explicit TLog(TdmKuv &dm) : m_dm(dm) { }

    // One operator-action row (event kind 99) of the logged-in operator; errors of the store pass
    // to the caller.
    void SchrijfLogboek(const QString &event, const QString &memo);

    // The next logbook sequence number (1..9999, never a multiple of 100), from the counter the
    // engine advances too. One write transaction reads and advances it, so the two programs never
    // hand out the same number.
    int NextLogNumber();

    // Names by number, "..." when there is none.
    QString DagindelingNaam(int number);
    QString ServicemanNaam(int number);
    QString ServiceGroepNaam(int number);

    static constexpr int kOperatorAction = 99;

private:
    int OperatorActivityAlarm();

    TdmKuv &m_dm;
    int m_activityAlarm = 0;
};
