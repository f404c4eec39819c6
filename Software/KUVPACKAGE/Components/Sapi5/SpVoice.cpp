/*
 * Gives the engine a Speech API voice object on top of the speech service. Voices come from
 * TEspeakSynth and outputs from the service's wave backend, both wrapped as tokens. Rate and
 * volume are checked when set and turned into TSpeechParams when Speak queues an utterance. Speak
 * then either returns at once or runs a nested event loop until that utterance's Finished arrives.
 * m_pending holds the ids not yet finished, feeding Status, Skip and the destructor.
 */
#include "SpVoice.h"
#include "SpeechService.h"
#include <QEventLoop>
#include <algorithm>
#include <cmath>
#include <espeak-ng/speak_lib.h>

namespace {

QString Gender(int gender)
{
    // Any value other than 1 or 2 gives an empty attribute.
    switch (gender) {
    case 1: return QStringLiteral("Male");
    case 2: return QStringLiteral("Female");
    default: return QString();
    }
}

TSpObjectToken VoiceToken(const TSpeechVoiceInfo &v)
{
    const QHash<QString, QString> attributes{
        {QStringLiteral("Name"), v.name},
        {QStringLiteral("Vendor"), QStringLiteral("eSpeak NG")},
        {QStringLiteral("Age"), v.age > 0 ? QString::number(v.age) : QStringLiteral("Adult")},
        {QStringLiteral("Gender"), Gender(v.gender)},
        {QStringLiteral("Language"), v.language},
    };
    return TSpObjectToken(v.id, QStringLiteral("%1 (%2)").arg(v.name, v.language), attributes);
}

bool Dutch(const TSpeechVoiceInfo &v)
{
    // "nl" and "NL-be" count as Dutch; "nld" does not.
    return v.language.compare(QLatin1String("nl"), Qt::CaseInsensitive) == 0 ||
        v.language.startsWith(QLatin1String("nl-"), Qt::CaseInsensitive);
}

bool Listed(const TSpObjectTokens &tokens, const QByteArray &id)
{
    for (int i = 0; i < tokens.Count(); ++i)
        if (tokens.Item(i).Id() == id)
            return true;
    return false;
}

} // namespace

// Any token built with an id, even an empty one, is non-null. Only the default constructor makes a
// null token.
TSpObjectToken::TSpObjectToken(QByteArray id, QString description, QHash<QString, QString> attributes)
    : m_id(std::move(id)), m_description(std::move(description)), m_attributes(std::move(attributes)), m_null(false)
{ }

TSpObjectToken TSpObjectTokens::Item(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw ESpeechError(QStringLiteral("Token index %1 out of range (count %2)").arg(index).arg(m_items.size()));
    return m_items.at(index);
}

SpVoice::SpVoice(QObject *parent) : QObject(parent), m_service(&TSpeechService::Instance())
{
    // Heard for every utterance on the service; removing an id that is not this voice's does
    // nothing.
    connect(m_service, &TSpeechService::Finished, this, [this](quint64 id, bool) { OnFinished(id); });
}

SpVoice::~SpVoice()
{
    // Copied and cleared first, because each Cancel emits Finished synchronously and OnFinished
    // would change the set while it is iterated. Nothing is cancelled if the service is already
    // gone.
    const QSet<quint64> pending = m_pending;
    m_pending.clear();
    for (const quint64 id : pending)
        if (m_service)
            m_service->Cancel(id);
}

void SpVoice::Skip(const QString &type, int numItems)
{
    // An unknown type throws even when numItems is zero or negative.
    if (type.compare(QLatin1String("Sentence"), Qt::CaseInsensitive) != 0)
        throw ESpeechError(QStringLiteral("Skip: unknown item type \"%1\"").arg(type));
    if (numItems <= 0)
        return;
    // The count is not used beyond being positive: every pending utterance, queued or speaking, is
    // cancelled, and each leaves m_pending through OnFinished.
    const QSet<quint64> pending = m_pending;
    for (const quint64 id : pending)
        if (m_service)
            m_service->Cancel(id);
}

