#pragma once
// Who is told each logbook entry as its "[KUV LOGSTAT " line once it is written (the hub, which
// passes it on to the open interface's clients).

#include <QString>

class TLogbookSubscriber {
public:
    virtual ~TLogbookSubscriber() = default;
    virtual bool SendLogbookLine(const QString &text, int kind) = 0;
};
