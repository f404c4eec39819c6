/*
 * Simulates a device behind a serial line. Feed cuts input at CR (dropping a following LF) or at a
 * leading triple escape. HandleLine checks each line's checksum and passes its text to Command
 * unless the device is silent. Command answers through Reply, which adds the checksum and CR for
 * Send. A call begins with "QX REP" and ends with "QX REPSTAT". Incoming calls queued by
 * StartIncoming go out one line at a time, the next one when the engine replies OK, NAK or ERROR.
 * Control sets failure modes and queues calls.
 */
#include "Qx2Device.h"

#include <QRegularExpression>

namespace {

constexpr char kCr = '\r';
const QByteArray kEscapes("\x1b\x1b\x1b");

bool IsReply(const QString &text)
{
    // These are the engine's answers to lines the device sent; they move the incoming queue on and
    // are never answered.
    return text == QLatin1String("OK") || text == QLatin1String("NAK") || text == QLatin1String("ERROR");
}

} // namespace

TQx2Device::TQx2Device(QObject *parent) : QObject(parent)
{
    // The flags are checked when the timer fires, so "no-ready" or "silent" given during the delay
    // still stops the READY.
    m_ready.setSingleShot(true);
    connect(&m_ready, &QTimer::timeout, this, [this] {
        if (!NeverReady && !Silent)
            Reply(QStringLiteral("KUV READY"));
    });
}

QByteArray TQx2Device::Checksum(const QByteArray &text)
{
    // Byte sum, low 12 bits, three upper-case hex digits: "OK" is 0x4F + 0x4B = 0x9A, giving
    // "[09A]".
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return '[' + QByteArray::number(sum & 0xFFF, 16).toUpper().rightJustified(3, '0') + ']';
}

void TQx2Device::Feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    for (;;) {
        // The menu's closing escapes come without checksum and without CR.
        if (m_buffer.startsWith(kEscapes)) {
            m_buffer.remove(0, kEscapes.size());
            m_menuOpen = false;
            if (Trace)
                Trace(QStringLiteral("< ESC ESC ESC"));
            continue;
        }
        const int cr = m_buffer.indexOf(kCr);
        if (cr < 0)
            break;
        QByteArray line = m_buffer.left(cr);
        m_buffer.remove(0, cr + 1);
        // Dropped so that a CR LF pair does not leave the LF at the head of the next line.
        if (m_buffer.startsWith('\n'))
            m_buffer.remove(0, 1);
        HandleLine(line);
    }
    // A line that never ends is not kept beyond what the device would hold.
    if (m_buffer.size() > 4096)
        m_buffer.clear();
}

void TQx2Device::HandleLine(const QByteArray &line)
{
    if (line == "QX") {
        m_menuOpen = true;
        if (Trace)
            Trace(QStringLiteral("< QX"));
        return;
    }
    // The last bracket is taken, so the text itself may contain '['. A line that fails the check
    // is traced and gets no answer.
    const int open = line.lastIndexOf('[');
    if (open < 0 || !line.endsWith(']') || line.mid(open) != Checksum(line.left(open))) {
        if (Trace)
            Trace(QStringLiteral("! bad line ") + QString::fromLatin1(line));
        return;
    }
    const QString text = QString::fromLatin1(line.left(open));
    if (Trace)
        Trace(QStringLiteral("< ") + text);
    // WakeOn is a prefix of the command text; the waking line itself is then handled normally.
    if (Silent && !WakeOn.isEmpty() && text.startsWith(WakeOn)) {
        Silent = false;
        WakeOn.clear();
        if (Trace)
            Trace(QStringLiteral("! answering again"));
    }
    if (!Silent)
        Command(text);
}

void TQx2Device::Reply(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    QByteArray sum = Checksum(bytes);
    // The right sum is replaced with [000], or with [001] when [000] is right, so every sum sent
    // is wrong.
    if (BadChecksums)
        sum = sum == "[000]" ? QByteArray("[001]") : QByteArray("[000]");
    if (Trace)
        Trace(QStringLiteral("> ") + text + (BadChecksums ? QStringLiteral(" (bad checksum)") : QString()));
    if (Send)
        Send(bytes + sum + kCr);
}

