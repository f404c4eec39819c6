#pragma once
// What the alarm processing, the call-out and the alarm form's timers need of the e-mail
// notification: an alarm's record of the mails due, its settings read again, and its fault flag
// cleared so that its system alarm can be raised again. TKuvMail is the engine's; a test gives its
// own.

class TMailNotification {
public:
    virtual ~TMailNotification() = default;

    // The e-mail report's record of an alarm (kind 1 pre-report, 2 post-report, 3 restore).
    virtual void UpdateMailLog(int logNr, int kind, int profile) = 0;
    virtual void LoadMailSettings() = 0;
    virtual void ClearMailFault() = 0;
};
