// The one sound format every recorded message and the line-interface stream use, and the
// conversions into it, so no two places convert differently.
#pragma once
#include <QByteArray>
#include <QVector>

// The one sound format of the system's wave audio: unsigned 8-bit PCM, one channel, 11025 samples
// per second (the recorded messages and the stream into the line-interface device).
class TWaveSamples {
public:
    static constexpr int Rate = 11025;
    static constexpr int Channels = 1;
    static constexpr int Bits = 8;
    static constexpr quint8 Silence = 128;

    // Mono floats in -1..1 at `rate` samples per second to unsigned 8-bit at Rate.
    static QByteArray FromFloat(const QVector<float> &mono, int rate);
    // Interleaved frames of `channels` channels mixed down to mono.
    static QVector<float> MixDown(const float *frames, qsizetype frameCount, int channels);
    // Changes the sample rate: averaging over each output sample's span when going down (so the
    // speech engine's 22050 Hz halves cleanly), straight-line interpolation when going up.
    static QVector<float> Resample(const QVector<float> &mono, int fromRate, int toRate);
    static quint8 ToUnsigned8(float value);
};
