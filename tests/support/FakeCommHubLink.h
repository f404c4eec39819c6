#pragma once
// The hub as the alarm processing, the call-out and the check-call machine reach it: it keeps the
// lines poked to the outside client (answered with pokeAnswer), counts the call-out's heartbeats
// and answers the speech-retry option with speechRetry.
#include "CommHubLink.h"

#include <QStringList>

class TFakeCommHubLink : public TCommHubLink {
public:
    bool PokeExtern(const QString &line) override
    {
        pokes << line;
        return pokeAnswer;
    }
    void RefreshHeartbeat() override { ++heartbeats; }
    bool SpeechRetry() const override { return speechRetry; }

    QStringList pokes;
    bool pokeAnswer = true;
    int heartbeats = 0;
    bool speechRetry = false;
};
