/*
 * Runs the Fluency engine's calls on the shared speech service. Its settings turn into
 * TSpeechParams, and its texts pass through the lexicon before being queued. The service's
 * Started, Position and Finished signals become TFluencyMessage events posted to each utterance's
 * target. One engine object, made on first use, holds the settings, lexicon and open utterances.
 * FLD_Init must run before FLD_Say speaks anything.
 */
#include "FldTts.h"
#include "FldLexicon.h"
#include "SpeechService.h"
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <espeak-ng/speak_lib.h>

namespace {

struct TFldVoice {
    const char *name;
    const char *voice;
};
// The Dutch voice in a few variants of espeak-ng.
constexpr TFldVoice FldVoices[] = {
    {"Dutch male", "gmw/nl"},
    {"Dutch female", "gmw/nl+f3"},
    {"Dutch male 2", "gmw/nl+m3"},
    {"Dutch female 2", "gmw/nl+f2"},
};
// Upper bound for the voice index in TFldSettings::Clamped, so Params can index FldVoices
// directly.
constexpr int FldVoiceCount = int(std::size(FldVoices));

// The engine's state for the program; its utterances are told apart from other users of the
// speech service by their numbers.
class TFluencyEngine : public QObject {
public:
    // The service is shared, so every signal is heard here. Those whose id is not in m_utterances
    // belong to other users and are ignored.
    explicit TFluencyEngine(QObject *parent) : QObject(parent)
    {
        TSpeechService &service = TSpeechService::Instance();
        connect(&service, &TSpeechService::Started, this, &TFluencyEngine::OnStarted);
        connect(&service, &TSpeechService::Position, this, &TFluencyEngine::OnPosition);
        connect(&service, &TSpeechService::Finished, this, &TFluencyEngine::OnFinished);
    }

    bool initialised = false;
    TFldSettings settings;
    TFldLexicon lexicon;
    QString lexiconFile;

    QString LexiconFile() const { return lexiconFile.isEmpty() ? TFldLexicon::DefaultFileName() : lexiconFile; }

    void Say(QObject *target, const QString &text)
    {
        // The id is recorded after Speak returns. That is early enough, because the service starts
        // jobs through a queued call and Started cannot arrive before the insert.
        const quint64 id = TSpeechService::Instance().Speak(lexicon.Apply(text), settings.Params());
        m_utterances.insert(id, {QPointer<QObject>(target), false});
    }

    void Stop()
    {
        // Positions already posted but not yet delivered must not arrive after the stop.
        for (const TUtterance &u : std::as_const(m_utterances))
            if (u.target)
                QCoreApplication::removePostedEvents(u.target, TFluencyMessage::EventType(WM_TTS_POSITION));
        // Keys are copied because Cancel emits Finished synchronously, and OnFinished erases from
        // m_utterances while this loop runs.
        const QList<quint64> ids = m_utterances.keys();
        for (const quint64 id : ids)
            TSpeechService::Instance().Cancel(id);
    }

private:
    struct TUtterance {
        QPointer<QObject> target;
        bool started = false;
    };

    // A null or destroyed target gets nothing. wParam is always 0.
    void Post(const TUtterance &u, int msg, qintptr lParam)
    {
        if (u.target)
            QCoreApplication::postEvent(u.target, new TFluencyMessage(msg, 0, lParam));
    }

    void OnStarted(quint64 id)
    {
        auto it = m_utterances.find(id);
        if (it == m_utterances.end())
            return;
        it->started = true;
        Post(*it, WM_TTS_STARTED, 0);
    }

    void OnPosition(quint64 id, int position)
    {
        auto it = m_utterances.find(id);
        if (it != m_utterances.end())
            Post(*it, WM_TTS_POSITION, position);
    }

    // Only an utterance that had started gets WM_TTS_FINISHED, cancelled or not. One still in the
    // queue when stopped ends silently.
    void OnFinished(quint64 id, bool)
    {
        auto it = m_utterances.find(id);
        if (it == m_utterances.end())
            return;
        // Copied before erasing, because Post needs the target after the hash entry is gone.
        const TUtterance u = *it;
        m_utterances.erase(it);
        if (u.started)
            Post(u, WM_TTS_FINISHED, 0);
    }

    QHash<quint64, TUtterance> m_utterances;
};

// Parented to the application object so it is deleted with it. The QPointer notices that, and a
// later call makes a fresh engine.
TFluencyEngine &Engine()
{
    static QPointer<TFluencyEngine> engine;
    if (!engine)
        engine = new TFluencyEngine(QCoreApplication::instance());
    return *engine;
}

} // namespace

TFluencyMessage::TFluencyMessage(int msg, qintptr wParam, qintptr lParam)
    : QEvent(EventType(msg)), m_msg(msg), m_wParam(wParam), m_lParam(lParam)
{ }

QEvent::Type TFluencyMessage::EventType(int msg)
{
    // Each type is registered once, on the first call, and the three stay distinct for the rest of
    // the run. Any other message number maps to QEvent::None.
    static const QEvent::Type started = QEvent::Type(QEvent::registerEventType());
    static const QEvent::Type finished = QEvent::Type(QEvent::registerEventType());
    static const QEvent::Type position = QEvent::Type(QEvent::registerEventType());
    switch (msg) {
    case WM_TTS_STARTED: return started;
    case WM_TTS_FINISHED: return finished;
    case WM_TTS_POSITION: return position;
    default: return QEvent::None;
    }
}

