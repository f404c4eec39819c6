/*
 * Gathers the device's chunks in m_receive and hands out at most one line per Cut call through
 * m_line, which stays held until ClearLineReady; m_states keeps each status kind's last seen state
 * across calls, so Receive logs the buffer only when an answer in it changed.
 */
#include "LineCutter.h"

#include "LineFraming.h"
#include "text/Win1252.h"

#include <algorithm>
#include <iterator>

namespace {

const QByteArray kGoodbye = QByteArrayLiteral("Een prettige dag en tot ziens....");
const QByteArray kBanner = QByteArrayLiteral("[0m\x1b[2J\x1b[3;3HVEXTRION-T2");

struct StatusKind {
    const char *prefix;
    const char *query;
};
const StatusKind kKinds[TLineCutter::StatusKindCount] = {
    {"CH TL: ", "QX CHSTAT TL"},
    {"CH P: ", "QX CHSTAT P"},
    {"CH LB: ", "QX CHSTAT LB"},
    {"CH BF: ", "QX CHSTAT BF"},
};

} // namespace

TLineCutter::TLineCutter(TLineCutterLog &log) : m_log(log) { }

bool TLineCutter::Receive(QByteArray chunk)
{
    // The whole chunk is replaced, so any other text that came with these texts is lost.
    if (chunk.contains(kGoodbye) || chunk.contains(kBanner))
        chunk = QByteArrayLiteral("OK..\r");
    // An overflowing chunk is refused whole and the buffer stays as it was.
    if (m_receive.size() + chunk.size() > ReceiveLimit) {
        m_log.CutterLog(QStringLiteral("Receive buffer full, %1 bytes dropped").arg(chunk.size()),
                        QStringLiteral("Recv"));
        return false;
    }
    m_receive += chunk;
    DropOverlongTail();
    if (!m_receive.contains('\r'))
        return false;
    if (StatusAnswersAllowLog())
        m_log.CutterLog(FromWin1252(m_receive), QStringLiteral("Recv"));
    return true;
}

void TLineCutter::DropOverlongTail()
{
    // Text after the last CR is a line still coming; one that cannot fit a buffer any more
    // would never be forwarded whole.
    const qsizetype lastCr = m_receive.lastIndexOf('\r');
    // With no CR, lastCr is -1: the whole buffer counts as the tail and truncate(0) empties it.
    const qsizetype tail = m_receive.size() - (lastCr + 1);
    if (tail <= BufferChars)
        return;
    m_receive.truncate(lastCr + 1);
    m_log.CutterLog(QStringLiteral("Line of more than %1 characters dropped").arg(BufferChars), QStringLiteral("Recv"));
}

bool TLineCutter::StatusAnswersAllowLog()
{
    bool log = true;
    for (int k = 0; k < StatusKindCount; ++k) {
        const QByteArray prefix(kKinds[k].prefix);
        if (!m_receive.contains(prefix))
            continue;
        // The answer is expected at the start of the buffer.
        const char state = m_receive.size() > prefix.size() ? m_receive.at(prefix.size()) : '\0';
        // '-' means quiet and 'A' active; any other byte, or a state already known, keeps the
        // buffer out of the log.
        const int wanted = state == '-' ? csQuiet : state == 'A' ? csActive : 0;
        if (wanted == 0 || m_states[k] == wanted) {
            log = false;
            continue;
        }
        m_states[k] = wanted;
        // The query is logged framed, as it goes out on the line, ahead of the changed answer.
        m_log.CutterLog(FromWin1252(FrameLine(kKinds[k].query)), QStringLiteral("Send"));
        log = true;
    }
    return log;
}

bool TLineCutter::Cut()
{
    const qsizetype cr = m_receive.indexOf('\r');
    // A line not yet taken blocks cutting, so each tick yields at most one line.
    if (m_lineReady || cr < 0)
        return false;
    QByteArray line = m_receive.left(cr);
    // Drops the CR and an LF right after it, e.g. "OK..\r\nX" leaves "X".
    m_receive.remove(0, cr + 1 + (m_receive.size() > cr + 1 && m_receive.at(cr + 1) == '\n' ? 1 : 0));
    if (line.size() > BufferChars) {
        m_log.CutterLog(QStringLiteral("Line of more than %1 characters dropped").arg(BufferChars),
                        QStringLiteral("Recv"));
        return false;
    }
    m_line = line;
    m_lineReady = true;
    return true;
}

// Keeps every whole line; with no CR at all the buffer is emptied.
void TLineCutter::DropPartLine() { m_receive.truncate(m_receive.lastIndexOf('\r') + 1); }

void TLineCutter::ForgetChannelStates() { std::fill(std::begin(m_states), std::end(m_states), csUnknown); }
