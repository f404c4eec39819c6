#include "menufrm.h"
#include "ConsoleTexts.h"

#include "About.h"
#include "BedienTaal.h"
#include "CheckDatabaseIntegrity.h"
#include "FormGuard.h"
#include "FrmOutput.h"
#include "IdleClosable.h"
#include "IdleLogoutSettings.h"
#include "InstLok.h"
#include "InstOper.h"
#include "InstOutputs.h"
#include "InstSGrp.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "LanFrm.h"
#include "MenuData.h"
#include "OperatorAccounts.h"
#include "Opties.h"
#include "SettingsExp.h"
#include "StatMap.h"
#include "XmlLocations.h"
#include "dialogs/Dialogs.h"
#include "dialogs/StandardTexts.h"
#include "dienstrooster.h"
#include "frmMail.h"
#include "frmStatAlrm.h"
#include "lgbfrm.h"
#include "ondrhoud.h"
#include "operator.h"
#include "prev2_32.h"
#include "session/ShutdownBlockReason.h"
#include "settings/PlatformConfig.h"
#include "widgets/Versie.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace {

using namespace OperatorRights;

constexpr int kLogoutCheckMs = 1000;
constexpr int kDoOperatorMs = 500;
constexpr int kMenuTextWindowCaption = 123;
constexpr int kButtonTop = 3;
constexpr int kButtonGap = 3;
constexpr int kButtonFirstGap = 13;
constexpr int kMenuPanelWidth = 110;
constexpr int kButtonHeight = 40;
const QString kBaseCaption = QStringLiteral("KUV-bedien");
constexpr int kMenuTextHelpMissing = 1145;
const QString kHelpFile = QStringLiteral("Kuv5.pdf");
const QString kEnglishHelpFile = QStringLiteral("Kuv5_en.pdf");
constexpr int kMenuTextNoMembers = 186;
constexpr int kMenuTextAddMembers = 187;

// An entry of the menu or a button of the panel.
struct TMenuEntry {
    const char *name;
    const char *menu; // the submenu it sits in; nullptr for a submenu of the bar, "" for a button
    int caption; // text number; 0: the fixed caption
    const char *fixedCaption;
    int hint; // text number; 0: none
    quint32 mask; // shown when the rights hold any of these bits; 0: always
    bool opens; // false: its form comes with a later part of the console, so the entry stays disabled
};

const TMenuEntry kEntries[] = {
    {"mnBestand", nullptr, TextNr::kMenuFile, "", 0, 0, true},
    {"mnLogboek", "mnBestand", TextNr::kMenuLogbook, "", 0, kLogboek, true},
    {"mnOnderhoud", "mnBestand", TextNr::kMenuMaintenance, "", 0, kLogboek, true},
    {"mnExport", "mnBestand", TextNr::kMenuExportSettings, "", 0, kServicegroepen | kOpties, true},
    {"mnOndLoc", "mnBestand", TextNr::kMenuXml, "", 0, kImpLoc, true},
    {"mnImpLoc", "mnOndLoc", TextNr::kMenuImport, "", 0, kImpLoc, true},
    {"mnExpLoc", "mnOndLoc", TextNr::kMenuExport, "", 0, kImpLoc, true},
    {"mntmAlarm", "mnBestand", TextNr::kMenuAlarmStatus, "", 0, kToonStat, true},
    {"mntMap", "mnBestand", TextNr::kFloorPlans, "", 0, kToonPlattegr, true},
    {"mnAfsluiten", "mnBestand", TextNr::kMenuExit, "", 0, 0, true},
    {"mnInstellen", nullptr, TextNr::kMenuSettings, "", 0,
     kLokaties | kServicegroepen | kDienstrooster | kOperators | kOpties, true},
    {"mnLokaties", "mnInstellen", TextNr::kMenuLocations, "", 0, kLokaties, true},
    {"mnOutputs", "mnInstellen", TextNr::kMenuOutputs, "", 0, kLokaties, true},
    {"mnServicegroepen", "mnInstellen", TextNr::kMenuServiceGroups, "", 0, kServicegroepen, true},
    {"mnDienstrooster", "mnInstellen", TextNr::kMenuRoster, "", 0, kDienstrooster, true},
    {"Email1", "mnInstellen", 0, "E-mail", 0, kMail, true},
    {"mnOperators", "mnInstellen", TextNr::kMenuOperators, "", 0, kOperators, true},
    {"mnOpties", "mnInstellen", TextNr::kMenuOptions, "", 0, kOpties, true},
    {"mnHelp", nullptr, TextNr::kMenuHelp, "", 0, 0, true},
    {"Contents", "mnHelp", TextNr::kMenuContents, "", 0, 0, true},
    {"About1", "mnHelp", TextNr::kMenuAbout, "", 0, 0, true},
    {"sbtOperator", "", TextNr::kOperator, "", TextNr::kHintOperator, 0, true},
    {"sbtLogboek", "", TextNr::kLogbook, "", TextNr::kHintLogbook, kLogboek, true},
    {"sbtDienstr", "", TextNr::kRoster, "", TextNr::kHintRoster, kDienstrooster, true},
    {"spdbtnStatus", "", TextNr::kAlarmStatus, "", 0, kToonStat, true},
    {"spdbtnMap", "", TextNr::kFloorPlans, "", TextNr::kFloorPlans, kToonPlattegr, true},
    {"sbtNudam", "", TextNr::kStatus, "", 0, 0, true},
    {"spdbtnSwitch", "", TextNr::kSwitch, "", 0, kLokaties, true},
    {"sbtClose", "", TextNr::kExit, "", TextNr::kHintExit, 0, true},
};

