/*
 * Builds a settings dialog for a speech voice: a voice list with its attributes, an audio output
 * list, rate and volume sliders, and a test line with a play button. Each time the dialog is
 * shown, FormShow reads the stored settings, fills the lists from the form's own voice object and
 * selects the stored entries; m_loading keeps the widget signals from storing anything while it
 * does so. After that, each change silences the voice, applies the new value to it and stores it
 * through m_speech. Every engine and settings call runs inside Guarded, which logs an ESpeechError
 * and shows a translated message.
 */
#include "frmSAPI.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "SpVoice.h"
#include "TextNumbers.h"
#include "dialogs/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Text numbers looked up through TaalTekst for the labels, the attribute lines and the default
// test text.
constexpr int kSapiTextVoice = 662;
constexpr int kSapiTextVoiceInfo = 663;
constexpr int kSapiTextOutput = 664;
constexpr int kSapiTextRate = 665;
constexpr int kSapiTextVolume = 666;
constexpr int kSapiTextTestText = 667;
constexpr int kSapiTextTestDefault = 668;
constexpr int kSapiTextName = 670;
constexpr int kSapiTextVendor = 671;
constexpr int kSapiTextAge = 672;
constexpr int kSapiTextGender = 673;
constexpr int kSapiTextVoiceSample = 674;
// Slider ranges. FormShow clamps the stored values into them, so a stored rate of 15 shows as 10.
constexpr int kRateMin = -10;
constexpr int kRateMax = 10;
constexpr int kVolumeMin = 0;
constexpr int kVolumeMax = 100;
constexpr int kEverything = 2147483647; // skip every sentence still to be said
// Text numbers for the console's own words that VoiceDetail puts in place of the engine's English
// age and gender values.
constexpr int kSapiTextAdult = 1105;
constexpr int kSapiTextMale = 1106;
constexpr int kSapiTextFemale = 1107;

// The speech engine names a voice's age and gender in English words; the console shows its own.
QString VoiceDetail(TTaal &taal, const QString &value)
{
    const std::pair<const char *, int> words[] = {
        {"Adult", kSapiTextAdult}, {"Male", kSapiTextMale}, {"Female", kSapiTextFemale}};
    // The match is exact and case-sensitive; any other value, an empty one included, comes back
    // unchanged from the last line.
    for (const auto &[word, text] : words)
        if (value == QLatin1String(word))
            return taal.TaalTekst(text);
    return value;
}

} // namespace

