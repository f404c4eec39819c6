// The locations form's spoken messages: the location's and the current alarm's recorded WAV file
// in the "Wav" folder, played and recorded on the sound devices, or the name spoken by a speech
// engine where one is chosen or available. Without a sound device the buttons are hidden, and a
// device that fails is logged, never stops the form.
#include "BedienTaal.h"
#include "FldTts.h"
#include "FormGuard.h"
#include "InstLok.h"
#include "KUV_DM.h"
#include "SpVoice.h"
#include "TextNumbers.h"
#include "WavFrm.h"
#include "WavMessages.h"
#include "audio/Audio.h"
#include "dialogs/Dialogs.h"
#include "settings/PlatformConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int kInstLokSoundBitsPerSample = 8;
constexpr int kInstLokSoundSamplesPerSecond = 11025;
constexpr int kSpeechInterface = 2; // the speech engine setting that chooses the speech API voice

QIcon RecordGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(3, 3, 10, 10);
    return QIcon(pixmap);
}

} // namespace

void TfrmInstLokaties::SetUpMessageButtons()
{
    m_wavFolder = m_dm.WavFolder();
    TTaal &taal = m_dm.Taal();
    sbtnPlayLok->setAccessibleName(taal.TaalTekst(TextNr::kPlay));
    sbtnPlayAl->setAccessibleName(taal.TaalTekst(TextNr::kPlay));
    sbtnRecLok->setAccessibleName(taal.TaalTekst(TextNr::kRecord));
    sbtnRecAl->setAccessibleName(taal.TaalTekst(TextNr::kRecord));
    m_audio =
        std::make_unique<TAudio>(TAudio::WaveMapper, 0, kInstLokSoundBitsPerSample, kInstLokSoundSamplesPerSecond, 1);
    const QList<QToolButton *> all{sbtnPlayLok, sbtnRecLok, sbtnPlayAl, sbtnRecAl};
    if (!m_audio->OutputPresent() || !m_speechOn) {
        for (QToolButton *b : all)
            b->hide();
        return;
    }
    const bool fluencySwitch =
        PlatformConfig().ReadInteger(QString::fromLatin1(PlatformConfig::kSpeech), QStringLiteral("Fluency"), 1) != 0;
    m_tts = FluencyEngineAvailable(fluencySwitch);
    const bool record = !m_tts && m_audio->InputPresent();
    sbtnRecLok->setVisible(record);
    sbtnRecAl->setVisible(record);
    sbtnRecLok->setIcon(RecordGlyph());
    sbtnRecAl->setIcon(RecordGlyph());
    MessageGlyphs();
}

QString TfrmInstLokaties::LocationWavFile()
{
    const int code = CurrentCode();
    return WavMessages::Path(m_wavFolder, WavMessages::LocationFile(code));
}

QString TfrmInstLokaties::AlarmWavFile()
{
    if (!HasAlarm())
        return QString();
    const int sysNr = AlarmInt(Tbl::Alarm::AlarmSysNr);
    return WavMessages::Path(m_wavFolder, WavMessages::AlarmFile(sysNr));
}

void TfrmInstLokaties::MessageGlyphs()
{
    if (!sbtnPlayLok)
        return;
    const QIcon play = style()->standardIcon(QStyle::SP_MediaPlay);
    // The coloured glyph says there is something to hear.
    auto glyph = [&](QToolButton *button, const QString &file) {
        const bool coloured = m_tts || (!file.isEmpty() && QFileInfo::exists(file));
        button->setIcon(coloured ? play : QIcon(play.pixmap(16, QIcon::Disabled)));
        button->setProperty("coloured", coloured);
    };
    glyph(sbtnPlayLok, LocationWavFile());
    glyph(sbtnPlayAl, AlarmWavFile());
}

void TfrmInstLokaties::PlayOrSpeak(const QString &file, const QString &text)
{
    std::optional<int> engine;
    try {
        engine = TLocationEdits::SpeechEngine(m_dm.Database());
    } catch (const EDBEngineError &e) {
        // The recorded message plays without the setting.
        m_dm.WriteConsoleLog(QStringLiteral("Optie: ") + e.message());
    }
    try {
        if (engine && *engine == kSpeechInterface) {
            if (!m_voice)
                m_voice = std::make_unique<SpVoice>();
            m_voice->Speak(text, SpeakAsync);
            return;
        }
    } catch (const std::exception &e) {
        m_dm.WriteConsoleLog(QStringLiteral("Speech: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    if (m_tts) {
        FLD_Init();
        FLD_Say(nullptr, text);
        return;
    }
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    if (!m_audio->PlayFile(file))
        m_dm.WriteConsoleLog(QStringLiteral("Play %1: %2").arg(file, m_audio->LastError()));
}

void TfrmInstLokaties::Record(const QString &file)
{
    // The recorder window records five seconds (or until stopped) and replaces the message only
    // when the recording succeeded.
    TfrmWAV recorder(m_dm, this);
    recorder.Prepare(TfrmWAV::wmRecord, file);
    Dialogs::Instance().Exec(&recorder);
    MessageGlyphs();
}

void TfrmInstLokaties::sbtnPlayLokClick()
{
    if (m_location)
        PlayOrSpeak(LocationWavFile(), m_location->Text(Tbl::Lokatie::Naam));
}

void TfrmInstLokaties::sbtnRecLokClick()
{
    if (!m_location)
        return;
    Record(LocationWavFile());
}

void TfrmInstLokaties::sbtnPlayAlClick()
{
    if (HasAlarm())
        PlayOrSpeak(AlarmWavFile(), m_shownAlarm->Text(Tbl::Alarm::Omschrijving));
}

void TfrmInstLokaties::sbtnRecAlClick()
{
    if (dbeAlarmcode->text().isEmpty() || !HasAlarm())
        return;
    Record(AlarmWavFile());
    AlarmChange();
}
