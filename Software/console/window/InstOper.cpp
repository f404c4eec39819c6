#include "InstOper.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "MenuServices.h"
#include "OperatorAccounts.h"
#include "OptiesSettings.h"
#include "OptionCatalogue.h"
#include "dialogs/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using namespace OperatorRights;

constexpr int kInstOperTextIdleLogout = 1154;
constexpr int kInstOperTextMinutes = 110;
constexpr int kInstOperTextStatusReset = 1156;
constexpr int kInstOperTextCaption = 89;
constexpr int kInstOperTextChange = 37;
constexpr int kInstOperTextNew = 25;
constexpr int kInstOperTextDelete = 27;
constexpr int kInstOperTextCancel = 22;
constexpr int kInstOperTextName = 98;
constexpr int kInstOperTextNames = 23;
constexpr int kInstOperTextPassword = 99;
constexpr int kInstOperTextEmptyName = 241;
constexpr int kInstOperTextExists = 242;
constexpr int kInstOperTextMessageCaption = 233;
constexpr int kInstOperDefaultMinutes = 5;

struct TRightDef {
    quint32 bit;
    const char *name;
    int text;
};

struct TGroupDef {
    const char *name;
    int text;
    std::initializer_list<TRightDef> rights;
};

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

TfrmInstOperator::TfrmInstOperator(TdmKuv &dm, TMenuServices &menu, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_menu(menu)
{
    setObjectName(QStringLiteral("frmInstOperator"));
    TTaal &taal = dm.Taal();
    setWindowTitle(taal.TaalTekst(kInstOperTextCaption));
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    dluOperator = new QComboBox(this);
    dluOperator->setObjectName(QStringLiteral("dluOperator"));
    // The list of the operators' names, apart from the right to manage them (the same caption).
    dluOperator->setAccessibleName(taal.TaalTekst(kInstOperTextCaption) + QStringLiteral(": ") +
                                   taal.TaalTekst(kInstOperTextNames));
    btWijzig = new QPushButton(taal.TaalTekst(kInstOperTextChange), this);
    btWijzig->setObjectName(QStringLiteral("btWijzig"));
    btNieuw = new QPushButton(taal.TaalTekst(kInstOperTextNew), this);
    btNieuw->setObjectName(QStringLiteral("btNieuw"));
    btVerwijder = new QPushButton(taal.TaalTekst(kInstOperTextDelete), this);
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
    BuildIdlePanel();
    connect(dluOperator, &QComboBox::activated, this, &TfrmInstOperator::dluOperatorSelect);
    connect(btWijzig, &QPushButton::clicked, this, &TfrmInstOperator::btWijzigClick);
    connect(btNieuw, &QPushButton::clicked, this, &TfrmInstOperator::btNieuwClick);
    connect(btVerwijder, &QPushButton::clicked, this, &TfrmInstOperator::btVerwijderClick);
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
    auto *lbNaam = new QLabel(taal.TaalTekst(kInstOperTextName), paOperator);
    auto *lbWachtwoord = new QLabel(taal.TaalTekst(kInstOperTextPassword), paOperator);
    lbNaam->setBuddy(edNaam);
    lbWachtwoord->setBuddy(edWachtwoord);
    edNaam->setAccessibleName(lbNaam->text());
    edWachtwoord->setAccessibleName(lbWachtwoord->text());
    form->addRow(lbNaam, edNaam);
    form->addRow(lbWachtwoord, edWachtwoord);
    btOK = new QPushButton(QStringLiteral("OK"), paOperator);
    btOK->setObjectName(QStringLiteral("btOK"));
    btAnnuleren = new QPushButton(taal.TaalTekst(kInstOperTextCancel), paOperator);
    btAnnuleren->setObjectName(QStringLiteral("btAnnuleren"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btOK);
    buttons->addWidget(btAnnuleren);
    form->addRow(buttons);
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
            m_rights.push_back({r.bit, check});
        }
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
    edtLogoutMinutes = new QSpinBox(idle);
    edtLogoutMinutes->setObjectName(QStringLiteral("edtLogoutMinutes"));
    edtLogoutMinutes->setRange(TMenuServices::kMinIdleMinutes, TMenuServices::kMaxIdleMinutes);
    edtLogoutMinutes->setAccessibleName(chkbLogout->text() + QLatin1Char(' ') + taal.TaalTekst(kInstOperTextMinutes));
    auto *minutes = new QLabel(taal.TaalTekst(kInstOperTextMinutes), idle);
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
    connect(edtLogoutMinutes, &QSpinBox::valueChanged, this, &TfrmInstOperator::edtLogoutMinutesChange);
    connect(chkbStatusReset, &QCheckBox::toggled, this, &TfrmInstOperator::chkbStatusResetClick);
}

void TfrmInstOperator::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfrmInstOperator::closeEvent(QCloseEvent *event)
{
    FormDeactivate();
    QDialog::closeEvent(event);
}

bool TfrmInstOperator::CloseForIdleLogout()
{
    // Nothing typed here is worth more than the logout: an unfinished edit is dropped.
    ShowEditPanel(false);
    reject();
    return true;
}

void TfrmInstOperator::FormActivate()
{
    ReadIdleOptions();
    FillList();
    m_dm.tblOperator->first();
    ShowRow();
}

void TfrmInstOperator::FormDeactivate()
{
    // Changed rights of the operator at the console take effect at once.
    m_menu.NieuweOperator(m_menu.OperatorName());
}

void TfrmInstOperator::FillList()
{
    auto &t = *m_dm.tblOperator;
    t.close();
    t.setIndexName(Tbl::Operator::Indexes::indNaam);
    t.open();
    m_filling = true;
    dluOperator->clear();
    for (t.first(); !t.eof(); t.next())
        dluOperator->addItem(t.fieldByName(Tbl::Operator::Naam).asString(),
                             t.fieldByName(Tbl::Operator::OperatorNummer).asInteger());
    m_filling = false;
}

void TfrmInstOperator::ShowRow()
{
    auto &t = *m_dm.tblOperator;
    m_currentNumber = t.eof() && t.bof() ? 0 : t.fieldByName(Tbl::Operator::OperatorNummer).asInteger();
    m_currentName = m_currentNumber ? t.fieldByName(Tbl::Operator::Naam).asString() : QString();
    const quint32 mask = m_currentNumber ? quint32(t.fieldByName(Tbl::Operator::Bevoegdheden).asInteger()) : 0;
    m_filling = true;
    dluOperator->setCurrentIndex(dluOperator->findData(m_currentNumber));
    for (const TRightBox &r : m_rights)
        r.box->setChecked(mask & r.bit);
    m_filling = false;
    SetButtonStates();
}

bool TfrmInstOperator::CurrentIsAnonymous() const { return m_currentName == OperatorAccounts::Anonymous(); }
bool TfrmInstOperator::CurrentIsLoggedIn() const
{
    return m_currentNumber != 0 && m_currentName.compare(m_menu.OperatorName(), Qt::CaseInsensitive) == 0;
}

void TfrmInstOperator::SetButtonStates()
{
    const bool editing = !paOperator->isHidden();
    btVerwijder->setEnabled(!editing && m_currentNumber != 0 &&
                            OperatorAccounts::MayDelete(m_currentName, m_menu.OperatorName()));
    btWijzig->setEnabled(!editing && m_currentNumber != 0 && !CurrentIsAnonymous());
    btNieuw->setEnabled(!editing);
    dluOperator->setEnabled(!editing);
    paRights->setEnabled(!editing && m_currentNumber != 0);
    // Nobody takes away his own right to manage accounts.
    RightBox(kOperators)->setEnabled(!CurrentIsLoggedIn());
}

QCheckBox *TfrmInstOperator::RightBox(quint32 bit) const
{
    for (const TRightBox &r : m_rights)
        if (r.bit == bit)
            return r.box;
    return nullptr;
}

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
    if (m_filling || index < 0)
        return;
    auto &t = *m_dm.tblOperator;
    if (t.locate(Tbl::Operator::OperatorNummer, {dluOperator->itemData(index)}))
        ShowRow();
}