// The voice object is created once and lives as long as the dialog; m_speech is given the data
// module's database.
TfrmSAPI::TfrmSAPI(TdmKuv &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_speech(dm.Database()), m_voice(std::make_unique<SpVoice>())
{
    setObjectName(QStringLiteral("frmSAPI"));
    // Build only lays out the widgets. The lists are filled on every show, so voices installed
    // while the dialog was closed appear the next time it opens.
    Build();
}

TfrmSAPI::~TfrmSAPI() = default;

void TfrmSAPI::Build()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(QStringLiteral("Microsoft SAPI"));
    // The buddy makes each label's mnemonic move the focus to its control.
    auto label = [this](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    cbVoices = new QComboBox(this);
    cbVoices->setObjectName(QStringLiteral("cbVoices"));
    lstEngineInfo = new QListWidget(this);
    lstEngineInfo->setObjectName(QStringLiteral("lstEngineInfo"));
    lstEngineInfo->setAccessibleName(taal.TaalTekst(kSapiTextVoiceInfo));
    cbOutputs = new QComboBox(this);
    cbOutputs->setObjectName(QStringLiteral("cbOutputs"));
    // A page step of 1 lets rate page through each of the 21 values from -10 to 10; volume sets
    // its own step of 10 below.
    auto slider = [this](const char *name, int low, int high) {
        auto *s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(low, high);
        s->setPageStep(1);
        s->setTickPosition(QSlider::TicksBelow);
        return s;
    };
    tbRate = slider("tbRate", kRateMin, kRateMax);
    tbVolume = slider("tbVolume", kVolumeMin, kVolumeMax);
    tbVolume->setPageStep(10);
    tbVolume->setTickInterval(10);
    lblRate = new QLabel(this);
    lblRate->setObjectName(QStringLiteral("lblRate"));
    lblVolume = new QLabel(this);
    lblVolume->setObjectName(QStringLiteral("lblVolume"));
    edTestTextMessage = new QLineEdit(taal.TaalTekst(kSapiTextTestDefault), this);
    edTestTextMessage->setObjectName(QStringLiteral("edTestTextMessage"));
    sbtnPlay = new QToolButton(this);
    sbtnPlay->setObjectName(QStringLiteral("sbtnPlay"));
    sbtnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    sbtnPlay->setAccessibleName(taal.TaalTekst(TextNr::kPlay));
    sbtnPlay->setToolTip(sbtnPlay->accessibleName());

    // Without the m_loading check, loading would overwrite the stored choice. In FormShow, clear()
    // and the first addItem change the index, which would store voice 0 before the stored index is
    // selected.
    connect(cbVoices, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbVoicesChange();
    });
    connect(cbOutputs, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbOutputsChange();
    });
    connect(tbRate, &QSlider::valueChanged, this, [this] {
        if (!m_loading)
            tbRateChange();
    });
    connect(tbVolume, &QSlider::valueChanged, this, [this] {
        if (!m_loading)
            tbVolumeChange();
    });
    // The play button and Enter in the test line both speak the text.
    connect(sbtnPlay, &QToolButton::clicked, this, &TfrmSAPI::sbtnPlayClick);
    connect(edTestTextMessage, &QLineEdit::returnPressed, this, &TfrmSAPI::sbtnPlayClick);

    auto scale = [this](QSlider *bar, const char *low, const char *high, QLabel *value) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QString::fromLatin1(low), this));
        row->addWidget(bar, 1);
        row->addWidget(new QLabel(QString::fromLatin1(high), this));
        // The value stands apart in a box of its own, so "10" and "0" never read as "100".
        row->addSpacing(12);
        value->setFrameShape(QFrame::StyledPanel);
        value->setFrameShadow(QFrame::Sunken);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The width fits the text "-100" plus 8 pixels, so the box keeps its size as the value
        // moves between -10 and 100.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-100")) + 8);
        row->addWidget(value);
        return row;
    };
    auto *grid = new QGridLayout;
    grid->addWidget(label(taal.TaalTekst(kSapiTextVoice), cbVoices), 0, 0);
    grid->addWidget(cbVoices, 0, 1);
    grid->addWidget(label(taal.TaalTekst(kSapiTextVoiceInfo), lstEngineInfo), 1, 0, Qt::AlignTop);
    grid->addWidget(lstEngineInfo, 1, 1);
    grid->addWidget(label(taal.TaalTekst(kSapiTextOutput), cbOutputs), 2, 0);
    grid->addWidget(cbOutputs, 2, 1);
    grid->addWidget(label(taal.TaalTekst(kSapiTextRate), tbRate), 3, 0);
    grid->addLayout(scale(tbRate, "-10", "10", lblRate), 3, 1);
    grid->addWidget(label(taal.TaalTekst(kSapiTextVolume), tbVolume), 4, 0);
    grid->addLayout(scale(tbVolume, "0", "100", lblVolume), 4, 1);
    grid->addWidget(label(taal.TaalTekst(kSapiTextTestText), edTestTextMessage), 5, 0);
    auto *test = new QHBoxLayout;
    test->addWidget(edTestTextMessage, 1);
    test->addWidget(sbtnPlay);
    grid->addLayout(test, 5, 1);
    // Five text lines are enough for the four attribute lines, and the list does not stretch the
    // dialog.
    lstEngineInfo->setMaximumHeight(lstEngineInfo->fontMetrics().height() * 5);
    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    // The width is fixed at 480; the height is whatever the layout needs.
    resize(480, sizeHint().height());
}

// Only ESpeechError is caught here; any other exception is left to FormGuard::Run. The engine's
// text goes to the console log, and the operator sees only the translated message.
template <class F>
void TfrmSAPI::Guarded(F &&change)
{
    FormGuard::Run(m_dm, this, [&] {
        try {
            change();
        } catch (const ESpeechError &e) {
            m_dm.WriteConsoleLog(QStringLiteral("Speech: ") + e.Message());
            // The speech engine's own words are English; the log has them.
            ShowMessage(m_dm.Taal().TaalTekst(TextNr::kSpeechUnavailable));
        }
    });
}

