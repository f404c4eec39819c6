#pragma once
// The main window TMainForm: three pages ("Local status", "KuvMeld Connection", "Network
// monitor"), the hold notice, the status bar and the tray icon. It shows what the program object
// TKuvLocal reports and hands the values of its controls to it; it owns only its widgets.

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTimer;
class TInputForm;
class TKuvLocal;
class TModuleGrid;
class TTrayIcon;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionTickMs = 90;
    static constexpr int kCaptionEvery = 10;
    static constexpr int kMinimizeMs = 500;

    explicit TMainForm(TKuvLocal &program, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The close question; true when the program may end (and has been closed in order).
    bool ConfirmClose();
    // The end of the session: the window closes without the question (the program was closed).
    void AllowClose() { m_closing = true; }
    // The module grid and its settings by network type and hold mode (ArrangeModuleView).
    void ArrangeModuleView();
    // "Import locations / alarms".
    void btnImportClick();

    QTabWidget *pctlDde = nullptr;
    QComboBox *cmbNetworkType = nullptr;
    QComboBox *cmbFilter = nullptr;
    QComboBox *cbxPort = nullptr;
    QCheckBox *cbxHold = nullptr;
    QPushButton *btnSearch = nullptr;
    QLineEdit *edtMax = nullptr;
    QCheckBox *cbxRemove = nullptr;
    QLineEdit *eSteadyCtr = nullptr;
    QLineEdit *edtDefDel = nullptr;
    QLineEdit *edtDefRep = nullptr;
    QCheckBox *cbGeneralRecover = nullptr;
    QLineEdit *edRecoverDelay = nullptr;
    QLabel *lblRecoverDelay = nullptr;
    QListWidget *lbxDebug = nullptr;
    QLineEdit *medtLocatie = nullptr;
    QLineEdit *medtInput = nullptr;
    QLineEdit *medtStat = nullptr;
    QPushButton *SendButton = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnImport = nullptr;
    TModuleGrid *ModuleGrid = nullptr;
    TInputForm *InputForm = nullptr; // the window "Inputs", made with this one
    QLineEdit *edtAddress = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    QSpinBox *SpinEdit1 = nullptr;
    QListWidget *lbxComDebug = nullptr;
    QCheckBox *chbHoldDebugUpdate = nullptr;
    QPushButton *btnClearComDebug = nullptr;
    QLabel *Panel3 = nullptr;
    QStatusBar *sBar = nullptr;
    QLabel *sBarPanels[3] = {nullptr, nullptr, nullptr};
    TTrayIcon *TrayX1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *MakeStatusPage();
    QWidget *MakeDebugPage();
    QWidget *MakeMonitorPage();
    void ConnectProgram();
    void AddLine(QListWidget *list, const QString &line, int limit);
    // The network monitor has a line for every command and answer on the bus: while it is not seen
    // the list is left alone, and it is filled from the program's lines when it is shown again.
    void AddMonitorLine(const QString &line);
    void FillMonitor();
    void CaptionTick();
    void ShowFromTray();
    void UpdateRecoverControls();
    QWidget *FieldLabel(QWidget *field) const;

    TKuvLocal &m_program;
    QTimer *m_MainTimer = nullptr;
    QTimer *tmrMinimize = nullptr;
    QFormLayout *m_settingsForm = nullptr; // the settings panel of "Local status"
    QString m_captionPrefix;
    int m_captionTicks = 0;
    bool m_closing = false;
    bool m_monitorBehind = true; // the monitor lacks lines of the program (it has not been seen yet)
};
