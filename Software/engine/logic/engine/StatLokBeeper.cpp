/*
 * Drives the station's two-tone beeper from a 100 ms timer. StartBeeper enables the timer and sets
 * the shared alarm flag to 1, and each tick then swaps between the two frequencies for as long as
 * the flag stays 1. On the NT path each tone is a square-wave buffer handed to a wave-out device
 * without waiting, and ticks are skipped until its recorded end time has passed; otherwise the PC
 * speaker is switched to the new frequency. StopBeeper clears the flag, silences any sound and
 * forgets the end time.
 */
#include "StatLokBeeper.h"

#include "KuvClock.h"
#include "PCSpk.h"
#include "StartupTrace.h"
#include "TvxTimer.h"
#include "audio/WaveSamples.h"
#include "logging.h"

TStatLokBeeper::TStatLokBeeper(TLocalAlarmFlag &alarmFlag, QObject *parent) : QObject(parent), m_alarmFlag(alarmFlag)
{
    // The flag starts at 0, so nothing sounds until StartBeeper.
    m_alarmFlag.Set(0);
    m_speaker = new TPCSpeaker(this);
    StartupTrace(QStringLiteral("frmStatLok: Initialize beeper timer"));
    try {
        m_timer = std::make_unique<TTvxTimer>();
        // The timer stays disabled until StartBeeper enables it; if making it throws, m_timer
        // stays null and Start/StopBeeper only change the flag.
        m_timer->Disable();
        m_timer->SetPriority(QThread::HighestPriority);
        m_timer->SetInterval(IntervalMs);
        m_timer->OnTimer = [this](TTvxTimer *) { Timer1Timer(); };
    } catch (const std::exception &) {
        StartupTrace(QStringLiteral("frmStatLok: Error initializing timer"));
        m_timer.reset();
    }
}

TStatLokBeeper::~TStatLokBeeper()
{
    // The timer goes first, so no tick can start a new tone while the sound is being shut.
    m_timer.reset();
    if (m_beep)
        m_beep->Stop();
    if (!m_nt)
        m_speaker->SoundOff();
}

void TStatLokBeeper::StartBeeper()
{
    if (m_timer) {
        m_timer->SetInterval(IntervalMs);
        m_timer->Enable();
        m_timer->SetPriority(QThread::HighestPriority);
    }
    m_alarmFlag.Set(1);
}

void TStatLokBeeper::StopBeeper()
{
    m_alarmFlag.Set(0);
    if (m_timer)
        m_timer->SetPriority(QThread::HighestPriority);
    // The buzzer is reset now, not at the end of a tone that still sounds.
    if (m_beep)
        m_beep->Stop();
    // With no end time left, the first tick after the next StartBeeper plays at once instead of
    // waiting out a tone that was cut short.
    m_toneEnds = QDateTime();
    if (!m_nt)
        m_speaker->SoundOff();
}

void TStatLokBeeper::Timer1Timer()
{
    if (m_alarmFlag.Value() != 1)
        return;
    // A tone started at t ends at t+500 ms: the ticks at t+100 to t+400 return here, and the tick
    // at t+500 plays the other frequency.
    if (m_nt && m_toneEnds.isValid() && UtcNow() < m_toneEnds)
        return; // the last tone still sounds
    // m_frequency starts at 600, so the first tone played is 800 Hz.
    m_frequency = m_frequency == LowFrequency ? HighFrequency : LowFrequency;
    if (m_nt)
        systemBeep(m_frequency);
    else
        m_speaker->SoundOn(m_frequency);
}

void TStatLokBeeper::systemBeep(int frequency)
{
    m_toneEnds = UtcNow().addMSecs(ToneMs);
    if (!m_beep)
        m_beep = DefaultWaveBackend()->OpenOutput();
    // Whole periods of the square wave, cut to the tone's length.
    const QByteArray period = TPCSpeaker::SquareWave(frequency);
    // Half a second of samples at TWaveSamples::Rate; the last period appended is usually partial
    // and is cut off below.
    const qsizetype length = qsizetype(TWaveSamples::Rate) * ToneMs / 1000;
    QByteArray tone;
    tone.reserve(length);
    while (tone.size() < length)
        tone.append(period);
    tone.truncate(length);
    // A failed play is logged only the first time, since m_silenceLogged is never reset.
    if (m_beep->Play(tone, false) || m_silenceLogged)
        return;
    m_silenceLogged = true;
    LogDebug(QStringLiteral("Local alarm station: no sound, ") + m_beep->ErrorString());
}
