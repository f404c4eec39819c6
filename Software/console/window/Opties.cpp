/*
 * The console's options dialog covers the roster and chart colours, printing, UPS, daily check
 * time and reporter networks, the program language, speech output with its system messages, and
 * the daily mail report. A TOptiesSettings object on the module's database reads and writes every
 * value. Single changes are written at once through StoreChange: colours, printing, check time,
 * UPS and speech module. The speech switch, voice, retry, messages, reporter networks and mail
 * values are gathered by FormClose and written in one call when done() ends the showing. Every
 * database step runs inside FormGuard::Run, and a refused change reloads what is stored. ShowModal
 * must be used to show the form: it reads and shows the settings first, and a close after a visit
 * to the channel page waits for the engine's hand-over.
 */
#include "Opties.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "ComOptie.h"
#include "FldTts.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvBedienLink.h"
#include "MenuServices.h"
#include "OptionCatalogue.h"
#include "SpVoice.h"
#include "WavFrm.h"
#include "audio/WaveDevice.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "frmSAPI.h"
#include "frmWords.h"
#include "settings/PlatformConfig.h"
#include "speech/FldDialogs.h"
#include "widgets/ChildSignals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

using OC = OptionCatalogue;

// Numbers of language texts, each read through Text() for a caption.
constexpr int kOptiesTextColours = 146;
constexpr int kOptiesTextOther = 147;
constexpr int kOptiesTextPrint = 149;
constexpr int kOptiesTextLanguage = 174;
constexpr int kOptiesTextDutch = 175;
constexpr int kOptiesTextEnglish = 176;
constexpr int kOptiesTextLanguageHeading = 352;
constexpr int kOptiesTextSpeech = 373;
constexpr int kOptiesTextSpeechLabel = 381;
constexpr int kOptiesTextSpeechOn = 383;
constexpr int kOptiesTextPerPage = 529;
constexpr int kOptiesTextSettings = 530;
constexpr int kOptiesTextLexicon = 572;
constexpr int kOptiesTextRepeat = 573;
constexpr int kOptiesTextRepeatOff = 574;
constexpr int kOptiesTextRepeatOn = 575;
constexpr int kOptiesTextMail = 594;
constexpr int kOptiesTextMailTime = 595;
constexpr int kOptiesTextMailReport = 596;
constexpr int kOptiesTextInterval = 597;
constexpr int kOptiesTextIntervalRemark = 598;
constexpr int kOptiesTextFolder = 599;
// The empty profile entry carries this as its item data, so currentData gives -1 when no profile
// is chosen. CheckMailPage refuses that while the daily report is on.
constexpr int kNoProfile = -1; // as an alarm's mail_id
constexpr int kOptiesTextPreferred = 653;
constexpr int kOptiesTextBackup = 654;
constexpr int kOptiesTextUps = 687;
constexpr int kOptiesTextNoEngineChannels = 207;
// At an operator's close CheckMailPage refuses anything higher. FormClose clamps to
// 0..kMaxInterval, so 123456 at an idle close is stored as 99999 and logged.
constexpr int kMaxInterval = 99999;

constexpr int kOptiesTextOddRows = 177;
constexpr int kOptiesTextEvenRows = 178;
constexpr int kOptiesTextChart = 181;
constexpr int kOptiesTextFirstLineColour = 182;
constexpr int kOptiesTextChangeFirstLineColour = 183;
constexpr int kOptiesTextSecondLineColour = 184;
constexpr int kOptiesTextChangeSecondLineColour = 185;
constexpr int kOptiesTextBackground = 291;
constexpr int kOptiesTextChangeBackground = 292;
constexpr int kOptiesTextStripes = 293;
constexpr int kOptiesTextChangeStripes = 294;
constexpr int kOptiesTextWelcome = 374;
constexpr int kOptiesTextInput = 375;
constexpr int kOptiesTextProcessing = 376;
constexpr int kOptiesTextConfirmation = 377;
constexpr int kOptiesTextErrorMessage = 378;
constexpr int kOptiesTextSystemFailure = 379;
constexpr int kOptiesTextNoMessage = 380;
constexpr int kOptiesTextRestore = 521;
constexpr int kOptiesTextSemaDigit = 644;
constexpr int kOptiesTextTextbuzzer = 645;
constexpr int kOptiesTextMaxer = 646;
constexpr int kOptiesTextSemaScript = 647;
constexpr int kOptiesTextCatch = 648;
constexpr int kOptiesTextTravelText = 649;
constexpr int kOptiesTextSmsKpn = 650;
constexpr int kOptiesTextSpeechPstn = 651;
constexpr int kOptiesTextSpeechGsm = 652;

// Captions of the four colour tabs in tab order. Tab 3 is the chart, which ColourOption and
// SetCaptions treat apart from the three roster tabs.
constexpr int kColourTabTexts[] = {kOptiesTextOddRows, kOptiesTextEvenRows, TextNr::kSick, kOptiesTextChart};
// Label, button, label and button texts for the two colour rows of a roster tab. kChartCaptions
// holds the chart tab's texts in the same order.
constexpr int kColourCaptions[] = {kOptiesTextFirstLineColour, kOptiesTextChangeFirstLineColour,
                                   kOptiesTextSecondLineColour, kOptiesTextChangeSecondLineColour};
constexpr int kChartCaptions[] = {kOptiesTextBackground, kOptiesTextChangeBackground, kOptiesTextStripes,
                                  kOptiesTextChangeStripes};
// One caption per system message, indexed 0..kMessages-1 like lblMessage, edMessage and the play
// and record buttons.
constexpr int kMessageTexts[] = {kOptiesTextWelcome,      kOptiesTextInput,        kOptiesTextProcessing,
                                 kOptiesTextConfirmation, kOptiesTextErrorMessage, kOptiesTextSystemFailure,
                                 kOptiesTextNoMessage,    kOptiesTextRestore};
// Three parallel arrays, one entry per reporter: the caption and the object names of its preferred
// and backup boxes. All three are indexed in the order of TOptiesSettings::PreferenceReporters().
constexpr int kReporterTexts[] = {kOptiesTextSemaDigit,  kOptiesTextTextbuzzer, kOptiesTextMaxer,
                                  kOptiesTextSemaScript, kOptiesTextCatch,      kOptiesTextTravelText,
                                  kOptiesTextSmsKpn,     kOptiesTextSpeechPstn, kOptiesTextSpeechGsm};
const char *const kReporterPref[] = {"cbSemaDigitPref",  "cbTextbuzzerPref", "cbMaxerPref",
                                     "cbSemaScriptPref", "cbCatchPref",      "cbTravelTextPref",
                                     "cbSMSKPNPref",     "cbSpraakPSTNPref", "cbSpraakGSMPref"};
const char *const kReporterBack[] = {"cbSemaDigitBack",  "cbTextbuzzerBack", "cbMaxerBack",
                                     "cbSemaScriptBack", "cbCatchBack",      "cbTravelTextBack",
                                     "cbSMSKPNBack",     "cbSpraakPSTNBack", "cbSpraakGSMBack"};
// An index into those parallel arrays, not a reporter id.
constexpr int kTravelReporter = 6; // its lists offer only PSTN
// Same order as the rbModule buttons, so a button's index is the module number that SpeechModule
// returns and WriteSpeechModule stores.
const char *const kModuleNames[] = {"Wav", "Fluency", "Microsoft SAPI 5"};
// Glyph names put in the play and record buttons' "glyph" property. kNoFileGlyph marks a play
// button whose message has no recorded file.
const QString kPlayGlyph = QStringLiteral("CL_MPPLAY");
const QString kNoFileGlyph = QStringLiteral("EN_MPPLAY");
const QString kRecordGlyph = QStringLiteral("CL_MPRECORD");

