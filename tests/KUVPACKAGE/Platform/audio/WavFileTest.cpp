/*
 * Checks TWavFile's encoding against a strict RIFF reading done here: 8-bit unsigned mono at 11025
 * Hz, each chunk padded to an even size, and a RIFF size equal to the file size less 8. Round
 * trips through Encode/Decode and Write/Read must give back the same bytes. Read also converts
 * other formats, reporting the source rate and channels while delivering 8-bit mono samples at
 * 11025 Hz. TWaveSamples' rounding, clamping and resampling are checked against hand-computed
 * values.
 */
#include "audio/WavFile.h"
#include "audio/WaveSamples.h"
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

struct Chunk {
    QByteArray id;
    quint32 size = 0;
    // This offset points 8 bytes past the start of the chunk's header.
    qsizetype offset = 0; // of the chunk's data
};

// Walks the RIFF chunks the way a strict reader does: every chunk padded to an even size.
QList<Chunk> Chunks(const QByteArray &wav)
{
    QList<Chunk> chunks;
    // 12 skips the RIFF id, its size field and the WAVE id.
    qsizetype offset = 12;
    while (offset + 8 <= wav.size()) {
        Chunk c{wav.mid(offset, 4), qFromLittleEndian<quint32>(wav.constData() + offset + 4), offset + 8};
        chunks.append(c);
        // An odd size skips one pad byte: data of 3 bytes at offset 44 puts the next header at 48.
        offset = c.offset + c.size + (c.size & 1u);
    }
    EXPECT_EQ(offset, wav.size()) << "chunks must end exactly at the end of the file";
    return chunks;
}

quint16 U16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

QByteArray Pattern(int n)
{
    // Bytes vary with the index, with the first forced to 0 and the last to 255 so that both ends
    // of the unsigned range are written; for n = 1 the single byte is 0.
    QByteArray s(n, '\0');
    for (int i = 0; i < n; ++i)
        s[i] = char((i * 37 + 11) % 256);
    if (n > 0)
        s[0] = char(0);
    if (n > 1)
        s[n - 1] = char(255);
    return s;
}

class WavRoundTrip : public testing::TestWithParam<int> { };

TEST_P(WavRoundTrip, WritesPcm8MonoWithPadAndReadsTheSameBytes)
{
    const int n = GetParam();
    const QByteArray samples = Pattern(n);
    const QByteArray wav = TWavFile::Encode(samples);

    ASSERT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(8, 4), QByteArray("WAVE"));
    EXPECT_EQ(U32(wav, 4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.size() % 2, 0);

    const QList<Chunk> chunks = Chunks(wav);
    const auto fmt = std::find_if(chunks.begin(), chunks.end(), [](const Chunk &c) { return c.id == "fmt "; });
    const auto data = std::find_if(chunks.begin(), chunks.end(), [](const Chunk &c) { return c.id == "data"; });
    ASSERT_NE(fmt, chunks.end());
    ASSERT_NE(data, chunks.end());
    EXPECT_EQ(U16(wav, fmt->offset + 0), 1); // uncompressed PCM
    EXPECT_EQ(U16(wav, fmt->offset + 2), 1); // mono
    EXPECT_EQ(U32(wav, fmt->offset + 4), 11025u); // samples per second
    EXPECT_EQ(U32(wav, fmt->offset + 8), 11025u); // bytes per second
    EXPECT_EQ(U16(wav, fmt->offset + 12), 1); // block align
    EXPECT_EQ(U16(wav, fmt->offset + 14), 8); // bits per sample
    EXPECT_EQ(data->size, quint32(n));
    // 8-bit WAV is unsigned: the bytes in the file are the samples themselves (128 = silence).
    EXPECT_EQ(wav.mid(data->offset, n), samples);
    // Only odd data sizes take the pad byte, which must be zero.
    if (n % 2) {
        EXPECT_EQ(wav.at(data->offset + n), '\0') << "pad byte";
    }

    QString error;
    const std::optional<TWavData> back = TWavFile::Decode(wav, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->sampleRate, 11025);
    EXPECT_EQ(back->channels, 1);
    EXPECT_EQ(back->frames, n);
    EXPECT_EQ(back->samples, samples);
}

