// The channel machine's speak sub-machine: it records a spoken message into one of the device's
// voice slots by starting a recording, playing WAV files or speaking a text on the PC's sound
// output (wired to the device's audio input), and ending the recording. One channel records at a
// time: the speech-busy flag is the lock, the others wait up to 30 s.
#include "QX2.h"

#include "Adata.h"
#include "KuvClock.h"
#include "Watchdog.h"
#include "logging.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The device's reply to an accepted recording command; any other reply in spWaitStartRecord ends
// the run without recording.
const QString kSpeakOk = QStringLiteral("OK");
// When m_restore is set this file is played first, and spWaitPlay then moves on to m_wav1.
const QString kRestorePrompt = QStringLiteral("SYS_8.WAV");
// While this file is the one playing, no second file follows it.
const QString kFallback = QStringLiteral("SYS_7.WAV");
// The system prompts SYS_1.WAV to SYS_7.WAV go into slots 1 to 7, and StartPrompt stops after the
// seventh.
constexpr int kPrompts = 7;
constexpr int kBusyWaitS = 30;
constexpr int kPlayLimitS = 15;
// At or past this recording length no VOICE_END is sent.
constexpr qint64 kRecordLimitMs = 9500;
constexpr qint64 kRecordLimitLongMs = 14500; // device variant "46" has the longer slots

} // namespace