// Optie.DB keeps colours as 0x00BBGGRR.
QColor FromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// The inverse of FromBgr, with alpha dropped. Red 0x12, green 0x34 and blue 0x56 give 0x563412.
int ToBgr(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Shows a colour on a swatch and keeps it in the "colour" property, which ChooseColour uses as the
// dialog's start colour. The #rrggbb name goes to the accessible description, so a screen reader
// can say the value.
void Paint(QFrame *shape, const QColor &colour)
{
    QPalette p = shape->palette();
    p.setColor(QPalette::Window, colour);
    shape->setPalette(p);
    shape->setProperty("colour", colour);
    shape->setAccessibleDescription(colour.name());
}

// The colour swatch. autoFillBackground makes the Window colour that Paint sets actually visible.
QFrame *MakeShape(QWidget *parent, const char *name)
{
    auto *shape = new QFrame(parent);
    shape->setObjectName(QString::fromLatin1(name));
    shape->setFrameShape(QFrame::Box);
    shape->setAutoFillBackground(true);
    shape->setMinimumSize(120, 24);
    return shape;
}

// Sets the object name and hands the same widget back, so creating and naming fit in one
// assignment.
template <class W>
W *Named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// The link is a child of the form, created serving. Build must run before the connections and
// SetCaptions, because both use the widgets it creates.
TfrmOpties::TfrmOpties(TdmKuv &dm, TMenuServices *menu, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_menu(menu), m_link(new TKuvBedienLink(TKuvBedienLink::kServing, this)),
      m_settings(dm.Database())
{
    setObjectName(QStringLiteral("frmOpties"));
    Build();
    connect(m_link, &TKuvBedienLink::PortsAnnounced, this, &TfrmOpties::PortsAnnounced);
    connect(m_link, &TKuvBedienLink::HoldTimedOut, this, &TfrmOpties::HoldTimedOut);
    SetCaptions();
}

TfrmOpties::~TfrmOpties() { DisconnectChildSignals(this); }

// Every caption comes through the module's current language, so SetCaptions after a language
// change retitles the whole form.
QString TfrmOpties::Text(int number) const { return m_dm.Taal().TaalTekst(number); }

// --- Building ------------------------------------------------------------------------------------

void TfrmOpties::Build()
{
    // Pages are added as colours, other, language, speech, mail, the order the kPage indices
    // address elsewhere. Each tab stays untitled until SetCaptions runs.
    auto *main = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    tbKleuren = BuildColours();
    tbOverigen = BuildOther();
    tbTaal = BuildLanguage();
    tbSpraak = BuildSpeech();
    tbEmail = BuildMail();
    for (QWidget *page : {tbKleuren, tbOverigen, tbTaal, tbSpraak, tbEmail})
        PageControl1->addTab(page, QString());
    main->addWidget(PageControl1, 1);
    auto *bottom = new QHBoxLayout;
    ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1");
    // The bar runs from 0 to kProgressSteps. It moves only during HandOver, as the link reports
    // its steps.
    ProgressBar1->setRange(0, kProgressSteps);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    btnOK = Named(new QPushButton(this), "btnOK");
    btnOK->setDefault(true);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(btnOK);
    main->addLayout(bottom);
    // The index is dropped because PageControl1Change reads the current page itself.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    // accept() goes through the overridden done(), where the mail page is checked and the settings
    // stored.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

QWidget *TfrmOpties::BuildColours()
{
    auto *page = Named(new QWidget, "tbKleuren");
    auto *layout = new QVBoxLayout(page);
    // One tab bar serves four colour sets: tabs 0-2 pick a roster option by offset and tab 3 picks
    // the chart. The two swatches below always show the current set.
    TabControl1 = Named(new QTabBar(page), "TabControl1");
    for (int i = 0; i < 4; ++i)
        TabControl1->addTab(QString());
    layout->addWidget(TabControl1);
    auto *grid = new QGridLayout;
    lblBoven = Named(new QLabel(page), "lblBoven");
    shpBoven = MakeShape(page, "shpBoven");
    btnVerander1e = Named(new QPushButton(page), "btnVerander1e");
    lblOnder = Named(new QLabel(page), "lblOnder");
    shpOnder = MakeShape(page, "shpOnder");
    btnVerander2e = Named(new QPushButton(page), "btnVerander2e");
    grid->addWidget(lblBoven, 0, 0);
    grid->addWidget(shpBoven, 0, 1);
    grid->addWidget(btnVerander1e, 0, 2);
    grid->addWidget(lblOnder, 1, 0);
    grid->addWidget(shpOnder, 1, 1);
    grid->addWidget(btnVerander2e, 1, 2);
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(TabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
    connect(btnVerander1e, &QPushButton::clicked, this, &TfrmOpties::btnVerander1eClick);
    connect(btnVerander2e, &QPushButton::clicked, this, &TfrmOpties::btnVerander2eClick);
    return page;
}

QWidget *TfrmOpties::BuildOther()
{
    auto *page = Named(new QWidget, "tbOverigen");
    auto *layout = new QVBoxLayout(page);
    lblOverigen = Named(new QLabel(page), "lblOverigen");
    lblOverigen->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(lblOverigen);
    auto *form = new QFormLayout;
    lblTijd = Named(new QLabel(page), "lblTijd");
    DateTimePicker1 = Named(new QTimeEdit(page), "DateTimePicker1");
    DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lblTijd->setBuddy(DateTimePicker1);
    form->addRow(lblTijd, DateTimePicker1);
    layout->addLayout(form);
    auto *print = new QHBoxLayout;
    cbPrinten = Named(new QCheckBox(page), "cbPrinten");
    cbPoort = Named(new QComboBox(page), "cbPoort");
    // Fixed port names. LoadPrinting selects the stored port only if it is one of these.
    cbPoort->addItems({QStringLiteral("lpt1:"), QStringLiteral("lpt2:"), QStringLiteral("lpt3:")});
    cbPerPagina = Named(new QCheckBox(page), "cbPerPagina");
    print->addWidget(cbPrinten);
    print->addWidget(cbPoort);
    print->addWidget(cbPerPagina);
    print->addStretch(1);
    layout->addLayout(print);
    cbUps = Named(new QCheckBox(page), "cbUps");
    layout->addWidget(cbUps);
    // Visible only while ConnectKuvMeld waits for the engine.
    lblScanning = Named(new QLabel(QStringLiteral("scanning..."), page), "lblScanning");
    lblScanning->hide();
    layout->addWidget(lblScanning);
    auto *coms = new QGridLayout;
    // One hidden button per port, in columns of five: port n goes to row (n-1)%5, column (n-1)/5,
    // so port 7 sits at row 1, column 1. A button appears only when the engine reports its port.
    for (int n = 1; n <= kPorts; ++n) {
        auto *b = new QPushButton(QStringLiteral("COM %1").arg(n), page);
        b->setObjectName(QStringLiteral("btnCom%1").arg(n));
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, n] { btnComClick(n); });
        coms->addWidget(b, (n - 1) % 5, (n - 1) / 5);
        btnCom.at(std::size_t(n - 1)) = b;
    }
    layout->addLayout(coms);
    gbReporters = Named(new QGroupBox(page), "gbReporters");
    auto *grid = new QGridLayout(gbReporters);
    lblPref = Named(new QLabel(gbReporters), "lblPref");
    lblBack = Named(new QLabel(gbReporters), "lblBack");
    grid->addWidget(lblPref, 0, 1);
    grid->addWidget(lblBack, 0, 2);
    // Row i+1 per reporter, in PreferenceReporters order. The label's object name carries the
    // reporter id, and the boxes take their names from the parallel arrays by index.
    for (int i = 0; i < TOptiesSettings::PreferenceReporters().size(); ++i) {
        auto *label = new QLabel(gbReporters);
        label->setObjectName(QStringLiteral("lblReporter%1").arg(TOptiesSettings::PreferenceReporters().at(i)));
        auto *pref = Named(new QComboBox(gbReporters), kReporterPref[i]);
        auto *back = Named(new QComboBox(gbReporters), kReporterBack[i]);
        for (QComboBox *c : {pref, back}) {
            // The item texts are the keys that ShowPreferences and ShownPreferences convert by, so
            // PSTN is always item 0 and the fallback.
            c->addItem(QStringLiteral("PSTN"));
            if (i != kTravelReporter)
                c->addItem(QStringLiteral("GSM"));
        }
        label->setBuddy(pref);
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(pref, i + 1, 1);
        grid->addWidget(back, i + 1, 2);
        lblReporter << label;
        cbPref << pref;
        cbBack << back;
    }
    layout->addWidget(gbReporters);
    layout->addStretch(1);
    // Each of the three printing controls writes all three printing values together through
    // cbPrintenClick.
    connect(cbPrinten, &QCheckBox::toggled, this, [this] { cbPrintenClick(); });
    connect(cbPoort, &QComboBox::currentIndexChanged, this, [this] { cbPrintenClick(); });
    connect(cbPerPagina, &QCheckBox::toggled, this, [this] { cbPrintenClick(); });
    connect(cbUps, &QCheckBox::toggled, this, &TfrmOpties::cbUpsClick);
    connect(DateTimePicker1, &QTimeEdit::timeChanged, this, [this] { DateTimePicker1Exit(); });
    connect(DateTimePicker1, &QTimeEdit::editingFinished, this, &TfrmOpties::DateTimePicker1Exit);
    return page;
}

QWidget *TfrmOpties::BuildLanguage()
{
    auto *page = Named(new QWidget, "tbTaal");
    auto *layout = new QVBoxLayout(page);
    lblTaal = Named(new QLabel(page), "lblTaal");
    lblTaal->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(lblTaal);
    rdgTaal = Named(new QGroupBox(page), "rdgTaal");
    auto *radios = new QVBoxLayout(rdgTaal);
    rbNederlands = Named(new QRadioButton(rdgTaal), "rbNederlands");
    rbEngels = Named(new QRadioButton(rdgTaal), "rbEngels");
    radios->addWidget(rbNederlands);
    radios->addWidget(rbEngels);
    layout->addWidget(rdgTaal);
    layout->addStretch(1);
    // The language follows the chosen button however it was chosen (a click, the arrow keys or a
    // screen reader's toggle); showing the language goes without the signals.
    connect(rbNederlands, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdgTaalClick(0);
    });
    connect(rbEngels, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdgTaalClick(1);
    });
    return page;
}

