// Sound devices for tests: nothing is heard, every play is noted, so sound can be checked on a
// build machine without audio hardware.
#pragma once
#include "WaveDevice.h"
#include <memory>

class TFakeWaveBackend;
struct TFakeWaveState;

// A wave-out stream of the fake backend: keeps what it was given and plays only as far as the
// test (or the backend's automatic finish) says.
class TFakeWaveOut : public TWaveOut {
    Q_OBJECT
public:
    TFakeWaveOut(std::shared_ptr<TFakeWaveState> state, QByteArray deviceId);
    ~TFakeWaveOut() override;

    bool Play(const QByteArray &samples, bool loop = false) override;
    void Stop() override;
    bool Playing() const override { return m_playing; }
    qint64 PlayedSamples() const override { return m_played; }
    QString ErrorString() const override { return m_error; }

    QByteArray DeviceId() const { return m_deviceId; }
    QByteArray Samples() const { return m_samples; }
    bool Loop() const { return m_loop; }
    // Moves the playing position; reaching the end of a Play without loop finishes it.
    void SetPlayedSamples(qint64 played);
    // Plays the rest at once.
    void FinishPlayback();

private:
    std::shared_ptr<TFakeWaveState> m_state;
    QByteArray m_deviceId;
    QByteArray m_samples;
    bool m_loop = false;
    bool m_playing = false;
    qint64 m_played = 0;
    quint64 m_playNumber = 0;
    QString m_error;
};

// One Play as the fake backend noted it.
struct TFakePlay {
    QByteArray deviceId;
    QByteArray samples;
    bool loop = false;
};

// Wave devices for tests: no sound, no platform. Lists one output and one input unless told
// there are none, notes every Play, supplies given samples to every recording.
class TFakeWaveBackend : public TWaveBackend {
public:
    TFakeWaveBackend();

    QList<TWaveDeviceInfo> Outputs() const override;
    QList<TWaveDeviceInfo> Inputs() const override;
    std::unique_ptr<TWaveOut> OpenOutput(const QByteArray &deviceId = {}) override;
    std::unique_ptr<TWaveIn> OpenInput(const QByteArray &deviceId = {}) override;

    void SetOutputs(const QList<TWaveDeviceInfo> &outputs);
    void SetInputs(const QList<TWaveDeviceInfo> &inputs);
    void SetOutputPresent(bool present);
    void SetInputPresent(bool present);
    // With auto finish (the default) a Play without loop ends on the next turn of the event loop.
    void SetAutoFinish(bool autoFinish);
    void SetRecordSamples(const QByteArray &samples);
    // From now on the wave-in device fails: a running recording stops by itself with this error
    // (keeping the samples delivered so far) and none starts; empty: it works again.
    void FailRecording(const QString &error);

    QList<TFakePlay> Plays() const;
    void ClearPlays();
    // The streams now open, oldest first.
    QList<TFakeWaveOut *> OpenOutputs() const;
    int StopCount() const;

private:
    std::shared_ptr<TFakeWaveState> m_state;
};
