#pragma once
// What the alarm processing, the call-out and the check-call machine need of the communication hub:
// a line for the outside DDE client, the call-out's heartbeat, and the speech-retry option. The hub
// is made after them, so the engine gives its own link, which reaches the hub while there is one;
// a test gives its own.

#include <QString>

class TCommHubLink {
public:
    virtual ~TCommHubLink() = default;

    // Forwards a line to the outside DDE client registered in dde.DB; false when there is no
    // conversation or the poke failed.
    virtual bool PokeExtern(const QString &line) = 0;
    // The call-out machine runs: the channel machines watch this heartbeat.
    virtual void RefreshHeartbeat() = 0;
    // A spoken message that failed is tried again (option 21 field 1 at least 1).
    virtual bool SpeechRetry() const = 0;
};

// The reporters whose calls speak the message (9, 10 and 11): only their calls are tried again when
// a spoken message failed, and only their call-back marks are cleared at a start.
inline bool IsSpeechReporter(int reporterId) { return reporterId == 9 || reporterId == 10 || reporterId == 11; }
