/*
 * Sends the channel machines' speech to one of two engines and plays prompt files on the wave
 * player. Speak records which engine took the text, and SpeechDone and StopSpeech then ask that
 * engine. The Dutch engine reports its end by a message to this object's event handler. With no
 * audio object, each player call does nothing or reports false.
 */
#include "EngineSpeech.h"

#include "FldTts.h"
#include "SpVoice.h"
#include "Spraak.h"
#include "audio/Audio.h"

TEngineSpeech::TEngineSpeech(TAudio *audio, const TSpraak &speech, QObject *parent)
    : QObject(parent), m_audio(audio), m_spraak(speech)
{ }

TEngineSpeech::~TEngineSpeech() = default;

bool TEngineSpeech::SoundOutput() const { return m_audio && m_audio->OutputPresent(); }

bool TEngineSpeech::Sapi() const { return m_spraak.SpeechEngine() == 2; }

bool TEngineSpeech::FluencyAvailable() const { return ::FluencyAvailable(); }

void TEngineSpeech::Speak(const QString &text)
{
    // The engine is chosen again for each text, so a changed setting applies from the next Speak.
    m_speakingSapi = Sapi();
    if (m_speakingSapi) {
        if (!m_voice)
            m_voice = std::make_unique<SpVoice>();
        m_spraak.SpreekTekst(*m_voice, text);
        return;
    }
    // Cleared before the call, so SpeechDone stays false until the finish message arrives.
    m_fluencyDone = false;
    FluencySay(this, text);
}

bool TEngineSpeech::SpeechDone() const
{
    // With no voice object nothing is speaking, so the text counts as done.
    if (m_speakingSapi)
        return !m_voice || m_voice->Status().RunningState() == SpeechRunDone;
    return m_fluencyDone;
}

void TEngineSpeech::StopSpeech()
{
    // Skips the voice's remaining sentences; the Dutch engine, or a voice never made, is told to
    // stop instead.
    if (m_speakingSapi && m_voice)
        m_voice->Skip(QStringLiteral("Sentence"), 2147483647);
    else
        FluencyStop();
}

QString TEngineSpeech::PromptText(int n) const { return m_spraak.SpeechPromptText(n); }

bool TEngineSpeech::PlayFile(const QString &file) { return SoundOutput() && m_audio->PlayFile(file); }

bool TEngineSpeech::Playing() const { return m_audio && m_audio->Playing(); }

void TEngineSpeech::StopPlayer()
{
    if (!m_audio)
        return;
    m_audio->Stop();
    m_audio->Close();
}

bool TEngineSpeech::event(QEvent *event)
{
    // Every Dutch-engine message is taken here, but only the finish message sets the done flag.
    if (const TFluencyMessage *message = TFluencyMessage::From(event)) {
        if (message->Msg() == WM_TTS_FINISHED)
            m_fluencyDone = true;
        return true;
    }
    return QObject::event(event);
}
