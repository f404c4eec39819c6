#include "WavFrm.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "TextNumbers.h"
#include "audio/Audio.h"
#include "audio/WavFile.h"
#include "dialogs/Dialogs.h"
#include "settings/KuvFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int kWavTextPlay = 523;
constexpr int kWavTextRecord = 545;
constexpr int kWavTextNotRecorded = 1127;
constexpr int kWavTextCannotRecord = 971;
constexpr int kWavTextDeviceStopped = 972;
constexpr int kWavBitsPerSample = 8;
constexpr int kWavSamplesPerSecond = 11025;
constexpr int kRecordTickMs = 500;
constexpr int kPlayTickMs = 100;
constexpr int kRecordTicks = 10; // five seconds
constexpr int kRecordGaugeMax = 100;
constexpr int kRecordGaugeStep = 10;
constexpr int kPlayGaugeStep = 100;
constexpr int kPlayGaugeLead = 200; // the gauge is full a little before the sound ends

} // namespace

TfrmWAV::TfrmWAV(TdmKuv &dm, QWidget *parent, std::shared_ptr<TWaveBackend> backend)
    : QDialog(parent), m_dm(dm),
      m_adMedia(std::make_unique<TAudio>(TAudio::WaveMapper, 0, kWavBitsPerSample, kWavSamplesPerSecond, 1, nullptr,
                                         std::move(backend)))
{
    setObjectName(QStringLiteral("frmWAV"));
    // No window buttons: the stop button (or Escape) ends it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    RecTimer.setObjectName(QStringLiteral("RecTimer"));
    PlayTimer.setObjectName(QStringLiteral("PlayTimer"));
    RecTimer.setSingleShot(true);
    PlayTimer.setSingleShot(true);
    RecTimer.setInterval(kRecordTickMs);
    PlayTimer.setInterval(kPlayTickMs);
    connect(&RecTimer, &QTimer::timeout, this, [this] { Guarded([this] { RecTimerTimer(); }); });
    connect(&PlayTimer, &QTimer::timeout, this, [this] { Guarded([this] { PlayTimerTimer(); }); });
    Build();
}

TfrmWAV::~TfrmWAV()
{
    RecTimer.stop();
    PlayTimer.stop();
}

void TfrmWAV::Build()
{
    sbtnStopAl = new QToolButton(this);
    sbtnStopAl->setObjectName(QStringLiteral("sbtnStopAl"));
    sbtnStopAl->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    sbtnStopAl->setAccessibleName(m_dm.Taal().TaalTekst(TextNr::kStop));
    sbtnStopAl->setToolTip(sbtnStopAl->accessibleName());
    connect(sbtnStopAl, &QToolButton::clicked, this, [this] { Guarded([this] { sbtnStopAlClick(); }); });
    ProgressBalk = new QProgressBar(this);
    ProgressBalk->setObjectName(QStringLiteral("ProgressBalk"));
    ProgressBalk->setTextVisible(false);
    ProgressBalk->setMinimumWidth(240);
    auto *row = new QHBoxLayout(this);
    row->addWidget(sbtnStopAl);
    row->addWidget(ProgressBalk, 1);
    row->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmWAV::Prepare(TWavMode mode, const QString &fileName)
{
    m_mode = mode;
    m_fileName = fileName;
    setWindowTitle(m_dm.Taal().TaalTekst(mode == wmPlay ? kWavTextPlay : kWavTextRecord));
    ProgressBalk->setAccessibleName(windowTitle());
}

void TfrmWAV::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Guarded([this] { FormShow(); });
}

template <class Step>
void TfrmWAV::Guarded(Step &&step)
{
    // A failure of the sound devices is said and ends the window; the old message stays as it was.
    if (!FormGuard::Run(m_dm, this, step) && m_state != StateClosing)
        Close(QDialog::Rejected);
}

void TfrmWAV::FormShow()
{
    if (m_state != StateIdle)
        return;
    sbtnStopAl->setFocus();
    if (m_mode == wmRecord)
        StartRecording();
    else
        StartPlaying();
}

void TfrmWAV::StartRecording()
{
    m_ticks = 0;
    m_stoppedAt = -1;
    ProgressBalk->setRange(0, kRecordGaugeMax);
    ProgressBalk->setValue(0);
    // The message folder is made where a message is recorded, whichever form asked for it: on a
    // new site nothing else has made it yet.
    const QString folder = QFileInfo(m_fileName).absolutePath();
    QString folderError;
    if (!KuvFiles::MakeFolder(folder, &folderError)) {
        const QString why =
            m_dm.Taal().TaalTekst(TextNr::kFolderNotMade).arg(QDir::toNativeSeparators(folder), folderError);
        Report(why, why);
        return;
    }
    bool started = false;
    try {
        started = m_adMedia->RecordToFile(m_fileName);
    } catch (const EAudioError &e) {
        Report(QString::fromLocal8Bit(e.what()), m_dm.Taal().TaalTekst(kWavTextCannotRecord));
        return;
    }
    if (!started) {
        Report(m_adMedia->LastError(), m_dm.Taal().TaalTekst(kWavTextCannotRecord));
        return;
    }
    m_state = StateRecording;
    RecTimer.start();
}

