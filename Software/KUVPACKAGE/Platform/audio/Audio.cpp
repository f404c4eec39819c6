#include "Audio.h"
#include "WavFile.h"
#include "WaveSamples.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <utility>

TAudio::TAudio(int device, int mixer, int bitsPerSample, int samplesPerSecond, int channels, QObject *parent,
               std::shared_ptr<TWaveBackend> backend)
    : QObject(parent), m_backend(backend ? std::move(backend) : DefaultWaveBackend()), m_device(device), m_mixer(mixer)
{
    if (bitsPerSample != TWaveSamples::Bits || samplesPerSecond != TWaveSamples::Rate ||
        channels != TWaveSamples::Channels) {
        throw EAudioError(QStringLiteral("Unsupported wave format: %1 bits, %2 samples per second, %3 channels")
                              .arg(bitsPerSample)
                              .arg(samplesPerSecond)
                              .arg(channels)
                              .toStdString());
    }
    if (device != WaveMapper) {
        const QList<TWaveDeviceInfo> outputs = m_backend->Outputs();
        if (device < 0 || device >= outputs.size())
            throw EAudioError(QStringLiteral("No wave device %1").arg(device).toStdString());
        m_outputId = outputs.at(device).id;
        const QList<TWaveDeviceInfo> inputs = m_backend->Inputs();
        if (device < inputs.size())
            m_inputId = inputs.at(device).id;
    }
}

TAudio::~TAudio() { Close(); }

bool TAudio::OutputPresent() const { return !m_backend->Outputs().isEmpty(); }
bool TAudio::InputPresent() const { return !m_backend->Inputs().isEmpty(); }

TWaveOut &TAudio::Out()
{
    if (!m_out) {
        m_out = m_backend->OpenOutput(m_outputId);
        connect(m_out.get(), &TWaveOut::Finished, this, &TAudio::PlayFinished);
    }
    return *m_out;
}

bool TAudio::PlayFile(const QString &fileName)
{
    QString error;
    const std::optional<TWavData> wav = TWavFile::Read(fileName, &error);
    if (!wav)
        return Fail(QStringLiteral("Cannot play %1: %2").arg(fileName, error));
    return PlaySamples(wav->samples);
}

bool TAudio::PlaySamples(const QByteArray &samples)
{
    if (!Out().Play(samples))
        return Fail(Out().ErrorString());
    m_error.clear();
    return true;
}

bool TAudio::Playing() const { return m_out && m_out->Playing(); }

void TAudio::Stop()
{
    if (m_out)
        m_out->Stop();
}

void TAudio::Close()
{
    Stop();
    if (Recording())
        StopRecording();
    m_recordFile.clear(); // a recording whose device broke is given up
    m_out.reset();
    m_in.reset();
}

bool TAudio::RecordToFile(const QString &fileName)
{
    if (Recording())
        StopRecording();
    // Whether the file can be made is known before a sample is recorded: a file of our own in
    // the same folder is made and removed again. The message file is written once, at the end.
    QTemporaryFile probe(QFileInfo(fileName).absolutePath() + QStringLiteral("/.recording-XXXXXX"));
    if (!probe.open())
        throw EAudioError(QStringLiteral("Cannot create %1: %2").arg(fileName, probe.errorString()).toStdString());
    probe.close();
    if (!m_in)
        m_in = m_backend->OpenInput(m_inputId);
    if (!m_in->Start())
        return Fail(m_in->ErrorString());
    m_recordFile = fileName;
    m_error.clear();
    return true;
}

bool TAudio::Recording() const { return m_in && m_in->Recording(); }

bool TAudio::StopRecording(qint64 minimumSamples)
{
    if (!m_in || m_recordFile.isEmpty())
        return false;
    const QString file = std::exchange(m_recordFile, QString());
    // A device that stopped by itself no longer records; what it delivered is only a part.
    const bool broke = !m_in->Recording();
    const QString deviceError = m_in->ErrorString();
    const QByteArray samples = m_in->Stop();
    if (broke)
        return Fail(QStringLiteral("The sound device stopped during the recording of %1 (%2); the old message stays")
                        .arg(file, deviceError.isEmpty() ? QStringLiteral("no reason given") : deviceError));
    if (samples.isEmpty())
        return Fail(QStringLiteral("Nothing was recorded for %1; the old message stays").arg(file));
    if (samples.size() < minimumSamples)
        return Fail(QStringLiteral("The sound device delivered %1 ms of sound for %2 where %3 ms were expected; "
                                   "the old message stays")
                        .arg(samples.size() * 1000 / TWaveSamples::Rate)
                        .arg(file)
                        .arg(minimumSamples * 1000 / TWaveSamples::Rate));
    QString error;
    // TWavFile writes a file of its own and renames it over the old one, so a reader sees either
    // the old message or the whole new one.
    if (!TWavFile::Write(file, samples, &error))
        return Fail(QStringLiteral("Cannot write %1: %2").arg(file, error));
    m_error.clear();
    return true;
}

bool TAudio::Fail(const QString &text)
{
    m_error = text;
    qCWarning(lcAudio).noquote() << "Audio:" << text;
    return false;
}
