#pragma once
// The watchdogs that open interface clients keep alive with "[KUV WD ": ten of them, ids 0 to 9
// (0 is the field interface program). Each kick arms its watchdog for the minutes given; kicks
// that come too close together (under 35 s apart) count as a collision of two clients on one id.
// The timer that raises the alarm of a watchdog whose deadline has passed reads the deadlines here.

#include <QDateTime>
#include <QString>

#include <array>

class TOIWatchdogs {
public:
    static constexpr int kCount = 10;
    static constexpr int kCollisionSeconds = 35;
    static constexpr int kCollisionLimit = 7;

    // The alarm message of a watchdog: "00,9999051" for id 0, "00,99991" + id + "1" for 1 to 9.
    static QString AlarmMessage(int id);

    // Arms watchdog id (outside 0..9: 0) for minutes from now (UTC). Returns true when the kick
    // is a collision to be raised. Minutes below 1 do nothing.
    bool Kick(int minutes, int id, const QDateTime &now);

    QDateTime Deadline(int id) const { return m_entries.at(size_t(id)).deadline; } // invalid: not armed
    QDateTime LastKick(int id) const { return m_entries.at(size_t(id)).lastKick; }
    int Counter(int id) const { return m_entries.at(size_t(id)).counter; }
    void Disarm(int id) { m_entries.at(size_t(id)).deadline = QDateTime(); }
    bool Started() const { return m_started; } // kicked at least once: the timer runs

private:
    struct Entry {
        QDateTime deadline;
        QDateTime lastKick;
        int counter = 0;
    };
    std::array<Entry, kCount> m_entries{};
    bool m_started = false;
};
