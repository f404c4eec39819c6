// Plays and records the system's spoken messages (WAV files, sample blocks); a missing sound
// device makes a call fail with a reason, never stops the program.
#pragma once
#include "WaveDevice.h"
#include <QObject>
#include <memory>
#include <stdexcept>

class EAudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The wave audio component: plays WAV files and sample blocks on a wave-out device and records
// from a wave-in device into WAV files, in the system format (8-bit mono 11025 Hz). Without a
// device every operation fails cleanly: false, LastError(), a log line.
class TAudio : public QObject {
    Q_OBJECT
public:
    static constexpr int WaveMapper = -1; // the platform's default device

    // device: WaveMapper or the number of a device in the platform's output list (the same number
    // picks the input, when there is one). Throws EAudioError for a format other than 8 bits per
    // sample, 11025 samples per second, mono, and for a device number that does not exist. The
    // backend defaults to DefaultWaveBackend().
    TAudio(int device, int mixer, int bitsPerSample, int samplesPerSecond, int channels, QObject *parent = nullptr,
           std::shared_ptr<TWaveBackend> backend = {});
    ~TAudio() override;

    int Device() const { return m_device; }
    int Mixer() const { return m_mixer; }
    bool OutputPresent() const;
    bool InputPresent() const;

    // Plays a whole WAV file from its start (any format libsndfile reads, converted).
    bool PlayFile(const QString &fileName);
    bool PlaySamples(const QByteArray &samples);
    bool Playing() const;
    void Stop();
    // Stops playing and recording and lets the devices go; the next call opens them again.
    void Close();

    // Starts recording for the file. The file itself is not touched until the recording has
    // succeeded: whoever plays it meanwhile (the engine) hears the old message. Throws
    // EAudioError when the file cannot be created in its folder; false when the device does not
    // record, which leaves the old file as it was.
    bool RecordToFile(const QString &fileName);
    bool Recording() const;
    // Ends the recording; when the device delivered sound, the whole file (its sizes complete)
    // replaces the old one in one step. False, the old file kept and LastError() saying why, when
    // the device stopped by itself during the recording, delivered nothing or fewer than
    // minimumSamples samples, or when the file cannot be written.
    bool StopRecording(qint64 minimumSamples = 0);

    QString LastError() const { return m_error; }

signals:
    void PlayFinished();

private:
    TWaveOut &Out();
    bool Fail(const QString &text);

    std::shared_ptr<TWaveBackend> m_backend;
    int m_device;
    int m_mixer;
    QByteArray m_outputId;
    QByteArray m_inputId;
    std::unique_ptr<TWaveOut> m_out;
    std::unique_ptr<TWaveIn> m_in;
    QString m_recordFile;
    QString m_error;
};
