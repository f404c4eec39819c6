#pragma once
// The engine's speech path for the channel machines: the chosen speech engine (the speech
// interface or the Dutch engine, option 18) speaks a message's text into the sound output while
// the device records it, and the wave player plays the recorded prompts. Without a sound output
// nothing is played.

#include "ChannelSpeech.h"

#include <QObject>

#include <memory>

class SpVoice;
class TAudio;
class TSpraak;

class TEngineSpeech : public QObject, public TChannelSpeech {
    Q_OBJECT
public:
    // audio: the engine's player, null when no sound output was found; speech: the engine's speech
    // settings and pronunciations. Both looked at, not owned.
    TEngineSpeech(TAudio *audio, const TSpraak &speech, QObject *parent = nullptr);
    ~TEngineSpeech() override;

    bool SoundOutput() const override;
    bool Sapi() const override;
    bool FluencyAvailable() const override;
    void Speak(const QString &text) override;
    bool SpeechDone() const override;
    void StopSpeech() override;
    QString PromptText(int n) const override;
    bool PlayFile(const QString &file) override;
    bool Playing() const override;
    void StopPlayer() override;

protected:
    // The Dutch engine tells its end by a message to this object.
    bool event(QEvent *event) override;

private:
    TAudio *m_audio;
    const TSpraak &m_spraak;
    std::unique_ptr<SpVoice> m_voice; // made at the first text the speech interface speaks
    bool m_speakingSapi = false;
    bool m_fluencyDone = true;
};