QWidget *TfrmOpties::BuildSpeech()
{
    auto *page = Named(new QWidget, "tbSpraak");
    auto *layout = new QVBoxLayout(page);
    lblSpeech = Named(new QLabel(page), "lblSpeech");
    cbxSpeech = Named(new QCheckBox(page), "cbxSpeech");
    layout->addWidget(lblSpeech);
    layout->addWidget(cbxSpeech);
    auto *row = new QHBoxLayout;
    rgSpeechModule = Named(new QGroupBox(page), "rgSpeechModule");
    auto *modules = new QVBoxLayout(rgSpeechModule);
    for (int i = 0; i < 3; ++i) {
        // The buttons share rgSpeechModule as parent, so only one is checked. Index i is the
        // module number.
        rbModule.at(std::size_t(i)) = new QRadioButton(QString::fromLatin1(kModuleNames[i]), rgSpeechModule);
        rbModule.at(std::size_t(i))->setObjectName(QStringLiteral("rbModule%1").arg(i));
        modules->addWidget(rbModule.at(std::size_t(i)));
        // Only a button turning on counts, and not while settings are read. Unchecking the
        // previous button, or showing stored values, therefore writes nothing.
        connect(rbModule.at(std::size_t(i)), &QRadioButton::toggled, this, [this](bool on) {
            if (on && !m_loading)
                rgSpeechModuleClick();
        });
    }
    row->addWidget(rgSpeechModule);
    gbFluency = Named(new QGroupBox(QStringLiteral("Fluency"), page), "gbFluency");
    auto *fluency = new QVBoxLayout(gbFluency);
    btnTTS = Named(new QPushButton(gbFluency), "btnTTS");
    btnTTSLex = Named(new QPushButton(gbFluency), "btnTTSLex");
    fluency->addWidget(btnTTS);
    fluency->addWidget(btnTTSLex);
    row->addWidget(gbFluency);
    gbSapi = Named(new QGroupBox(QStringLiteral("Microsoft SAPI 5"), page), "gbSapi");
    auto *sapi = new QVBoxLayout(gbSapi);
    btnSapiTTS = Named(new QPushButton(gbSapi), "btnSapiTTS");
    btnSapiTTSLex = Named(new QPushButton(gbSapi), "btnSapiTTSLex");
    sapi->addWidget(btnSapiTTS);
    sapi->addWidget(btnSapiTTSLex);
    row->addWidget(gbSapi);
    gbRepeat = Named(new QGroupBox(page), "gbRepeat");
    auto *repeat = new QVBoxLayout(gbRepeat);
    rbRepeatOff = Named(new QRadioButton(gbRepeat), "rbRepeatOff");
    rbRepeatOn = Named(new QRadioButton(gbRepeat), "rbRepeatOn");
    repeat->addWidget(rbRepeatOff);
    repeat->addWidget(rbRepeatOn);
    row->addWidget(gbRepeat);
    layout->addLayout(row);
    gbSystemMessages = Named(new QGroupBox(page), "gbSystemMessages");
    auto *grid = new QGridLayout(gbSystemMessages);
    // Each message gets a caption, a text edit used with SAPI, a play button and a record button.
    // SetSpeechControls decides which of them show.
    for (int i = 0; i < kMessages; ++i) {
        const auto n = std::size_t(i);
        lblMessage.at(n) = new QLabel(gbSystemMessages);
        lblMessage.at(n)->setObjectName(QStringLiteral("lblMessage%1").arg(i + 1));
        edMessage.at(n) = new QLineEdit(gbSystemMessages);
        edMessage.at(n)->setObjectName(QStringLiteral("edMessage%1").arg(i + 1));
        lblMessage.at(n)->setBuddy(edMessage.at(n));
        btnPlay.at(n) = new QToolButton(gbSystemMessages);
        btnPlay.at(n)->setObjectName(QStringLiteral("btnPlay%1").arg(i + 1));
        btnPlay.at(n)->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        btnRecord.at(n) = new QToolButton(gbSystemMessages);
        btnRecord.at(n)->setObjectName(QStringLiteral("btnRecord%1").arg(i + 1));
        btnRecord.at(n)->setText(QStringLiteral("\u25CF"));
        // The record button's glyph never changes. Only the play buttons switch between kPlayGlyph
        // and kNoFileGlyph.
        btnRecord.at(n)->setProperty("glyph", kRecordGlyph);
        grid->addWidget(lblMessage.at(n), i, 0);
        grid->addWidget(edMessage.at(n), i, 1);
        grid->addWidget(btnPlay.at(n), i, 2);
        grid->addWidget(btnRecord.at(n), i, 3);
        connect(btnPlay.at(n), &QToolButton::clicked, this, [this, i] { btnPlayClick(i); });
        connect(btnRecord.at(n), &QToolButton::clicked, this, [this, i] { btnRecordClick(i); });
    }
    layout->addWidget(gbSystemMessages);
    layout->addStretch(1);
    // The switch writes only when the operator toggles it. ReadSettings sets it with m_loading on.
    connect(cbxSpeech, &QCheckBox::toggled, this, [this] {
        if (!m_loading)
            cbxSpeechClick();
    });
    connect(btnTTS, &QPushButton::clicked, this, &TfrmOpties::btnTTSClick);
    connect(btnTTSLex, &QPushButton::clicked, this, &TfrmOpties::btnTTSLexClick);
    connect(btnSapiTTS, &QPushButton::clicked, this, &TfrmOpties::btnSapiTTSClick);
    connect(btnSapiTTSLex, &QPushButton::clicked, this, &TfrmOpties::btnSapiTTSLexClick);
    return page;
}

