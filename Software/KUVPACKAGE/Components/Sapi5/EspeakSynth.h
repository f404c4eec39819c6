// The one speech synthesiser under both speech engines' facades; it exists so the library's
// global state is guarded in one place and the facades only say what to speak.
#pragma once
#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QVector>
#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

// What an utterance is spoken with; set anew before each one.
struct TSpeechParams {
    QByteArray voice = "gmw/nl"; // an espeak-ng voice identifier, optionally "+variant"
    int rate = 175; // words per minute, 80..450
    int pitch = 50; // 0..100
    int volume = 100; // 0..200, 100 normal
};

// A word boundary in the synthesised sound.
struct TSpeechMark {
    qint64 sample = 0; // offset in the samples (system format)
    int textPosition = 0; // character position of the word in the text, from 1
};

struct TSpeechAudio {
    bool ok = false;
    bool cancelled = false;
    QString error;
    QByteArray samples; // 8-bit mono 11025 Hz
    QVector<TSpeechMark> marks;
};

struct TSpeechVoiceInfo {
    QByteArray id; // identifier, e.g. "gmw/nl"
    QString name; // e.g. "Dutch"
    QString language; // first language of the voice, e.g. "nl"
    int gender = 0; // 0 none, 1 male, 2 female
    int age = 0; // 0 not given
};

// libespeak-ng behind one lock: the library keeps global state, so every call, from whatever
// thread, is serialised here. Synthesis renders to memory; nothing here touches a sound device.
class TEspeakSynth {
public:
    // Loads the speech data once; false (with the reason) when it is missing. Never exits the
    // process, unlike the library's default.
    static bool Initialise(QString *error = nullptr);
    // The voices that can speak (voices that need an outside synthesiser are left out), of one
    // language when given ("nl" also matches "nl-be").
    static QList<TSpeechVoiceInfo> Voices(const QByteArray &language = {});
    static bool HasVoice(const QByteArray &language);
    // Speaks the text into memory. `cancel`, when set while this runs, ends it early
    // (cancelled = true, the sound so far kept).
    static TSpeechAudio Synthesise(const QString &text, const TSpeechParams &params,
                                   const std::atomic_bool *cancel = nullptr);
};