TSpObjectTokens SpVoice::GetVoices() const
{
    QList<TSpeechVoiceInfo> voices = TEspeakSynth::Voices();
    // A stable sort keeps the library's order for equal names. The comparator puts a Dutch voice
    // before any other, then sorts by name ignoring case within each group.
    std::stable_sort(voices.begin(), voices.end(), [](const TSpeechVoiceInfo &a, const TSpeechVoiceInfo &b) {
        if (Dutch(a) != Dutch(b))
            return Dutch(a);
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    QList<TSpObjectToken> tokens;
    for (const TSpeechVoiceInfo &v : voices)
        tokens.append(VoiceToken(v));
    return TSpObjectTokens(tokens);
}

TSpObjectTokens SpVoice::GetAudioOutputs() const
{
    QList<TSpObjectToken> tokens;
    if (!m_service)
        return TSpObjectTokens();
    for (const TWaveDeviceInfo &d : m_service->WaveBackend()->Outputs())
        tokens.append(TSpObjectToken(d.id, d.description));
    return TSpObjectTokens(tokens);
}

TSpObjectToken SpVoice::Voice() const
{
    // With no voice set this is the first Dutch voice by name, or the first voice at all, or a
    // null token when none are installed.
    if (!m_voice.IsNull())
        return m_voice;
    const TSpObjectTokens voices = GetVoices();
    return voices.Count() > 0 ? voices.Item(0) : TSpObjectToken();
}

void SpVoice::setVoice(const TSpObjectToken &voice)
{
    // Only the id is compared with the installed voices, so a token from an earlier GetVoices call
    // is accepted.
    if (voice.IsNull() || !Listed(GetVoices(), voice.Id()))
        throw ESpeechError(QStringLiteral("Not a voice: \"%1\"").arg(voice.GetDescription()));
    m_voice = voice;
}

void SpVoice::setAudioOutput(const TSpObjectToken &output)
{
    if (output.IsNull() || !Listed(GetAudioOutputs(), output.Id()))
        throw ESpeechError(QStringLiteral("Not an audio output: \"%1\"").arg(output.GetDescription()));
    m_output = output;
}

void SpVoice::setRate(int rate)
{
    if (rate < -10 || rate > 10)
        throw ESpeechError(QStringLiteral("Rate %1 outside -10 .. 10").arg(rate));
    m_rate = rate;
}

void SpVoice::setVolume(int volume)
{
    if (volume < 0 || volume > 100)
        throw ESpeechError(QStringLiteral("Volume %1 outside 0 .. 100").arg(volume));
    m_volume = volume;
}

int SpVoice::RateToWordsPerMinute(int rate)
{
    // Ten steps triple or divide by three the speed, held within what the engine can do.
    const double wpm = espeakRATE_NORMAL * std::pow(3.0, std::clamp(rate, -10, 10) / 10.0);
    return std::clamp(int(std::lround(wpm)), espeakRATE_MINIMUM, espeakRATE_MAXIMUM);
}

int SpVoice::Speak(const QString &text, int flags)
{
    if (!m_service)
        throw ESpeechError(QStringLiteral("The speech service has ended"));
    TSpeechService &service = *m_service;
    const TSpObjectTokens outputs = GetAudioOutputs();
    // A null m_output means the default device and only needs some output to exist; a chosen one
    // must still be listed.
    if (outputs.Count() == 0 || (!m_output.IsNull() && !Listed(outputs, m_output.Id()))) {
        const QString message = outputs.Count() == 0
            ? QStringLiteral("No audio output device")
            : QStringLiteral("Audio output \"%1\" is gone").arg(m_output.GetDescription());
        qCWarning(lcSpeech).noquote() << "SpVoice:" << message;
        throw ESpeechError(message);
    }
    const TSpObjectToken voice = Voice();
    if (voice.IsNull())
        throw ESpeechError(QStringLiteral("No voice installed"));
    // Pitch keeps the TSpeechParams default. The 0..100 volume is passed unscaled, so 100 is
    // normal loudness.
    TSpeechParams params;
    params.voice = voice.Id();
    params.rate = RateToWordsPerMinute(m_rate);
    params.volume = m_volume;
    // An empty id from a null m_output asks the service for its default output.
    const quint64 id = service.Speak(text, params, m_output.Id());
    m_pending.insert(id);
    // Stream numbers count Speak calls on this object and are not the service's utterance ids.
    const int stream = ++m_streams;
    if (!(flags & SpeakAsync) && m_pending.contains(id)) {
        QEventLoop loop;
        // Quits only for this utterance. Other events, including further Speak calls, are handled
        // while waiting.
        const auto done = connect(&service, &TSpeechService::Finished, &loop, [&loop, id](quint64 finished, bool) {
            if (finished == id)
                loop.quit();
        });
        loop.exec();
        disconnect(done);
    }
    return stream;
}

TSpVoiceStatus SpVoice::Status() const
{
    // Speaking while any utterance of this object has not yet had its Finished.
    return TSpVoiceStatus(m_pending.isEmpty() ? SpeechRunDone : SpeechRunSpeaking);
}

void SpVoice::OnFinished(quint64 id) { m_pending.remove(id); }