const TFluencyMessage *TFluencyMessage::From(const QEvent *event)
{
    if (!event)
        return nullptr;
    const QEvent::Type t = event->type();
    // The cast holds because these registered types are only used by TFluencyMessage.
    if (t == EventType(WM_TTS_STARTED) || t == EventType(WM_TTS_FINISHED) || t == EventType(WM_TTS_POSITION))
        return static_cast<const TFluencyMessage *>(event);
    return nullptr;
}

TFldSettings TFldSettings::Clamped() const
{
    // Example: voice 7 becomes 3 (the last of four voices), and tempo 0 becomes 1.
    return {std::clamp(voice, 0, FldVoiceCount - 1), std::clamp(tempo, 1, 10), std::clamp(pitch, 1, 10),
            std::clamp(volume, 1, 10)};
}

TSpeechParams TFldSettings::Params() const
{
    // Clamped first so the index and the curves stay in range. Tempo 1 gives about 0.53 times the
    // normal rate and tempo 10 about 2.19 times.
    const TFldSettings s = Clamped();
    TSpeechParams p;
    p.voice = FldVoices[s.voice].voice;
    // Each step a sixth faster or slower: 1 is half the normal speed, 10 over twice as fast.
    p.rate = int(std::lround(espeakRATE_NORMAL * std::pow(1.17, s.tempo - 5)));
    // Pitch 1 gives 10 and pitch 10 gives 100. Volume 1 gives 20, 5 gives 100 (normal) and 10
    // gives 200.
    p.pitch = 50 + (s.pitch - 5) * 10;
    p.volume = s.volume * 20;
    return p;
}

QStringList FldVoiceNames()
{
    QStringList names;
    for (const TFldVoice &v : FldVoices)
        names << QString::fromLatin1(v.name);
    return names;
}

bool FluencyEngineAvailable(bool fluencySwitch) { return fluencySwitch && TEspeakSynth::HasVoice("nl"); }

void FLD_Init()
{
    TFluencyEngine &e = Engine();
    QString error;
    // A failed initialisation is only logged and the engine still counts as initialised. Later
    // utterances then fail inside the service, which logs them and ends them.
    if (!TEspeakSynth::Initialise(&error))
        qCWarning(lcSpeech).noquote() << "Fluency: cannot initialise:" << error;
    // On a read failure Load has already emptied the lexicon, so speech goes on without
    // replacements.
    if (!e.lexicon.Load(e.LexiconFile()))
        qCWarning(lcSpeech).noquote() << "Fluency: cannot read lexicon" << e.LexiconFile();
    e.initialised = true;
}

void FLD_Say(QObject *target, const QString &text)
{
    TFluencyEngine &e = Engine();
    // Before FLD_Init, or after FLD_Close, the target gets no message at all.
    if (!e.initialised) {
        qCWarning(lcSpeech) << "Fluency: say before initialisation ignored";
        return;
    }
    e.Say(target, text);
}

void FLD_Stop() { Engine().Stop(); }

void FLD_Close()
{
    TFluencyEngine &e = Engine();
    e.Stop();
    // Settings and lexicon are kept, so a later FLD_Init starts with them, reloading the lexicon
    // from file.
    e.initialised = false;
}

namespace {
// Changes one field through the member pointer and stores the whole set clamped. Because both this
// and FLD_ApplySettings clamp, the stored settings are always in range.
void Set(int TFldSettings::*field, int value)
{
    TFldSettings s = Engine().settings;
    s.*field = value;
    Engine().settings = s.Clamped();
}
} // namespace

void FLD_SetVoice(int voice) { Set(&TFldSettings::voice, voice); }
void FLD_SetTempo(int tempo) { Set(&TFldSettings::tempo, tempo); }
void FLD_SetPitch(int pitch) { Set(&TFldSettings::pitch, pitch); }
void FLD_SetVolume(int volume) { Set(&TFldSettings::volume, volume); }

void FLD_GetSettings(int &voice, int &tempo, int &pitch, int &volume)
{
    const TFldSettings &s = Engine().settings;
    voice = s.voice;
    tempo = s.tempo;
    pitch = s.pitch;
    volume = s.volume;
}

TFldSettings FLD_CurrentSettings() { return Engine().settings; }

void FLD_ApplySettings(const TFldSettings &settings) { Engine().settings = settings.Clamped(); }

QString FLD_LexiconFile() { return Engine().LexiconFile(); }

bool FLD_ReplaceLexicon(const QList<TFldLexicon::TEntry> &entries)
{
    TFluencyEngine &e = Engine();
    // The new entries are spoken from now on even when the save below fails.
    e.lexicon.SetEntries(entries);
    if (e.lexicon.Save(e.LexiconFile()))
        return true;
    qCWarning(lcSpeech).noquote() << "Fluency: cannot write lexicon" << e.LexiconFile();
    return false;
}

// Does not reload anything; the name is used by the next FLD_Init or FLD_ReplaceLexicon. An empty
// name returns to the default file.
void FLD_SetLexiconFile(const QString &fileName) { Engine().lexiconFile = fileName; }