// Tries the exact name first and then scans the folder case-insensitively. An empty name or no
// match gives an empty path, which WavExists reads as missing.
QString tQX2::WavPath(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    const QDir dir(m_links.data.WavFolder());
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.filePath(name);
    // The files are named in either case by whoever recorded them.
    for (const QString &entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

bool tQX2::WavExists(const QString &name) const { return !WavPath(name).isEmpty(); }

// Each call advances the slot: slot 6 becomes 7 and SYS_7.WAV is recorded, and the next call gives
// 8, which is above kPrompts, so the slot goes back to 7 and the prompts are marked done. Once
// they are done, a call still advances the slot but only returns to the menu.
void tQX2::StartPrompt()
{
    Sleep(50);
    SetWatch(31);
    ++m_voiceSlot;
    if (m_promptsDone) {
        m_mainState = stOpenMenu;
        return;
    }
    if (m_voiceSlot <= kPrompts) {
        m_wav1 = QStringLiteral("SYS_") + QString::number(m_voiceSlot) + QStringLiteral(".WAV");
        m_wav2.clear();
        m_restore = false;
        StartSpeak();
        return;
    }
    m_voiceSlot = kPrompts;
    m_promptsDone = true;
    m_mainState = stOpenMenu;
}

// The request time starts the 30 s wait for the speech-busy flag. From here on the speak
// sub-machine runs one state per SpeakStep call.
void tQX2::StartSpeak()
{
    m_speakRequest = UtcNow();
    m_speakState = spPrepare;
    m_selector = kSpeak;
}

void tQX2::SpeakStep()
{
    // Prefixes the channel, so channel 3 recording slot 5 sends "3,QX VOICE_REC 4". The send-wait
    // machine returns to the speak selector afterwards, in state next.
    const auto sendSpeak = [this](const QString &command, int timeoutMs, int next) {
        SetStr(QString::number(m_channel) + QLatin1Char(',') + command, timeoutMs, true);
        m_returnSelector = kSpeak;
        m_selector = kSendWait;
        m_speakState = next;
    };
    switch (m_speakState) {
    case spPrepare:
        // Another channel holds the flag: poll every 100 ms until 30 s have passed since the
        // request, then give up. spEnd releases nothing then, because this channel does not own
        // the flag.
        if (m_speechBusy.Busy() && !m_ownSpeechBusy) {
            if (Within(m_speakRequest, kBusyWaitS))
                Sleep(100);
            else
                m_speakState = spEnd;
            break;
        }
        m_speechBusy.Take();
        m_ownSpeechBusy = true;
        m_speakState = spStartRecord;
        break;
    case spStartRecord: {
        const bool fluency = m_links.speech.FluencyAvailable();
        QString missing;
        // The files are checked unless the prompts are done and Fluency can speak the text. During
        // the prompts m_wav1 must exist; after them both m_wav1 and m_wav2 must.
        if (!(m_promptsDone && fluency)) {
            if (!WavExists(m_wav1))
                missing = m_wav1;
            else if (m_promptsDone && !WavExists(m_wav2))
                missing = m_wav2;
        }
        if (!missing.isEmpty()) {
            Log(QStringLiteral("Not found: ") + missing);
            m_speakState = spEnd;
            break;
        }
        m_playingFile = m_restore ? kRestorePrompt : m_wav1;
        // Device slots count from zero, so voice slot 1 is sent as "VOICE_REC 0".
        sendSpeak(QStringLiteral("QX VOICE_REC ") + QString::number(m_voiceSlot - 1), 2000, spWaitStartRecord);
        break;
    }
    case spWaitStartRecord:
        if (m_result != kSpeakOk) {
            m_speakState = spEnd;
            break;
        }
        // This time starts both the 15 s play limit and the recording length measured in
        // spSendEnd.
        m_recordStart = UtcNow();
        // During the prompts m_sapi speaks the slot's prompt text. After them m_sapi or Fluency
        // speaks m_spoken. Otherwise the WAV files are played.
        if (!m_promptsDone && m_sapi) {
            m_spokenNow = m_links.speech.PromptText(m_voiceSlot - 1);
            m_speakState = spPlayTts;
        } else if (m_promptsDone && (m_sapi || m_links.speech.FluencyAvailable())) {
            m_spokenNow = m_spoken;
            m_speakState = spPlayTts;
        } else {
            m_speakState = spPlay;
        }
        break;
    case spPlay:
        Log(QStringLiteral("Play wav-file: ") + m_playingFile);
        if (!m_links.speech.PlayFile(WavPath(m_playingFile)))
            Log(QStringLiteral("Error playing audio"));
        m_speakState = spWaitPlay;
        break;
    case spWaitPlay:
        if (m_links.speech.Playing()) {
            // The 15 s count from the start of the recording, so they cover every file played in
            // turn, not each file.
            if (Within(m_recordStart, kPlayLimitS)) {
                Sleep(300);
            } else {
                m_links.speech.StopPlayer();
                m_speakState = spEnd;
            }
            break;
        }
        // Once a file ends: a prompt plays one file only; the restore prompt leads to m_wav1;
        // m_wav1 leads to m_wav2 unless it is kFallback; any other file ends the recording.
        if (!m_promptsDone) {
            m_speakState = spSendEnd;
        } else if (m_playingFile == kRestorePrompt) {
            m_playingFile = m_wav1;
            m_speakState = spPlay;
        } else if (m_playingFile == kFallback || m_playingFile != m_wav1) {
            m_speakState = spSendEnd;
        } else {
            m_playingFile = m_wav2;
            m_speakState = spPlay;
        }
        break;
    case spPlayTts:
        Log(QStringLiteral("TTS: ") + m_spokenNow);
        m_links.speech.Speak(m_spokenNow);
        m_speakState = spWaitTts;
        break;
    case spWaitTts:
        if (m_links.speech.SpeechDone()) {
            m_speakState = spSendEnd;
        } else if (Within(m_recordStart, kPlayLimitS)) {
            Sleep(500);
        } else {
            m_links.speech.StopSpeech();
            m_speakState = spEnd;
        }
        break;
    case spSendEnd: {
        // On variant "46" a recording of 12 s is under 14.5 s, so VOICE_END is sent; on other
        // variants it is past 9.5 s, so nothing is sent. A negative length always sends VOICE_END.
        const qint64 lasted = m_recordStart.msecsTo(UtcNow());
        const qint64 limit = m_variant == QLatin1String("46") ? kRecordLimitLongMs : kRecordLimitMs;
        // The device ends a recording by itself once its slot is full.
        if (lasted >= limit && lasted >= 0)
            m_speakState = spEnd;
        else
            sendSpeak(QStringLiteral("QX VOICE_END"), 1200, spEnd);
        break;
    }
    case spEnd:
    default:
        // Success and every failure end here: after a 2 s pause control returns to the main
        // selector, and the state is reset for the next StartSpeak. The flag is released only if
        // this channel holds it.
        Sleep(2000);
        m_selector = kMain;
        m_speakState = spPrepare;
        if (m_ownSpeechBusy) {
            m_speechBusy.Release();
            m_ownSpeechBusy = false;
        }
        break;
    }
}

void tQX2::ReleaseSpeech()
{
    // Only releases a flag this channel holds, so another channel's recording keeps its lock.
    if (m_ownSpeechBusy) {
        m_speechBusy.Release();
        m_ownSpeechBusy = false;
    }
}
