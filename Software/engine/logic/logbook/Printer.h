#pragma once
// The printer unit: the columns of a printed logbook entry, the printer ports and the printer's
// system alarm. The hand-over of a text to the print machine lives with the machine (Print_Thread).

#include <QString>

class TAlarmProcessing;

// The text followed by blanks, cut to width characters (left-aligned).
QString PadRight(const QString &text, int width);
// Blanks followed by the text, keeping its last width characters (right-aligned).
QString PadLeft(const QString &text, int width);
// A port that is not "lpt1:", "lpt2:" or "lpt3:" (in any case) becomes "lpt2:"; an empty port or a
// listed one stays as it is.
QString NormalisePrinterPort(const QString &port);

// The printer's system alarm (location 9999, alarm 3), raised once: after it has gone to the alarm
// processing it is not raised again until a print has succeeded. One per program, shared by the
// print machine and the logbook's hand-over.
class TPrinterAlarm {
public:
    static constexpr const char *kMessage = "00,9999031";

    // alarm: the alarm processing, which outlives this.
    explicit TPrinterAlarm(TAlarmProcessing &alarm) : m_alarm(alarm) { }

    void Raise();
    // A print succeeded: the next failure raises the alarm again.
    void Clear() { m_raised = false; }
    bool Raised() const { return m_raised; }

private:
    TAlarmProcessing &m_alarm;
    bool m_raised = false;
};
