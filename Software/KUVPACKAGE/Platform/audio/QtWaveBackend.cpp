/*
 * Real wave devices through Qt Multimedia. The backend lists devices through two listers
 * (QMediaDevices by default, replaceable for tests) and gives each stream its lister and a device
 * id. Each stream looks up its device again through Choose on every Play or Start, so a device
 * added or removed since the stream was opened is taken into account. Output streams feed a
 * QAudioSink from an in-memory source that can loop. Input streams record from a QAudioSource into
 * a QBuffer, which Stop returns. Failures come back as false, with the reason in ErrorString.
 */
#include "QtWaveBackend.h"
#include "WaveSamples.h"
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

QList<TWaveDeviceInfo> Describe(const QList<QAudioDevice> &devices)
{
    QList<TWaveDeviceInfo> list;
    for (const QAudioDevice &d : devices)
        list.append({d.id(), d.description()});
    return list;
}

// Plays a block of samples once or over and over (the PC speaker's tone).
class TSampleSource : public QIODevice {
public:
    TSampleSource(const QByteArray &samples, bool loop) : m_samples(samples), m_loop(loop) { }

    // Sequential, so the sink reads the data as a stream and never seeks.
    bool isSequential() const override { return true; }
    bool atEnd() const override { return !m_loop && m_pos >= m_samples.size(); }
    qint64 bytesAvailable() const override
    {
        // A looping block never runs dry. It reports the largest int as available, so the sink
        // keeps pulling.
        if (m_loop && !m_samples.isEmpty())
            return std::numeric_limits<int>::max();
        return m_samples.size() - m_pos + QIODevice::bytesAvailable();
    }

protected:
    // Copies up to maxSize bytes and wraps to the start when looping. For example, with a 10-byte
    // block, position 8, maxSize 5 and loop on: it copies 2 bytes, wraps, copies 3, and ends at
    // position 3. Without loop it stops at the end and returns fewer bytes, then 0.
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Without this check, a looping empty block would copy 0 bytes forever, since n stays 0
        // and done never grows.
        if (m_samples.isEmpty())
            return 0;
        qint64 done = 0;
        while (done < maxSize) {
            if (m_pos >= m_samples.size()) {
                if (!m_loop)
                    break;
                m_pos = 0;
            }
            const qint64 n = std::min<qint64>(maxSize - done, m_samples.size() - m_pos);
            std::memcpy(data + done, m_samples.constData() + m_pos, size_t(n));
            done += n;
            m_pos += n;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_samples;
    bool m_loop;
    qsizetype m_pos = 0;
};

class TQtWaveOut : public TWaveOut {
public:
    TQtWaveOut(TQtWaveBackend::TDeviceLister lister, QByteArray deviceId)
        : m_lister(std::move(lister)), m_deviceId(std::move(deviceId))
    { }
    ~TQtWaveOut() override { Stop(); }

    bool Play(const QByteArray &samples, bool loop) override
    {
        // Any earlier play is let go first without emitting Finished, because Release disconnects
        // the old sink before stopping it.
        Stop();
        const QAudioDevice device = TQtWaveBackend::Choose(m_lister(), m_deviceId);
        if (device.isNull())
            return Fail(QStringLiteral("no wave-out device"));
        const QAudioFormat format = TQtWaveBackend::SystemFormat();
        if (!device.isFormatSupported(format))
            return Fail(QStringLiteral("wave-out device \"%1\" refuses 8-bit mono 11025 Hz").arg(device.description()));
        m_source = std::make_unique<TSampleSource>(samples, loop);
        m_source->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State s) { OnState(s); });
        // m_playing is set before start, so OnState does not ignore a state change reported while
        // the sink starts.
        m_playing = true;
        m_loop = loop;
        m_sink->start(m_source.get());
        // A sink that reports an error, or is still stopped right after start, counts as failed.
        // Release drops it along with its connection.
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            m_playing = false;
            const QString text = QStringLiteral("wave-out device \"%1\" failed to start (error %2)")
                                     .arg(device.description())
                                     .arg(int(m_sink->error()));
            Release();
            return Fail(text);
        }
        m_error.clear();
        return true;
    }

    void Stop() override
    {
        m_playing = false;
        Release();
    }

    bool Playing() const override { return m_playing; }

    qint64 PlayedSamples() const override
    {
        // Converts the sink's processed microseconds to samples at the system rate. For example,
        // 500000 µs at 11025 Hz gives 5512, with the remainder dropped.
        return m_sink ? m_sink->processedUSecs() * TWaveSamples::Rate / 1000000 : 0;
    }

    QString ErrorString() const override { return m_error; }

private:
    // Ends a play when a non-looping sink drains to idle, or when the sink stops with an error. A
    // looping sink that goes idle is left running.
    void OnState(QAudio::State state)
    {
        if (!m_playing || !m_sink)
            return;
        const bool drained = state == QAudio::IdleState && !m_loop;
        const bool failed = state == QAudio::StoppedState && m_sink->error() != QAudio::NoError;
        if (!drained && !failed)
            return;
        if (failed)
            Fail(QStringLiteral("wave-out device stopped (error %1)").arg(int(m_sink->error())));
        m_playing = false;
        // Called from the sink's own signal: let it go after the signal has returned.
        m_sink->stop();
        // release() hands the objects to deleteLater and leaves the unique_ptrs null, so Release
        // and the destructor do not delete them a second time.
        m_sink.release()->deleteLater();
        m_source.release()->deleteLater();
        // Emitted after all state is cleared, so a connected slot may call Play again at once.
        emit Finished();
    }

    void Release()
    {
        if (m_sink) {
            // Disconnecting first keeps the sink's own stop notification from reaching OnState.
            m_sink->disconnect(this);
            m_sink->stop();
        }
        m_sink.reset();
        m_source.reset();
    }

    bool Fail(const QString &text)
    {
        m_error = text;
        return false;
    }

    TQtWaveBackend::TDeviceLister m_lister;
    QByteArray m_deviceId;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<TSampleSource> m_source;
    bool m_playing = false;
    bool m_loop = false;
    QString m_error;
};