// 0 and 1 are the edge sizes, the odd sizes 1, 3, 1001 and 11025 need a pad byte, and 11025 is one
// second.
INSTANTIATE_TEST_SUITE_P(Sizes, WavRoundTrip, testing::Values(0, 1, 2, 3, 256, 1001, 11025));

TEST(WavFile, FileRoundTripOfOddSizeKeepsEvenFileAndSamples)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("LOK12.WAV");
    // 55125 samples at 11025 per second make the 5000 ms checked below, and the odd count forces a
    // pad byte.
    QByteArray samples(55125, char(TWaveSamples::Silence));
    samples[100] = char(0);
    samples[101] = char(255);
    ASSERT_TRUE(TWavFile::Write(name, samples));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size() % 2, 0);
    EXPECT_EQ(U32(bytes, 4), quint32(bytes.size() - 8));

    const std::optional<TWavData> back = TWavFile::Read(name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samples, samples);
    EXPECT_EQ(back->DurationMs(), 5000);
}

TEST(WavFile, OtherFormatsAreConvertedToEightBitMono11025)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("stereo.wav");
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *sf = sf_open(name.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr);
    // One second: left at +half scale, right at zero, so the mix is a quarter scale.
    std::vector<short> frames(22050 * 2);
    for (size_t i = 0; i < frames.size(); i += 2)
        frames[i] = 16384;
    sf_writef_short(sf, frames.data(), 22050);
    sf_close(sf);

    const std::optional<TWavData> wav = TWavFile::Read(name);
    ASSERT_TRUE(wav);
    // sampleRate and channels describe the source file, while samples hold the converted bytes:
    // 11025 for one second.
    EXPECT_EQ(wav->sampleRate, 22050);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->DurationMs(), 1000);
    ASSERT_EQ(wav->samples.size(), 11025);
    // Each mixed frame is (16384 + 0) / 2 = 8192, a quarter of full scale, which is 128 + 32 as
    // 8-bit unsigned.
    for (const char c : wav->samples)
        ASSERT_EQ(quint8(c), 128 + 32);
}

TEST(WavFile, UnreadableInputFailsWithAReason)
{
    QString error;
    // 16 bytes leave only 4 after the WAVE id, too few for a chunk header, so no fmt or data chunk
    // can follow.
    EXPECT_FALSE(TWavFile::Decode(QByteArray("RIFF\x04\0\0\0WAVEjunk", 16), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(TWavFile::Read(QStringLiteral("/nonexistent/AL345.WAV"), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(TWavFile::Write(QStringLiteral("/nonexistent/dir/AL345.WAV"), QByteArray(3, 'x'), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(WaveSamples, ConversionRoundsClampsAndHalvesTheRateByAveraging)
{
    // 0.0 is silence at 128 and -1.0 is 0; 0.99 reaches 255 after rounding, and values beyond the
    // range clamp to 0 or 255.
    EXPECT_EQ(TWaveSamples::ToUnsigned8(0.0f), 128);
    EXPECT_EQ(TWaveSamples::ToUnsigned8(-1.0f), 0);
    EXPECT_EQ(TWaveSamples::ToUnsigned8(0.99f), 255);
    EXPECT_EQ(TWaveSamples::ToUnsigned8(3.0f), 255);
    EXPECT_EQ(TWaveSamples::ToUnsigned8(-3.0f), 0);

    // Halving the rate averages pairs: (0.5 - 0.5) / 2 = 0 and (1.0 + 0.5) / 2 = 0.75. The fifth
    // sample has no partner and gives no output.
    const QVector<float> down = TWaveSamples::Resample({0.5f, -0.5f, 1.0f, 0.5f, 0.25f}, 22050, 11025);
    ASSERT_EQ(down.size(), 2);
    EXPECT_FLOAT_EQ(down[0], 0.0f);
    EXPECT_FLOAT_EQ(down[1], 0.75f);

    // Doubling the rate gives four samples; the one between 0 and 1 is 0.5, and the next lands on
    // 1.0.
    const QVector<float> up = TWaveSamples::Resample({0.0f, 1.0f}, 5000, 10000);
    ASSERT_EQ(up.size(), 4);
    EXPECT_FLOAT_EQ(up[1], 0.5f);
    EXPECT_FLOAT_EQ(up[2], 1.0f);
}

} // namespace