// FormShow runs after the base show event on every show, so reopening the dialog reads the
// settings again.
void TfrmSAPI::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSAPI::FormShow()
{
    m_loading = true;
    int voice = 0;
    int output = 0;
    int rate = 0;
    // These are the values used when reading the settings fails: the first voice and output, rate
    // 0 and full volume.
    int volume = kVolumeMax;
    Guarded([&] {
        voice = m_speech.Spraak().SpeechVoice();
        output = m_speech.Spraak().SpeechOutput();
        rate = std::clamp(m_speech.Spraak().SpeechRate(), kRateMin, kRateMax);
        volume = std::clamp(m_speech.Spraak().SpeechVolume(), kVolumeMin, kVolumeMax);
    });
    // The lists are cleared first so a repeated show does not list every entry twice.
    cbVoices->clear();
    cbOutputs->clear();
    // This guard is separate from the read above. If listing fails, the lists stay empty, and the
    // count checks below then skip both the selection and the change calls.
    Guarded([&] {
        const TSpObjectTokens voices = m_voice->GetVoices();
        for (int i = 0; i < voices.Count(); ++i)
            cbVoices->addItem(voices.Item(i).GetDescription());
        const TSpObjectTokens outputs = m_voice->GetAudioOutputs();
        for (int i = 0; i < outputs.Count(); ++i)
            cbOutputs->addItem(outputs.Item(i).GetDescription());
    });
    // A stored index that is not in today's lists chooses the first entry.
    if (cbVoices->count() > 0)
        cbVoices->setCurrentIndex(voice >= 0 && voice < cbVoices->count() ? voice : 0);
    if (cbOutputs->count() > 0)
        cbOutputs->setCurrentIndex(output >= 0 && output < cbOutputs->count() ? output : 0);
    tbRate->setValue(rate);
    tbVolume->setValue(volume);
    // m_loading is cleared before the direct calls below. Those calls apply the chosen voice and
    // output to the voice object, store them, and speak the voice sample. For example, a stored
    // voice 5 with only three voices installed selects and stores voice 0.
    m_loading = false;
    if (cbVoices->count() > 0)
        cbVoicesChange();
    if (cbOutputs->count() > 0)
        cbOutputsChange();
    // Rate and volume go straight to the voice rather than through tbRateChange and
    // tbVolumeChange, so they are not stored again. The labels are set by hand because the slider
    // signals were ignored during loading.
    Guarded([&] {
        m_voice->setRate(rate);
        m_voice->setVolume(volume);
    });
    lblRate->setText(QString::number(rate));
    lblVolume->setText(QString::number(volume));
}

void TfrmSAPI::cbVoicesChange()
{
    const int index = cbVoices->currentIndex();
    // The index is -1 when the list is empty.
    if (index < 0)
        return;
    Guarded([&] {
        TTaal &taal = m_dm.Taal();
        // Whatever is still being said is skipped before the voice changes, so the old voice stops
        // at once.
        m_voice->Skip(QStringLiteral("Sentence"), kEverything);
        // The token comes from a fresh GetVoices call at the combo box's index, which matches only
        // while the engine lists the voices in the same order as during FormShow.
        const TSpObjectToken token = m_voice->GetVoices().Item(index);
        m_voice->setVoice(token);
        lstEngineInfo->clear();
        const std::pair<int, const char *> lines[] = {
            {kSapiTextName, "Name"}, {kSapiTextVendor, "Vendor"}, {kSapiTextAge, "Age"}, {kSapiTextGender, "Gender"}};
        for (const auto &[text, attribute] : lines)
            lstEngineInfo->addItem(taal.TaalTekst(text) + QStringLiteral(": ") +
                                   VoiceDetail(taal, token.GetAttribute(QString::fromLatin1(attribute))));
        const QString name = token.GetAttribute(QStringLiteral("Name"));
        // The index and the voice name are stored together.
        m_speech.Spraak().SetSpeechVoice(index, name);
        // The sample text gets the vendor as %1 and the name as %2, and it is spoken in the newly
        // chosen voice.
        m_speech.Spraak().SpreekTekst(
            *m_voice, taal.TaalTekst(kSapiTextVoiceSample).arg(token.GetAttribute(QStringLiteral("Vendor")), name));
    });
}

void TfrmSAPI::cbOutputsChange()
{
    const int index = cbOutputs->currentIndex();
    if (index < 0)
        return;
    Guarded([&] {
        m_voice->Skip(QStringLiteral("Sentence"), kEverything);
        m_voice->setAudioOutput(m_voice->GetAudioOutputs().Item(index));
        m_speech.Spraak().SetSpeechOutput(index);
    });
}

void TfrmSAPI::tbRateChange()
{
    // The label is updated outside the guard, so it follows the slider even when the engine fails.
    const int rate = tbRate->value();
    lblRate->setText(QString::number(rate));
    Guarded([&] {
        m_voice->Skip(QStringLiteral("Sentence"), kEverything);
        m_voice->setRate(rate);
        m_speech.Spraak().SetSpeechRate(rate);
    });
}

void TfrmSAPI::tbVolumeChange()
{
    const int volume = tbVolume->value();
    lblVolume->setText(QString::number(volume));
    Guarded([&] {
        m_voice->Skip(QStringLiteral("Sentence"), kEverything);
        m_voice->setVolume(volume);
        m_speech.Spraak().SetSpeechVolume(volume);
    });
}

void TfrmSAPI::sbtnPlayClick()
{
    Guarded([&] {
        m_voice->Skip(QStringLiteral("Sentence"), kEverything);
        // An empty test line is given the default text again, so pressing play always says
        // something.
        if (edTestTextMessage->text().isEmpty())
            edTestTextMessage->setText(m_dm.Taal().TaalTekst(kSapiTextTestDefault));
        // The test text is heard as written: the pronunciation list is left out on purpose.
        m_voice->Speak(edTestTextMessage->text(), SpeakAsync);
    });
}
