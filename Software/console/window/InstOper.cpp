/*
 * Maintains operator accounts and the idle-logout options in one dialog. The constructor builds
 * the name list, the hidden edit panel, one check box per entry of kGroups and the idle row. Every
 * database step runs inside Guarded. When a step fails, the handler calls ShowNow, which reads the
 * operators and idle options again and shows the same operator, or nobody if he is gone. m_shown
 * holds the row last read for the operator shown. m_filling is true while the form sets its own
 * widgets, so the handlers that would store those changes return at once.
 */
#include "InstOper.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "MenuServices.h"
#include "OptionCatalogue.h"
#include "dialogs/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

using namespace OperatorRights;

// Text numbers passed to TTaal::TaalTekst for captions and messages that have no TextNr name.
constexpr int kInstOperTextIdleLogout = 1154;
constexpr int kInstOperTextStatusReset = 1156;
constexpr int kInstOperTextChange = 37;
constexpr int kInstOperTextMinutesRange = 1350;

using Op = Tbl::Operator;
using OC = OptionCatalogue;

// What Load shows besides an operator's number: the first of the list, as the form opens, or nobody
// (after the operator shown was deleted by another program: the form never moves on to a neighbour).
constexpr int kFirstOperator = 0;
// Load takes the first operator of the list only for kFirstOperator. Any other number must equal
// an operator's number, so -1 leaves m_shown empty.
constexpr int kNoOperator = -1;

// One right: its bit in the stored mask, the check box's object name and the text number of its
// caption.
struct TRightDef {
    quint32 bit;
    const char *name;
    int text;
};

// A titled group of rights; BuildRights makes one group box for each.
struct TGroupDef {
    const char *name;
    int text;
    std::initializer_list<TRightDef> rights;
};

// The order here is the order of m_rights and of the boxes on screen. BuildRights places three
// groups per grid row, so these five fill two rows.
const TGroupDef kGroups[] = {
    {"grpBestand",
     TextNr::kRightsFile,
     {{kLogboek, "cbLogboek", TextNr::kHintLogbook},
      {kExporteren, "cbExporteren", TextNr::kRightExportLogbook},
      {kImpLoc, "cbImpLoc", TextNr::kMenuXml}}},
    {"grpInstellen",
     TextNr::kRightsSettings,
     {{kLokaties, "cbLokaties", TextNr::kRightLocations},
      {kServicegroepen, "cbServicegroepen", TextNr::kRightServiceGroups},
      {kDienstrooster, "cbDienstrooster", TextNr::kRosterEdit},
      {kOperators, "cbOperators", TextNr::kRightOperators},
      {kOpties, "cbOpties", TextNr::kRightOptions},
      {kMail, "cbMail", TextNr::kRightMailProfiles}}},
    {"grpOperatormelding",
     TextNr::kRightsOperatorMessages,
     {{kBevestig, "cbBevestig", TextNr::kRightAcknowledge}, {kZoemer, "cbZoemer", TextNr::kRightResetBuzzer}}},
    {"grpStatAlarm",
     TextNr::kRightsAlarmStatus,
     {{kToonStat, "chkBxToonStat", TextNr::kRightShowStatus},
      {kResetStat, "chkbxResetStat", TextNr::kRightResetStatus},
      {kToonPlattegr, "chkbxToonPlattegr", TextNr::kRightViewFloorPlans},
      {kEditPlattegr, "chkbxEditPlattegr", TextNr::kRightEditFloorPlans}}},
    {"grpMeld",
     TextNr::kRightsEngine,
     {{kAfsluiten, "cbAfsluiten", TextNr::kRightStopEngine},
      {kResetMeld, "chkbxResetMeld", TextNr::kRightResetAlarms}}},
};

} // namespace

// --- The idle minutes ----------------------------------------------------------------------------