class TQtWaveIn : public TWaveIn {
public:
    TQtWaveIn(TQtWaveBackend::TDeviceLister lister, QByteArray deviceId)
        : m_lister(std::move(lister)), m_deviceId(std::move(deviceId))
    { }
    ~TQtWaveIn() override { Stop(); }

    bool Start() override
    {
        // A new Start throws away the previous recording's samples before it even chooses a
        // device.
        Stop();
        m_buffer.setData(QByteArray());
        m_failed = false;
        const QAudioDevice device = TQtWaveBackend::Choose(m_lister(), m_deviceId);
        if (device.isNull())
            return Fail(QStringLiteral("no wave-in device"));
        const QAudioFormat format = TQtWaveBackend::SystemFormat();
        if (!device.isFormatSupported(format))
            return Fail(QStringLiteral("wave-in device \"%1\" refuses 8-bit mono 11025 Hz").arg(device.description()));
        m_buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
        m_source = std::make_unique<QAudioSource>(device, format);
        // A device that goes away during the recording (the sound server stopped) ends the stream
        // with an error; what it delivered before is no whole message.
        QObject::connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            // Fail marks m_failed here because m_source is set, so Recording turns false while the
            // buffer keeps what arrived.
            if (m_source && state != QAudio::ActiveState && m_source->error() != QAudio::NoError)
                Fail(QStringLiteral("wave-in device stopped during the recording (error %1)")
                         .arg(int(m_source->error())));
        });
        m_source->start(&m_buffer);
        if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            const QString text = QStringLiteral("wave-in device \"%1\" failed to start (error %2)")
                                     .arg(device.description())
                                     .arg(int(m_source->error()));
            // m_source is reset before Fail, so m_failed stays false: a failed start is not
            // reported as a broken recording.
            m_source.reset();
            m_buffer.close();
            return Fail(text);
        }
        m_error.clear();
        return true;
    }

    // Returns the buffer's contents even after a device failure. Calling Stop again returns the
    // same samples until the next Start clears them.
    QByteArray Stop() override
    {
        if (m_source) {
            m_source->stop();
            m_source.reset();
        }
        if (m_buffer.isOpen())
            m_buffer.close();
        return m_buffer.data();
    }

    bool Recording() const override { return m_source != nullptr && !m_failed; }
    QString ErrorString() const override { return m_error; }

private:
    bool Fail(const QString &text)
    {
        m_error = text;
        m_failed = m_source != nullptr;
        return false;
    }

    TQtWaveBackend::TDeviceLister m_lister;
    QByteArray m_deviceId;
    std::unique_ptr<QAudioSource> m_source;
    QBuffer m_buffer;
    QString m_error;
    bool m_failed = false; // the device stopped by itself while recording
};

} // namespace

// A null lister falls back to QMediaDevices, so tests can supply fixed device lists instead.
TQtWaveBackend::TQtWaveBackend(TDeviceLister outputs, TDeviceLister inputs)
    : m_outputs(outputs ? std::move(outputs) : TDeviceLister([] { return QMediaDevices::audioOutputs(); })),
      m_inputs(inputs ? std::move(inputs) : TDeviceLister([] { return QMediaDevices::audioInputs(); }))
{ }

QList<TWaveDeviceInfo> TQtWaveBackend::Outputs() const { return Describe(m_outputs()); }

QList<TWaveDeviceInfo> TQtWaveBackend::Inputs() const { return Describe(m_inputs()); }

std::unique_ptr<TWaveOut> TQtWaveBackend::OpenOutput(const QByteArray &deviceId)
{
    return std::make_unique<TQtWaveOut>(m_outputs, deviceId);
}

std::unique_ptr<TWaveIn> TQtWaveBackend::OpenInput(const QByteArray &deviceId)
{
    return std::make_unique<TQtWaveIn>(m_inputs, deviceId);
}

// Unsigned 8-bit samples, with the rate and channel count taken from TWaveSamples. Both directions
// check each device against this one format.
QAudioFormat TQtWaveBackend::SystemFormat()
{
    QAudioFormat format;
    format.setSampleRate(TWaveSamples::Rate);
    format.setChannelCount(TWaveSamples::Channels);
    format.setSampleFormat(QAudioFormat::UInt8);
    return format;
}

// An empty id picks the platform's default device, or else the first one listed. A given id must
// match exactly. An id that is no longer listed gives a null device rather than a substitute, so
// Play or Start fails.
QAudioDevice TQtWaveBackend::Choose(const QList<QAudioDevice> &devices, const QByteArray &deviceId)
{
    if (devices.isEmpty())
        return {};
    if (deviceId.isEmpty()) {
        for (const QAudioDevice &d : devices)
            if (d.isDefault())
                return d;
        return devices.first();
    }
    for (const QAudioDevice &d : devices)
        if (d.id() == deviceId)
            return d;
    return {};
}
