/*
 * Test doubles for the wave backend. The backend and every stream it opens share one
 * TFakeWaveState, so the test's setters (device lists, recorded samples, failure, auto finish)
 * also reach streams that are already open. Every Play, every stop of a running play and every
 * open output stream is noted there for the test to inspect. A play ends only when the test moves
 * its position to the end, or, with auto finish, through a zero-delay timer. An input stream hands
 * over the configured samples when it is stopped.
 */
#include "FakeWaveBackend.h"
#include <QTimer>

struct TFakeWaveState {
    QList<TWaveDeviceInfo> outputs{{QByteArray("fake-out"), QStringLiteral("Fake wave out")}};
    QList<TWaveDeviceInfo> inputs{{QByteArray("fake-in"), QStringLiteral("Fake wave in")}};
    bool autoFinish = true;
    QByteArray recordSamples;
    QString recordFailure; // the wave-in device stopped by itself with this error
    QList<TFakePlay> plays;
    // Raw pointers. Each TFakeWaveOut appends itself in its constructor and removes itself in its
    // destructor, so the list holds only live streams.
    QList<TFakeWaveOut *> open;
    int stops = 0;
};

namespace {

// An empty id stands for the default device, which is present whenever the list has any device.
// Any other id must match a listed one.
bool Present(const QList<TWaveDeviceInfo> &devices, const QByteArray &id)
{
    if (devices.isEmpty())
        return false;
    if (id.isEmpty())
        return true;
    for (const TWaveDeviceInfo &d : devices)
        if (d.id == id)
            return true;
    return false;
}

class TFakeWaveIn : public TWaveIn {
public:
    TFakeWaveIn(std::shared_ptr<TFakeWaveState> state, QByteArray deviceId)
        : m_state(std::move(state)), m_deviceId(std::move(deviceId))
    { }

    bool Start() override
    {
        // Presence is checked at Start, not at open, so a test can remove the device after
        // OpenInput and see the start fail.
        if (!Present(m_state->inputs, m_deviceId)) {
            m_error = QStringLiteral("no wave-in device");
            return false;
        }
        if (!m_state->recordFailure.isEmpty()) {
            m_error = m_state->recordFailure;
            return false;
        }
        m_recording = true;
        return true;
    }

    // A stream that is not recording returns nothing. Otherwise the configured samples come back
    // even after FailRecording, as the part delivered before the failure.
    QByteArray Stop() override
    {
        if (!m_recording)
            return {};
        m_recording = false;
        return m_state->recordSamples;
    }

    // A failure set during a recording makes Recording false at once, while m_recording stays
    // true. Stop then still returns samples, and ErrorString reports the failure instead of the
    // last Start error.
    bool Recording() const override { return m_recording && m_state->recordFailure.isEmpty(); }
    QString ErrorString() const override { return m_recording ? m_state->recordFailure : m_error; }

private:
    std::shared_ptr<TFakeWaveState> m_state;
    QByteArray m_deviceId;
    bool m_recording = false;
    QString m_error;
};

} // namespace

TFakeWaveOut::TFakeWaveOut(std::shared_ptr<TFakeWaveState> state, QByteArray deviceId)
    : m_state(std::move(state)), m_deviceId(std::move(deviceId))
{
    m_state->open.append(this);
}

TFakeWaveOut::~TFakeWaveOut() { m_state->open.removeAll(this); }

bool TFakeWaveOut::Play(const QByteArray &samples, bool loop)
{
    // Replacing a running play counts as one stop in the shared state.
    Stop();
    if (!Present(m_state->outputs, m_deviceId)) {
        m_error = QStringLiteral("no wave-out device");
        return false;
    }
    m_samples = samples;
    m_loop = loop;
    m_played = 0;
    m_playing = true;
    m_state->plays.append({m_deviceId, samples, loop});
    // The timer checks the play number, so a finish queued for an earlier play that was stopped or
    // replaced does not end a later one. For example, after Play (number 1) and Play (number 2)
    // within one turn of the event loop, the first timer sees 2 and does nothing.
    const quint64 number = ++m_playNumber;
    if (m_state->autoFinish && !loop) {
        // Because the timer is bound to this stream, it is dropped if the stream is destroyed
        // first.
        QTimer::singleShot(0, this, [this, number] {
            if (m_playing && m_playNumber == number)
                FinishPlayback();
        });
    }
    return true;
}

void TFakeWaveOut::Stop()
{
    if (m_playing)
        ++m_state->stops;
    m_playing = false;
}

void TFakeWaveOut::SetPlayedSamples(qint64 played)
{
    if (!m_playing)
        return;
    // A looping play accepts any position. A single play is clamped to its length, and reaching
    // the length ends it with Finished. For example, with 100 samples, SetPlayedSamples(150)
    // stores 100 and finishes.
    m_played = m_loop ? played : std::min<qint64>(played, m_samples.size());
    if (!m_loop && m_played >= m_samples.size()) {
        m_playing = false;
        emit Finished();
    }
}

void TFakeWaveOut::FinishPlayback()
{
    // Looping plays never finish here; only Stop ends them.
    if (m_playing && !m_loop)
        SetPlayedSamples(m_samples.size());
}

TFakeWaveBackend::TFakeWaveBackend() : m_state(std::make_shared<TFakeWaveState>()) { }

QList<TWaveDeviceInfo> TFakeWaveBackend::Outputs() const { return m_state->outputs; }
QList<TWaveDeviceInfo> TFakeWaveBackend::Inputs() const { return m_state->inputs; }

std::unique_ptr<TWaveOut> TFakeWaveBackend::OpenOutput(const QByteArray &deviceId)
{
    return std::make_unique<TFakeWaveOut>(m_state, deviceId);
}

std::unique_ptr<TWaveIn> TFakeWaveBackend::OpenInput(const QByteArray &deviceId)
{
    return std::make_unique<TFakeWaveIn>(m_state, deviceId);
}

void TFakeWaveBackend::SetOutputs(const QList<TWaveDeviceInfo> &outputs) { m_state->outputs = outputs; }
void TFakeWaveBackend::SetInputs(const QList<TWaveDeviceInfo> &inputs) { m_state->inputs = inputs; }

void TFakeWaveBackend::SetOutputPresent(bool present)
{
    m_state->outputs = present ? QList<TWaveDeviceInfo>{{QByteArray("fake-out"), QStringLiteral("Fake wave out")}}
                               : QList<TWaveDeviceInfo>{};
}

void TFakeWaveBackend::SetInputPresent(bool present)
{
    m_state->inputs = present ? QList<TWaveDeviceInfo>{{QByteArray("fake-in"), QStringLiteral("Fake wave in")}}
                              : QList<TWaveDeviceInfo>{};
}

void TFakeWaveBackend::SetAutoFinish(bool autoFinish) { m_state->autoFinish = autoFinish; }
void TFakeWaveBackend::SetRecordSamples(const QByteArray &samples) { m_state->recordSamples = samples; }
void TFakeWaveBackend::FailRecording(const QString &error) { m_state->recordFailure = error; }
QList<TFakePlay> TFakeWaveBackend::Plays() const { return m_state->plays; }
void TFakeWaveBackend::ClearPlays() { m_state->plays.clear(); }
QList<TFakeWaveOut *> TFakeWaveBackend::OpenOutputs() const { return m_state->open; }
int TFakeWaveBackend::StopCount() const { return m_state->stops; }
