#pragma once
// The locations form: the sites that raise alarms, one LOKATIE.DB row each under a four-digit
// code, with name, address, telephone numbers, reporting device and the maintenance switch; new,
// copy and delete of a location. Its lower half keeps the shown location's alarm definitions
// (ALARM.DB), their 24-hour check rows and the temporary disabling of the shown alarm; the
// location's and the alarm's recorded messages are played and recorded here.
//
// The form holds the shown location and alarm as values with their keys (TLocationEdits reads and
// writes them): a row that another program deleted or changed since is never written, and no step
// ever reaches a neighbour. A new location or alarm stays in the form until it is whole.

#include "KuvTables.h"
#include "LocationEdits.h"
#include "TypedTables.h"

#include "IdleClosable.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class SpVoice;
class TAudio;
class TdmKuv;
class TRadioGroup;

class TfrmInstLokaties : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    // speechOn: the console's speech setting; without it the message buttons are hidden.
    explicit TfrmInstLokaties(TdmKuv &dm, QWidget *parent = nullptr, bool speechOn = true);
    ~TfrmInstLokaties() override;

    void FormShow();
    void FormClose();
    void lucLokatieSelect(int index);
    void btNieuwClick();
    void dbeLokatiecodeExit();
    void dbeLokatieExit();
    void btVerwijderClick();
    void btnKopieClick();
    void dbchkbxInOnderhoudClick();
    void lucLokatieDropDown();
    void lucLokatieCloseUp();
    void FormActivate();
    void FormDeactivate();
    bool CloseForIdleLogout() override;
    // A new location or alarm being made, a copy or a print holds off the idle logout.
    bool Busy() const { return m_busy || m_newLocation || m_newAlarm || m_printing; }
    // The printed list of every location with its alarms, through the report preview.
    void btnPrintLokClick();

    // The alarm half.
    void btANieuwClick();
    void btAVerwijderClick();
    void dbeAlarmcodeExit();
    void dbeAlarmOmschrijvingExit();
    void llbAlarmCodeClick(int row);
    void llbAlarmOmschrijvingClick(int row);
    void rgAlarmTypeClick();
    void rgOperatorMeldingClick();
    void rgLokaalAlarmClick();
    void rgOproepClick();
    void lucServiceGroepCloseUp(int index);
    // Stores the typed number at every keystroke; the exit (and each spin) logs it once complete.
    void dbeAantalMensenChange();
    void dbeAantalMensenExit();
    void AantalMensenSpin(int step);
    void dbchckbxToonStatusClick();
    void dbchkbxLocalAlarmClick();
    void dbchkbxCallDelayClick();
    void lucLocalCloseUp(int index);
    void lucOutputCloseUp(int index);
    void dblucMailCloseUp(int index);
    void dbchkbxAlarmFieldClick(QCheckBox *box);
    void btnUitschakelenClick();
    void btnHerstellenClick();
    void tmrDisableTimer();
    // Brings the current alarm and the location up to date with the defaults the engine relies on;
    // each part goes on after an error in another, which is logged.
    void updateTabel();
    // Drops the 24-hour check rows of alarms that are gone or are no longer of kind 3.
    void Check24u();
    // The shown alarm's key; none while no stored alarm is shown.
    std::optional<QVariantList> ShownAlarmKey() const;

    // The messages: the location's and the current alarm's WAV file.
    void sbtnPlayLokClick();
    void sbtnRecLokClick();
    void sbtnPlayAlClick();
    void sbtnRecAlClick();
    QString LocationWavFile();
    QString AlarmWavFile();

    static constexpr int kSystemLocation = TLocationEdits::kSystemLocation;

    QComboBox *lucLokatie = nullptr;
    QLineEdit *dbeLokatiecode = nullptr;
    QLineEdit *dbeLokatie = nullptr;
    QLineEdit *dbeAdres = nullptr;
    QLineEdit *dbePlaats = nullptr;
    QLineEdit *dbeTelNumLokatie = nullptr;
    QPlainTextEdit *dbmMemo = nullptr;
    QComboBox *lucbMelder = nullptr;
    QLineEdit *dbeTelNumMelder = nullptr;
    QCheckBox *dbchkbxInOnderhoud = nullptr;
    QPushButton *btNieuw = nullptr;
    QPushButton *btnKopie = nullptr;
    QPushButton *btVerwijder = nullptr;
    QPushButton *btnPrintLok = nullptr;
    QToolButton *sbtnPlayLok = nullptr;
    QToolButton *sbtnRecLok = nullptr;

    QListWidget *llbAlarmCode = nullptr;
    QListWidget *llbAlarmOmschrijving = nullptr;
    QLineEdit *dbeAlarmcode = nullptr;
    QLineEdit *dbeAlarmOmschrijving = nullptr;
    TRadioGroup *rgAlarmType = nullptr;
    TRadioGroup *rgOperatorMelding = nullptr;
    TRadioGroup *rgLokaalAlarm = nullptr;
    TRadioGroup *rgOproep = nullptr;
    QComboBox *lucServiceGroep = nullptr;
    QLineEdit *dbeAantalMensen = nullptr;
    QWidget *udAantalMensen = nullptr;
    QCheckBox *dbchkbxRustmelding = nullptr;
    QCheckBox *dbchckbxToonStatus = nullptr;
    QCheckBox *dbchckbxVerwachtRust = nullptr;
    QCheckBox *dbchckbxVerwijderNaRust = nullptr;
    QCheckBox *dbchkbxAnuleerBijRust = nullptr;
    QComboBox *dblucMail = nullptr;
    QCheckBox *dbchkbxLocalAlarm = nullptr;
    QComboBox *lucLocal = nullptr;
    QComboBox *lucOutput = nullptr;
    QCheckBox *dbchkbxCallDelay = nullptr;
    QSpinBox *dbeCallDelay = nullptr;
    QPushButton *btANieuw = nullptr;
    QPushButton *btAVerwijder = nullptr;
    QToolButton *sbtnPlayAl = nullptr;
    QToolButton *sbtnRecAl = nullptr;
    QGroupBox *grbxDisableAlarm = nullptr;
    QSpinBox *dbeDisableMinutes = nullptr;
    QPushButton *btnUitschakelen = nullptr;
    QLineEdit *dbeUntil = nullptr;
    QPushButton *btnHerstellen = nullptr;
    QTimer *tmrDisable = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape: a new location or alarm that is not whole is dropped, never stored half.
    void reject() override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A location or an alarm the operator is making: nothing of it is stored before it is whole.
    struct TUnfinished {
        int code = 0;
        bool codePassed = false;
    };

    void Build();
    QLineEdit *AddEdit(const char *name, std::optional<TTableField<Tbl::Lokatie>> field, int caption);
    TDatabase &Db();
    // Runs a step inside the form's one guard; when the shown row was deleted or changed by another
    // program the form then shows what is there now.
    bool Step(const std::function<void()> &step);
    // Reads the shown location and alarm again by their keys (told by the guard when that fails).
    void ShowCurrent();
    void LoadLocations();
    int OpeningCode() const;
    void FillChooser();
    void GoTo(int code);
    void ShowRow(std::optional<QVariantList> keepAlarm = std::nullopt);
    void EnableLocationControls();
    bool StoreField(TTableField<Tbl::Lokatie> field, const QVariant &value);
    bool StoreNewLocation();
    void DropUnfinished();
    void Say(int text);
    int CurrentCode() const;
    void MaintenanceColours();

    // The alarm half.
    // The alarm values the change log compares against, taken when the current alarm changes.
    struct TRemembered {
        int alarmcode = 0, oproep = 0, servicegroep = 0, aantalMensen = 0, alarmType = 0, lokaalAlarm = 0;
    };
    void BuildAlarmHalf(QWidget *half);
    QWidget *BuildChoices(QWidget *half);
    QWidget *BuildCallOut(QWidget *half);
    QWidget *BuildLocalAlarm(QWidget *half);
    QGroupBox *BuildDisablePanel(QWidget *half);
    void FillAlarmLookups();
    // The shown location's alarms; the alarm with the key stays shown (none when it is gone), else
    // the first.
    void LoadAlarms(std::optional<QVariantList> keep);
    void FillAlarmLists();
    void AlignAlarmRows();
    void EnableAlarmControls(bool on);
    void AlarmChange();
    void ShowAlarm();
    void ShowDisableState();
    void ShowLocalOutputs();
    void StatusScreenRule();
    void CallOutRule();
    void LocalAlarmRule();
    void GoToAlarm(const QString &description);
    bool HasAlarm() const;
    int AlarmInt(TTableField<Tbl::Alarm> field) const;
    // Writes a field of the shown alarm; when that fails a choice shows the stored value again, and
    // what the operator typed stays for another try.
    bool StoreAlarm(TTableField<Tbl::Alarm> field, const QVariant &value, bool typed = false);
    bool StoreNewAlarm();
    QString AlarmMemo(int memoText, const QString &value);
    void LogAlarmChange(int &remembered, int value, bool codeTest, int event, const QString &memo);
    void SayAlarm(int text);

    // The messages.
    void SetUpMessageButtons();
    void PlayOrSpeak(const QString &file, const QString &text);
    // Opens the recorder window for the message file.
    void Record(const QString &file);
    void MessageGlyphs();

    TdmKuv &m_dm;
    std::vector<TLocationRow> m_locations; // by name, as the chooser lists them
    std::optional<TLocationRow> m_location;
    std::optional<TUnfinished> m_newLocation;
    std::vector<TAlarmRow> m_alarms; // the shown location's, as the lists show them
    std::optional<TAlarmRow> m_shownAlarm;
    std::optional<TUnfinished> m_newAlarm;
    bool m_busy = false;
    bool m_printing = false;
    bool m_closing = false;
    bool m_showing = false;
    bool m_ready = false;
    bool m_chooserOpen = false;
    bool m_speechOn = true;
    bool m_tts = false;
    bool m_ticking = false;
    TRemembered m_remembered;
    QString m_wavFolder;
    std::unique_ptr<TAudio> m_audio;
    std::unique_ptr<SpVoice> m_voice;
    QWidget *m_alarmHalf = nullptr;
    QWidget *m_enabledDisable = nullptr;
    QWidget *m_disabledDisable = nullptr;
    QList<QWidget *> m_groupControls;
    QList<QWidget *> m_localControls;
};

// The digits of a typed code, in their order: both location forms take a code as its digits.
QString DigitsOnly(const QString &text);