bool Allowed(const TMenuEntry &e, quint32 rights) { return e.mask == 0 || (rights & e.mask) != 0; }

} // namespace

TfrmMenu::TfrmMenu(TdmKuv &dm, QWidget *parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmMenu"));
    BuildMenu();
    BuildButtons();
    ReadOptions();
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationActivated();
        else
            ApplicationDeactivated();
    });
    // Windows shows this while the console still holds the database at the end of a session.
    SetShutdownBlockReason(QStringLiteral("KuvBedien is closing the database"));
    m_dm.Operator() = TConsoleOperator{};
    SetCaption();
    LoadVersionText();
    // Every preview of the console is its own, in the console's language with zoom and save, from
    // the first one on: not only after a group list has been previewed.
    RegisterPreviewClass(std::make_unique<TQRMDIPreviewInterface>(m_dm));
    try {
        m_nudamVisible = MenuData::HasNudamModules(m_dm.Database());
    } catch (const std::exception &e) {
        // Without the look the button stays hidden; the module status is still there at the next start.
        m_dm.WriteConsoleLog(QStringLiteral("ND_Mod: ") + QString::fromUtf8(e.what()));
    }
    m_lastInput = UtcNow();
    m_login = new KuvBedien::TfrmOperator(m_dm, *this, this);
    LogoutCheckTimer = new QTimer(this);
    LogoutCheckTimer->setInterval(kLogoutCheckMs);
    connect(LogoutCheckTimer, &QTimer::timeout, this, &TfrmMenu::LogoutCheckTimerTimer);
    LogoutCheckTimer->start();
    DoOperator = new QTimer(this);
    DoOperator->setSingleShot(true);
    DoOperator->setInterval(kDoOperatorMs);
    connect(DoOperator, &QTimer::timeout, this, &TfrmMenu::DoOperatorTimer);
    ApplyRights();
}

TfrmMenu::~TfrmMenu()
{
    // The registered preview looks at the data module, which may go after this window.
    UnregisterPreviewClass();
    qApp->removeEventFilter(this);
    if (m_opties)
        m_opties->FormDestroy();
}

QAction *TfrmMenu::AddAction(QMenu *menu, const QString &name)
{
    auto *action = menu->addAction(QString());
    action->setObjectName(name);
    m_actions.push_back(action);
    return action;
}

