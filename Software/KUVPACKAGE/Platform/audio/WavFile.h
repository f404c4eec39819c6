// Reads and writes the WAV files of the recorded messages, converting whatever the file holds to
// the system's one sound format so nothing above has to care.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// What a WAV file held, and its sound in the system format (TWaveSamples: 8-bit mono 11025 Hz).
struct TWavData {
    int sampleRate = 0; // as stored in the file
    int channels = 0; // as stored in the file
    int format = 0; // libsndfile's format word of the file
    qint64 frames = 0; // as stored in the file
    QByteArray samples; // converted to the system format
    qint64 DurationMs() const;
};

// RIFF WAVE files through libsndfile. Written files are always uncompressed PCM, one channel,
// 8 bits (unsigned, as WAV stores 8-bit PCM), 11025 samples per second, with the pad byte that
// RIFF requires after a data chunk of odd size. Reading accepts whatever libsndfile reads and
// converts it to the system format.
class TWavFile {
public:
    static QByteArray Encode(const QByteArray &samples);
    static bool Write(const QString &fileName, const QByteArray &samples, QString *error = nullptr);
    static std::optional<TWavData> Decode(const QByteArray &bytes, QString *error = nullptr);
    static std::optional<TWavData> Read(const QString &fileName, QString *error = nullptr);
};