void TfrmInstOperator::RightClick()
{
    if (m_filling || m_currentNumber == 0)
        return;
    OperatorAccounts::SetRights(*m_dm.tblOperator, m_currentNumber, MaskOfBoxes());
}

void TfrmInstOperator::ShowEditPanel(bool on)
{
    paOperator->setVisible(on);
    if (!on) {
        edNaam->clear();
        edWachtwoord->clear();
    }
    SetButtonStates();
}

void TfrmInstOperator::btWijzigClick()
{
    m_new = false;
    edNaam->setText(m_currentName);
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
    if (!btVerwijder->isEnabled())
        return;
    auto &t = *m_dm.tblOperator;
    if (OperatorAccounts::DeleteOperator(t, m_currentNumber, m_menu.OperatorName()) !=
        OperatorAccounts::TDelete::Deleted)
        return;
    FillList();
    t.first();
    ShowRow();
}

void TfrmInstOperator::Say(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(kInstOperTextMessageCaption), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmInstOperator::btOKClick()
{
    const QString name = edNaam->text().trimmed();
    if (!OperatorAccounts::NameValid(name)) {
        Say(kInstOperTextEmptyName);
        return;
    }
    auto &t = *m_dm.tblOperator;
    int number = m_currentNumber;
    try {
        if (m_new) {
            number = OperatorAccounts::CreateOperator(t, name, edWachtwoord->text(), 0);
        } else if (!OperatorAccounts::ChangeOperator(t, m_currentNumber, name, edWachtwoord->text())) {
            return;
        }
    } catch (const EDBEngineError &) {
        Say(kInstOperTextExists);
        return;
    }
    ShowEditPanel(false);
    FillList();
    t.locate(Tbl::Operator::OperatorNummer, {number});
    ShowRow();
}

// --- Idle logout settings -----------------------------------------------------------------------

void TfrmInstOperator::ReadIdleOptions()
{
    using OC = OptionCatalogue;
    auto &optie = *m_dm.tblOptie;
    if (!optie.active())
        optie.open();
    const auto on = OC::FindNumeric(optie, OC::IdleLogout, OC::IdleOn, OC::Console);
    const auto minutes = OC::FindNumeric(optie, OC::IdleLogout, OC::IdleMinutes, OC::Console);
    const auto reset = OC::FindNumeric(optie, OC::IdleLogout, OC::IdleResetPanels, OC::Console);
    m_filling = true;
    chkbLogout->setChecked(on && *on == 1);
    edtLogoutMinutes->setValue(minutes && *minutes >= 1 ? TMenuServices::ClampIdleMinutes(*minutes)
                                                        : kInstOperDefaultMinutes);
    edtLogoutMinutes->setEnabled(chkbLogout->isChecked());
    chkbStatusReset->setChecked(reset && *reset == 1);
    m_filling = false;
}

void TfrmInstOperator::StoreOption(int field, int value)
{
    TOptiesSettings::WriteIdleLogout(*m_dm.tblOptie, field, value);
}

void TfrmInstOperator::chkbLogoutClick()
{
    if (m_filling)
        return;
    const bool on = chkbLogout->isChecked();
    edtLogoutMinutes->setEnabled(on);
    if (on) {
        m_menu.SetIdleLimit(unsigned(edtLogoutMinutes->value()) * 60u);
        m_menu.EnableIdleLogout();
    } else {
        m_menu.DisableIdleLogout();
    }
    StoreOption(OptionCatalogue::IdleOn, on ? 1 : 0);
}

void TfrmInstOperator::edtLogoutMinutesChange(int minutes)
{
    if (m_filling)
        return;
    const int clamped = TMenuServices::ClampIdleMinutes(minutes);
    StoreOption(OptionCatalogue::IdleMinutes, clamped);
    m_menu.SetIdleLimit(unsigned(clamped) * 60u);
}

void TfrmInstOperator::chkbStatusResetClick()
{
    if (m_filling)
        return;
    StoreOption(OptionCatalogue::IdleResetPanels, chkbStatusReset->isChecked() ? 1 : 0);
}
