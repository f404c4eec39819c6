#pragma once
// A speech path without sound: it notes the files played and the texts spoken. A file plays for
// playMs on the installed clock; speech is done at once. No sound output until soundOutput is set.
#include "ChannelSpeech.h"
#include "KuvClock.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

class TFakeChannelSpeech : public TChannelSpeech {
public:
    bool SoundOutput() const override { return soundOutput; }
    bool Sapi() const override { return sapi; }
    bool FluencyAvailable() const override { return false; }
    void Speak(const QString &text) override { spoken << text; }
    bool SpeechDone() const override { return true; }
    void StopSpeech() override { speechStopped = true; }
    QString PromptText(int n) const override { return QStringLiteral("prompt %1").arg(n); }
    bool PlayFile(const QString &file) override
    {
        played << QFileInfo(file).fileName();
        playingUntil = UtcNow().addMSecs(playMs);
        return !file.isEmpty();
    }
    bool Playing() const override { return UtcNow() < playingUntil; }
    void StopPlayer() override { stopped = true; }

    QStringList played, spoken;
    QDateTime playingUntil;
    int playMs = 1000;
    bool soundOutput = false, sapi = false, stopped = false, speechStopped = false;
};
