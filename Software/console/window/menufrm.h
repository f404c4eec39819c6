#pragma once
// The console's main window: the speed-button panel, the logo and the main menu. It holds the
// logged-in operator, shows only the entries and buttons his rights allow, opens the console's
// forms, opens the help document on F1, and after the set idle time asks the open forms to close and
// shows the login again. Closing it ends the program.

#include "KUV_DM.h"
#include "MenuServices.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class TfrmOpties;
namespace KuvBedien {
class TfrmOperator;
} // namespace KuvBedien

class TfrmMenu : public QMainWindow, public TMenuServices {
    Q_OBJECT
public:
    explicit TfrmMenu(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmMenu() override;

    // The forms the idle logout asks to close, in the order it asks them.
    enum TIdleForm {
        kLogboek,
        kDienstrooster,
        kNudam,
        kStatusLijst,
        kSchakelen,
        kLokaties,
        kServicegroepen,
        kOutputs,
        kEmail,
        kOperators,
        kOnderhoud,
        kExport,
        kAbout,
        kOpties,
        kIdleFormCount
    };

    // The operator.
    void NieuweOperator(const QString &name) override;
    void SetOperatorNumber(int number) override { m_dm.Operator().number = number; }
    QString OperatorName() const override { return m_dm.Operator().name; }
    int OperatorNumber() const { return m_dm.Operator().number; }
    quint32 Rights() const { return m_dm.Operator().rights; }
    KuvBedien::TfrmOperator *Login() const { return m_login; }

    // Idle logout. A limit of 0 keeps it off whatever the switch says.
    void EnableIdleLogout() override { m_idleEnabled = true; }
    void DisableIdleLogout() override { m_idleEnabled = false; }
    void SetIdleLimit(unsigned seconds) override { m_idleLimit = seconds; }
    bool IdleLogoutEnabled() const { return m_idleEnabled; }
    unsigned IdleLimit() const { return m_idleLimit; }

    // A form open for the idle logout to reach; it is forgotten when it goes.
    void RegisterIdleForm(TIdleForm which, QWidget *form);
    QWidget *IdleForm(TIdleForm which) const { return m_idleForms.at(which); }
    // Handlers, public so that tests drive them (the clock is the installed clock source). A timer's
    // failure is told once while it lasts, not at every tick.
    void LogoutCheckTimerTimer();
    void DoOperatorTimer();
    void ApplicationActivated();
    void ApplicationDeactivated();
    void NoteUserInput();
    qint64 IdleSeconds() const;
    bool LoginPending() const;

    // Openers. Each opens its form only for an operator with its right.
    void OpenOperators();
    void OpenDienstrooster();
    void OpenLokaties();
    void OpenServicegroepen();
    void OpenStatusLijst();
    // The local interfaces and outputs (a repair of the tables follows), and their switching.
    void OpenOutputs();
    void OpenSchakelen();
    void OpenLogboek();
    void OpenOnderhoud();
    void OpenSettingsExport();
    void OpenAbout();
    void OpenPlattegrond();
    void OpenEmail();
    void OpenNudam();
    void OpenOpties();
    // The options form, made once and kept to the end, since it holds the link with the engine.
    TfrmOpties *Opties();
    // While the engine takes up changed channel settings after the options form closed, no form
    // opens: every entry and button is disabled and each opener refuses, so that no second visit of
    // the channel page holds the engine's channels during its restart.
    void SetEngineHandOver(bool running) override;
    bool EngineHandOver() const { return m_handOver; }
    // The locations and alarms written to a definitions file, and read from one.
    void mnExpLocClick();
    void mnImpLocClick();
    void ShowLogin() override;
    void Help();
    // The help document of the console's language in the program folder: "Kuv5.pdf" (Dutch, and
    // every language without a document of its own) or "Kuv5_en.pdf".
    QString HelpFile() const;
    // Where the help documents are looked for (the program folder unless a test says otherwise).
    void SetHelpFolder(const QString &folder) { m_helpFolder = folder; }

    bool SpeechOn() const override { return m_speechOn; }
    void SetSpeechOn(bool on) override { m_speechOn = on; }
    // The captions again, in the console's language as it is now.
    void Recaption() override;
    bool NudamVisible() const { return m_nudamVisible; }

    // Every entry and button, by its component name.
    QAction *Action(const QString &name) const;
    QToolButton *Button(const QString &name) const;
    bool EntryVisible(const QString &name) const;

    QWidget *paButtons = nullptr;
    QLabel *imgLogo = nullptr;
    QTimer *LogoutCheckTimer = nullptr;
    QTimer *DoOperator = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TEntry;
    void BuildMenu();
    void BuildButtons();
    void ReadOptions();
    void SetCaptions();
    void ApplyRights();
    void LayoutButtons();
    void SetCaption();
    QAction *AddAction(QMenu *menu, const QString &name);
    bool MayOpen(quint32 right, const QString &form) const;
    bool RefusedDuringHandOver(const QString &form) const;
    void CheckIdleLogout();
    template <class Step>
    void TimerTick(Step &&step);
    // The repair of the configuration tables after a form that edits them has closed.
    void RepairTables(const QString &form);
    QString XmlFolder() const;
    // The one way the menu opens a form: made, filled, kept for the idle logout (when it is one of
    // the forms it closes), shown modal, forgotten again, ended, and for a configuration form the
    // tables repaired. What filling, showing and ending mean for a form is said once, by its steps in
    // menufrm.cpp; each runs inside the forms' one guard.
    template <class TForm, class... TArgs>
    void OpenForm(std::optional<TIdleForm> idle, TArgs &&...args);
    template <class TForm>
    void RunForm(TForm &form, std::optional<TIdleForm> idle);

    TdmKuv &m_dm;
    KuvBedien::TfrmOperator *m_login = nullptr;
    QString m_helpFolder;
    std::vector<QAction *> m_actions;
    std::vector<QToolButton *> m_buttons;
    std::array<QPointer<QWidget>, kIdleFormCount> m_idleForms;
    bool m_idleEnabled = false;
    unsigned m_idleLimit = 0;
    bool m_active = true;
    QDateTime m_lastInput;
    QDateTime m_deactivatedAt;
    bool m_speechOn = true;
    bool m_nudamVisible = false;
    bool m_handOver = false;
    bool m_timerFailing = false; // a timer's failure was told; quiet until a tick runs through
    TfrmOpties *m_opties = nullptr;
};
