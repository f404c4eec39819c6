// The Fluency speech engine's calls as the programs have always made them, so the console and the
// engine keep speaking Dutch messages through one interface on the shared speech service.
#pragma once
#include "EspeakSynth.h"
#include "FldLexicon.h"
#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>

// The Fluency Dutch text-to-speech engine, on the speech service. Its "window handle" is a
// QObject that receives TFluencyMessage events; the console passes none.

// Message numbers posted to the target of FLD_Say.
constexpr int WM_TTS_STARTED = 0x3BB;
constexpr int WM_TTS_FINISHED = 0x3BC;
constexpr int WM_TTS_POSITION = 0x3BD; // LParam: character position of the word, from 1

class TFluencyMessage : public QEvent {
public:
    TFluencyMessage(int msg, qintptr wParam, qintptr lParam);
    int Msg() const { return m_msg; }
    qintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }
    // Each message number has an event type of its own, so pending positions can be dropped.
    static QEvent::Type EventType(int msg);
    // The event as a Fluency message, or null.
    static const TFluencyMessage *From(const QEvent *event);

private:
    int m_msg;
    qintptr m_wParam;
    qintptr m_lParam;
};

// The engine's settings. Tempo, pitch and volume run from 1 to 10 with 5 the normal value;
// voice is an index into FldVoiceNames(). Values outside are brought to the nearest end.
struct TFldSettings {
    int voice = 1;
    int tempo = 5;
    int pitch = 5;
    int volume = 5;

    TFldSettings Clamped() const;
    TSpeechParams Params() const;
    bool operator==(const TFldSettings &) const = default;
};

QStringList FldVoiceNames();

// The engine counts as available when the configuration switch ([Speech] Fluency) is on and
// espeak-ng has a Dutch voice.
bool FluencyEngineAvailable(bool fluencySwitch);

void FLD_Init();
// Speaks asynchronously; the target (may be null) gets WM_TTS_STARTED, WM_TTS_POSITION for
// each word and WM_TTS_FINISHED, posted to its thread. Nothing is spoken before FLD_Init.
void FLD_Say(QObject *target, const QString &text);
// Stops speaking; a target whose utterance had started gets WM_TTS_FINISHED and no position
// after it. Harmless before FLD_Init and after FLD_Close.
void FLD_Stop();
void FLD_Close();
void FLD_SetVoice(int voice);
void FLD_SetTempo(int tempo);
void FLD_SetPitch(int pitch);
void FLD_SetVolume(int volume);
void FLD_GetSettings(int &voice, int &tempo, int &pitch, int &volume);
// What the settings and lexicon dialogs (FldDialogs.h, window layer only) change: the settings
// at once; the lexicon file FLD_Init and FLD_Lexicon use, and its entries, which are spoken from
// now on and saved (false when the file could not be written).
TFldSettings FLD_CurrentSettings();
void FLD_ApplySettings(const TFldSettings &settings);
QString FLD_LexiconFile();
bool FLD_ReplaceLexicon(const QList<TFldLexicon::TEntry> &entries);
// The lexicon file FLD_Init and FLD_Lexicon use (TFldLexicon::DefaultFileName() unless set).
void FLD_SetLexiconFile(const QString &fileName);
