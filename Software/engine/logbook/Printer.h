#pragma once
// The printer unit: the columns of a printed logbook entry, the printer ports, the printer's
// system alarm and the hand-over of a text to the print machine.

#include <QString>

#include <functional>

class PrintThread;

// The text followed by blanks, cut to width characters (left-aligned).
QString PadRight(const QString &text, int width);
// Blanks followed by the text, keeping its last width characters (right-aligned).
QString PadLeft(const QString &text, int width);
// A port that is not "lpt1:", "lpt2:" or "lpt3:" (in any case) becomes "lpt2:"; an empty port or a
// listed one stays as it is.
QString NormalisePrinterPort(const QString &port);

// The printer's system alarm (location 9999, alarm 3), raised once: after it has gone to the alarm
// processing it is not raised again until a print has succeeded. One per program, shared by the
// print machine and the hand-over.
class TPrinterAlarm {
public:
    static constexpr const char *kMessage = "00,9999031";

    // processAlarm: the alarm processing's ProcessAlarm.
    explicit TPrinterAlarm(std::function<int(const QString &message)> processAlarm = {})
        : m_processAlarm(std::move(processAlarm))
    {
    }
    void SetProcessAlarm(std::function<int(const QString &message)> processAlarm)
    {
        m_processAlarm = std::move(processAlarm);
    }

    void Raise();
    // A print succeeded: the next failure raises the alarm again.
    void Clear() { m_raised = false; }
    bool Raised() const { return m_raised; }

private:
    std::function<int(const QString &message)> m_processAlarm;
    bool m_raised = false;
};

// Hands a text to the print machine for the printer on that port, with CR LF appended when asked.
// False when there is no print machine to take it.
bool PrintRaw(PrintThread *machine, const QString &text, const QString &port, bool addLineEnd);

// The logbook's printing of a text: only while printing is on; the port (option 16's text) is
// corrected first; a failed hand-over raises the printer alarm. The text goes as it stands.
bool PrintText(PrintThread *machine, const QString &text, const QString &port, TPrinterAlarm &alarm);

// The text of option 16 field 1 in Optie.DB: the alarm printer's port; empty when it is missing.
class TTable;
QString PrinterPortOption(TTable *optie);