QWidget *TfrmOpties::BuildMail()
{
    auto *page = Named(new QWidget, "tbEmail");
    auto *form = new QFormLayout(page);
    cbMailReport = Named(new QCheckBox(page), "cbMailReport");
    form->addRow(cbMailReport);
    lblMailTime = Named(new QLabel(page), "lblMailTime");
    dtpMailTime = Named(new QTimeEdit(page), "dtpMailTime");
    dtpMailTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lblMailTime->setBuddy(dtpMailTime);
    form->addRow(lblMailTime, dtpMailTime);
    lblProfile = Named(new QLabel(page), "lblProfile");
    cbProfile = Named(new QComboBox(page), "cbProfile");
    lblProfile->setBuddy(cbProfile);
    form->addRow(lblProfile, cbProfile);
    lblInterval = Named(new QLabel(page), "lblInterval");
    edInterval = Named(new QSpinBox(page), "edInterval");
    // The box holds whatever number is typed or set, so that a value that cannot be stored is said
    // at the close rather than changed by the box without a word.
    edInterval->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    lblInterval->setBuddy(edInterval);
    form->addRow(lblInterval, edInterval);
    lblIntervalRemark = Named(new QLabel(page), "lblIntervalRemark");
    lblIntervalRemark->setWordWrap(true);
    form->addRow(lblIntervalRemark);
    lblFolder = Named(new QLabel(page), "lblFolder");
    auto *folder = new QHBoxLayout;
    edMailFolder = Named(new QLineEdit(page), "edMailFolder");
    btnBrowse = Named(new QPushButton(QStringLiteral("..."), page), "btnBrowse");
    lblFolder->setBuddy(edMailFolder);
    folder->addWidget(edMailFolder, 1);
    folder->addWidget(btnBrowse);
    form->addRow(lblFolder, folder);
    connect(cbMailReport, &QCheckBox::toggled, this, &TfrmOpties::cbMailReportClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmOpties::btnBrowseClick);
    return page;
}

// Runs at construction, on each activation, on a colour tab change and after a language change. It
// only sets texts, so it can run any number of times.
void TfrmOpties::SetCaptions()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(Text(TextNr::kRightOptions));
    PageControl1->setTabText(kPageColours, Text(kOptiesTextColours));
    PageControl1->setTabText(kPageOther, Text(kOptiesTextOther));
    PageControl1->setTabText(kPageLanguage, Text(kOptiesTextLanguage));
    PageControl1->setTabText(kPageSpeech, Text(kOptiesTextSpeech));
    PageControl1->setTabText(kPageMail, Text(kOptiesTextMail));
    for (int i = 0; i < 4; ++i)
        TabControl1->setTabText(i, Text(kColourTabTexts[i]));
    // With the chart tab current, index 3 picks kChartCaptions, otherwise kColourCaptions.
    // TabControl1Change calls this again so the labels follow the tab.
    const int *captions = TabControl1->currentIndex() == 3 ? kChartCaptions : kColourCaptions;
    lblBoven->setText(Text(captions[0]));
    btnVerander1e->setText(Text(captions[1]));
    lblOnder->setText(Text(captions[2]));
    btnVerander2e->setText(Text(captions[3]));
    // Each swatch takes its label's text as accessible name, so a screen reader names the colour
    // it is describing.
    shpBoven->setAccessibleName(lblBoven->text());
    shpOnder->setAccessibleName(lblOnder->text());
    lblOverigen->setText(Text(TextNr::kExportCheckTime));
    lblTijd->setText(taal.TaalTekst(TextNr::kCheckTime));
    cbPrinten->setText(Text(kOptiesTextPrint));
    cbPoort->setAccessibleName(Text(kOptiesTextPrint));
    cbPerPagina->setText(Text(kOptiesTextPerPage));
    cbUps->setText(Text(kOptiesTextUps));
    gbReporters->setTitle(taal.TaalTekst(TextNr::kReporters));
    lblPref->setText(Text(kOptiesTextPreferred));
    lblBack->setText(Text(kOptiesTextBackup));
    for (int i = 0; i < lblReporter.size(); ++i) {
        lblReporter[i]->setText(Text(kReporterTexts[i]));
        // Each network box is named as reporter caption, ": ", column caption, so a screen reader
        // tells which reporter and which column it belongs to.
        cbPref[i]->setAccessibleName(lblReporter[i]->text() + QStringLiteral(": ") + lblPref->text());
        cbBack[i]->setAccessibleName(lblReporter[i]->text() + QStringLiteral(": ") + lblBack->text());
    }
    lblTaal->setText(Text(kOptiesTextLanguageHeading));
    rdgTaal->setTitle(Text(kOptiesTextLanguage));
    rbNederlands->setText(Text(kOptiesTextDutch));
    rbEngels->setText(Text(kOptiesTextEnglish));
    lblSpeech->setText(Text(kOptiesTextSpeechLabel));
    cbxSpeech->setText(Text(kOptiesTextSpeechOn));
    btnTTS->setText(Text(kOptiesTextSettings));
    btnSapiTTS->setText(Text(kOptiesTextSettings));
    btnTTSLex->setText(Text(kOptiesTextLexicon));
    btnSapiTTSLex->setText(Text(kOptiesTextLexicon));
    gbRepeat->setTitle(Text(kOptiesTextRepeat));
    rbRepeatOff->setText(Text(kOptiesTextRepeatOff));
    rbRepeatOn->setText(Text(kOptiesTextRepeatOn));
    gbSystemMessages->setTitle(taal.TaalTekst(TextNr::kSystemMessages));
    rgSpeechModule->setTitle(taal.TaalTekst(TextNr::kSpeechModule));
    for (int i = 0; i < kMessages; ++i) {
        const auto n = std::size_t(i);
        lblMessage.at(n)->setText(Text(kMessageTexts[i]));
        // A play or record button is named by its message caption plus a suffix, and its tool tip
        // repeats that name.
        btnPlay.at(n)->setAccessibleName(lblMessage.at(n)->text() + taal.TaalTekst(TextNr::kPlaySuffix));
        btnPlay.at(n)->setToolTip(btnPlay.at(n)->accessibleName());
        btnRecord.at(n)->setAccessibleName(lblMessage.at(n)->text() + taal.TaalTekst(TextNr::kRecordSuffix));
        btnRecord.at(n)->setToolTip(btnRecord.at(n)->accessibleName());
    }
    cbMailReport->setText(Text(kOptiesTextMailReport));
    lblMailTime->setText(Text(kOptiesTextMailTime));
    lblInterval->setText(Text(kOptiesTextInterval));
    lblIntervalRemark->setText(Text(kOptiesTextIntervalRemark));
    lblFolder->setText(Text(kOptiesTextFolder));
    // A reader would say only "dot dot dot": the button names what it chooses.
    btnBrowse->setAccessibleName(lblFolder->text() + taal.TaalTekst(TextNr::kBrowseSuffix));
    btnBrowse->setToolTip(btnBrowse->accessibleName());
    lblProfile->setText(Text(TextNr::kProfile));
    btnOK->setText(QStringLiteral("OK"));
    // The bar shows the wait while the engine takes up changed channel settings.
    ProgressBar1->setAccessibleName(taal.TaalTekst(TextNr::kTakingUpChannels));
}

