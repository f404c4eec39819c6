// One queue for everything the programs say aloud, so two facades never talk over each other
// and an utterance is spoken even on a machine without a sound device (its events still come).
#pragma once
#include "EspeakSynth.h"
#include "audio/WaveDevice.h"
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

// The one speech service behind both engine facades. Utterances queue up and are spoken one at a
// time: synthesis on a worker thread, the sound on a wave-out device, and the events on the
// main thread in the order Started, Position (one per word, as the sound reaches it), Finished.
// Cancel stops an utterance at once; no Position follows its Finished. Without a wave-out device
// an utterance is still rendered, its events follow at once, and the silence is logged.
class TSpeechService : public QObject {
    Q_OBJECT
public:
    // Made on first use, which must be on the main thread; lives as long as the application.
    static TSpeechService &Instance();
    ~TSpeechService() override;

    // Where the sound goes; null (the default) uses DefaultWaveBackend() for each utterance.
    void SetWaveBackend(std::shared_ptr<TWaveBackend> backend);
    std::shared_ptr<TWaveBackend> WaveBackend() const;

    // Queues an utterance and returns its number; its events follow later, never inside this call.
    quint64 Speak(const QString &text, const TSpeechParams &params, const QByteArray &outputId = {});
    // Drops a queued utterance or stops the one being spoken; Finished(id, true) follows at once.
    void Cancel(quint64 id);
    bool Pending(quint64 id) const;

signals:
    void Started(quint64 id);
    void Position(quint64 id, int textPosition);
    void Finished(quint64 id, bool cancelled);

private:
    explicit TSpeechService(QObject *parent);

    // Stages of the utterance at the head of the queue.
    static constexpr int StateIdle = 0;
    static constexpr int StateSynthesising = 1;
    static constexpr int StatePlaying = 2;

    struct TJob {
        quint64 id = 0;
        QString text;
        TSpeechParams params;
        QByteArray outputId;
        std::shared_ptr<std::atomic_bool> cancel;
    };

    void ScheduleNext();
    void StartNext();
    void OnSynthesised(quint64 id, const TSpeechAudio &audio);
    void StartSound();
    void PollPosition();
    bool EmitMarksUpTo(qint64 sample);
    void Finish(bool cancelled);
    void ReleaseOutput();

    std::shared_ptr<TWaveBackend> m_backend;
    std::deque<TJob> m_queue;
    std::optional<TJob> m_current;
    int m_state = StateIdle;
    TSpeechAudio m_audio;
    qsizetype m_nextMark = 0;
    std::unique_ptr<TWaveOut> m_out;
    QTimer m_poll;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread
    quint64 m_lastId = 0;
    bool m_nextScheduled = false;
};
