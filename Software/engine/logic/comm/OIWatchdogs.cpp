/*
 * Builds the alarm text for a watchdog id and records kicks. Each kick sets a deadline `minutes`
 * ahead. A kick under kCollisionSeconds after the previous one adds 2 to a counter; any other kick
 * lowers it by 1. A collision is reported once the counter passes kCollisionLimit.
 */
#include "OIWatchdogs.h"

QString TOIWatchdogs::AlarmMessage(int id)
{
    return id == 0 ? QStringLiteral("00,9999051") : QStringLiteral("00,99991") + QString::number(id) + QLatin1Char('1');
}

bool TOIWatchdogs::Kick(int minutes, int id, const QDateTime &now)
{
    if (minutes < 1)
        return false;
    if (id < 0 || id >= kCount)
        id = 0;
    Entry &e = m_entries[size_t(id)];
    bool collision = false;
    // A watchdog never kicked counts as kicked long ago.
    if (!e.lastKick.isValid() || now.addSecs(-kCollisionSeconds) >= e.lastKick) {
        e.counter = qMax(0, e.counter - 1);
    } else {
        e.counter += 2;
        collision = e.counter > kCollisionLimit;
    }
    e.lastKick = now;
    e.deadline = now.addSecs(qint64(minutes) * 60);
    m_started = true;
    return collision;
}
