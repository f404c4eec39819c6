#pragma once
// The local alarm station's two-tone beeper, apart from the station's window. While the alarm
// flag is 1 it alternates 600 and 800 Hz. On the NT family (here: always, the platform has no
// other version information to read) each tone lasts 500 ms; on other platforms the PC speaker
// is switched to the next tone every 100 ms. No tone ever holds the main thread: a tone is
// started on the wave-out device and the beeper returns at once; the next tone starts only when
// the clock says the last one has ended, so the sound stays the same without the wait.

#include "LocalAlarmFlag.h"

#include <QDateTime>
#include <QObject>

#include <memory>

class TPCSpeaker;
class TTvxTimer;
class TWaveOut;

class TStatLokBeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int LowFrequency = 600;
    static constexpr int HighFrequency = 800;
    static constexpr int IntervalMs = 100;
    static constexpr int ToneMs = 500;

    // alarmFlag: the engine's local alarm flag, which this beeper sets (looked at only; it outlives
    // the beeper).
    explicit TStatLokBeeper(TLocalAlarmFlag &alarmFlag, QObject *parent = nullptr);
    ~TStatLokBeeper() override;

    // The platform's family, as the station read it at its creation.
    void SetNtFamily(bool nt) { m_nt = nt; }
    bool NtFamily() const { return m_nt; }
    // The beeper's timer could not be made: the station works without a beeper.
    bool HasTimer() const { return m_timer != nullptr; }

    // The alarm flag: the beeper sounds while it is 1; the channel machines drive their horn
    // output from it too.
    int AlarmFlag() const { return m_alarmFlag.Value(); }
    int Frequency() const { return m_frequency; }

    void StartBeeper();
    void StopBeeper();
    // The beeper's event (every 100 ms).
    void Timer1Timer();
    TTvxTimer *Timer() const { return m_timer.get(); }

private:
    void systemBeep(int frequency);

    std::unique_ptr<TTvxTimer> m_timer;
    std::unique_ptr<TWaveOut> m_beep;
    TPCSpeaker *m_speaker = nullptr;
    TLocalAlarmFlag &m_alarmFlag;
    int m_frequency = LowFrequency;
    bool m_nt = true;
    QDateTime m_toneEnds;
    bool m_silenceLogged = false;
};