// --- Showing -------------------------------------------------------------------------------------

int TfrmOpties::ShowModal()
{
    // FormActivate must come first: it reads the values that FormShow uses for the language
    // buttons and the speech tab. m_showing and m_closed frame the run, so done() can tell the
    // form's own close.
    FormActivate();
    FormShow();
    m_showing = true;
    m_closed = false;
    // Exec returns once done() has let QDialog::done run, or when there is nothing to show it on.
    const int result = Dialogs::Instance().Exec(this);
    m_showing = false;
    // A showing that ended without a close of its own (no display to show it on) is closed here.
    if (!m_closed)
        FormClose();
    return result;
}

void TfrmOpties::FormActivate()
{
    // A fresh showing starts unscanned, so the idle logout may close it. The link's flags are
    // reset, and ChannelPageVisited later decides whether FormClose hands over.
    m_scanned = false;
    m_link->ResetFlags();
    // The speech page needs a sound output; without one it is not shown.
    const std::shared_ptr<TWaveBackend> wave = DefaultWaveBackend();
    // No backend, or one without outputs, hides the speech tab in FormShow. A backend without
    // inputs keeps the record buttons hidden.
    m_waveOut = wave && !wave->Outputs().isEmpty();
    m_waveIn = wave && !wave->Inputs().isEmpty();
    // The platform config's Fluency key defaults to 1, meaning on. FluencyEngineAvailable takes it
    // as a switch and decides whether the Fluency module can be offered.
    const bool fluencySwitch =
        PlatformConfig().ReadInteger(QString::fromLatin1(PlatformConfig::kSpeech), QStringLiteral("Fluency"), 1) != 0;
    m_fluency = FluencyEngineAvailable(fluencySwitch);
    // Play buttons start marked as having no file. SetSpeechControls later gives them their real
    // glyph.
    for (QToolButton *b : btnPlay)
        b->setProperty("glyph", kNoFileGlyph);
    ReadSettings();
    // The channel page's controls wait for its scan.
    lblScanning->hide();
    for (QPushButton *b : btnCom)
        b->hide();
    // Each showing opens on the colour page's first tab.
    TabControl1->setCurrentIndex(0);
    PageControl1->setCurrentIndex(kPageColours);
    ShowColours();
    SetCaptions();
    // Builds the speech page from the switch just read. With speech on, this also writes the shown
    // module.
    cbxSpeechClick();
}

// Reads every setting the form shows, as stored now, and shows it.
void TfrmOpties::ReadSettings()
{
    // m_loading is saved and restored rather than cleared, because LoadPrinting nests the same
    // pattern inside it. While it is set, the handlers of the controls set below write nothing.
    const bool wasLoading = m_loading;
    m_loading = true;
    QMap<int, TOptiesSettings::TPreference> preferences;
    std::vector<std::pair<int, QString>> profiles;
    // All reads form one guarded step. If the guard stops it early, whatever was not read keeps
    // its previous or empty value, and that is what gets shown.
    FormGuard::Run(m_dm, this, [&] {
        // What the engine and the other forms wrote since is read, not an older snapshot.
        m_dm.Database().checkForChanges();
        // Without a menu, the speech switch is read as on.
        m_values = m_settings.Read(m_menu ? m_menu->SpeechOn() : true);
        preferences = m_settings.ReadPreferences();
        for (int i = 0; i < kMessages; ++i)
            m_shownMessages.at(std::size_t(i)) = m_settings.SystemMessage(i, Text(OC::SpeechPromptTextBase + i));
        profiles = TOptiesSettings::Profiles(m_dm.Database());
    });
    ShowPreferences(preferences);
    TFldSettings fluency;
    fluency.voice = m_values.voice;
    fluency.tempo = m_values.tempo;
    fluency.pitch = m_values.pitch;
    fluency.volume = m_values.volume;
    // The stored voice, tempo, pitch and volume go to the Fluency engine here. FormClose reads
    // them back from it, so changes made in the Fluency settings dialog are kept.
    FLD_ApplySettings(fluency);
    rbRepeatOn->setChecked(m_values.retry);
    rbRepeatOff->setChecked(!m_values.retry);
    for (int i = 0; i < kMessages; ++i) {
        const auto n = std::size_t(i);
        edMessage.at(n)->setText(m_shownMessages.at(n));
    }
    cbxSpeech->setChecked(m_values.speechOn);
    // The e-mail page.
    // The empty entry is no profile and stores -1; a stored 0 (no profile for earlier consoles) or a
    // profile since deleted shows it too.
    cbProfile->clear();
    cbProfile->addItem(QString(), kNoProfile);
    for (const auto &[id, name] : profiles)
        cbProfile->addItem(name, id);
    cbProfile->setCurrentIndex(std::max(0, cbProfile->findData(m_values.mailProfile)));
    cbMailReport->setChecked(m_values.mailReport);
    dtpMailTime->setTime(m_values.mailTime);
    // MailIntervalValue turns the stored text into the number the box shows.
    edInterval->setValue(TOptiesSettings::MailIntervalValue(m_values.mailInterval));
    edMailFolder->setText(m_values.mailFolder);
    // The folder is read whole, not cut at the edit's edge.
    FitEditToText(edMailFolder, m_values.mailFolder);
    // Called directly because setChecked emits no toggled signal when the value does not change,
    // and the time and profile enabling must still follow the box.
    cbMailReportClick();
    DateTimePicker1->setTime(m_values.dailyCheck);
    // Printing, port, per-page and UPS are set under their own loading guard.
    LoadPrinting();
    m_loading = wasLoading;
}

// After a change that was not stored (told by the guard): the form shows what is stored now.
void TfrmOpties::Reload()
{
    // ReadSettings does not cover the colours and the speech page's layout, so both are shown
    // again. ShowSpeech(false) writes nothing, so a failing write cannot lead back here.
    ReadSettings();
    ShowColours();
    ShowSpeech(false);
}

template <class Step>
bool TfrmOpties::StoreChange(Step &&step)
{
    // Runs one write in the guard. On failure the form is reloaded, so it never keeps showing a
    // value that was not stored. Returns whether the write went through.
    if (FormGuard::Run(m_dm, this, step))
        return true;
    Reload();
    return false;
}

void TfrmOpties::FormShow()
{
    // Language 1 is English; any other stored value shows Dutch.
    const bool english = m_values.language == 1;
    {
        // Both buttons are blocked, because checking one unchecks the other and either would
        // otherwise reach rdgTaalClick.
        const QSignalBlocker dutch(rbNederlands);
        const QSignalBlocker engels(rbEngels);
        rbEngels->setChecked(english);
        rbNederlands->setChecked(!english);
    }
    // The speech tab exists only when FormActivate found a sound output.
    PageControl1->setTabVisible(kPageSpeech, m_waveOut);
    ProgressBar1->setValue(0);
}

