#pragma once
// The engine's main window: it shows the engine TKuvEngine (its module list, its diagnostic lines,
// the alarm status and call-out queue grids) and hands the operator's buttons to it. The window is
// small, hidden most of the time and reached through the notification-area icon. It owns only its
// widgets; the engine runs without it.

#include <QMainWindow>
#include <QStringList>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QTabWidget;
class QTableWidget;
class TEngineOperator;
class TKuvEngine;
class TTrayIcon;
class TVersionInfo;
class TWindowBeacon;
class tTVXButton;

class TfrmMeld : public QMainWindow {
    Q_OBJECT
public:
    // The engine has started (TKuvEngine::Start); the window only looks at it.
    explicit TfrmMeld(TKuvEngine *engine, QWidget *parent = nullptr);
    ~TfrmMeld() override;

    TKuvEngine *Engine() const { return m_engine; }
    // The lines of lbTaak.
    QStringList ModuleLines() const;

    // Handlers, public so that tests drive them without a desktop.
    void FormShow();
    void btnStopxClick();
    void btnHidexClick();
    void KuvmeldstartClick();
    void chkbxKuvLocalClick();
    void PopupMenu1Popup();
    void PgCntrlMainChange(int page);
    void TrayX1MouseDown(int button);
    void WMQueryEndSession();
    // The window's share of ControlTimer: the second tick hides the window once.
    void ControlTimerTimer();
    // The login dialog and the local alarm station (looked at only; made after the engine).
    void SetOperatorSide(TEngineOperator *side);
    void btnResetxClick();
    void btnShowxClick();

    // Components.
    QTabWidget *PgCntrlMain = nullptr;
    QWidget *TbShtUser = nullptr;
    QWidget *TbShtDebug = nullptr;
    QTableWidget *DBGrid1 = nullptr;
    QTableWidget *dbgrdStatComm = nullptr;
    QListWidget *lbDetails = nullptr;
    QListWidget *lbTaak = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblModules = nullptr;
    QLabel *lblReporters = nullptr;
    tTVXButton *sbReset = nullptr;
    tTVXButton *sbShow = nullptr;
    tTVXButton *sbStop = nullptr;
    tTVXButton *sbHide = nullptr;
    QCheckBox *chkbxKuvLocal = nullptr;
    TTrayIcon *TrayX1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Kuvmeldstart = nullptr;
    QAction *Lokalestatus1 = nullptr;
    QAction *Stop1 = nullptr;
    TVersionInfo *VersionInfo1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildWindow();
    void followEngine();
    void setCaptions();
    void hideWindows();
    void showModuleLine(int n, const QString &text);
    void showDiagnosticLine(const QString &shown);

    TKuvEngine *m_engine; // looked at only; it outlives the window
    bool m_controlTickSeen = false;
    bool m_windowHidden = false;
    TWindowBeacon *m_beacon = nullptr;
    TEngineOperator *m_operator = nullptr;
};

// The program block: single instance, database engine settings, formats, title, the engine, the
// main window, message loop. Returns the process's exit code.
int KuvMeldMain(int argc, char **argv);
