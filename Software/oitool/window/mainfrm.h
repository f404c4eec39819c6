#pragma once
// KuvOi's main window TMainForm: three pages ("Client Settings", "Debug", "Stress Test (DDE
// Only)"). It edits the open interface settings that the program object TKuvOi stores, sends the
// test lines through it, runs the stress and watchdog tests on its two timers, and shows what the
// engine sends back. It owns only its widgets and timers.

#include "StressCycle.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class TKuvOi;

namespace KuvOi {

class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 418;
    static constexpr int kMinHeight = 470;

    explicit TMainForm(TKuvOi &program, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The events of the form, as the buttons and timers run them.
    void btnSaveClick();
    void SendButtonClick();
    void Button2Click();
    void btnClearClick();
    void Button1Click();
    void tmrCycleTimer();
    void btnWathcDogClick();
    void tmrWatchDogTimer();

    TStressState ChosenState() const;
    const TStressCycle &Cycle() const { return m_cycle; }

    QTabWidget *pctlDde = nullptr;
    // Client Settings
    QWidget *tbshClientSett = nullptr;
    QLineEdit *dbeApp = nullptr;
    QLineEdit *dbeTopic = nullptr;
    QLineEdit *dbeItem = nullptr;
    QCheckBox *dbcSendToYours = nullptr;
    QCheckBox *dbcProcesAlarm = nullptr;
    QCheckBox *dbcLog = nullptr;
    QLineEdit *dbeLogTypes = nullptr;
    QCheckBox *DBCheckBox1 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    QPushButton *btnSave = nullptr;
    // Debug
    QWidget *tbshDebug = nullptr;
    QSplitter *Splitter1 = nullptr;
    QListWidget *lbxDebug = nullptr;
    QListWidget *lbxIP = nullptr;
    QLineEdit *medtLocatie = nullptr;
    QLineEdit *medtInput = nullptr;
    QLineEdit *medtStat = nullptr;
    QLineEdit *medtValue = nullptr;
    QLineEdit *medtText = nullptr;
    QPushButton *SendButton = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *btnClear = nullptr;
    QLineEdit *edtResult = nullptr;
    // Stress Test (DDE Only)
    QWidget *tbshtStress = nullptr;
    QGroupBox *grpCycle = nullptr;
    QSpinBox *spnLoc1 = nullptr;
    QSpinBox *spnLoc2 = nullptr;
    QSpinBox *spnAl1 = nullptr;
    QSpinBox *spnAl2 = nullptr;
    QSpinBox *spnCycle = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QButtonGroup *RadioGroup1Items = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QSpinBox *spnTimeOut = nullptr;
    QSpinBox *spnWD = nullptr;
    QLabel *lblTimeOut = nullptr;
    QLabel *lblWD = nullptr;
    QPushButton *btnWathcDog = nullptr;
    QTimer *tmrCycle = nullptr;
    QTimer *tmrWatchDog = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *MakeClientSettingsPage();
    QWidget *MakeDebugPage();
    QWidget *MakeStressPage();
    void ShowSettings();
    void Edited();
    void SetStressControlsEnabled(bool on);

    TKuvOi &m_program;
    TStressCycle m_cycle;
    bool m_closed = false;
};

} // namespace KuvOi