void TQx2Device::Command(const QString &text)
{
    if (IsReply(text)) {
        NextIncoming();
        return;
    }
    if (text == QLatin1String("QX VER")) {
        QString v = QStringLiteral("VER ") + Version;
        if (!Variant.isEmpty())
            // No second blank: the engine's router would cut the line there.
            v += QStringLiteral(",QXX") + Variant;
        Reply(v);
    } else if (text == QLatin1String("QX RST")) {
        // A reset ends the call and drops any queued incoming lines.
        m_ready.stop();
        m_inCall = false;
        m_incoming.clear();
        Reply(QStringLiteral("OK"));
    } else if (text.startsWith(QLatin1String("QX REP ")) && !text.startsWith(QLatin1String("QX REPSTAT"))) {
        m_lastReporter = text.mid(7);
        // FailDeliveries counts down, so "fail 2" makes the next two calls report FAILED at
        // REPSTAT.
        m_lastFailed = FailDeliveries > 0;
        if (m_lastFailed)
            --FailDeliveries;
        ++m_calls;
        m_inCall = true;
        Reply(QStringLiteral("OK"));
        // A negative delay sends READY at once after the OK, unless NeverReady is set.
        if (ReadyDelayMs >= 0)
            m_ready.start(ReadyDelayMs);
        else if (!NeverReady)
            Reply(QStringLiteral("KUV READY"));
    } else if (text == QLatin1String("QX REPSTAT")) {
        Reply(m_lastFailed ? QStringLiteral("FAILED") : QStringLiteral("OK"));
        // Called after the status reply, so any incoming lines follow it.
        CallDone();
    } else if (text.startsWith(QLatin1String("QX CHSTAT "))) {
        const QString kind = text.mid(10).trimmed();
        const auto it = Status.find(kind);
        // "QX CHSTAT X" answers "CH X: " and the stored character, or ERROR when X has no entry.
        Reply(it == Status.end() ? QStringLiteral("ERROR")
                                 : QStringLiteral("CH ") + kind + QStringLiteral(": ") + it->second);
    } else if (text.startsWith(QLatin1String("QX VOICE_REC "))) {
        m_recording = true;
        Reply(QStringLiteral("OK"));
    } else if (text == QLatin1String("QX VOICE_END")) {
        m_recording = false;
        Reply(QStringLiteral("OK"));
    } else if (text.startsWith(QLatin1String("QX PROG ")) || text.startsWith(QLatin1String("QX WD ")) ||
               text.startsWith(QLatin1String("QX CH "))) {
        Reply(QStringLiteral("OK"));
    } else {
        Reply(QStringLiteral("ERROR"));
    }
}

void TQx2Device::CallDone()
{
    m_inCall = false;
    // Acceptance comes only after a successful delivery; AcceptNext is used up by one call, while
    // AcceptCalls stays.
    if (!m_lastFailed && (AcceptCalls || AcceptNext)) {
        AcceptNext = false;
        const QString digits = AcceptanceDigits(m_lastReporter);
        if (!digits.isEmpty())
            StartIncoming({QStringLiteral("KUV RCVACCEPT ") + digits + QLatin1Char('1')});
    }
    // A call queued while this one ran still waits at its first line; it is started now.
    if (!m_incoming.isEmpty() && m_incoming.first() == QLatin1String("KUV CALLED"))
        NextIncoming();
}

// The four digits (serviceman, alarm number) that the call's message item carries.
QString TQx2Device::AcceptanceDigits(const QString &reporterText)
{
    // 99/" and an optional "(" must come before the four digits; "0000" yields nothing, so no
    // acceptance is sent.
    static const QRegularExpression re(QStringLiteral("99/\"\\(?(\\d{4})"));
    const QRegularExpressionMatch m = re.match(reporterText);
    return m.hasMatch() && m.captured(1) != QLatin1String("0000") ? m.captured(1) : QString();
}

void TQx2Device::StartIncoming(const QStringList &lines)
{
    // Replaces any queue still pending.
    m_incoming = QStringList{QStringLiteral("KUV CALLED")} + lines + QStringList{QStringLiteral("KUV READY")};
    // A call in progress is finished first; the incoming call follows its status query.
    if (!m_inCall)
        NextIncoming();
}

void TQx2Device::NextIncoming()
{
    // While silent, the lines stay queued, and they resume at the next engine reply after waking.
    if (m_incoming.isEmpty() || Silent)
        return;
    Reply(m_incoming.takeFirst());
}

bool TQx2Device::Control(const QString &line)
{
    const QString cmd = line.section(QLatin1Char(' '), 0, 0).toLower();
    const QString arg = line.section(QLatin1Char(' '), 1).trimmed();
    // An empty argument counts as on, so "silent" alone silences the device; any text other than
    // on or 1 means off.
    const bool on = arg.isEmpty() || arg == QLatin1String("on") || arg == QLatin1String("1");
    if (cmd == QLatin1String("alarm") && !arg.isEmpty())
        StartIncoming({QStringLiteral("KUV RCVALARM ") + arg});
    else if (cmd == QLatin1String("accept") && !arg.isEmpty())
        StartIncoming({QStringLiteral("KUV RCVACCEPT ") + arg});
    else if (cmd == QLatin1String("accept-next"))
        AcceptNext = true;
    else if (cmd == QLatin1String("accept-calls"))
        AcceptCalls = on;
    else if (cmd == QLatin1String("fail"))
        FailDeliveries = arg.isEmpty() ? 1 : arg.toInt();
    else if (cmd == QLatin1String("no-ready"))
        NeverReady = on;
    else if (cmd == QLatin1String("silent")) {
        Silent = on;
        WakeOn.clear();
    } else if (cmd == QLatin1String("silent-until") && !arg.isEmpty()) {
        Silent = true;
        WakeOn = arg;
    } else if (cmd == QLatin1String("bad-checksums"))
        BadChecksums = on;
    else if (cmd == QLatin1String("ready-ms"))
        ReadyDelayMs = arg.toInt();
    else if (cmd == QLatin1String("status") && arg.size() >= 3) {
        const QString kind = arg.section(QLatin1Char(' '), 0, 0).toUpper();
        const QString value = arg.section(QLatin1Char(' '), 1, 1);
        // The kind, upper-cased, must already have an entry in Status, and the value must be
        // exactly one character.
        if (!Status.count(kind) || value.size() != 1)
            return false;
        Status[kind] = value.at(0);
    } else if (cmd == QLatin1String("send") && !arg.isEmpty())
        Reply(arg);
    else
        return false;
    return true;
}
