// The seam between the programs' sound and the platform's devices: streams that report instead of
// throwing, and one replaceable backend so tests run without sound hardware.
#pragma once
#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

// One wave device as the platform lists it. An empty id stands for the default device.
struct TWaveDeviceInfo {
    QByteArray id;
    QString description;
};

// A wave-out stream in the system format (TWaveSamples: 8-bit mono 11025 Hz). Used on the thread
// that made it. Every failure is reported by the return value and ErrorString(), never thrown,
// and no call waits for the device; the user of the stream decides how often to log it.
class TWaveOut : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts the samples and returns at once; with loop they repeat until Stop. A Play while
    // playing replaces what plays. False when no device is there or it refuses.
    virtual bool Play(const QByteArray &samples, bool loop = false) = 0;
    // Stops at once; Finished is not emitted for a stopped Play.
    virtual void Stop() = 0;
    virtual bool Playing() const = 0;
    // Samples taken by the device since the last Play.
    virtual qint64 PlayedSamples() const = 0;
    virtual QString ErrorString() const = 0;

signals:
    // The last sample of a Play without loop has gone to the device, or the device failed.
    void Finished();
};

// A wave-in stream in the system format.
class TWaveIn : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts a new recording; false when no device is there or it refuses.
    virtual bool Start() = 0;
    // Ends the recording and returns every sample recorded since Start.
    virtual QByteArray Stop() = 0;
    virtual bool Recording() const = 0;
    virtual QString ErrorString() const = 0;
};

// The platform's wave devices: lists them and opens streams on them.
class TWaveBackend {
public:
    virtual ~TWaveBackend() = default;
    virtual QList<TWaveDeviceInfo> Outputs() const = 0;
    virtual QList<TWaveDeviceInfo> Inputs() const = 0;
    // deviceId empty: the default device. A stream is always returned; it fails at Play/Start
    // when the device is not there.
    virtual std::unique_ptr<TWaveOut> OpenOutput(const QByteArray &deviceId = {}) = 0;
    virtual std::unique_ptr<TWaveIn> OpenInput(const QByteArray &deviceId = {}) = 0;
};

// The process-wide backend: Qt Multimedia unless a test put another in place.
std::shared_ptr<TWaveBackend> DefaultWaveBackend();
// Replaces it and returns the previous one; null puts the Qt backend back.
std::shared_ptr<TWaveBackend> SetDefaultWaveBackend(std::shared_ptr<TWaveBackend> backend);
