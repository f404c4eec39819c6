#pragma once
// The options dialog: the duty-roster colours, the engine's 24-hour check, alarm printing, the UPS,
// the reporters' preferred and backup network, the serial channels of the engine, the language,
// speech and the daily e-mail report. The console makes it once at its start and keeps it to its
// end, because it also holds the console's DDE link with the engine (TKuvBedienLink); the main menu
// shows it modally.
//
// Each showing reads every setting once; a sub-dialog opened from the form (a colour, the speech
// engine's dialogs, the folder browser) returns to the form as the operator left it.

#include "IdleClosable.h"
#include "OptiesSettings.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabBar;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class SpVoice;
class TdmKuv;
class TfrmComInstel;
class TMenuServices;
class TKuvBedienLink;

class TfrmOpties : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    static constexpr int kPorts = 10;
    static constexpr int kMessages = TOptiesSettings::kSystemMessages;
    static constexpr int kProgressSteps = 20;
    enum TPage { kPageColours, kPageOther, kPageLanguage, kPageSpeech, kPageMail };
    enum TModule { kModuleWav, kModuleFluency, kModuleSapi };

    // menu: the main window, whose captions follow a language change and which keeps the console's
    // speech setting; may be null (then neither follows).
    TfrmOpties(TdmKuv &dm, TMenuServices *menu, QWidget *parent = nullptr);
    ~TfrmOpties() override;

    // Reads every setting, shows the form modally and writes the settings at its close.
    int ShowModal();

    // The steps of a showing, public so tests drive them as the showing would.
    void FormActivate();
    void FormShow();
    // Writes the showing's settings, all or nothing; false when they could not be stored (the
    // operator was told, and the form shows what is stored when another program changed it).
    bool FormClose();
    // The end of the console.
    void FormDestroy();

    // Colour page.
    void TabControl1Change();
    void btnVerander1eClick();
    void btnVerander2eClick();
    void PageControl1Change();
    // Other page.
    void ConnectKuvMeld();
    void cbPrintenClick();
    void DateTimePicker1Exit();
    void cbUpsClick();
    // Opens the settings of channel n (1..10).
    void btnComClick(int port);
    // Language page.
    void rdgTaalClick(int language);
    // Speech page.
    void cbxSpeechClick();
    void rgSpeechModuleClick();
    void btnTTSClick();
    void btnTTSLexClick();
    void btnSapiTTSClick();
    void btnSapiTTSLexClick();
    // Message index 0..7: plays its recording (modules Wav and Fluency) or speaks its text (the
    // speech API); records it anew.
    void btnPlayClick(int index);
    void btnRecordClick(int index);
    // The message's recording in the Wav folder (found without regard to case); empty when none.
    QString MessageFile(int index) const;
    // E-mail page.
    void cbMailReportClick();
    void btnBrowseClick();

    bool CloseForIdleLogout() override;
    // While the engine takes up the channel settings at the close: the form stays shown with its
    // progress bar, and neither it nor the menu opens anything until the wait is over.
    bool HandingOver() const { return m_handingOver; }

    TKuvBedienLink &Link() { return *m_link; }
    bool SubDialogOpen() const { return m_subDialog; }
    bool Scanned() const { return m_scanned; }
    // The module as the radio group shows it.
    int SpeechModule() const;

    QTabWidget *PageControl1 = nullptr;
    QWidget *tbKleuren = nullptr, *tbOverigen = nullptr, *tbTaal = nullptr, *tbSpraak = nullptr, *tbEmail = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // Colours.
    QTabBar *TabControl1 = nullptr;
    QLabel *lblBoven = nullptr, *lblOnder = nullptr;
    QFrame *shpBoven = nullptr, *shpOnder = nullptr;
    QPushButton *btnVerander1e = nullptr, *btnVerander2e = nullptr;
    // Other.
    QLabel *lblOverigen = nullptr, *lblScanning = nullptr, *lblTijd = nullptr;
    QTimeEdit *DateTimePicker1 = nullptr;
    QCheckBox *cbPrinten = nullptr, *cbPerPagina = nullptr, *cbUps = nullptr;
    QComboBox *cbPoort = nullptr;
    std::array<QPushButton *, kPorts> btnCom{};
    QGroupBox *gbReporters = nullptr;
    QLabel *lblPref = nullptr, *lblBack = nullptr;
    QList<QLabel *> lblReporter;
    QList<QComboBox *> cbPref, cbBack; // in the order of TOptiesSettings::PreferenceReporters()
    // Language.
    QLabel *lblTaal = nullptr;
    QGroupBox *rdgTaal = nullptr;
    QRadioButton *rbNederlands = nullptr, *rbEngels = nullptr;
    // Speech.
    QCheckBox *cbxSpeech = nullptr;
    QLabel *lblSpeech = nullptr;
    QGroupBox *rgSpeechModule = nullptr;
    std::array<QRadioButton *, 3> rbModule{};
    QGroupBox *gbFluency = nullptr, *gbSapi = nullptr, *gbRepeat = nullptr, *gbSystemMessages = nullptr;
    QPushButton *btnTTS = nullptr, *btnTTSLex = nullptr, *btnSapiTTS = nullptr, *btnSapiTTSLex = nullptr;
    QRadioButton *rbRepeatOff = nullptr, *rbRepeatOn = nullptr;
    std::array<QLabel *, kMessages> lblMessage{};
    std::array<QLineEdit *, kMessages> edMessage{};
    std::array<QToolButton *, kMessages> btnPlay{}, btnRecord{};
    // E-mail.
    QCheckBox *cbMailReport = nullptr;
    QLabel *lblMailTime = nullptr, *lblInterval = nullptr, *lblIntervalRemark = nullptr, *lblFolder = nullptr,
           *lblProfile = nullptr;
    QTimeEdit *dtpMailTime = nullptr;
    QSpinBox *edInterval = nullptr;
    QLineEdit *edMailFolder = nullptr;
    QPushButton *btnBrowse = nullptr;
    QComboBox *cbProfile = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    // The close of a showing (OK, the close box, Escape, the idle logout): the settings are written
    // and the engine's hand-over waited out while the form is still shown.
    void done(int result) override;