bool TfrmOpties::FormClose()
{
    // Starts from the values last read or stored. Only the fields set below take what the form
    // shows, so values written at once by StoreChange are not overwritten with older ones.
    TOptiesSettings::TValues values = m_values;
    const TFldSettings fluency = FLD_CurrentSettings();
    values.voice = fluency.voice;
    values.tempo = fluency.tempo;
    values.pitch = fluency.pitch;
    values.volume = fluency.volume;
    values.speechOn = cbxSpeech->isChecked();
    values.retry = rbRepeatOn->isChecked();
    values.mailTime = dtpMailTime->time();
    // Checked at a close by the operator; what the idle logout closes is kept within what the
    // engine can count with.
    const int interval = std::clamp(edInterval->value(), 0, kMaxInterval);
    if (interval != edInterval->value())
        m_dm.WriteConsoleLog(
            QStringLiteral("Optie: mail interval %1 stored as %2").arg(edInterval->value()).arg(interval));
    values.mailInterval = QString::number(interval);
    values.mailFolder = edMailFolder->text();
    values.mailReport = cbMailReport->isChecked();
    values.mailProfile = cbProfile->currentData().toInt();
    // The language is stored from the running language, which rdgTaalClick switched at once.
    values.language = m_dm.Taal().English() ? 1 : 0;
    TOptiesSettings::TMessages messages;
    messages.shown = m_shownMessages;
    for (int i = 0; i < kMessages; ++i)
        messages.text.at(std::size_t(i)) = edMessage.at(std::size_t(i))->text();
    const QMap<int, TOptiesSettings::TPreference> preferences = ShownPreferences();
    // The close's writes are one: all of them are stored, or none and the operator is told.
    bool refused = false;
    // One call writes the values, the reporter preferences and the messages. An ERowNotAsShown is
    // flagged and then rethrown, so the guard still reports it.
    const auto write = [&] {
        try {
            m_settings.WriteAtClose(values, preferences, messages);
        } catch (const ERowNotAsShown &) {
            // Noted for the reload below; the guard tells it.
            refused = true;
            throw;
        }
    };
    bool stored = true;
    // The idle close stores if it can, but its result counts as stored either way, so the form
    // closes.
    if (m_idleClose) {
        // Nobody is there to be told: the reason goes to the log, and the form closes.
        try {
            write();
        } catch (const std::exception &e) {
            m_dm.WriteConsoleLog(QStringLiteral("Optie: not stored at the idle logout: ") +
                                 QString::fromUtf8(e.what()));
        }
    } else {
        // Any failure here is reported to the operator by the guard.
        stored = FormGuard::Run(m_dm, this, write);
    }
    if (!stored) {
        // Another program changed what the operator changed: the form shows what is there now. A
        // store failure (the database held too long) keeps the operator's choices, to try again.
        if (refused)
            Reload();
        return false;
    }
    // Only a stored close updates what the form remembers, so m_values and the shown messages
    // match the database again.
    m_values = values;
    m_shownMessages = messages.text;
    if (m_menu)
        m_menu->SetSpeechOn(values.speechOn);
    // The engine has to take up channel settings only after the channel page was visited during
    // this showing.
    if (m_link->ChannelPageVisited())
        HandOver();
    return true;
}

void TfrmOpties::HandOver()
{
    // m_handingOver turns away done(), PageControl1Change and PortsAnnounced during the wait. The
    // menu keeps every other form from opening meanwhile.
    m_handingOver = true;
    for (QPushButton *b : btnCom)
        b->hide();
    gbReporters->hide();
    PageControl1->setEnabled(false);
    btnOK->setEnabled(false);
    if (m_menu)
        m_menu->SetEngineHandOver(true);
    // Each step that Disconnect reports moves the progress bar. The page and OK come back after it
    // returns, and the channel buttons and reporters stay hidden until the next scan.
    m_link->Disconnect([this](int step) { ProgressBar1->setValue(step); });
    if (m_menu)
        m_menu->SetEngineHandOver(false);
    PageControl1->setEnabled(true);
    btnOK->setEnabled(true);
    m_handingOver = false;
}

// Every close passes here: OK, the close box and Escape, which Qt routes through reject(), and the
// idle logout's reject().
void TfrmOpties::done(int result)
{
    // The wait ends the showing itself; a second close meanwhile changes nothing.
    if (m_handingOver)
        return;
    // Only the first close within ShowModal checks and stores. A done() outside a showing, or
    // after the store, goes straight to QDialog.
    if (m_showing && !m_closed) {
        // The idle logout closes whatever the page holds; the operator is not there to be told.
        if (!m_idleClose && !CheckMailPage())
            return;
        // A close whose settings could not be stored leaves the form open; the operator was told.
        if (!FormClose() && !m_idleClose)
            return;
        m_closed = true;
    }
    QDialog::done(result);
}

