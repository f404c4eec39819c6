// The speaker beep of the local alarm, kept as the old timer-chip calls so its callers stay as
// they were; here it sounds on the wave-out device because no program may touch the chip itself.
#pragma once
#include "audio/WaveDevice.h"
#include <QObject>
#include <memory>

// The PC speaker: the timer chip's channel 2 behind the speaker gate, turned into a square-wave
// tone on the wave-out device. The divisor and gate are kept as the chip would hold them; without
// a wave-out device the speaker stays silent (logged once).
class TPCSpeaker : public QObject {
    Q_OBJECT
public:
    static constexpr int TimerClock = 1193181; // Hz of the timer chip's input
    static constexpr int MinFrequency = 19; // below this the divisor no longer fits 16 bits

    explicit TPCSpeaker(QObject *owner = nullptr, std::shared_ptr<TWaveBackend> backend = {});
    ~TPCSpeaker() override;

    // Nothing below 19 Hz. Otherwise divisor := 1193181 div frequency; opens the gate when it is
    // closed, and sounds the tone of that divisor.
    void SoundOn(int frequency);
    // Closes the gate: silence.
    void SoundOff();

    int LastDivisor() const { return m_divisor; } // 0 until the first SoundOn
    bool GateOpen() const { return m_gateOpen; }
    // The tone the chip makes with a divisor; a divisor of 0 counts as 65536, as on the chip.
    static double ToneFrequency(int divisor);
    // A block of whole periods (about half a second) of the square wave, for playing in a loop.
    static QByteArray SquareWave(double frequency);

private:
    void Sound();

    std::shared_ptr<TWaveBackend> m_backend;
    std::unique_ptr<TWaveOut> m_out;
    int m_divisor = 0;
    bool m_gateOpen = false;
    bool m_silenceLogged = false;
};
