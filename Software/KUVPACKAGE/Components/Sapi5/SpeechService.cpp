/*
 * Speaks one utterance at a time for the whole program, in the order Speak was called. A queued
 * StartNext takes the front job and emits Started, then sends it to a worker thread for synthesis.
 * The result comes back to this object's thread and plays through a TWaveOut from the backend. A
 * 20 ms timer emits each word mark as Position once the sound passes it. Finish clears the current
 * job, emits Finished and schedules the next, moving through Idle, Synthesising and Playing.
 */
#include "SpeechService.h"
#include <QCoreApplication>
#include <limits>

namespace {
// Word positions can lag the sound by up to this interval.
constexpr int PollIntervalMs = 20;
}

TSpeechService &TSpeechService::Instance()
{
    static QPointer<TSpeechService> instance;
    if (!instance)
        instance = new TSpeechService(QCoreApplication::instance());
    return *instance;
}

// The worker is a plain QObject living on the speech thread; work queued to it runs there.
TSpeechService::TSpeechService(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(PollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &TSpeechService::PollPosition);
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("speech"));
    m_thread.start();
}

TSpeechService::~TSpeechService()
{
    // Makes a running synthesis return early so the thread can be waited for.
    if (m_current)
        m_current->cancel->store(true);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    ReleaseOutput();
}

// Passing null goes back to DefaultWaveBackend.
void TSpeechService::SetWaveBackend(std::shared_ptr<TWaveBackend> backend) { m_backend = std::move(backend); }

std::shared_ptr<TWaveBackend> TSpeechService::WaveBackend() const
{
    return m_backend ? m_backend : DefaultWaveBackend();
}

quint64 TSpeechService::Speak(const QString &text, const TSpeechParams &params, const QByteArray &outputId)
{
    // Ids start at 1 and only grow. Each job has its own cancel flag, shared with the worker so it
    // stays alive while synthesis runs.
    TJob job{++m_lastId, text, params, outputId, std::make_shared<std::atomic_bool>(false)};
    m_queue.push_back(std::move(job));
    ScheduleNext();
    return m_lastId;
}

void TSpeechService::Cancel(quint64 id)
{
    // For the current job the flag stops the worker from sending back its result. Finish then
    // emits Finished(id, true) before this returns.
    if (m_current && m_current->id == id) {
        m_current->cancel->store(true);
        Finish(true);
        return;
    }
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->id == id) {
            m_queue.erase(it);
            // A queued job ends with Finished but never had Started. An unknown or finished id
            // changes nothing.
            emit Finished(id, true);
            return;
        }
    }
}

bool TSpeechService::Pending(quint64 id) const
{
    if (m_current && m_current->id == id)
        return true;
    for (const TJob &job : m_queue)
        if (job.id == id)
            return true;
    return false;
}

void TSpeechService::ScheduleNext()
{
    // Coalesces requests so at most one StartNext call is queued however many Speak calls come in
    // a row.
    if (m_nextScheduled)
        return;
    m_nextScheduled = true;
    QMetaObject::invokeMethod(this, &TSpeechService::StartNext, Qt::QueuedConnection);
}

void TSpeechService::StartNext()
{
    // Reset first so a Speak from a receiver of Started can schedule again. When busy, Finish
    // schedules the next job later.
    m_nextScheduled = false;
    if (m_state != StateIdle || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_state = StateSynthesising;
    // Copied because a receiver of Started may cancel and reset m_current.
    const TJob job = *m_current;
    emit Started(job.id);
    if (!m_current || m_current->id != job.id)
        return; // cancelled by a receiver of Started
    // The service outlives the worker (its destructor waits for the thread), and a result queued to
    // a service that is gone is dropped with it.
    QMetaObject::invokeMethod(
        m_worker,
        [this, job] {
            // Runs on the speech thread with its own copy of the job; TEspeakSynth serialises the
            // library calls.
            const TSpeechAudio audio = TEspeakSynth::Synthesise(job.text, job.params, job.cancel.get());
            if (job.cancel->load())
                return;
            QMetaObject::invokeMethod(
                this, [this, id = job.id, audio] { OnSynthesised(id, audio); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TSpeechService::OnSynthesised(quint64 id, const TSpeechAudio &audio)
{
    // Drops a result whose job was cancelled after the worker checked its flag.
    if (m_state != StateSynthesising || !m_current || m_current->id != id)
        return;
    if (!audio.ok) {
        qCWarning(lcSpeech).noquote() << "Speech: cannot speak:" << audio.error;
        Finish(false);
        return;
    }
    m_audio = audio;
    m_nextMark = 0;
    m_state = StatePlaying;
    StartSound();
}

void TSpeechService::StartSound()
{
    const quint64 id = m_current->id;
    // Empty samples, or a stream that cannot play, skip the sound: every mark is emitted at once
    // and the utterance finishes.
    if (!m_audio.samples.isEmpty()) {
        m_out = WaveBackend()->OpenOutput(m_current->outputId);
        // When the sound ends, the remaining marks are emitted, then the utterance finishes unless
        // a receiver already ended it.
        connect(m_out.get(), &TWaveOut::Finished, this, [this, id] {
            if (m_state == StatePlaying && m_current && m_current->id == id &&
                EmitMarksUpTo(std::numeric_limits<qint64>::max()))
                Finish(false);
        });
        if (m_out->Play(m_audio.samples)) {
            m_poll.start();
            return;
        }
        qCWarning(lcSpeech).noquote() << "Speech: no sound," << m_out->ErrorString();
    }
    if (EmitMarksUpTo(std::numeric_limits<qint64>::max()))
        Finish(false);
}

void TSpeechService::PollPosition()
{
    if (m_state == StatePlaying && m_out)
        EmitMarksUpTo(m_out->PlayedSamples());
}

// Emits the marks the sound has passed; false when a receiver ended the utterance meanwhile.
bool TSpeechService::EmitMarksUpTo(qint64 sample)
{
    // Marks are taken in list order up to the first one beyond sample. m_nextMark moves on before
    // the emit, so a re-entrant call never repeats a mark.
    const quint64 id = m_current->id;
    while (m_nextMark < m_audio.marks.size() && m_audio.marks.at(m_nextMark).sample <= sample) {
        const int position = m_audio.marks.at(m_nextMark++).textPosition;
        emit Position(id, position);
        // A receiver may Cancel inside Position, which runs Finish and resets m_current, so the
        // state is checked after each emit.
        if (!m_current || m_current->id != id || m_state != StatePlaying)
            return false;
    }
    return true;
}

void TSpeechService::Finish(bool cancelled)
{
    // Needs a current job. The state is cleared before Finished is emitted, so receivers see the
    // service idle and may call Speak at once.
    const quint64 id = m_current->id;
    m_poll.stop();
    ReleaseOutput();
    m_current.reset();
    m_audio = TSpeechAudio();
    m_state = StateIdle;
    emit Finished(id, cancelled);
    ScheduleNext();
}

void TSpeechService::ReleaseOutput()
{
    if (!m_out)
        return;
    // Disconnected before Stop so a Finished from the stop cannot reach the lambda in StartSound.
    m_out->disconnect(this);
    m_out->Stop();
    // Finish may run inside the stream's own signal: let it go afterwards.
    m_out.release()->deleteLater();
}