bool TfrmOpties::CheckMailPage()
{
    TTaal &taal = m_dm.Taal();
    QStringList refused;
    // The interval is checked as typed, because the box accepts any int.
    const int interval = edInterval->value();
    if (interval > kMaxInterval)
        refused << taal.TaalTekst(TextNr::kMailIntervalTooLong).arg(kMaxInterval).arg(interval);
    if (edMailFolder->text().trimmed().isEmpty())
        refused << taal.TaalTekst(TextNr::kMailerFolderMissing);
    if (cbMailReport->isChecked() && cbProfile->currentData().toInt() == kNoProfile)
        refused << taal.TaalTekst(TextNr::kDailyReportNoProfile);
    // Every refusal is collected and shown in one message. An interval of 100000 with an empty
    // folder gives two lines, and the mail page is brought forward.
    if (!refused.isEmpty()) {
        PageControl1->setCurrentIndex(kPageMail);
        MessageDlg(refused.join(QLatin1Char('\n')), windowTitle(), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
        return false;
    }
    // Below 1 the engine never fetches mail: stored as 0, as the operator is told.
    if (interval < 0) {
        edInterval->setValue(0);
        MessageDlg(taal.TaalTekst(TextNr::kMailIntervalStoredAsZero).arg(interval), windowTitle(), TDlgButtons::OK,
                   TDlgButton::OK, TDlgIcon::Information);
    }
    return true;
}

void TfrmOpties::FormDestroy() { m_link->FormDestroy(); }

void TfrmOpties::closeEvent(QCloseEvent *event)
{
    // The close box ends the showing like the OK button: through done(), which writes the settings
    // and waits out the engine's hand-over before the window goes.
    QDialog::closeEvent(event);
}

// Returns false and leaves the form open while a sub-dialog runs, or once the channel page was
// scanned during this showing.
bool TfrmOpties::CloseForIdleLogout()
{
    if (m_subDialog || m_scanned)
        return false;
    // m_idleClose is set only for the synchronous reject(). done() then skips CheckMailPage and
    // closes even if storing fails.
    m_idleClose = true;
    reject();
    m_idleClose = false;
    return true;
}

bool TfrmOpties::RunSubDialog(QDialog &dialog)
{
    // m_subDialog keeps the idle logout from closing the form under a child dialog. The result is
    // true only when the child was accepted.
    m_subDialog = true;
    const int result = Dialogs::Instance().Exec(&dialog);
    m_subDialog = false;
    return result == QDialog::Accepted;
}

// --- Colours -------------------------------------------------------------------------------------

int TfrmOpties::ColourOption() const
{
    const int tab = TabControl1->currentIndex();
    // Tabs 0-2 give RosterOdd+0 to RosterOdd+2 and tab 3 gives RosterChart. A bar with no current
    // tab (-1) counts as tab 0.
    return tab == 3 ? OC::RosterChart : OC::RosterOdd + std::max(0, tab);
}

void TfrmOpties::ShowColours()
{
    // Field 1 is the upper swatch and field 2 the lower. Both are stored as BGR and turned into
    // colours by FromBgr.
    FormGuard::Run(m_dm, this, [this] {
        Paint(shpBoven, FromBgr(m_settings.Colour(ColourOption(), 1)));
        Paint(shpOnder, FromBgr(m_settings.Colour(ColourOption(), 2)));
    });
}

void TfrmOpties::TabControl1Change()
{
    SetCaptions();
    ShowColours();
}

void TfrmOpties::ChooseColour(int field)
{
    QFrame *shape = field == 1 ? shpBoven : shpOnder;
    // The dialog opens on the colour the swatch shows now. Cancelling it changes and writes
    // nothing.
    QColorDialog dialog(shape->property("colour").value<QColor>(), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    if (!RunSubDialog(dialog))
        return;
    const QColor colour = dialog.currentColor();
    // The swatch is painted before the write. If the write fails, StoreChange's reload repaints it
    // from the database.
    Paint(shape, colour);
    StoreChange([&] { m_settings.WriteColour(ColourOption(), field, ToBgr(colour)); });
}

void TfrmOpties::btnVerander1eClick() { ChooseColour(1); }

void TfrmOpties::btnVerander2eClick() { ChooseColour(2); }

void TfrmOpties::PageControl1Change()
{
    // No second scan while the engine takes up the channels.
    if (m_loading || m_handingOver)
        return;
    const int page = PageControl1->currentIndex();
    // Each switch to the colour page rereads the colours. Each switch to the other page runs a new
    // scan of the engine.
    if (page == kPageColours)
        ShowColours();
    else if (page == kPageOther)
        ConnectKuvMeld();
}

// --- Other page ----------------------------------------------------------------------------------

void TfrmOpties::ShowPreferences(const QMap<int, TOptiesSettings::TPreference> &prefs)
{
    const QList<int> &ids = TOptiesSettings::PreferenceReporters();
    for (int i = 0; i < ids.size(); ++i) {
        // A reporter with no stored preference gets a default-built one. A network text missing
        // from a box falls back to item 0, PSTN.
        const TOptiesSettings::TPreference p = prefs.value(ids[i]);
        cbPref[i]->setCurrentIndex(std::max(0, cbPref[i]->findText(TOptiesSettings::NetworkText(p.preferred))));
        cbBack[i]->setCurrentIndex(std::max(0, cbBack[i]->findText(TOptiesSettings::NetworkText(p.backup))));
    }
}

// The inverse of ShowPreferences, keyed by reporter id and read back through the box texts.
QMap<int, TOptiesSettings::TPreference> TfrmOpties::ShownPreferences() const
{
    QMap<int, TOptiesSettings::TPreference> prefs;
    const QList<int> &ids = TOptiesSettings::PreferenceReporters();
    for (int i = 0; i < ids.size(); ++i)
        prefs[ids[i]] = {TOptiesSettings::NetworkValue(cbPref[i]->currentText()),
                         TOptiesSettings::NetworkValue(cbBack[i]->currentText())};
    return prefs;
}

void TfrmOpties::LoadPrinting()
{
    const bool wasLoading = m_loading;
    m_loading = true;
    cbPrinten->setChecked(m_values.print);
    // The port is selected only when printing is on and the stored port is among the three.
    // Otherwise the box keeps its current item.
    if (m_values.print) {
        const int port = cbPoort->findText(m_values.printPort);
        if (port >= 0)
            cbPoort->setCurrentIndex(port);
    }
    cbPerPagina->setChecked(m_values.perPage);
    cbUps->setChecked(m_values.ups);
    m_loading = wasLoading;
    // Port and per-page follow the print box whether or not its state changed.
    cbPoort->setEnabled(cbPrinten->isChecked());
    cbPerPagina->setEnabled(cbPrinten->isChecked());
}

void TfrmOpties::cbPrintenClick()
{
    if (m_loading)
        return;
    const bool on = cbPrinten->isChecked();
    cbPoort->setEnabled(on);
    cbPerPagina->setEnabled(on);
    // Port and per-page are written even while disabled, so a later switch back to printing finds
    // them as they were.
    StoreChange([&] { m_settings.WritePrinting(on, cbPoort->currentText(), cbPerPagina->isChecked()); });
}

void TfrmOpties::DateTimePicker1Exit()
{
    if (m_loading)
        return;
    StoreChange([&] { m_settings.WriteDailyCheck(DateTimePicker1->time()); });
}

void TfrmOpties::cbUpsClick()
{
    if (m_loading)
        return;
    StoreChange([&] { m_settings.WriteUps(cbUps->isChecked()); });
}

void TfrmOpties::ConnectKuvMeld()
{
    // Once set, this keeps the idle logout from closing the form for the rest of this showing.
    m_scanned = true;
    for (QWidget *w : std::initializer_list<QWidget *>{cbPrinten, cbPoort, cbPerPagina, cbUps})
        w->show();
    lblScanning->show();
    LoadPrinting();
    // With loading already off, this writes the printing values just loaded.
    cbPrintenClick();
    const bool runs = m_link->ConnectKuvMeld();
    lblScanning->hide();
    // If the engine does not answer, the printing controls and reporters are hidden and the
    // operator is warned. No channel button shows.
    if (!runs) {
        for (QWidget *w : std::initializer_list<QWidget *>{cbPoort, cbPrinten, cbPerPagina, cbUps, gbReporters})
            w->hide();
        MessageDlg(Text(TextNr::kEngineNotRunning) + QLatin1Char('\r') + Text(kOptiesTextNoEngineChannels),
                   Text(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
        return;
    }
    gbReporters->show();
    // Each port's button shows just when the link reports that port present. Ports announced later
    // are added by PortsAnnounced.
    for (int n = 1; n <= kPorts; ++n)
        btnCom.at(std::size_t(n - 1))->setVisible(m_link->PortPresent(n));
}

void TfrmOpties::PortsAnnounced(int mask)
{
    if (m_handingOver)
        return; // the channel buttons stay hidden until the next visit
    // Bit n-1 of the mask is port n, so mask 0b101 shows COM 1 and COM 3. It only shows buttons: a
    // port missing from a later mask keeps its button.
    for (int n = 1; n <= kPorts; ++n)
        if (mask & (1 << (n - 1)))
            btnCom.at(std::size_t(n - 1))->show();
}

void TfrmOpties::btnComClick(int port)
{
    TfrmComInstel channel(m_dm, this);
    channel.SetChannel(port);
    // m_comForm lets HoldTimedOut close this dialog. It points at a stack object only while
    // RunSubDialog runs.
    m_comForm = &channel;
    RunSubDialog(channel);
    m_comForm = nullptr;
}

void TfrmOpties::HoldTimedOut()
{
    // The engine no longer holds its channels: a channel's settings would not reach it now.
    if (m_comForm)
        m_comForm->reject();
    // The form leaves the current page for the next one, if there is a next one.
    const int next = PageControl1->currentIndex() + 1;
    if (next < PageControl1->count())
        PageControl1->setCurrentIndex(next);
}

// --- Language ------------------------------------------------------------------------------------

void TfrmOpties::rdgTaalClick(int language)
{
    TTaal &taal = m_dm.Taal();
    const int current = taal.English() ? 1 : 0;
    // A choice of the language already in use does nothing, which also covers a button's toggled
    // signal caused by showing it.
    if (language == current)
        return;
    // The change is noted in the data folder before the switch. If that note cannot be written, it
    // is only logged and the switch goes ahead.
    if (!TOptiesSettings::NoteLanguageChange(m_dm.DataFolder()))
        m_dm.WriteConsoleLog(QStringLiteral("Cannot write ") + TOptiesSettings::kChangeFile);
    taal.SetLanguage(language);
    // The main window is recaptioned first, then this form.
    if (m_menu)
        m_menu->Recaption();
    SetCaptions();
    update();
}

// --- Speech --------------------------------------------------------------------------------------

int TfrmOpties::SpeechModule() const
{
    // Returns the checked button's index; with none checked, the result is Wav.
    for (int i = 0; i < 3; ++i)
        if (rbModule.at(std::size_t(i))->isChecked())
            return i;
    return kModuleWav;
}

void TfrmOpties::LoadPlayFileExistButtonIcons()
{
    // A message without a recorded file gets kNoFileGlyph, and one with a file gets kPlayGlyph.
    for (int i = 0; i < kMessages; ++i)
        btnPlay.at(std::size_t(i))->setProperty("glyph", MessageFile(i).isEmpty() ? kNoFileGlyph : kPlayGlyph);
}

void TfrmOpties::SetSpeechControls(int module)
{
    // With SAPI the messages are typed texts that SAPI speaks. With Wav or Fluency they are
    // recorded files, so record buttons show only when there is a sound input.
    const bool sapi = module == kModuleSapi;
    gbFluency->setVisible(module == kModuleFluency);
    gbSapi->setVisible(sapi);
    for (int i = 0; i < kMessages; ++i) {
        const auto n = std::size_t(i);
        btnRecord.at(n)->setVisible(!sapi && m_waveIn);
        edMessage.at(n)->setVisible(sapi);
        btnPlay.at(n)->setVisible(true);
    }
    // Under SAPI every play button counts as playable, because it speaks the edit's text.
    if (sapi)
        for (QToolButton *b : btnPlay)
            b->setProperty("glyph", kPlayGlyph);
    else
        LoadPlayFileExistButtonIcons();
}

void TfrmOpties::cbxSpeechClick() { ShowSpeech(true); }

void TfrmOpties::rgSpeechModuleClick()
{
    const int module = SpeechModule();
    // m_values takes the module at once, so a later ShowSpeech or FormClose starts from it.
    m_values.speechModule = module;
    SetSpeechControls(module);
    StoreChange([&] { m_settings.WriteSpeechModule(module); });
}

// The speech page as the speech switch and the module show it; store: the module is written too (a
// reload after a failure only shows).
void TfrmOpties::ShowSpeech(bool store)
{
    // A stored Fluency module without the Fluency engine is shown as Wav, and written as Wav when
    // store is set.
    rbModule.at(kModuleFluency)->setEnabled(m_fluency);
    int module = m_values.speechModule;
    if (module == kModuleFluency && !m_fluency)
        module = kModuleWav;
    {
        // Shown, not chosen: stored below only while speech is on.
        const QSignalBlocker block(rbModule.at(std::size_t(module)));
        rbModule.at(std::size_t(module))->setChecked(true);
    }
    // With speech off, every speech group is hidden and nothing is written.
    if (!cbxSpeech->isChecked()) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{gbFluency, gbSapi, gbRepeat, rgSpeechModule, gbSystemMessages})
            w->hide();
        return;
    }
    gbSystemMessages->show();
    SetSpeechControls(module);
    if (store && !StoreChange([&] { m_settings.WriteSpeechModule(module); }))
        return; // the page was shown again as stored
    gbRepeat->show();
    rgSpeechModule->show();
    btnTTS->setVisible(m_fluency);
    btnTTSLex->setVisible(m_fluency);
    // rgSpeechModuleClick copies the checked module into m_values and writes it. A reload only
    // copies it back and shows the controls.
    if (store) {
        rgSpeechModuleClick();
    } else {
        m_values.speechModule = SpeechModule();
        SetSpeechControls(m_values.speechModule);
    }
}

void TfrmOpties::btnTTSClick()
{
    // The Fluency dialogs do not run through RunSubDialog, so m_subDialog is set here to keep the
    // idle logout away.
    m_subDialog = true;
    FLD_Settings(this);
    m_subDialog = false;
}

void TfrmOpties::btnTTSLexClick()
{
    m_subDialog = true;
    FLD_Lexicon(this);
    m_subDialog = false;
}

QString TfrmOpties::MessageFile(int index) const
{
    // Message i is file SYS_<i+1>.WAV, so index 0 is SYS_1.WAV. The wav folder is searched without
    // regard to case, so sys_1.wav is found too. The result is empty when no such file exists.
    const QString name = QStringLiteral("SYS_%1.WAV").arg(index + 1);
    const QDir wav(m_dm.WavFolder());
    for (const QString &f : wav.entryList(QDir::Files))
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return wav.filePath(f);
    return {};
}

void TfrmOpties::btnPlayClick(int index)
{
    if (index < 0 || index >= kMessages)
        return;
    // With SAPI the edit's text is spoken asynchronously through one voice kept for the form. A
    // speech error is logged, not shown.
    if (SpeechModule() == kModuleSapi) {
        if (!m_voice)
            m_voice = std::make_unique<SpVoice>();
        try {
            m_voice->Speak(edMessage.at(std::size_t(index))->text(), SpeakAsync);
        } catch (const ESpeechError &e) {
            m_dm.WriteConsoleLog(QStringLiteral("Speech: ") + QString::fromStdString(e.what()));
        }
        return;
    }
    const QString file = MessageFile(index);
    if (file.isEmpty())
        return; // nothing recorded for this message
    TfrmWAV player(m_dm, this);
    player.Prepare(TfrmWAV::wmPlay, file);
    RunSubDialog(player);
}

void TfrmOpties::btnRecordClick(int index)
{
    if (index < 0 || index >= kMessages)
        return;
    QString file = MessageFile(index);
    // Without a file yet, the recording gets the name MessageFile looks for, in the wav folder.
    if (file.isEmpty())
        file = QDir(m_dm.WavFolder()).filePath(QStringLiteral("SYS_%1.WAV").arg(index + 1));
    TfrmWAV recorder(m_dm, this);
    recorder.Prepare(TfrmWAV::wmRecord, file);
    RunSubDialog(recorder);
    // The play glyphs are refreshed, because the recording may have created the file.
    LoadPlayFileExistButtonIcons();
}

void TfrmOpties::btnSapiTTSClick()
{
    TfrmSAPI settings(m_dm, this);
    RunSubDialog(settings);
}

void TfrmOpties::btnSapiTTSLexClick()
{
    TfrmWords words(m_dm, this);
    RunSubDialog(words);
}

// --- E-mail --------------------------------------------------------------------------------------

void TfrmOpties::cbMailReportClick()
{
    // Time and profile apply only to the daily report, so they follow its box. Folder and interval
    // stay editable.
    dtpMailTime->setEnabled(cbMailReport->isChecked());
    cbProfile->setEnabled(cbMailReport->isChecked());
}

void TfrmOpties::btnBrowseClick()
{
    QFileDialog dialog(this, m_dm.Taal().TaalTekst(TextNr::kChooseFolder), edMailFolder->text());
    dialog.setObjectName(QStringLiteral("dlgSelectDirectory"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!RunSubDialog(dialog))
        return;
    // Nothing changes on cancel or an empty choice. The folder is shown with the platform's
    // separators and is stored only at the close.
    const QString folder = dialog.selectedFiles().value(0);
    if (!folder.isEmpty())
        edMailFolder->setText(QDir::toNativeSeparators(folder));
}