TMinutesBox::TMinutesBox(int minimum, int maximum, QWidget *parent)
    : QAbstractSpinBox(parent), m_minimum(minimum), m_maximum(maximum)
{
    // The text is judged when the operator is done with it, not at every key.
    setKeyboardTracking(false);
    // The width follows the font's width of the largest allowed number, so it grows with the font.
    setMinimumWidth(fontMetrics().horizontalAdvance(QString::number(maximum)) * 2 + 24);
}

QString TMinutesBox::Typed() const { return lineEdit()->text(); }

void TMinutesBox::Show(int minutes) { lineEdit()->setText(QString::number(minutes)); }

// With limits 5 and 60, for example, the step works out like this. Text "abc" stepped up starts at
// 4 and shows 5; stepped down it starts at 61 and shows 60. Typed 70 stepped up clamps 71 to 60.
void TMinutesBox::stepBy(int steps)
{
    // A step starts from what is typed; from text that is no number it starts at the nearest limit.
    bool number = false;
    const int typed = Typed().trimmed().toInt(&number);
    const int from = number ? typed : (steps > 0 ? m_minimum - 1 : m_maximum + 1);
    Show(std::clamp(from + steps, m_minimum, m_maximum));
    if (onStepped)
        onStepped();
}

// Text that is not a number keeps both arrows on, so a step can bring the field back into range.
// At a limit, only the arrow away from it stays on.
QAbstractSpinBox::StepEnabled TMinutesBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    bool number = false;
    const int typed = Typed().trimmed().toInt(&number);
    if (!number)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (typed < m_maximum)
        enabled |= StepUpEnabled;
    if (typed > m_minimum)
        enabled |= StepDownEnabled;
    return enabled;
}

