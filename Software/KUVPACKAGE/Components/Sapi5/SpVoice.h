// The Speech API voice as the engine has always driven it (speak, wait, status), kept so the
// engine's speech code stays unchanged on top of the shared speech service.
#pragma once
#include "EspeakSynth.h"
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <stdexcept>

class TSpeechService;

// The Speech API voice object on the speech service. Errors are raised as ESpeechError.

enum TSpeechRunState { SpeechRunDone = 1, SpeechRunSpeaking = 2 };
enum TSpeakFlags { SpeakDefault = 0, SpeakAsync = 1 };

class ESpeechError : public std::runtime_error {
public:
    explicit ESpeechError(const QString &message) : std::runtime_error(message.toStdString()) { }
    QString Message() const { return QString::fromStdString(what()); }
};

// A voice or an audio output.
class TSpObjectToken {
public:
    TSpObjectToken() = default;
    TSpObjectToken(QByteArray id, QString description, QHash<QString, QString> attributes = {});
    QByteArray Id() const { return m_id; }
    QString GetDescription() const { return m_description; }
    // Voices have "Name", "Vendor", "Age", "Gender" and "Language"; unknown names give "".
    QString GetAttribute(const QString &name) const { return m_attributes.value(name); }
    bool IsNull() const { return m_null; }

private:
    QByteArray m_id;
    QString m_description;
    QHash<QString, QString> m_attributes;
    bool m_null = true;
};

class TSpObjectTokens {
public:
    explicit TSpObjectTokens(QList<TSpObjectToken> items = {}) : m_items(std::move(items)) { }
    int Count() const { return int(m_items.size()); }
    // Throws ESpeechError for an index outside 0 .. Count() - 1.
    TSpObjectToken Item(int index) const;

private:
    QList<TSpObjectToken> m_items;
};

class TSpVoiceStatus {
public:
    explicit TSpVoiceStatus(int runningState) : m_runningState(runningState) { }
    int RunningState() const { return m_runningState; }

private:
    int m_runningState;
};

class SpVoice : public QObject {
    Q_OBJECT
public:
    explicit SpVoice(QObject *parent = nullptr);
    ~SpVoice() override;

    // Type "Sentence" with a positive count drops everything this voice still has to say.
    void Skip(const QString &type, int numItems);

    // The voices, Dutch ones first, then the others by name.
    TSpObjectTokens GetVoices() const;
    // The wave-out devices of the speech service's backend.
    TSpObjectTokens GetAudioOutputs() const;

    // Until set: the first voice of GetVoices() and the default output.
    TSpObjectToken Voice() const;
    void setVoice(const TSpObjectToken &voice);
    TSpObjectToken AudioOutput() const { return m_output; }
    void setAudioOutput(const TSpObjectToken &output);

    int Rate() const { return m_rate; }
    void setRate(int rate); // -10 .. 10, 0 normal
    int Volume() const { return m_volume; }
    void setVolume(int volume); // 0 .. 100

    // Speaks with the voice, output, rate and volume set now. With SpeakAsync it returns at
    // once, otherwise when the utterance has ended (the event loop runs meanwhile). Returns the
    // stream number. Throws ESpeechError when there is no wave-out device to speak on.
    int Speak(const QString &text, int flags = SpeakDefault);
    // RunningState SpeechRunDone once everything spoken has ended, SpeechRunSpeaking before.
    TSpVoiceStatus Status() const;

    // The engine parameters for a rate and volume of this voice object.
    static int RateToWordsPerMinute(int rate);

private:
    void OnFinished(quint64 id);

    QPointer<TSpeechService> m_service;
    TSpObjectToken m_voice;
    TSpObjectToken m_output;
    int m_rate = 0;
    int m_volume = 100;
    int m_streams = 0;
    QSet<quint64> m_pending;
};