void TfrmMenu::BuildMenu()
{
    std::map<QString, QMenu *> menus;
    for (const TMenuEntry &e : kEntries) {
        const QString name = QString::fromLatin1(e.name);
        if (e.menu == nullptr) {
            QMenu *menu = menuBar()->addMenu(QString());
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            m_actions.push_back(menu->menuAction());
            menus[name] = menu;
        } else if (*e.menu) {
            QMenu *parentMenu = menus.at(QString::fromLatin1(e.menu));
            if (name == QLatin1String("mnOndLoc")) {
                QMenu *sub = parentMenu->addMenu(QString());
                sub->setObjectName(name);
                sub->menuAction()->setObjectName(name);
                m_actions.push_back(sub->menuAction());
                menus[name] = sub;
            } else {
                AddAction(parentMenu, name)->setEnabled(e.opens);
            }
        }
    }
    connect(Action(QStringLiteral("mnAfsluiten")), &QAction::triggered, this, &QWidget::close);
    connect(Action(QStringLiteral("mnOperators")), &QAction::triggered, this, &TfrmMenu::OpenOperators);
    connect(Action(QStringLiteral("mnDienstrooster")), &QAction::triggered, this, &TfrmMenu::OpenDienstrooster);
    connect(Action(QStringLiteral("mnLokaties")), &QAction::triggered, this, &TfrmMenu::OpenLokaties);
    connect(Action(QStringLiteral("mnServicegroepen")), &QAction::triggered, this, &TfrmMenu::OpenServicegroepen);
    connect(Action(QStringLiteral("mntmAlarm")), &QAction::triggered, this, &TfrmMenu::OpenStatusLijst);
    connect(Action(QStringLiteral("mnOutputs")), &QAction::triggered, this, &TfrmMenu::OpenOutputs);
    connect(Action(QStringLiteral("mnLogboek")), &QAction::triggered, this, &TfrmMenu::OpenLogboek);
    connect(Action(QStringLiteral("mnOnderhoud")), &QAction::triggered, this, &TfrmMenu::OpenOnderhoud);
    connect(Action(QStringLiteral("mnExport")), &QAction::triggered, this, &TfrmMenu::OpenSettingsExport);
    connect(Action(QStringLiteral("About1")), &QAction::triggered, this, &TfrmMenu::OpenAbout);
    connect(Action(QStringLiteral("mntMap")), &QAction::triggered, this, &TfrmMenu::OpenPlattegrond);
    connect(Action(QStringLiteral("Email1")), &QAction::triggered, this, &TfrmMenu::OpenEmail);
    connect(Action(QStringLiteral("mnOpties")), &QAction::triggered, this, &TfrmMenu::OpenOpties);
    connect(Action(QStringLiteral("mnExpLoc")), &QAction::triggered, this, &TfrmMenu::mnExpLocClick);
    connect(Action(QStringLiteral("mnImpLoc")), &QAction::triggered, this, &TfrmMenu::mnImpLocClick);
    QAction *contents = Action(QStringLiteral("Contents"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    contents->setShortcutContext(Qt::ApplicationShortcut);
    connect(contents, &QAction::triggered, this, &TfrmMenu::Help);
}

void TfrmMenu::BuildButtons()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("paClient"));
    setCentralWidget(central);
    paButtons = new QWidget(central);
    paButtons->setObjectName(QStringLiteral("paButtons"));
    imgLogo = new QLabel(central);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setAlignment(Qt::AlignCenter);
    imgLogo->setStyleSheet(QStringLiteral("font-size: 36pt; font-weight: bold; color: #1f4e79;"));
    for (const TMenuEntry &e : kEntries) {
        if (e.menu == nullptr || *e.menu)
            continue;
        auto *button = new QToolButton(paButtons);
        button->setObjectName(QString::fromLatin1(e.name));
        button->setEnabled(e.opens);
        button->setAutoRaise(true);
        button->setFixedSize(kMenuPanelWidth - 2 * kButtonGap, kButtonHeight);
        m_buttons.push_back(button);
    }
    connect(Button(QStringLiteral("sbtClose")), &QToolButton::clicked, this, &QWidget::close);
    connect(Button(QStringLiteral("sbtOperator")), &QToolButton::clicked, this, &TfrmMenu::ShowLogin);
    connect(Button(QStringLiteral("sbtDienstr")), &QToolButton::clicked, this, &TfrmMenu::OpenDienstrooster);
    connect(Button(QStringLiteral("spdbtnStatus")), &QToolButton::clicked, this, &TfrmMenu::OpenStatusLijst);
    connect(Button(QStringLiteral("spdbtnSwitch")), &QToolButton::clicked, this, &TfrmMenu::OpenSchakelen);
    connect(Button(QStringLiteral("sbtLogboek")), &QToolButton::clicked, this, &TfrmMenu::OpenLogboek);
    connect(Button(QStringLiteral("spdbtnMap")), &QToolButton::clicked, this, &TfrmMenu::OpenPlattegrond);
    connect(Button(QStringLiteral("sbtNudam")), &QToolButton::clicked, this, &TfrmMenu::OpenNudam);
}

void TfrmMenu::ReadOptions()
{
    try {
        const TIdleLogoutRows idle = IdleLogoutSettings::Read(m_dm.Database());
        const auto on = IdleLogoutSettings::Number(idle.on);
        const auto minutes = IdleLogoutSettings::Number(idle.minutes);
        m_idleEnabled = on && *on >= 1;
        // An empty or zero limit means the idle logout is off, never a logout after a second.
        if (minutes && *minutes >= 1)
            m_idleLimit = unsigned(IdleLogoutSettings::ClampMinutes(*minutes)) * 60u;
        else
            m_idleEnabled = false;
        const auto speech = MenuData::SpeechOnFlag(m_dm.Database());
        m_speechOn = speech
            ? *speech == 1
            : PlatformConfig().ReadString(QString::fromLatin1(PlatformConfig::kRegTavrinKuv), QStringLiteral("Speech"),
                                          QStringLiteral("1")) != QLatin1String("0");
    } catch (const std::exception &e) {
        // The defaults stay (no idle logout, speech as the settings say); the next start reads again.
        m_dm.WriteConsoleLog(QStringLiteral("Optie: ") + QString::fromUtf8(e.what()));
    }
    // Day and month names and the toolkit's own captions (standard buttons) in the console's language.
    const bool english = m_dm.Taal().English();
    QLocale::setDefault(english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                : QLocale(QLocale::Dutch, QLocale::Netherlands));
    UseStandardTexts(!english);
}

