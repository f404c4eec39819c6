/*
 * Plays the beep as a looped square wave on a wave-out device while mimicking the timer chip.
 * SoundOn turns a frequency into a chip divisor and opens the gate, and Sound renders the
 * divisor's tone through a lazily opened output. SoundOff and the destructor stop it.
 */
#include "PCSpk.h"
#include "audio/WaveSamples.h"
#include <algorithm>
#include <cmath>

namespace {
constexpr quint8 High = 192;
constexpr quint8 Low = 64;
} // namespace

TPCSpeaker::TPCSpeaker(QObject *owner, std::shared_ptr<TWaveBackend> backend)
    : QObject(owner), m_backend(backend ? std::move(backend) : DefaultWaveBackend())
{ }

TPCSpeaker::~TPCSpeaker() { SoundOff(); }

void TPCSpeaker::SoundOn(int frequency)
{
    if (frequency < MinFrequency)
        return;
    const int divisor = TimerClock / frequency;
    // Replays only when the gate was closed or the divisor changed. For example, 1000 Hz gives
    // divisor 1193, so a repeated SoundOn(1000) keeps the running loop.
    const bool changed = !m_gateOpen || divisor != m_divisor;
    m_divisor = divisor;
    m_gateOpen = true;
    if (changed)
        Sound();
}

void TPCSpeaker::SoundOff()
{
    m_gateOpen = false;
    if (m_out)
        m_out->Stop();
}

double TPCSpeaker::ToneFrequency(int divisor) { return double(TimerClock) / double(divisor == 0 ? 65536 : divisor); }

QByteArray TPCSpeaker::SquareWave(double frequency)
{
    const double period = double(TWaveSamples::Rate) / frequency; // samples per period
    // About half a second of whole periods: 1000 Hz gives 500 periods, so the loop joins without a
    // click.
    const double periods = std::max(1.0, std::round(frequency / 2.0));
    const qsizetype count = std::max<qsizetype>(1, qsizetype(std::llround(periods * period)));
    QByteArray wave(count, char(Low));
    for (qsizetype i = 0; i < count; ++i) {
        const double phase = std::fmod(double(i) / period, 1.0);
        if (phase < 0.5)
            wave[i] = char(High);
    }
    return wave;
}

void TPCSpeaker::Sound()
{
    if (!m_out)
        m_out = m_backend->OpenOutput();
    // The warning is logged only on the first failure to play.
    if (m_out->Play(SquareWave(ToneFrequency(m_divisor)), true) || m_silenceLogged)
        return;
    m_silenceLogged = true;
    qCWarning(lcAudio).noquote() << "PC speaker: no sound, " + m_out->ErrorString();
}
