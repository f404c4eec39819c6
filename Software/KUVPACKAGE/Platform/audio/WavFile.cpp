/*
 * Turns the system's 8-bit samples into WAV bytes and back through libsndfile, using virtual I/O
 * over a byte array so encoding and decoding work in memory. Write and Read only move those bytes
 * to and from disk. Decoding reads any rate and channel count as floats, mixes them to mono and
 * converts them with TWaveSamples, while keeping the file's own rate, channels, format and frame
 * count in TWavData.
 */
#include "WavFile.h"
#include "WaveSamples.h"
#include <QFile>
#include <QSaveFile>
#include <cstring>
#include <sndfile.h>

namespace {

// libsndfile's virtual I/O on a byte array, so files and memory buffers share one code path.
struct TMemoryIo {
    QByteArray data;
    // pos may lie past the end of data after a seek; reads there return nothing and a write fills
    // the gap with zero bytes.
    sf_count_t pos = 0;
};

sf_count_t MemLength(void *user) { return static_cast<TMemoryIo *>(user)->data.size(); }

sf_count_t MemSeek(sf_count_t offset, int whence, void *user)
{
    auto *io = static_cast<TMemoryIo *>(user);
    sf_count_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = io->pos; break;
    case SEEK_END: base = io->data.size(); break;
    default: return -1;
    }
    // Seeking beyond the end is allowed; only a negative target fails.
    const sf_count_t target = base + offset;
    if (target < 0)
        return -1;
    io->pos = target;
    return io->pos;
}

sf_count_t MemRead(void *ptr, sf_count_t count, void *user)
{
    auto *io = static_cast<TMemoryIo *>(user);
    // Clamped at zero because pos can be past the end.
    const sf_count_t left = std::max<sf_count_t>(0, io->data.size() - io->pos);
    const sf_count_t n = std::min(count, left);
    if (n > 0)
        std::memcpy(ptr, io->data.constData() + io->pos, size_t(n));
    io->pos += n;
    return n;
}

sf_count_t MemWrite(const void *ptr, sf_count_t count, void *user)
{
    auto *io = static_cast<TMemoryIo *>(user);
    const sf_count_t end = io->pos + count;
    // The array grows to cover the write, so libsndfile can rewrite the header at the start or
    // append anywhere.
    if (end > io->data.size())
        io->data.resize(qsizetype(end), '\0');
    std::memcpy(io->data.data() + io->pos, ptr, size_t(count));
    io->pos = end;
    return count;
}

sf_count_t MemTell(void *user) { return static_cast<TMemoryIo *>(user)->pos; }

// Each callback finds its state in the user pointer given to sf_open_virtual, so this table itself
// holds no state.
SF_VIRTUAL_IO MemoryIo()
{
    SF_VIRTUAL_IO vio;
    vio.get_filelen = MemLength;
    vio.seek = MemSeek;
    vio.read = MemRead;
    vio.write = MemWrite;
    vio.tell = MemTell;
    return vio;
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// Whole milliseconds, truncated: 11025 frames at 11025 Hz give 1000, and 5 frames give 0; a zero
// rate gives 0 instead of dividing by zero.
qint64 TWavData::DurationMs() const { return sampleRate > 0 ? frames * 1000 / sampleRate : 0; }

QByteArray TWavFile::Encode(const QByteArray &samples)
{
    TMemoryIo io;
    SF_VIRTUAL_IO vio = MemoryIo();
    SF_INFO info{};
    info.samplerate = TWaveSamples::Rate;
    info.channels = TWaveSamples::Channels;
    // PCM_U8 matches the unsigned bytes of the system format, so the raw write below needs no
    // conversion.
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE *sf = sf_open_virtual(&vio, SFM_WRITE, &info, &io);
    // An empty array is the failure signal; Write reports it as an encoding error.
    if (!sf)
        return {};
    // Hand the bytes over as raw data: they already are the file's unsigned samples, so no
    // conversion can shift them.
    if (!samples.isEmpty())
        sf_write_raw(sf, samples.constData(), samples.size());
    // io.data is taken only after sf_close, which finishes the file.
    sf_close(sf);
    return io.data;
}

bool TWavFile::Write(const QString &fileName, const QByteArray &samples, QString *error)
{
    const QByteArray wav = Encode(samples);
    if (wav.isEmpty()) {
        SetError(error, QStringLiteral("Cannot encode WAV data"));
        return false;
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves any existing file
    // untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        SetError(error, file.errorString());
        return false;
    }
    if (file.write(wav) != wav.size() || !file.commit()) {
        SetError(error, file.errorString());
        return false;
    }
    return true;
}

std::optional<TWavData> TWavFile::Decode(const QByteArray &bytes, QString *error)
{
    TMemoryIo io;
    io.data = bytes;
    SF_VIRTUAL_IO vio = MemoryIo();
    SF_INFO info{};
    SNDFILE *sf = sf_open_virtual(&vio, SFM_READ, &info, &io);
    if (!sf) {
        // With a null handle sf_strerror gives the error of the failed open.
        SetError(error, QString::fromUtf8(sf_strerror(nullptr)));
        return std::nullopt;
    }
    TWavData wav;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    // At least one channel, so a file claiming zero channels still gets a valid buffer size; the
    // read below is skipped then.
    QVector<float> frames(qsizetype(info.frames) * std::max(1, info.channels));
    const sf_count_t read = info.channels > 0 ? sf_readf_float(sf, frames.data(), info.frames) : 0;
    sf_close(sf);
    // The frames actually read, which can be fewer than the header claimed.
    wav.frames = read;
    // Only the frames read are mixed; for example a stereo 22050 Hz file is averaged to mono, then
    // halved to 11025 Hz bytes.
    const QVector<float> mono = TWaveSamples::MixDown(frames.constData(), qsizetype(read), info.channels);
    wav.samples = TWaveSamples::FromFloat(mono, info.samplerate);
    return wav;
}

std::optional<TWavData> TWavFile::Read(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, file.errorString());
        return std::nullopt;
    }
    return Decode(file.readAll(), error);
}
