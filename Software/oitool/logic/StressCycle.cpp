/*
 * Walks the stress test through its location and alarm pairs. The position and the pass kept
 * between calls are the only state, while the range and cycle kind are read afresh at each step.
 * Line formats a single pair.
 */
#include "StressCycle.h"

#include "OiLines.h"

#include <QStringList>

#include <algorithm>

void TStressCycle::Reset()
{
    m_location = 0;
    m_alarm = 0;
    m_restPass = false;
}

QString TStressCycle::Step(const TStressRange &range, TStressState state, bool withText)
{
    // The lower bounds lift a position that is too low, so the first step after Reset lands on
    // loc1, al1.
    m_location = std::max(m_location, range.loc1);
    m_alarm = std::max(m_alarm, range.al1);
    const bool cycling = state == TStressState::CyclePerLocation || state == TStressState::CycleGlobal;
    const bool alarm = state == TStressState::Alarm || (cycling && !m_restPass);
    const QString line = Line(m_location, m_alarm, !alarm, withText);

    // E.g. locations 1–2, alarms 1–2, per location: 1/01 A, 1/02 A, 1/01 R, 1/02 R, 2/01 A, and so
    // on. The global cycle gives all four pairs as alarms, then all four as rests.
    if (++m_alarm > range.al2) {
        m_alarm = range.al1;
        if (state == TStressState::CyclePerLocation) {
            // A location's alarms, then its rests; only then the next location.
            if (!m_restPass) {
                m_restPass = true;
            } else {
                m_restPass = false;
                ++m_location;
            }
        } else {
            ++m_location;
        }
        if (m_location > range.loc2) {
            m_location = range.loc1;
            // Past the last location, the global cycle flips between its alarm and rest passes;
            // every other kind starts again with alarms.
            m_restPass = state == TStressState::CycleGlobal ? !m_restPass : false;
        }
    }
    return line;
}

QString TStressCycle::Line(int location, int alarm, bool rest, bool withText)
{
    const auto digits = [](int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
    const QString loc = digits(location, 4);
    const QString al = digits(alarm, 2);
    QStringList fields = {loc, al};
    if (rest)
        fields << QStringLiteral("R") << QStringLiteral("0");
    else
        fields << (withText ? QStringLiteral("T") : QStringLiteral("A")) << QStringLiteral("1");
    if (withText)
        fields << QStringLiteral("Text message: ") + loc + QLatin1Char('-') + al;
    return OiLines::FieldAlarmLine(fields);
}
