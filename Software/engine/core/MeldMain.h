#pragma once
// The engine's main window: it starts the engine (database, marker file, data module, machines),
// keeps the list of running machines, and stops the engine in order, waiting at most 120 s for
// the machines, or by force. The window is small, hidden most of the time and reached through
// the notification-area icon.

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QTabWidget;
class QTableWidget;
class QTimer;
class TAudio;
class TKuvData;
class TNamedSemaphore;
class TSessionWatcher;
class TTextFile;
class TTrayIcon;
class TVersionInfo;
class TWindowBeacon;
class tKuvTimeMachine;
class tTVXButton;

// Program-wide state of the engine.
namespace KuvMeldState {
bool &AutostartKuvLocal();
bool &SessionEnding();
} // namespace KuvMeldState

class TfrmMeld : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start sequence; Terminated() tells whether it ended the program.
    explicit TfrmMeld(const QStringList &arguments, QWidget *parent = nullptr);
    ~TfrmMeld() override;

    bool Terminated() const { return m_terminated; }
    int ExitCode() const { return m_exitCode; }

    // The module list: line n (from 1) belongs to module n; a blank line is a stopped module.
    int RegisterModule(const QString &name);
    void UnregisterModule(int n);
    void SetModuleStatus(int n, const QString &text);
    int ModuleCount() const { return m_moduleCount; }
    QStringList ModuleLines() const;

    bool Stopping() const { return m_stopping; }
    QDateTime StopTime() const { return m_stopTime; }
    void BeginShutdown();
    void FinishShutdown(bool forced);

    QString DataDirectory() const { return m_dataDir; }
    QString MarkerPath() const { return m_markerPath; }
    QString KuvLocalIni() const { return m_kuvLocalIni; }
    QString ProgramFolder() const { return m_programFolder; }
    int GatewayPort() const { return m_intPort; }
    int OpenInterfacePort() const { return m_oiPort; }
    TKuvData *Data() const { return m_data.get(); }

    // The marker file's path for a data directory: beside the path component "data", or in the
    // program files folder when the directory has none.
    static QString MarkerPathFor(const QString &dataDirectory);
    // Writes the "Kuvmeld" row of the version table once a stored version below 4.0.11 is found:
    // servicemen with a speech reporter lose their call-back flag.
    void ResetSpeechCallBack();

    // Ends the process at once (the forced stop); tests put their own in its place.
    std::function<void(int code)> terminateProcess;

    // The application's handler for exceptions that no step caught.
    void EngineExceptionHandler(const std::exception *e, const char *className);

    // Handlers, public so that tests drive them without a desktop.
    void ControlTimerTimer();
    void CloseTimerTimer();
    void btnStopxClick();
    void btnHidexClick();
    void KuvmeldstartClick();
    void chkbxKuvLocalClick();
    void PopupMenu1Popup();
    void PgCntrlMainChange(int page);
    void TrayX1MouseDown(int button);
    void WMQueryEndSession();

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
    QTimer *ControlTimer = nullptr;
    QTimer *CloseTimer = nullptr;
    TTextFile *tfLog = nullptr;
    TTextFile *tfMail = nullptr;
    TVersionInfo *VersionInfo1 = nullptr;
    tKuvTimeMachine *tmmOproep = nullptr;
    tKuvTimeMachine *tmmlogboek = nullptr;
    tKuvTimeMachine *tmmCheckCall = nullptr;
    tKuvTimeMachine *tmmSockets = nullptr;
    tKuvTimeMachine *tmMail = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildWindow();
    void FormCreate(const QStringList &arguments);
    bool connectDatabase(const QStringList &arguments);
    void readKuvLocalIni(const QStringList &arguments);
    void checkDatabase(int mode);
    void handleMarker();
    void FormShow();
    void writeVersionRow();
    void setCaptions();
    void startStateMachines();
    void endApplication(int code = 0);
    void hideWindows();

    bool m_terminated = false;
    int m_exitCode = 0;
    int m_intPort = 8131;
    int m_oiPort = 8132;
    QString m_dataDir;
    QString m_markerPath;
    QString m_kuvLocalIni;
    QString m_programFolder;
    int m_moduleCount = 0;
    bool m_stopping = false;
    QDateTime m_stopTime;
    bool m_checkDatabase = false;
    bool m_firstShow = true;
    bool m_controlTickSeen = false;
    bool m_windowHidden = false;
    bool m_demo = false;
    std::unique_ptr<TAudio> m_audio;
    std::unique_ptr<TKuvData> m_data;
    std::unique_ptr<TNamedSemaphore> m_meldBestaat;
    TSessionWatcher *m_session = nullptr;
    TWindowBeacon *m_beacon = nullptr;
};

// The program block: single instance, database engine settings, formats, title, main window,
// message loop. Returns the process's exit code.
int KuvMeldMain(int argc, char **argv);
