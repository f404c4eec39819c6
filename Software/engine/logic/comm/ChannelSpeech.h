#pragma once
// The speech path of a channel machine: what it plays or speaks into the line while the device
// records a message. TEngineSpeech is the engine's (the speech engines and the wave player); a
// test gives its own.

#include <QString>

class TChannelSpeech {
public:
    virtual ~TChannelSpeech() = default;

    // A sound output is present: without one nothing can be recorded.
    virtual bool SoundOutput() const = 0;
    // The speech interface is the chosen engine (otherwise the Dutch engine); the Dutch engine is there.
    virtual bool Sapi() const = 0;
    virtual bool FluencyAvailable() const = 0;
    // Starts speaking a text with the chosen engine; true once all of it has been spoken.
    virtual void Speak(const QString &text) = 0;
    virtual bool SpeechDone() const = 0;
    // Stops what is being spoken.
    virtual void StopSpeech() = 0;
    // The text of spoken system prompt n (0 to 7).
    virtual QString PromptText(int n) const = 0;
    // The wave player: a file from its start (false when it cannot play), still playing, stop and close.
    virtual bool PlayFile(const QString &file) = 0;
    virtual bool Playing() const = 0;
    virtual void StopPlayer() = 0;
};