void TMinutesBox::keyPressEvent(QKeyEvent *event)
{
    // The base class handles the key first, so Enter still ends the editing. Accepting the event
    // afterwards keeps it from reaching the dialog's default button.
    QAbstractSpinBox::keyPressEvent(event);
    // Enter ends the typing here; it is not a click on the form's buttons.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

// --- The form ------------------------------------------------------------------------------------

TfrmInstOperator::TfrmInstOperator(TdmKuv &dm, TMenuServices &menu, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_menu(menu)
{
    setObjectName(QStringLiteral("frmInstOperator"));
    TTaal &taal = dm.Taal();
    setWindowTitle(taal.TaalTekst(TextNr::kRightOperators));
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    dluOperator = new QComboBox(this);
    dluOperator->setObjectName(QStringLiteral("dluOperator"));
    // The list of the operators' names, apart from the right to manage them (the same caption).
    dluOperator->setAccessibleName(taal.TaalTekst(TextNr::kRightOperators) + QStringLiteral(": ") +
                                   taal.TaalTekst(TextNr::kName));
    btWijzig = new QPushButton(taal.TaalTekst(kInstOperTextChange), this);
    btWijzig->setObjectName(QStringLiteral("btWijzig"));
    btNieuw = new QPushButton(taal.TaalTekst(TextNr::kNew), this);
    btNieuw->setObjectName(QStringLiteral("btNieuw"));
    btVerwijder = new QPushButton(taal.TaalTekst(TextNr::kDeleteButton), this);
    btVerwijder->setObjectName(QStringLiteral("btVerwijder"));
    top->addWidget(dluOperator, 1);
    top->addWidget(btWijzig);
    top->addWidget(btNieuw);
    top->addWidget(btVerwijder);
    main->addLayout(top);
    BuildEditPanel();
    main->addWidget(paOperator);
    BuildRights();
    main->addWidget(paRights);
    // BuildIdlePanel adds its row through layout(), which is main, so it must run after main
    // exists. The row ends up below the rights.
    BuildIdlePanel();
    // activated fires only on the operator's own choice, not on the form's setCurrentIndex calls.
    connect(dluOperator, &QComboBox::activated, this, &TfrmInstOperator::dluOperatorSelect);
    connect(btWijzig, &QPushButton::clicked, this, &TfrmInstOperator::btWijzigClick);
    connect(btNieuw, &QPushButton::clicked, this, &TfrmInstOperator::btNieuwClick);
    connect(btVerwijder, &QPushButton::clicked, this, &TfrmInstOperator::btVerwijderClick);
    // btOK and btAnnuleren are created in BuildEditPanel, so these connections must come after it.
    connect(btOK, &QPushButton::clicked, this, &TfrmInstOperator::btOKClick);
    connect(btAnnuleren, &QPushButton::clicked, this, &TfrmInstOperator::btAnnulerenClick);
}

void TfrmInstOperator::BuildEditPanel()
{
    TTaal &taal = m_dm.Taal();
    paOperator = new QFrame(this);
    paOperator->setObjectName(QStringLiteral("paOperator"));
    auto *form = new QFormLayout(paOperator);
    edNaam = new QLineEdit(paOperator);
    edNaam->setObjectName(QStringLiteral("edNaam"));
    edNaam->setMaxLength(20);
    edWachtwoord = new QLineEdit(paOperator);
    edWachtwoord->setObjectName(QStringLiteral("edWachtwoord"));
    edWachtwoord->setEchoMode(QLineEdit::Password);
    auto *lbNaam = new QLabel(taal.TaalTekst(TextNr::kOperatorName), paOperator);
    auto *lbWachtwoord = new QLabel(taal.TaalTekst(TextNr::kNewPassword), paOperator);
    lbNaam->setBuddy(edNaam);
    lbWachtwoord->setBuddy(edWachtwoord);
    edNaam->setAccessibleName(lbNaam->text());
    edWachtwoord->setAccessibleName(lbWachtwoord->text());
    form->addRow(lbNaam, edNaam);
    form->addRow(lbWachtwoord, edWachtwoord);
    btOK = new QPushButton(QStringLiteral("OK"), paOperator);
    btOK->setObjectName(QStringLiteral("btOK"));
    btAnnuleren = new QPushButton(taal.TaalTekst(TextNr::kCancelButton), paOperator);
    btAnnuleren->setObjectName(QStringLiteral("btAnnuleren"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btOK);
    buttons->addWidget(btAnnuleren);
    form->addRow(buttons);
    // The panel stays hidden until Wijzig or Nieuw. SetButtonStates reads its visibility as
    // "editing".
    paOperator->hide();
}

void TfrmInstOperator::BuildRights()
{
    TTaal &taal = m_dm.Taal();
    paRights = new QFrame(this);
    paRights->setObjectName(QStringLiteral("paRights"));
    auto *grid = new QGridLayout(paRights);
    int column = 0;
    for (const TGroupDef &g : kGroups) {
        auto *group = new QGroupBox(taal.TaalTekst(g.text), paRights);
        group->setObjectName(QString::fromLatin1(g.name));
        auto *box = new QVBoxLayout(group);
        for (const TRightDef &r : g.rights) {
            auto *check = new QCheckBox(taal.TaalTekst(r.text), group);
            check->setObjectName(QString::fromLatin1(r.name));
            box->addWidget(check);
            // Toggled, not clicked: a box ticked by the keyboard or a screen reader's action is stored too.
            connect(check, &QCheckBox::toggled, this, &TfrmInstOperator::RightClick);
            // RightBox and MaskOfBoxes work from this list, not from the widgets.
            m_rights.push_back({r.bit, check});
        }
        // The group with index 4, for example, goes to row 1, column 1.
        grid->addWidget(group, column / 3, column % 3);
        ++column;
    }
}

void TfrmInstOperator::BuildIdlePanel()
{
    auto *idle = new QFrame(this);
    idle->setObjectName(QStringLiteral("paLogout"));
    auto *row = new QHBoxLayout(idle);
    TTaal &taal = m_dm.Taal();
    chkbLogout = new QCheckBox(taal.TaalTekst(kInstOperTextIdleLogout), idle);
    chkbLogout->setObjectName(QStringLiteral("chkbLogout"));
    edtLogoutMinutes = new TMinutesBox(IdleLogoutSettings::kMinMinutes, IdleLogoutSettings::kMaxMinutes, idle);
    edtLogoutMinutes->setObjectName(QStringLiteral("edtLogoutMinutes"));
    edtLogoutMinutes->setAccessibleName(chkbLogout->text() + QLatin1Char(' ') + taal.TaalTekst(TextNr::kMinutes));
    auto *minutes = new QLabel(taal.TaalTekst(TextNr::kMinutes), idle);
    minutes->setBuddy(edtLogoutMinutes);
    chkbStatusReset = new QCheckBox(taal.TaalTekst(kInstOperTextStatusReset), idle);
    chkbStatusReset->setObjectName(QStringLiteral("chkbStatusReset"));
    row->addWidget(chkbLogout);
    row->addWidget(edtLogoutMinutes);
    row->addWidget(minutes);
    row->addStretch();
    row->addWidget(chkbStatusReset);
    layout()->addWidget(idle);
    connect(chkbLogout, &QCheckBox::toggled, this, &TfrmInstOperator::chkbLogoutClick);
    connect(edtLogoutMinutes, &QAbstractSpinBox::editingFinished, this, &TfrmInstOperator::edtLogoutMinutesExit);
    // A step fires no editingFinished while the field keeps focus, so this callback stores stepped
    // minutes at once.
    edtLogoutMinutes->onStepped = [this] { edtLogoutMinutesStep(); };
    connect(chkbStatusReset, &QCheckBox::toggled, this, &TfrmInstOperator::chkbStatusResetClick);
}

void TfrmInstOperator::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each showing reads the options and the operators afresh.
    FormActivate();
}

void TfrmInstOperator::closeEvent(QCloseEvent *event)
{
    // FormDeactivate runs first, so the menu takes over changed rights before the dialog closes.
    FormDeactivate();
    QDialog::closeEvent(event);
}

// Always reports the dialog as closed.
bool TfrmInstOperator::CloseForIdleLogout()
{
    // Nothing typed here is worth more than the logout: an unfinished edit is dropped.
    ShowEditPanel(false);
    reject();
    return true;
}

template <class Step>
bool TfrmInstOperator::Guarded(Step &&step)
{
    // Runs the step through FormGuard with this form. Callers take false as a failed step and call
    // ShowNow.
    return FormGuard::Run(m_dm, this, std::forward<Step>(step));
}

void TfrmInstOperator::FormActivate()
{
    Guarded([&] {
        ReadIdleOptions();
        Load(kFirstOperator);
    });
}

// Logs the current operator in again under the same name.
void TfrmInstOperator::FormDeactivate()
{
    // Changed rights of the operator at the console take effect at once.
    m_menu.NieuweOperator(m_menu.OperatorName());
}

int TfrmInstOperator::ShownNumber() const { return m_shown ? m_shown->Int(Op::OperatorNummer) : 0; }

// ByName may throw inside Guarded. By then the list and m_shown are already empty.
void TfrmInstOperator::Load(int number)
{
    // The list is emptied first: a read that fails leaves no name that may be gone.
    m_operators.clear();
    m_shown.reset();
    m_filling = true;
    dluOperator->clear();
    // Reset before the read, so a read that throws does not leave the handlers muted.
    m_filling = false;
    m_operators = OperatorAccounts::ByName(m_dm.Database());
    m_filling = true;
    for (const TOperatorShown &op : m_operators)
        dluOperator->addItem(op.Text(Op::Naam), op.Int(Op::OperatorNummer));
    m_filling = false;
    // For kFirstOperator the first entry wins. Otherwise only an exact number matches, and with no
    // match nobody is shown.
    for (const TOperatorShown &op : m_operators)
        if (number == kFirstOperator || op.Int(Op::OperatorNummer) == number) {
            m_shown = op;
            break;
        }
    ShowRow();
}

void TfrmInstOperator::ShowNow()
{
    // Taken before Guarded, because Load resets m_shown.
    const int number = m_shown ? ShownNumber() : kNoOperator;
    Guarded([&] {
        ReadIdleOptions();
        // The operator shown, as he is now; nobody when another program deleted him.
        Load(number);
    });
    // Load already calls ShowRow on success. This call syncs the widgets again when Load failed
    // midway.
    ShowRow();
}

void TfrmInstOperator::ShowRow()
{
    // With nobody shown the mask is 0, so every box is cleared.
    const quint32 mask = m_shown ? quint32(m_shown->Int(Op::Bevoegdheden)) : 0;
    m_filling = true;
    // findData looks the operator up by number, not by name. -1 leaves the list with no current
    // item.
    dluOperator->setCurrentIndex(m_shown ? dluOperator->findData(ShownNumber()) : -1);
    // This runs inside m_filling, so the toggled signal does not call RightClick and write the
    // mask back.
    for (const TRightBox &r : m_rights)
        r.box->setChecked(mask & r.bit);
    m_filling = false;
    SetButtonStates();
}

// The name must match the anonymous account's name exactly, case included.
bool TfrmInstOperator::CurrentIsAnonymous() const
{
    return m_shown && m_shown->Text(Op::Naam) == OperatorAccounts::Anonymous();
}

// The name is compared with the logged-in operator without regard to case.
bool TfrmInstOperator::CurrentIsLoggedIn() const
{
    return m_shown && m_shown->Text(Op::Naam).compare(m_menu.OperatorName(), Qt::CaseInsensitive) == 0;
}

void TfrmInstOperator::SetButtonStates()
{
    // Editing freezes the list, the account buttons and the rights until OK or Cancel.
    const bool editing = !paOperator->isHidden();
    const bool shown = m_shown.has_value();
    // The && chain keeps m_shown from being dereferenced when it is empty.
    btVerwijder->setEnabled(!editing && shown &&
                            OperatorAccounts::MayDelete(m_shown->Text(Op::Naam), m_menu.OperatorName()));
    btWijzig->setEnabled(!editing && shown && !CurrentIsAnonymous());
    btNieuw->setEnabled(!editing);
    dluOperator->setEnabled(!editing);
    paRights->setEnabled(!editing && shown);
    // Nobody takes away his own right to manage accounts.
    RightBox(kOperators)->setEnabled(!CurrentIsLoggedIn());
}

// Returns the first box with that bit, or nullptr for a bit that is not in kGroups.
QCheckBox *TfrmInstOperator::RightBox(quint32 bit) const
{
    for (const TRightBox &r : m_rights)
        if (r.bit == bit)
            return r.box;
    return nullptr;
}

// ORs the bits of the ticked boxes. Ticked boxes with bits 1 and 4, for example, give 5. Only bits
// listed in kGroups can appear.
quint32 TfrmInstOperator::MaskOfBoxes() const
{
    quint32 mask = 0;
    for (const TRightBox &r : m_rights)
        if (r.box->isChecked())
            mask |= r.bit;
    return mask;
}

void TfrmInstOperator::dluOperatorSelect(int index)
{
    // index is -1 when the list has no item.
    if (m_filling || index < 0)
        return;
    const int number = dluOperator->itemData(index).toInt();
    // Guarded turns a database error or the ERowGone thrown below into false.
    if (Guarded([&] {
            // The operator as he is now: the list may be older than another console's change.
            m_shown = TOperatorShown::Find(m_dm.Database(), {number});
            if (!m_shown)
                throw ERowGone(Op::Table);
            ShowRow();
        }))
        return;
    // The operator read is gone or unreadable. Clearing m_shown makes ShowNow pass kNoOperator, so
    // nobody is shown.
    m_shown.reset();
    ShowNow();
}

void TfrmInstOperator::RightClick()
{
    if (m_filling || !m_shown)
        return;
    // One toggled box writes the whole mask. SetRights returns the row as stored, and it replaces
    // m_shown.
    const quint32 mask = MaskOfBoxes();
    if (!Guarded([&] { m_shown = OperatorAccounts::SetRights(m_dm.Database(), *m_shown, mask); }))
        ShowNow();
}

void TfrmInstOperator::ShowEditPanel(bool on)
{
    paOperator->setVisible(on);
    // Closing the panel empties both fields, so no password stays behind.
    if (!on) {
        edNaam->clear();
        edWachtwoord->clear();
    }
    SetButtonStates();
}

void TfrmInstOperator::btWijzigClick()
{
    if (!m_shown)
        return;
    m_new = false;
    edNaam->setText(m_shown->Text(Op::Naam));
    // The stored value is a one-way hash; an empty field keeps it.
    edWachtwoord->clear();
    ShowEditPanel(true);
    edNaam->setFocus();
}

void TfrmInstOperator::btNieuwClick()
{
    m_new = true;
    edNaam->clear();
    edWachtwoord->clear();
    ShowEditPanel(true);
    RightBox(kOperators)->setEnabled(true);
    edNaam->setFocus();
}

void TfrmInstOperator::btAnnulerenClick() { ShowEditPanel(false); }

void TfrmInstOperator::btVerwijderClick()
{
    // The handler is public and may run without a click, so it checks the button's state itself.
    if (!btVerwijder->isEnabled() || !m_shown)
        return;
    using OperatorAccounts::TDelete;
    // Only a Deleted outcome reloads the list. A refused delete leaves the form as it is.
    TDelete outcome = TDelete::Refused;
    if (!Guarded(
            [&] { outcome = OperatorAccounts::DeleteOperator(m_dm.Database(), *m_shown, m_menu.OperatorName()); })) {
        ShowNow();
        return;
    }
    if (outcome != TDelete::Deleted)
        return;
    // The deleted operator is not in the list any more, so the first one is shown.
    Guarded([&] { Load(kFirstOperator); });
}

void TfrmInstOperator::Say(const QString &text)
{
    MessageDlg(text, m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmInstOperator::btOKClick()
{
    const QString name = edNaam->text().trimmed();
    if (!OperatorAccounts::NameValid(name)) {
        Say(m_dm.Taal().TaalTekst(TextNr::kOperatorNameEmpty));
        return;
    }
    // An edit of an operator who is no longer shown just closes the panel.
    if (!m_new && !m_shown) {
        ShowEditPanel(false);
        return;
    }
    // For a change, the number stays that of the operator shown. For a new operator,
    // CreateOperator returns the new number.
    int number = ShownNumber();
    bool taken = false;
    const bool stored = Guarded([&] {
        try {
            if (m_new)
                number = OperatorAccounts::CreateOperator(m_dm.Database(), name, edWachtwoord->text(), 0);
            else
                m_shown = OperatorAccounts::ChangeOperator(m_dm.Database(), *m_shown, name, edWachtwoord->text());
        } catch (const EDBEngineError &e) {
            // Only a duplicate name is caught here. Any other database error goes on to Guarded,
            // and stored becomes false.
            if (e.errorCode() != DbErr::keyViolation)
                throw;
            // Another operator has the name: said below, the panel stays for another name.
            taken = true;
        }
    });
    // A taken name counts as handled, so the panel and the typed name stay for another try.
    if (taken) {
        Say(m_dm.Taal().TaalTekst(TextNr::kOperatorExists));
        return;
    }
    // The panel closes on success and on failure.
    ShowEditPanel(false);
    if (!stored) {
        ShowNow();
        return;
    }
    // The list is read again, because a new or renamed operator changes the order by name. The
    // stored operator is then shown.
    Guarded([&] { Load(number); });
}

// --- Idle logout settings -----------------------------------------------------------------------

void TfrmInstOperator::ReadIdleOptions()
{
    // Reads the three option rows into m_idle, which later writes pass back to IdleLogoutSettings.
    m_idle = IdleLogoutSettings::Read(m_dm.Database());
    ShowIdleOptions();
}

void TfrmInstOperator::ShowIdleOptions()
{
    const auto on = IdleLogoutSettings::Number(m_idle.on);
    const auto reset = IdleLogoutSettings::Number(m_idle.resetPanels);
    m_filling = true;
    // A box counts as on only when its stored value reads exactly 1. Anything else, or no value,
    // shows it off.
    chkbLogout->setChecked(on && *on == 1);
    edtLogoutMinutes->Show(ShownMinutes());
    edtLogoutMinutes->setEnabled(chkbLogout->isChecked());
    chkbStatusReset->setChecked(reset && *reset == 1);
    m_filling = false;
}

int TfrmInstOperator::ShownMinutes() const
{
    // A stored value below kMinMinutes, or none at all, shows kShownMinutes. Larger values pass
    // through ClampMinutes.
    const auto minutes = IdleLogoutSettings::Number(m_idle.minutes);
    return minutes && *minutes >= IdleLogoutSettings::kMinMinutes ? IdleLogoutSettings::ClampMinutes(*minutes)
                                                                  : IdleLogoutSettings::kShownMinutes;
}

void TfrmInstOperator::chkbLogoutClick()
{
    if (m_filling)
        return;
    const bool on = chkbLogout->isChecked();
    // Minutes that are typed but not valid fall back to those shown from the stored value.
    const int minutes = IdleLogoutSettings::ParseMinutes(edtLogoutMinutes->Typed()).value_or(ShownMinutes());
    if (!Guarded([&] { m_idle = IdleLogoutSettings::Switch(m_dm.Database(), m_idle, on, minutes); })) {
        ShowNow();
        return;
    }
    edtLogoutMinutes->setEnabled(on);
    if (on) {
        // The menu takes the limit in seconds, so 15 minutes gives 900.
        m_menu.SetIdleLimit(unsigned(ShownMinutes()) * 60u);
        m_menu.EnableIdleLogout();
    } else {
        m_menu.DisableIdleLogout();
    }
}

void TfrmInstOperator::edtLogoutMinutesExit()
{
    if (m_filling)
        return;
    const QString typed = edtLogoutMinutes->Typed();
    const auto minutes = IdleLogoutSettings::ParseMinutes(typed);
    // ParseMinutes returns no value for text that is not a number within the limits.
    if (!minutes) {
        // Said, not changed into a number of the form's choosing: the stored minutes show again.
        edtLogoutMinutes->Show(ShownMinutes());
        Say(m_dm.Taal()
                .TaalTekst(kInstOperTextMinutesRange)
                .arg(IdleLogoutSettings::kMinMinutes)
                .arg(IdleLogoutSettings::kMaxMinutes)
                .arg(typed));
        return;
    }
    StoreMinutes(*minutes);
}

// After a step the field holds a number in range, so a failed parse simply stores nothing.
void TfrmInstOperator::edtLogoutMinutesStep()
{
    if (const auto minutes = IdleLogoutSettings::ParseMinutes(edtLogoutMinutes->Typed()))
        StoreMinutes(*minutes);
}

void TfrmInstOperator::StoreMinutes(int minutes)
{
    // A value equal to the stored one is skipped. An empty stored value never equals minutes, so
    // it is always written.
    if (IdleLogoutSettings::Number(m_idle.minutes) == minutes)
        return;
    if (!Guarded([&] {
            m_idle.minutes = IdleLogoutSettings::Store(m_dm.Database(), OC::IdleMinutes, m_idle.minutes, minutes);
        })) {
        ShowNow();
        return;
    }
    // The running idle limit follows the stored minutes, in seconds.
    m_menu.SetIdleLimit(unsigned(minutes) * 60u);
}

void TfrmInstOperator::chkbStatusResetClick()
{
    if (m_filling)
        return;
    // Stored as 1 or 0, the values ShowIdleOptions reads back as on and off.
    const int on = chkbStatusReset->isChecked() ? 1 : 0;
    if (!Guarded([&] {
            m_idle.resetPanels =
                IdleLogoutSettings::Store(m_dm.Database(), OC::IdleResetPanels, m_idle.resetPanels, on);
        }))
        ShowNow();
}
