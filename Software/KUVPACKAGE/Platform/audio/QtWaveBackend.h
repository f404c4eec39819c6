// The real sound devices, through Qt Multimedia; kept behind TWaveBackend so tests can swap it.
#pragma once
#include "WaveDevice.h"
#include <QAudioDevice>
#include <QAudioFormat>
#include <functional>

// Wave devices through Qt Multimedia (QAudioSink, QAudioSource, QMediaDevices).
class TQtWaveBackend : public TWaveBackend {
public:
    using TDeviceLister = std::function<QList<QAudioDevice>()>;

    // The listers default to QMediaDevices; a test passes empty ones to force "no device".
    explicit TQtWaveBackend(TDeviceLister outputs = {}, TDeviceLister inputs = {});

    QList<TWaveDeviceInfo> Outputs() const override;
    QList<TWaveDeviceInfo> Inputs() const override;
    std::unique_ptr<TWaveOut> OpenOutput(const QByteArray &deviceId = {}) override;
    std::unique_ptr<TWaveIn> OpenInput(const QByteArray &deviceId = {}) override;

    static QAudioFormat SystemFormat();
    // The device to use from a list: the one with the id, or for an empty id the default one
    // (else the first). A null device when there is none.
    static QAudioDevice Choose(const QList<QAudioDevice> &devices, const QByteArray &deviceId);

private:
    TDeviceLister m_outputs;
    TDeviceLister m_inputs;
};