QAction *TfrmMenu::Action(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QToolButton *TfrmMenu::Button(const QString &name) const
{
    for (QToolButton *b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

bool TfrmMenu::EntryVisible(const QString &name) const
{
    if (QAction *a = Action(name))
        return a->isVisible();
    if (QToolButton *b = Button(name))
        return !b->isHidden();
    return false;
}

void TfrmMenu::SetCaptions()
{
    TTaal &taal = m_dm.Taal();
    for (const TMenuEntry &e : kEntries) {
        const QString name = QString::fromLatin1(e.name);
        const QString caption = e.caption ? taal.TaalTekst(e.caption) : QString::fromLatin1(e.fixedCaption);
        const QString hint = e.hint ? taal.TaalTekst(e.hint) : QString();
        if (QAction *a = Action(name)) {
            a->setText(caption);
            a->setToolTip(hint);
        }
        if (QToolButton *b = Button(name)) {
            b->setText(QString(caption).remove(QLatin1Char('&')));
            b->setToolTip(hint);
            b->setAccessibleName(b->text());
        }
    }
    for (QMenu *menu : menuBar()->findChildren<QMenu *>())
        menu->setTitle(menu->menuAction()->text());
    imgLogo->setText(QStringLiteral("KUV"));
    imgLogo->setAccessibleName(QStringLiteral("KUV"));
}

void TfrmMenu::SetCaption()
{
    const QString name = m_dm.Operator().name;
    setWindowTitle(name == OperatorAccounts::Anonymous() ? kBaseCaption : name + QStringLiteral(" - ") + kBaseCaption);
}

void TfrmMenu::NieuweOperator(const QString &name)
{
    try {
        if (const auto op = OperatorAccounts::Named(m_dm.Database(), name)) {
            m_dm.Operator().name = name.left(20);
            m_dm.Operator().rights = quint32(op->Int(Tbl::Operator::Bevoegdheden));
            SetCaption();
        }
    } catch (const std::exception &e) {
        // The previous rights stay; the menu still follows them.
        m_dm.WriteConsoleLog(QStringLiteral("Operator: ") + QString::fromUtf8(e.what()));
    }
    ApplyRights();
}

void TfrmMenu::ApplyRights()
{
    const quint32 rights = m_dm.Operator().rights;
    for (const TMenuEntry &e : kEntries) {
        const QString name = QString::fromLatin1(e.name);
        const bool visible = name == QLatin1String("sbtNudam") ? m_nudamVisible : Allowed(e, rights);
        // A hidden entry is disabled too: a screen reader or a shortcut reaches what is hidden.
        const bool enabled = visible && e.opens && !m_handOver;
        if (QAction *a = Action(name)) {
            a->setVisible(visible);
            a->setEnabled(enabled);
        }
        if (QToolButton *b = Button(name)) {
            b->setHidden(!visible);
            b->setEnabled(enabled);
        }
    }
    LayoutButtons();
}

void TfrmMenu::LayoutButtons()
{
    if (!paButtons)
        return;
    QWidget *client = centralWidget();
    paButtons->setGeometry(0, 0, kMenuPanelWidth, client->height());
    imgLogo->adjustSize();
    imgLogo->move(kMenuPanelWidth + (client->width() - kMenuPanelWidth - imgLogo->width()) / 2,
                  (client->height() - imgLogo->height()) / 2);
    QToolButton *login = Button(QStringLiteral("sbtOperator"));
    login->move(kButtonGap, kButtonTop);
    int top = kButtonTop + login->height() + kButtonFirstGap;
    for (const char *name : {"sbtLogboek", "sbtDienstr", "spdbtnStatus", "spdbtnMap", "sbtNudam", "spdbtnSwitch"}) {
        QToolButton *b = Button(QString::fromLatin1(name));
        if (b->isHidden())
            continue;
        b->move(kButtonGap, top);
        top += b->height() + kButtonGap;
    }
    QToolButton *close = Button(QStringLiteral("sbtClose"));
    close->move(kButtonGap, std::max(top, paButtons->height() - close->height() - kButtonGap));
    // The window never gets smaller than the panel's buttons and the logo beside them.
    client->setMinimumSize(kMenuPanelWidth + imgLogo->width(),
                           std::max(top + close->height() + kButtonGap, imgLogo->height()));
}

void TfrmMenu::Recaption()
{
    SetCaptions();
    const bool english = m_dm.Taal().English();
    QLocale::setDefault(english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                : QLocale(QLocale::Dutch, QLocale::Netherlands));
    UseStandardTexts(!english);
    LayoutButtons();
}

void TfrmMenu::showEvent(QShowEvent *event)
{
    SetCaptions();
    if (m_dm.Operator().name == OperatorAccounts::Anonymous() && m_dm.Operator().number == 0)
        setWindowTitle(m_dm.Taal().TaalTekst(kMenuTextWindowCaption));
    QMainWindow::showEvent(event);
    LayoutButtons();
}

void TfrmMenu::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    LayoutButtons();
}

// --- Idle logout ---------------------------------------------------------------------------------

bool TfrmMenu::eventFilter(QObject *watched, QEvent *event)
{
    // The panel follows the client area, which the window lays out after its own resize.
    if (event->type() == QEvent::Resize && watched == centralWidget())
        LayoutButtons();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel: NoteUserInput(); break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMenu::NoteUserInput() { m_lastInput = UtcNow(); }

void TfrmMenu::ApplicationActivated()
{
    m_active = true;
    m_lastInput = UtcNow();
}

void TfrmMenu::ApplicationDeactivated()
{
    if (!m_active)
        return;
    m_active = false;
    m_deactivatedAt = UtcNow();
}

qint64 TfrmMenu::IdleSeconds() const
{
    const QDateTime since = m_active ? m_lastInput : m_deactivatedAt;
    return since.isValid() ? since.secsTo(UtcNow()) : 0;
}

bool TfrmMenu::LoginPending() const { return DoOperator->isActive() || m_login->Showing(); }

void TfrmMenu::RegisterIdleForm(TIdleForm which, QWidget *form) { m_idleForms.at(which) = form; }

template <class Step>
void TfrmMenu::TimerTick(Step &&step)
{
    try {
        step();
        m_timerFailing = false;
    } catch (const EAbort &) {
        // a step that ended itself on purpose: the operator saw why, nothing more is to be said
    } catch (const std::exception &e) {
        // A database held by another program fails every tick until it is free again: the operator is
        // told once, not by a box a second; a tick that runs through ends the episode.
        if (std::exchange(m_timerFailing, true))
            return;
        FormGuard::Tell(m_dm, this, FormGuard::Shown(m_dm, e), QString::fromUtf8(e.what()));
    }
}

void TfrmMenu::LogoutCheckTimerTimer()
{
    TimerTick([this] { CheckIdleLogout(); });
}

void TfrmMenu::CheckIdleLogout()
{
    if (!m_idleEnabled || m_idleLimit == 0)
        return;
    if (IdleSeconds() <= qint64(m_idleLimit))
        return;
    bool refused = false;
    std::exception_ptr failure;
    for (QPointer<QWidget> &form : m_idleForms) {
        auto *closable = dynamic_cast<TIdleClosable *>(form.data());
        if (!closable)
            continue;
        try {
            if (!closable->CloseForIdleLogout())
                refused = true;
        } catch (...) {
            // A form that could not close stays open and keeps the login away; the forms after it
            // are still asked, and the tick tells the failure below.
            refused = true;
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!refused && !LoginPending())
        DoOperator->start();
}

void TfrmMenu::DoOperatorTimer()
{
    TimerTick([this] {
        DoOperator->stop();
        ShowLogin();
    });
}

void TfrmMenu::ShowLogin()
{
    if (m_login->Showing())
        return;
    m_login->ShowModal();
    // The login was the operator's doing: his idle time starts again from here.
    m_lastInput = UtcNow();
    m_active = true;
}

// --- Rights --------------------------------------------------------------------------------------

// The rights are named in full here: inside the class the names of the idle forms (kLogboek,
// kOperators, ...) would hide those of the rights.
bool TfrmMenu::MayOpen(quint32 right, const QString &form) const
{
    if (RefusedDuringHandOver(form))
        return false;
    if ((m_dm.Operator().rights & right) != 0)
        return true;
    // The entry is hidden and disabled for him; whatever reached the opener anyway opens nothing.
    m_dm.WriteConsoleLog(form + QStringLiteral(" refused: operator ") + m_dm.Operator().name +
                         QStringLiteral(" lacks the right"));
    return false;
}

bool TfrmMenu::RefusedDuringHandOver(const QString &form) const
{
    if (!m_handOver)
        return false;
    // The entries are disabled meanwhile; whatever reached an opener anyway opens nothing.
    m_dm.WriteConsoleLog(form + QStringLiteral(" refused: KuvMeld is taking up the channel settings"));
    return true;
}

void TfrmMenu::SetEngineHandOver(bool running)
{
    m_handOver = running;
    ApplyRights();
}

// --- The form lifecycle ---------------------------------------------------------------------------

namespace {

// The steps of a form's showing, by default: it reads its tables when it is made, shows modal, and
// ends in its own close. A configuration form leaves the tables to the repair once it has closed.
struct TPlainSteps {
    static constexpr bool kRepairAfter = false;
    static void Fill(QDialog &) { }
    static void Show(QDialog &form) { Dialogs::Instance().Exec(&form); }
    static void End(QDialog &) { }
};

template <class TForm>
struct TFormSteps : TPlainSteps { };

// The forms that read their tables once made, before they show.
template <>
struct TFormSteps<TfrmInstLokaties> : TPlainSteps {
    static constexpr bool kRepairAfter = true;
    static void Fill(TfrmInstLokaties &form) { form.FormShow(); }
};
template <>
struct TFormSteps<TfrmDienst> : TPlainSteps {
    static constexpr bool kRepairAfter = true;
};
template <>
struct TFormSteps<TfrmStatAlarm> : TPlainSteps {
    static void Fill(TfrmStatAlarm &form) { form.FormShow(); }
};
template <>
struct TFormSteps<TfrmmOutputs> : TPlainSteps {
    static void Fill(TfrmmOutputs &form) { form.FormShow(); }
};
template <>
struct TFormSteps<TfrmLogboek> : TPlainSteps {
    static void Fill(TfrmLogboek &form) { form.FormShow(); }
};
template <>
struct TFormSteps<TfrmMailReport> : TPlainSteps {
    static void Fill(TfrmMailReport &form) { form.FormShow(); }
};
template <>
struct TFormSteps<TfrmLan> : TPlainSteps {
    static void Fill(TfrmLan &form) { form.FormShow(); }
};
// The groups form also selects its first group and fills that group's lists.
template <>
struct TFormSteps<TfrmInstServiceGroep> : TPlainSteps {
    static constexpr bool kRepairAfter = true;
    static void Fill(TfrmInstServiceGroep &form)
    {
        form.FormShow();
        form.FormActivate();
    }
};
// The outputs form also writes what is still being edited when it closes.
template <>
struct TFormSteps<TfrmInstOutputs> : TPlainSteps {
    static constexpr bool kRepairAfter = true;
    static void Fill(TfrmInstOutputs &form)
    {
        form.FormShow();
        form.FormActivate();
    }
    static void End(TfrmInstOutputs &form) { form.FormDeactivate(); }
};
// The accounts form writes the idle-logout settings when it closes.
template <>
struct TFormSteps<TfrmInstOperator> : TPlainSteps {
    static void End(TfrmInstOperator &form) { form.FormDeactivate(); }
};
// The options form is kept for the whole run (it holds the link with the engine): it reads its
// settings at each showing and writes them at its close, both inside its own ShowModal.
template <>
struct TFormSteps<TfrmOpties> : TPlainSteps {
    static void Show(TfrmOpties &form) { form.ShowModal(); }
};

} // namespace

// Each step in the one guard of the console's forms: a form that cannot read its tables now (the
// database held by another program past the wait) is told so and not shown, and the console runs on.
// The repair follows a configuration form however it ended.
template <class TForm>
void TfrmMenu::RunForm(TForm &form, std::optional<TIdleForm> idle)
{
    using TSteps = TFormSteps<TForm>;
    if (FormGuard::Run(m_dm, this, [&] { TSteps::Fill(form); })) {
        if (idle)
            RegisterIdleForm(*idle, &form);
        FormGuard::Run(m_dm, this, [&] { TSteps::Show(form); });
        if (idle)
            RegisterIdleForm(*idle, nullptr);
        FormGuard::Run(m_dm, this, [&] { TSteps::End(form); });
    }
    if constexpr (TSteps::kRepairAfter)
        RepairTables(form.objectName());
}

template <class TForm, class... TArgs>
void TfrmMenu::OpenForm(std::optional<TIdleForm> idle, TArgs &&...args)
{
    std::optional<TForm> form;
    if (FormGuard::Run(m_dm, this, [&] { form.emplace(std::forward<TArgs>(args)...); }))
        RunForm(*form, idle);
}

void TfrmMenu::RepairTables(const QString &form)
{
    try {
        CheckDatabaseIntegrity(m_dm);
    } catch (const std::exception &e) {
        // The repair is the console's own upkeep, not the operator's step: it is logged and runs again
        // after the next configuration form and at the next start.
        m_dm.WriteConsoleLog(QStringLiteral("Database check after %1: %2").arg(form, QString::fromUtf8(e.what())));
    }
}

// --- Openers -------------------------------------------------------------------------------------

void TfrmMenu::OpenOperators()
{
    if (!MayOpen(OperatorRights::kOperators, QStringLiteral("frmInstOperator")))
        return;
    OpenForm<TfrmInstOperator>(kOperators, m_dm, *this, this);
}

void TfrmMenu::OpenDienstrooster()
{
    if (!MayOpen(OperatorRights::kDienstrooster, QStringLiteral("frmDienst")))
        return;
    // The roster shows memberships only: without one there is nothing to plan.
    bool members = false;
    if (!FormGuard::Run(m_dm, this, [&] { members = MenuData::HasMemberships(m_dm.Database()); }))
        return;
    if (!members) {
        TTaal &taal = m_dm.Taal();
        MessageDlg(taal.TaalTekst(kMenuTextNoMembers) + QLatin1Char('\r') + taal.TaalTekst(kMenuTextAddMembers),
                   taal.TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Information);
        return;
    }
    OpenForm<TfrmDienst>(kDienstrooster, m_dm, this);
}

void TfrmMenu::OpenLokaties()
{
    if (!MayOpen(OperatorRights::kLokaties, QStringLiteral("frmInstLokaties")))
        return;
    OpenForm<TfrmInstLokaties>(kLokaties, m_dm, this, SpeechOn());
}

void TfrmMenu::OpenServicegroepen()
{
    if (!MayOpen(OperatorRights::kServicegroepen, QStringLiteral("frmInstServiceGroep")))
        return;
    OpenForm<TfrmInstServiceGroep>(kServicegroepen, m_dm, this);
}

void TfrmMenu::OpenStatusLijst()
{
    if (!MayOpen(OperatorRights::kToonStat, QStringLiteral("frmStatAlarm")))
        return;
    OpenForm<TfrmStatAlarm>(kStatusLijst, m_dm, *this, this);
}

void TfrmMenu::OpenOutputs()
{
    if (!MayOpen(OperatorRights::kLokaties, QStringLiteral("frmInstOutputs")))
        return;
    OpenForm<TfrmInstOutputs>(kOutputs, m_dm, this);
}

void TfrmMenu::OpenSchakelen()
{
    if (!MayOpen(OperatorRights::kLokaties, QStringLiteral("frmmOutputs")))
        return;
    OpenForm<TfrmmOutputs>(kSchakelen, m_dm, this);
}

void TfrmMenu::OpenLogboek()
{
    if (!MayOpen(OperatorRights::kLogboek, QStringLiteral("frmLogboek")))
        return;
    // The notice shows while the viewer reads its first page.
    TfrmLogboekProgress notice(m_dm, this);
    notice.show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    OpenForm<TfrmLogboek>(kLogboek, m_dm, this, &notice);
}

void TfrmMenu::OpenOnderhoud()
{
    if (!MayOpen(OperatorRights::kLogboek, QStringLiteral("frmOnderhoud")))
        return;
    OpenForm<TfrmOnderhoud>(kOnderhoud, m_dm, this);
}

void TfrmMenu::OpenSettingsExport()
{
    if (!MayOpen(OperatorRights::kServicegroepen | OperatorRights::kOpties, QStringLiteral("frmSettingsExport")))
        return;
    OpenForm<TfrmSettingsExport>(kExport, m_dm, this);
}

void TfrmMenu::OpenAbout()
{
    if (RefusedDuringHandOver(QStringLiteral("AboutBox")))
        return;
    OpenForm<TAboutBox>(kAbout, m_dm, HelpFile(), this);
}

void TfrmMenu::OpenPlattegrond()
{
    if (!MayOpen(OperatorRights::kToonPlattegr, QStringLiteral("frmStatMap")))
        return;
    // Not among the forms the idle logout closes.
    OpenForm<TfrmStatMap>(std::nullopt, m_dm, *this, this);
}

void TfrmMenu::OpenEmail()
{
    if (!MayOpen(OperatorRights::kMail, QStringLiteral("frmMailReport")))
        return;
    OpenForm<TfrmMailReport>(kEmail, m_dm, this);
}

void TfrmMenu::OpenNudam()
{
    if (RefusedDuringHandOver(QStringLiteral("frmLan")))
        return;
    OpenForm<TfrmLan>(kNudam, m_dm, this);
}

TfrmOpties *TfrmMenu::Opties()
{
    if (!m_opties)
        m_opties = new TfrmOpties(m_dm, this, this);
    return m_opties;
}

void TfrmMenu::OpenOpties()
{
    if (!MayOpen(OperatorRights::kOpties, QStringLiteral("frmOpties")))
        return;
    if (FormGuard::Run(m_dm, this, [this] { Opties(); }))
        RunForm(*m_opties, kOpties);
}

QString TfrmMenu::HelpFile() const
{
    const QDir folder(m_helpFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_helpFolder);
    // The English document where there is one; the Dutch one is also every other language's.
    if (m_dm.Taal().English() && folder.exists(kEnglishHelpFile))
        return folder.filePath(kEnglishHelpFile);
    return folder.filePath(kHelpFile);
}

void TfrmMenu::Help()
{
    const QString file = HelpFile();
    TTaal &taal = m_dm.Taal();
    if (!QFileInfo::exists(file)) {
        MessageDlg(taal.TaalTekst(kMenuTextHelpMissing).arg(QDir::toNativeSeparators(file)),
                   taal.TaalTekst(TextNr::kMenuHelp).remove(QLatin1Char('&')), TDlgButtons::OK, TDlgButton::OK,
                   TDlgIcon::Error);
        return;
    }
    Dialogs::Instance().OpenUrl(QUrl::fromLocalFile(file));
}

// --- Locations and alarms as a file -------------------------------------------------------------

QString TfrmMenu::XmlFolder() const
{
    const QString folder = m_dm.XmlFolder();
    if (!QDir().mkpath(folder))
        m_dm.WriteConsoleLog(QStringLiteral("The XML folder cannot be made: ") + folder);
    return folder;
}

void TfrmMenu::mnExpLocClick()
{
    if (!MayOpen(kImpLoc, QStringLiteral("mnExpLoc")))
        return;
    TTaal &taal = m_dm.Taal();
    const QString fileName = Dialogs::Instance().SaveFileName(
        this, taal.TaalTekst(TXmlLocations::kTextExportTitle),
        QDir(XmlFolder()).filePath(TXmlLocations::kDefaultFileName), taal.TaalTekst(TXmlLocations::kTextFilter));
    if (fileName.isEmpty())
        return;
    m_dm.Database().checkForChanges();
    QString error;
    QString shown;
    try {
        if (!TXmlLocations::Export(m_dm.Database(), fileName, &error))
            shown = taal.ExportFailed(fileName);
    } catch (const EDBEngineError &e) {
        error = e.message();
        shown = taal.StoreError(e);
    }
    if (!shown.isEmpty()) {
        m_dm.WriteConsoleLog(QStringLiteral("XML export to ") + fileName + QStringLiteral(": ") + error);
        MessageDlg(shown, taal.TaalTekst(TXmlLocations::kTextExportTitle), TDlgButtons::OK, TDlgButton::OK,
                   TDlgIcon::Error);
    }
}

void TfrmMenu::mnImpLocClick()
{
    if (!MayOpen(kImpLoc, QStringLiteral("mnImpLoc")))
        return;
    TTaal &taal = m_dm.Taal();
    const QString title = taal.TaalTekst(TXmlLocations::kTextImportTitle);
    const QString fileName =
        Dialogs::Instance().OpenFileName(this, title, XmlFolder(),
                                         taal.TaalTekst(TXmlLocations::kTextFilter) + QStringLiteral(";;") +
                                             taal.TaalTekst(TXmlLocations::kTextAllFiles));
    if (fileName.isEmpty())
        return;
    TXmlImportUi ui;
    ui.confirm = [&](const QString &text) {
        return MessageDlg(text, title, TDlgButtons::YesNo, TDlgButton::Yes, TDlgIcon::Warning) == TDlgButton::Yes;
    };
    ui.ask = [&](const QString &text) {
        switch (MessageDlg(text, title, TDlgButtons::YesNoNoToAllYesToAll, TDlgButton::Yes, TDlgIcon::Warning)) {
        case TDlgButton::Yes: return TKuvXmlAnswer::Yes;
        case TDlgButton::YesToAll: return TKuvXmlAnswer::YesToAll;
        case TDlgButton::NoToAll: return TKuvXmlAnswer::NoToAll;
        default: return TKuvXmlAnswer::No;
        }
    };
    ui.log = [&](const QString &text) {
        m_dm.WriteConsoleLog(QStringLiteral("XML import of ") + fileName + QStringLiteral(": ") + text);
    };
    ui.tell = [&](const QString &text) {
        ui.log(text);
        MessageDlg(text, title, TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
    };
    const auto texts = [&taal](int number) { return taal.TaalTekst(number); };
    FormGuard::Run(m_dm, this, [&] {
        // New alarms get the service group with the lowest number.
        const int group = MenuData::FirstServiceGroup(m_dm.Database());
        if (TXmlLocations::Import(m_dm.Database(), fileName, group, ui, texts))
            MenuData::ShowImportedRows(m_dm);
    });
}
