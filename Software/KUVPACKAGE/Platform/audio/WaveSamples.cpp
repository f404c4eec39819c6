/*
 * Converts float sound into the system's unsigned 8-bit format: FromFloat resamples mono floats to
 * Rate, then maps each value to a byte with ToUnsigned8, and MixDown supplies that mono input from
 * interleaved frames.
 */
#include "WaveSamples.h"
#include <algorithm>
#include <cmath>

quint8 TWaveSamples::ToUnsigned8(float value)
{
    // Maps -1..1 around 128, then clamps: 0.0 gives 128, -1.0 gives 0, 0.5 gives 192, and 1.0
    // gives 256, clamped to 255.
    const long v = std::lround(double(value) * 128.0) + 128;
    return quint8(std::clamp(v, 0L, 255L));
}

QVector<float> TWaveSamples::MixDown(const float *frames, qsizetype frameCount, int channels)
{
    // With no channels every frame becomes silence (0.0), keeping the frame count.
    if (channels <= 0)
        return QVector<float>(frameCount, 0.0f);
    QVector<float> mono(frameCount);
    for (qsizetype i = 0; i < frameCount; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += frames[i * channels + c];
        mono[i] = float(sum / channels);
    }
    return mono;
}

QVector<float> TWaveSamples::Resample(const QVector<float> &mono, int fromRate, int toRate)
{
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate || mono.isEmpty())
        return mono;
    const double ratio = double(fromRate) / double(toRate); // input samples per output sample
    // The length rounds down: 1001 samples going from 22050 to 11025 Hz (ratio 2) give 500.
    const qsizetype outCount = qsizetype(std::floor(double(mono.size()) / ratio));
    QVector<float> out(outCount);
    if (ratio > 1.0) {
        for (qsizetype n = 0; n < outCount; ++n) {
            const qsizetype first = qsizetype(std::floor(n * ratio));
            // Output n averages inputs from n*ratio up to (n+1)*ratio; with ratio 2, output 3
            // averages inputs 6 and 7.
            const qsizetype last = std::min<qsizetype>(qsizetype(std::floor((n + 1) * ratio)), mono.size());
            double sum = 0;
            for (qsizetype i = first; i < last; ++i)
                sum += mono[i];
            out[n] = last > first ? float(sum / double(last - first)) : mono[first];
        }
    } else {
        for (qsizetype n = 0; n < outCount; ++n) {
            const double pos = n * ratio;
            const qsizetype i = qsizetype(pos);
            const double frac = pos - double(i);
            const float a = mono[i];
            // Past the last input the sample is held, so the interpolation never reads beyond the
            // end.
            const float b = i + 1 < mono.size() ? mono[i + 1] : a;
            out[n] = float(a + (b - a) * frac);
        }
    }
    return out;
}

QByteArray TWaveSamples::FromFloat(const QVector<float> &mono, int rate)
{
    const QVector<float> resampled = Resample(mono, rate, Rate);
    QByteArray out(resampled.size(), char(Silence));
    for (qsizetype i = 0; i < resampled.size(); ++i)
        out[i] = char(ToUnsigned8(resampled[i]));
    return out;
}
