/*
 * Wraps the espeak-ng library in synchronous mode behind one global mutex. Every entry point takes
 * the lock and initialises the library on first use. Synthesise points the shared current target
 * at a local buffer, and the callback fills it with samples and word marks during
 * espeak_ng_Synthesize. The buffer is then converted to float and to a TWaveSamples block.
 */
#include "EspeakSynth.h"
#include "audio/WaveSamples.h"
#include <algorithm>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcSpeech, "kuv.speech")

namespace {

std::mutex synthMutex;
bool initialised = false;
QString initError;
int libraryRate = 0;

// The utterance being rendered; only touched under synthMutex.
struct TRenderTarget {
    std::vector<short> samples;
    QVector<TSpeechMark> marks;
    const std::atomic_bool *cancel = nullptr;
    bool cancelled = false;
};
// Non-null only during espeak_ng_Synthesize inside Synthesise, so the callback knows where to
// write.
TRenderTarget *current = nullptr;

int SynthCallback(short *wav, int count, espeak_EVENT *events)
{
    // Returning 1 asks the library to stop. This happens when no target is set and when
    // cancellation is requested.
    if (!current)
        return 1;
    if (wav && count > 0)
        current->samples.insert(current->samples.end(), wav, wav + count);
    for (espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD)
            current->marks.append({qint64(e->audio_position) * TWaveSamples::Rate / 1000, e->text_position});
    }
    if (current->cancel && current->cancel->load()) {
        current->cancelled = true;
        return 1;
    }
    return 0;
}

QString StatusText(espeak_ng_STATUS status)
{
    char buffer[256] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

bool InitialiseLocked(QString *error)
{
    // A failed initialisation is remembered in initError and never retried. Later calls only
    // report that first error.
    if (!initialised && initError.isEmpty()) {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status == ENS_OK)
            status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
        if (status == ENS_OK) {
            espeak_SetSynthCallback(SynthCallback);
            libraryRate = espeak_ng_GetSampleRate();
            initialised = true;
        } else {
            initError = StatusText(status);
            qCWarning(lcSpeech).noquote() << "Speech engine not available:" << initError;
        }
    }
    if (!initialised && error)
        *error = initError;
    return initialised;
}

QString FirstLanguage(const char *languages)
{
    // A list of (priority byte, name, zero byte), ended by an empty name.
    return languages && languages[0] ? QString::fromUtf8(languages + 1) : QString();
}

bool LanguageMatches(const QString &voiceLanguage, const QByteArray &wanted)
{
    const QString w = QString::fromLatin1(wanted);
    // "en" matches "en" and "en-gb" but not "eng".
    return voiceLanguage.compare(w, Qt::CaseInsensitive) == 0 ||
        voiceLanguage.startsWith(w + QLatin1Char('-'), Qt::CaseInsensitive);
}

} // namespace

bool TEspeakSynth::Initialise(QString *error)
{
    std::lock_guard lock(synthMutex);
    return InitialiseLocked(error);
}

QList<TSpeechVoiceInfo> TEspeakSynth::Voices(const QByteArray &language)
{
    std::lock_guard lock(synthMutex);
    QList<TSpeechVoiceInfo> list;
    if (!InitialiseLocked(nullptr))
        return list;
    const espeak_VOICE **voices = espeak_ListVoices(nullptr);
    for (int i = 0; voices && voices[i]; ++i) {
        const espeak_VOICE *v = voices[i];
        const QByteArray id(v->identifier ? v->identifier : "");
        // Voices with an empty identifier and identifiers starting with "mb/" are skipped.
        if (id.isEmpty() || id.startsWith("mb/"))
            continue;
        TSpeechVoiceInfo info{id, QString::fromUtf8(v->name ? v->name : ""), FirstLanguage(v->languages), v->gender,
                              v->age};
        if (language.isEmpty() || LanguageMatches(info.language, language))
            list.append(info);
    }
    return list;
}

bool TEspeakSynth::HasVoice(const QByteArray &language) { return !Voices(language).isEmpty(); }

TSpeechAudio TEspeakSynth::Synthesise(const QString &text, const TSpeechParams &params, const std::atomic_bool *cancel)
{
    // The lock is held for the whole render, so only one utterance uses current and the library
    // settings at a time.
    std::lock_guard lock(synthMutex);
    TSpeechAudio audio;
    if (!InitialiseLocked(&audio.error))
        return audio;
    espeak_ng_STATUS status = espeak_ng_SetVoiceByName(params.voice.constData());
    if (status != ENS_OK) {
        audio.error = QStringLiteral("voice %1: %2").arg(QString::fromLatin1(params.voice), StatusText(status));
        return audio;
    }
    espeak_ng_SetParameter(espeakRATE, std::clamp(params.rate, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
    espeak_ng_SetParameter(espeakPITCH, std::clamp(params.pitch, 0, 100), 0);
    espeak_ng_SetParameter(espeakVOLUME, std::clamp(params.volume, 0, 200), 0);

    TRenderTarget target;
    target.cancel = cancel;
    current = &target;
    const QByteArray utf8 = text.toUtf8();
    // The size includes the terminating zero byte of the UTF-8 text.
    status = espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                  nullptr, nullptr);
    current = nullptr;

    // A cancelled render is not an error: it returns ok with the samples produced so far.
    audio.cancelled = target.cancelled || (cancel && cancel->load());
    if (status != ENS_OK && !audio.cancelled) {
        audio.error = StatusText(status);
        return audio;
    }
    QVector<float> mono(qsizetype(target.samples.size()));
    for (size_t i = 0; i < target.samples.size(); ++i)
        mono[qsizetype(i)] = float(target.samples[i]) / 32768.0f;
    audio.samples = TWaveSamples::FromFloat(mono, libraryRate);
    audio.marks = std::move(target.marks);
    audio.ok = true;
    return audio;
}
