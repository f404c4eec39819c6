/*
 * Keeps refusals from flooding the log, one record per peer. Refused logs a peer's first refusal
 * of an interval in full and starts the interval; later refusals in that interval only raise a
 * count and keep the last text. summarise writes that count as one line. It runs when the peer's
 * next refusal finds the interval over, or from Flush, which also forgets the peer.
 */
#include "OIRefusalLog.h"

#include "KuvClock.h"

namespace {

QString RefusalText(const QString &why, const QString &line) { return QStringLiteral("(%1): %2").arg(why, line); }

} // namespace

void TOIRefusalLog::Refused(const QString &peer, const QString &line, const QString &why)
{
    TPeer &p = m_peers[peer];
    const QDateTime now = UtcNow();
    // Over for a new peer (no since yet), after kIntervalMs, or when the clock went back behind
    // since.
    const bool intervalOver = !p.since.isValid() || p.since.msecsTo(now) >= kIntervalMs || now < p.since;
    if (!intervalOver) {
        ++p.counted;
        p.last = RefusalText(why, line);
        return;
    }
    // Runs before since moves, so the summary names the start of the interval it covers.
    summarise(peer, p);
    p.since = now;
    m_log(QStringLiteral("OI refused (") + why + QStringLiteral(") from ") + peer + QStringLiteral(": ") + line);
}

bool TOIRefusalLog::Flush(bool all)
{
    const QDateTime now = UtcNow();
    bool left = false;
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        TPeer &p = it.value();
        if (all || p.since.msecsTo(now) >= kIntervalMs || now < p.since) {
            summarise(it.key(), p);
            // A forgotten peer's next refusal is logged in full again.
            it = m_peers.erase(it);
            continue;
        }
        left = left || p.counted > 0;
        ++it;
    }
    return left;
}

void TOIRefusalLog::summarise(const QString &peer, TPeer &p)
{
    if (p.counted == 0)
        return;
    m_log(QStringLiteral("OI refused from %1: %2 more lines since %3 (last %4)")
              .arg(peer)
              .arg(p.counted)
              .arg(p.since.toLocalTime().toString(QStringLiteral("HH:mm:ss")), p.last));
    p.counted = 0;
    p.last.clear();
}
