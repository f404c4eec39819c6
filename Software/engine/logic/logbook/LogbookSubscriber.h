#pragma once
// Who is told each logbook entry as its "[KUV LOGSTAT " line once it is written (the hub, which
// passes it on to the open interface's clients).

#include <QList>
#include <QString>

// One entry's line and the kind of its entry (its SysActieNummer).
struct TLogbookLine {
    QString text;
    int kind = 0;
};

class TLogbookSubscriber {
public:
    virtual ~TLogbookSubscriber() = default;
    // Whether a line of this kind goes anywhere now. A line that nobody takes is not built, for
    // building it looks its names up in the tables.
    virtual bool TakesLogbookLine(int kind) const = 0;
    virtual bool SendLogbookLine(const QString &text, int kind) = 0;
    // The lines of the entries written in one step, oldest first, each as SendLogbookLine sends
    // it; a subscriber that can hands them on together.
    virtual void SendLogbookLines(const QList<TLogbookLine> &lines)
    {
        for (const TLogbookLine &line : lines)
            SendLogbookLine(line.text, line.kind);
    }
};