void TfrmWAV::StartPlaying()
{
    QString error;
    const std::optional<TWavData> wav = TWavFile::Read(m_fileName, &error);
    const qint64 length = wav ? wav->DurationMs() : 0;
    ProgressBalk->setRange(0, int(std::max<qint64>(length - kPlayGaugeLead, 1)));
    ProgressBalk->setValue(0);
    if (!wav)
        m_dm.WriteConsoleLog(QStringLiteral("Play %1: %2").arg(m_fileName, error));
    else if (!m_adMedia->PlaySamples(wav->samples))
        m_dm.WriteConsoleLog(QStringLiteral("Play %1: %2").arg(m_fileName, m_adMedia->LastError()));
    // A playback that does not run ends at the first tick.
    m_state = StatePlaying;
    PlayTimer.start();
}

void TfrmWAV::RecTimerTimer()
{
    RecTimer.stop();
    ++m_ticks;
    ProgressBalk->setValue(std::min(ProgressBalk->value() + kRecordGaugeStep, ProgressBalk->maximum()));
    // A device that stopped by itself ends the recording at once: the operator hears of it now,
    // not when the five seconds are over.
    const bool broke = m_state == StateRecording && !m_adMedia->Recording();
    if (m_ticks < kRecordTicks && !broke) {
        RecTimer.start();
        return;
    }
    if (m_state == StateRecording)
        FinishRecording();
}

void TfrmWAV::FinishRecording()
{
    // A device that delivered less than half the sound of the time recorded failed part-way (a
    // sound server that goes away stops the flow without always saying so).
    const int ticks = m_stoppedAt >= 0 ? m_stoppedAt : std::min(m_ticks, kRecordTicks);
    const qint64 minimumSamples = qint64(ticks) * kRecordTickMs * kWavSamplesPerSecond / 1000 / 2;
    if (!m_adMedia->StopRecording(minimumSamples)) {
        Report(m_adMedia->LastError(), m_dm.Taal().TaalTekst(kWavTextDeviceStopped));
        return;
    }
    m_recorded = true;
    Close(QDialog::Accepted);
}

void TfrmWAV::PlayTimerTimer()
{
    PlayTimer.stop();
    if (m_state != StatePlaying)
        return;
    ProgressBalk->setValue(std::min(ProgressBalk->value() + kPlayGaugeStep, ProgressBalk->maximum()));
    if (!m_adMedia->Playing()) {
        Close(QDialog::Accepted);
        return;
    }
    PlayTimer.start();
}

void TfrmWAV::sbtnStopAlClick()
{
    if (m_adMedia->Playing())
        m_adMedia->Stop();
    if (m_state == StatePlaying) {
        // The next play tick sees the player stopped and closes the window.
        PlayTimer.start();
        return;
    }
    if (m_stoppedAt < 0)
        m_stoppedAt = m_ticks;
    m_ticks = kRecordTicks;
    RecTimerTimer();
}

void TfrmWAV::reject()
{
    switch (m_state) {
    case StateRecording:
    case StatePlaying: Guarded([this] { sbtnStopAlClick(); }); break;
    case StateIdle:
    case StateClosing: QDialog::reject(); break;
    default: break;
    }
}

void TfrmWAV::Close(int result)
{
    m_state = StateClosing;
    RecTimer.stop();
    PlayTimer.stop();
    // Queued: the window may still be inside its own show, before its modal loop runs.
    QMetaObject::invokeMethod(
        this, [this, result] { done(result); }, Qt::QueuedConnection);
}

void TfrmWAV::Report(const QString &failure, const QString &why)
{
    m_failure = failure.isEmpty() ? QStringLiteral("no sound was recorded") : failure;
    m_dm.WriteConsoleLog(QStringLiteral("Record %1: %2").arg(m_fileName, m_failure));
    Close(QDialog::Rejected);
    // The recorder's own reason is in English and technical: the log keeps it, the operator reads
    // which file and why in the console's language.
    ShowMessage(m_dm.Taal().TaalTekst(kWavTextNotRecorded) + QLatin1Char('\n') + QDir::toNativeSeparators(m_fileName) +
                QLatin1Char('\n') + why);
}