private:
    void Build();
    QWidget *BuildColours();
    QWidget *BuildOther();
    QWidget *BuildLanguage();
    QWidget *BuildSpeech();
    QWidget *BuildMail();
    void SetCaptions();
    void ReadSettings();
    void Reload();
    void ShowSpeech(bool store);
    // Runs the store of a change the operator made; a failure is told and the form then shows what
    // is stored now (false).
    template <class Step>
    bool StoreChange(Step &&step);
    void ShowPreferences(const QMap<int, TOptiesSettings::TPreference> &prefs);
    QMap<int, TOptiesSettings::TPreference> ShownPreferences() const;
    void LoadPrinting();
    void ShowColours();
    void ChooseColour(int field);
    void SetSpeechControls(int module);
    void LoadPlayFileExistButtonIcons();
    void PortsAnnounced(int mask);
    void HoldTimedOut();
    void HandOver();
    // Whether the e-mail page holds only what can be stored; otherwise the operator is told why,
    // the page is shown and the form stays open. An interval below 0 is set to 0, and said.
    bool CheckMailPage();
    int ColourOption() const;
    bool RunSubDialog(QDialog &dialog);
    QString Text(int number) const;

    TdmKuv &m_dm;
    TMenuServices *m_menu;
    TKuvBedienLink *m_link;
    QPointer<TfrmComInstel> m_comForm; // the channel settings while they are open
    std::unique_ptr<SpVoice> m_voice; // speaks the messages' texts; made when first needed
    TOptiesSettings m_settings;
    TOptiesSettings::TValues m_values;
    std::array<QString, kMessages> m_shownMessages;
    bool m_loading = false;
    bool m_scanned = false;
    bool m_subDialog = false;
    bool m_showing = false;
    bool m_closed = false; // this showing's settings are written
    bool m_handingOver = false;
    bool m_idleClose = false;
    bool m_waveOut = false;
    bool m_waveIn = false;
    bool m_fluency = false;
};
