/*
 * Edits the e-mail report profiles: a chooser of profiles, the profile's name, addresses, subject
 * and header text, and a set of report flags held in the order Flags() gives. m_shown is the row
 * on show. Show copies it into the widgets, and Store compares the typed values with it and writes
 * only a real change through MailProfiles inside FormGuard. Every action that leaves the shown
 * profile (choosing another, New, Delete, closing) calls Store first and stays on the profile when
 * Store fails. m_loading keeps the form's own refilling of the chooser from counting as the
 * operator's pick. m_escaped and m_idleClosing tell done to skip the store or to close past a
 * failed one.
 */
#include "frmMail.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "dialogs/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMailTextMessage = 603;
constexpr int kMailTextAddresses = 604;
constexpr int kMailTextSubject = 605;
constexpr int kMailTextHeader = 606;
constexpr int kMailTextReport = 607;
constexpr int kMailTextFirstNotice = 617;
constexpr int kMailTextFirstNoticeFlag = 618;
constexpr int kMailTextLocation = 619;
constexpr int kMailTextAlarmReceived = 608;
constexpr int kMailTextRestore = 609;
constexpr int kMailTextOperatorActions = 610;
constexpr int kMailTextAcknowledged = 611;
constexpr int kMailTextCallOutProcess = 612;
constexpr int kMailTextCalls = 613;
constexpr int kMailTextAccepted = 614;
constexpr int kMailTextFailedCalls = 615;
constexpr int kMailTextCallOutEnd = 616;
constexpr int kMailTextWithAddress = 620;
constexpr int kMailTextWithTelephone = 621;
constexpr int kMailTextWithMemo = 622;
constexpr int kMailTextInUse = 600;

using M = Tbl::mail;

} // namespace

TfrmMailReport::TfrmMailReport(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmMailReport"));
    Build();
}

TfrmMailReport::~TfrmMailReport() = default;

void TfrmMailReport::Build()
{
    TTaal &taal = m_dm.Taal();
    // Makes a checkbox with its translated caption, named so that it can be found by object name.
    auto check = [&](QWidget *parent, const char *name, int text) {
        auto *box = new QCheckBox(taal.TaalTekst(text), parent);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    dblucProfiel = new QComboBox(this);
    dblucProfiel->setObjectName(QStringLiteral("dblucProfiel"));
    dblucProfiel->setAccessibleName(taal.TaalTekst(TextNr::kRightMailProfiles));
    dblucProfiel->setMinimumContentsLength(20);
    btnNieuw = new QPushButton(taal.TaalTekst(TextNr::kNew), this);
    btnNieuw->setObjectName(QStringLiteral("btnNieuw"));
    btnNieuw->setAutoDefault(false);
    btnVerwijder = new QPushButton(taal.TaalTekst(TextNr::kDeleteButton), this);
    btnVerwijder->setObjectName(QStringLiteral("btnVerwijder"));
    btnVerwijder->setAutoDefault(false);
    dbeProfiel = new QLineEdit(this);
    dbeProfiel->setObjectName(QStringLiteral("dbeProfiel"));
    // The maximum lengths come from the column sizes, so typed text fits the stored field.
    dbeProfiel->setMaxLength(M::Naam.size);

    grpMsg = new QGroupBox(taal.TaalTekst(kMailTextMessage), this);
    grpMsg->setObjectName(QStringLiteral("grpMsg"));
    dbmAdres = new QPlainTextEdit(grpMsg);
    dbmAdres->setObjectName(QStringLiteral("dbmAdres"));
    // Tab moves to the next field instead of typing a tab into the address list or the header.
    dbmAdres->setTabChangesFocus(true);
    dbeOnderwep = new QLineEdit(grpMsg);
    dbeOnderwep->setObjectName(QStringLiteral("dbeOnderwep"));
    dbeOnderwep->setMaxLength(M::Onderwerp.size);
    dbmKop = new QPlainTextEdit(grpMsg);
    dbmKop->setObjectName(QStringLiteral("dbmKop"));
    dbmKop->setTabChangesFocus(true);
    auto *msgLayout = new QFormLayout(grpMsg);
    msgLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const std::pair<QWidget *, int> msgRows[] = {
        {dbmAdres, kMailTextAddresses}, {dbeOnderwep, kMailTextSubject}, {dbmKop, kMailTextHeader}};
    // Each label is the buddy of its field, and the same text becomes the field's accessible name.
    for (const auto &[field, text] : msgRows) {
        auto *label = new QLabel(taal.TaalTekst(text), grpMsg);
        label->setBuddy(field);
        field->setAccessibleName(taal.TaalTekst(text));
        msgLayout->addRow(label, field);
    }

    grpReport = new QGroupBox(taal.TaalTekst(kMailTextReport), this);
    grpReport->setObjectName(QStringLiteral("grpReport"));
    dbcbOntv = check(grpReport, "dbcbOntv", kMailTextAlarmReceived);
    dbcbHerst = check(grpReport, "dbcbHerst", kMailTextRestore);
    dbcbOperator = check(grpReport, "dbcbOperator", kMailTextOperatorActions);
    dbcbOpBev = check(grpReport, "dbcbOpBev", kMailTextAcknowledged);
    dbcbOprProc = check(grpReport, "dbcbOprProc", kMailTextCallOutProcess);
    dbcbOproep = check(grpReport, "dbcbOproep", kMailTextCalls);
    dbcbSmBev = check(grpReport, "dbcbSmBev", kMailTextAccepted);
    dbcbMislukt = check(grpReport, "dbcbMislukt", kMailTextFailedCalls);
    dbcbBeeindig = check(grpReport, "dbcbBeeindig", kMailTextCallOutEnd);
    auto *reportLayout = new QVBoxLayout(grpReport);
    for (QCheckBox *box : {dbcbOntv, dbcbHerst, dbcbOperator})
        reportLayout->addWidget(box);
    // The dependent flags stand indented below the flag they follow.
    auto indented = [&](QCheckBox *box) {
        auto *row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(box);
        reportLayout->addLayout(row);
    };
    // The acknowledged flag depends on the operator-actions flag above it. The four call-out flags
    // depend on the call-out process flag.
    indented(dbcbOpBev);
    reportLayout->addWidget(dbcbOprProc);
    for (QCheckBox *box : {dbcbOproep, dbcbSmBev, dbcbMislukt, dbcbBeeindig})
        indented(box);

    grpVoormelding = new QGroupBox(taal.TaalTekst(kMailTextFirstNotice), this);
    grpVoormelding->setObjectName(QStringLiteral("grpVoormelding"));
    dbcbVoormelding = check(grpVoormelding, "dbcbVoormelding", kMailTextFirstNoticeFlag);
    (new QVBoxLayout(grpVoormelding))->addWidget(dbcbVoormelding);

    grpLoc = new QGroupBox(taal.TaalTekst(kMailTextLocation), this);
    grpLoc->setObjectName(QStringLiteral("grpLoc"));
    dbcbAdres = check(grpLoc, "dbcbAdres", kMailTextWithAddress);
    dbcbTelefoon = check(grpLoc, "dbcbTelefoon", kMailTextWithTelephone);
    dbcbMemo = check(grpLoc, "dbcbMemo", kMailTextWithMemo);
    auto *locLayout = new QVBoxLayout(grpLoc);
    for (QCheckBox *box : {dbcbAdres, dbcbTelefoon, dbcbMemo})
        locLayout->addWidget(box);

    auto *top = new QHBoxLayout;
    top->addWidget(dblucProfiel, 1);
    top->addWidget(btnNieuw);
    top->addWidget(btnVerwijder);
    auto *name = new QFormLayout;
    auto *nameLabel = new QLabel(taal.TaalTekst(TextNr::kProfile), this);
    nameLabel->setBuddy(dbeProfiel);
    dbeProfiel->setAccessibleName(taal.TaalTekst(TextNr::kProfile));
    name->addRow(nameLabel, dbeProfiel);
    auto *right = new QVBoxLayout;
    right->addWidget(grpReport);
    right->addWidget(grpVoormelding);
    right->addWidget(grpLoc);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addWidget(grpMsg, 1);
    columns->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(name);
    layout->addLayout(columns, 1);

    connect(btnNieuw, &QPushButton::clicked, this, &TfrmMailReport::btnNieuwClick);
    connect(btnVerwijder, &QPushButton::clicked, this, &TfrmMailReport::btnVerwijderClick);
    // activated fires only on the operator's own pick, not on setCurrentIndex, so FillChooser's
    // selection does not trigger a change of profile.
    connect(dblucProfiel, &QComboBox::activated, this, &TfrmMailReport::dblucProfielChange);
    // Toggling either parent flag re-enables or disables its dependents at once.
    connect(dbcbOperator, &QCheckBox::toggled, this, &TfrmMailReport::ApplyDependencies);
    connect(dbcbOprProc, &QCheckBox::toggled, this, &TfrmMailReport::ApplyDependencies);
    setTabOrder(dblucProfiel, btnNieuw);
    setTabOrder(btnNieuw, btnVerwijder);
    setTabOrder(btnVerwijder, dbeProfiel);
    setTabOrder(dbeProfiel, dbmAdres);
    setTabOrder(dbmAdres, dbeOnderwep);
    setTabOrder(dbeOnderwep, dbmKop);
    setTabOrder(dbmKop, dbcbOntv);
}

// The order here is the order of the profile's flags array. Show and Typed both index with the
// same i, so moving a box here moves its stored value to another box.
std::array<QCheckBox *, std::size(MailProfiles::kFlags)> TfrmMailReport::Flags() const
{
    return {dbcbOntv,    dbcbHerst,    dbcbOperator,    dbcbOpBev, dbcbOprProc,  dbcbOproep, dbcbSmBev,
            dbcbMislukt, dbcbBeeindig, dbcbVoormelding, dbcbAdres, dbcbTelefoon, dbcbMemo};
}

// The translated word for profile serves as the name of a new profile and is handed to
// DeleteProfile.
QString TfrmMailReport::NewName() const { return m_dm.Taal().TaalTekst(TextNr::kProfile); }

void TfrmMailReport::FormShow()
{
    setWindowTitle(m_dm.Taal().TaalTekst(TextNr::kRightMailProfiles));
    // Show runs even when the read failed, and then shows m_shown as it was: empty fields when
    // nothing was read before.
    FormGuard::Run(m_dm, this, [&] { ShowFirst(); });
    Show();
}

void TfrmMailReport::ShowFirst()
{
    TDatabase &db = m_dm.Database();
    m_shown = MailProfiles::First(db);
    // An empty table gets a new profile at once, so after a successful read the form has a profile
    // to show.
    if (!m_shown)
        m_shown = MailProfiles::NewProfile(db, NewName());
}

void TfrmMailReport::FillChooser()
{
    // m_loading covers the clearing and the refill. findData gives -1 when the current id is
    // missing from the list, which leaves the chooser with no selection.
    m_loading = true;
    dblucProfiel->clear();
    FormGuard::Run(m_dm, this, [&] {
        for (const MailProfiles::TChoice &choice : MailProfiles::Choices(m_dm.Database()))
            dblucProfiel->addItem(choice.naam, choice.id);
    });
    dblucProfiel->setCurrentIndex(dblucProfiel->findData(CurrentId()));
    m_loading = false;
}

void TfrmMailReport::Show()
{
    m_loading = true;
    const MailProfiles::TMailProfile profile =
        m_shown ? MailProfiles::ProfileOf(*m_shown) : MailProfiles::TMailProfile{};
    // The name as read is kept, so that done can put it back when the idle logout meets an empty
    // name.
    m_storedName = profile.naam;
    dbeProfiel->setText(profile.naam);
    dbmAdres->setPlainText(profile.adressen);
    dbeOnderwep->setText(profile.onderwerp);
    dbmKop->setPlainText(profile.koptekst);
    const auto boxes = Flags();
    for (size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(profile.flags[i]);
    // Cleared before FillChooser, which sets and clears the flag itself.
    m_loading = false;
    FillChooser();
    // setChecked emits toggled only on a real change, so the dependents are enabled or disabled
    // here to match the flags just shown.
    ApplyDependencies();
}

void TfrmMailReport::ShowWhatIsThere()
{
    if (!m_shown)
        return;
    std::optional<TMailRow> now;
    if (!FormGuard::Run(m_dm, this, [&] { now = m_shown->Reread(m_dm.Database()); }))
        return; // nothing can be read now: what the operator typed stays
    if (now && *now == *m_shown)
        return; // the store refused the write: nothing was stored, and the typed values wait for another try
    // When the row has been deleted meanwhile, the first profile is shown instead, or a new one
    // when none is left.
    if (now)
        m_shown = now;
    else
        FormGuard::Run(m_dm, this, [&] { ShowFirst(); });
    Show();
}

void TfrmMailReport::ApplyDependencies()
{
    // Only the enabled state changes: a disabled box keeps its check, and Typed stores that check.
    dbcbOpBev->setEnabled(MailProfiles::OpBevEnabled(dbcbOperator->isChecked()));
    const bool callOut = MailProfiles::CallOutFlagsEnabled(dbcbOprProc->isChecked());
    for (QCheckBox *box : {dbcbOproep, dbcbSmBev, dbcbMislukt, dbcbBeeindig})
        box->setEnabled(callOut);
}

bool TfrmMailReport::NameRefused()
{
    if (MailProfiles::NameValid(dbeProfiel->text()))
        return false;
    // An empty name would read as "no profile" in the alarm's and the options' choosers.
    const QString message = m_dm.Taal().TaalTekst(TextNr::kProfileNeedsName);
    // The refusal goes to the console log as well as to the operator, and focus returns to the
    // name field.
    m_dm.WriteConsoleLog(QStringLiteral("E-mail profiles: ") + message);
    ShowMessage(message);
    dbeProfiel->setFocus();
    return true;
}

MailProfiles::TMailProfile TfrmMailReport::Typed() const
{
    MailProfiles::TMailProfile profile;
    profile.naam = dbeProfiel->text();
    profile.adressen = dbmAdres->toPlainText();
    profile.onderwerp = dbeOnderwep->text();
    profile.koptekst = dbmKop->toPlainText();
    const auto boxes = Flags();
    for (size_t i = 0; i < boxes.size(); ++i)
        profile.flags[i] = boxes[i]->isChecked();
    return profile;
}

bool TfrmMailReport::Store()
{
    // With no profile shown there is nothing to write, and that counts as stored.
    if (!m_shown)
        return true;
    if (NameRefused())
        return false;
    const MailProfiles::TMailProfile typed = Typed();
    // Nothing typed, nothing written: a profile another program changed meanwhile is not refused
    // for changes the operator never made.
    if (typed == MailProfiles::ProfileOf(*m_shown))
        return true;
    const bool stored = FormGuard::Run(m_dm, this, [&] {
        if (std::optional<TMailRow> written = MailProfiles::StoreProfile(m_dm.Database(), *m_shown, typed))
            m_shown = written;
    });
    // After a refused write, ShowWhatIsThere either keeps the typed values or shows the row as it
    // is now.
    if (!stored)
        ShowWhatIsThere();
    return stored;
}

void TfrmMailReport::dblucProfielChange(int index)
{
    if (m_loading || index < 0)
        return;
    // The id is read before Store, because a failed Store can refill and so reorder the chooser
    // through Show.
    const int id = dblucProfiel->itemData(index).toInt();
    if (!Store()) {
        // The shown profile stays: its name is to be given, or its write to be tried again.
        FillChooser();
        return;
    }
    FormGuard::Run(m_dm, this, [&] { m_shown = MailProfiles::Chosen(m_dm.Database(), id); });
    Show();
}

void TfrmMailReport::btnNieuwClick()
{
    if (!Store())
        return;
    if (FormGuard::Run(m_dm, this, [&] { m_shown = MailProfiles::NewProfile(m_dm.Database(), NewName()); }))
        Show();
}

void TfrmMailReport::btnVerwijderClick()
{
    if (!Store() || !m_shown)
        return;
    // InUse is only a starting value. It is read only when the guarded delete ran.
    MailProfiles::TDelete result = MailProfiles::TDelete::InUse;
    if (!FormGuard::Run(m_dm, this,
                        [&] { result = MailProfiles::DeleteProfile(m_dm.Database(), *m_shown, NewName()); })) {
        ShowWhatIsThere();
        return;
    }
    // A profile still in use is kept and stays shown.
    if (result == MailProfiles::TDelete::InUse) {
        MessageDlg(m_dm.Taal().TaalTekst(kMailTextInUse), m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK,
                   TDlgButton::OK, TDlgIcon::Information);
        return;
    }
    // After a delete, the first remaining profile is shown, or a new one when none is left.
    FormGuard::Run(m_dm, this, [&] { ShowFirst(); });
    Show();
}

void TfrmMailReport::done(int result)
{
    // m_closed lets Store run once per close: a later done goes straight to QDialog::done.
    if (!m_closed) {
        if (m_idleClosing && dbeProfiel->text().trimmed().isEmpty()) {
            // Nobody is there to give the name: the profile keeps the one it had.
            m_dm.WriteConsoleLog(
                QStringLiteral("E-mail profiles: the empty name of profile %1 was not stored").arg(CurrentId()));
            dbeProfiel->setText(m_storedName);
        }
        // The form stays open on a profile whose name is missing or whose write was refused; the idle
        // logout closes it all the same (what was refused has been said and is not stored).
        if (!m_escaped && !Store() && !m_idleClosing)
            return;
        m_closed = true;
    }
    QDialog::done(result);
}

void TfrmMailReport::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels: what was changed in the shown profile since it was shown is not stored.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // m_escaped is set only while reject runs, so only this close skips Store. Escape with a
        // modifier falls through to the default handling.
        m_escaped = true;
        reject();
        m_escaped = false;
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmMailReport::CloseForIdleLogout()
{
    // Reports the form closed every time, because done never keeps the form open while
    // m_idleClosing is set.
    m_idleClosing = true;
    reject();
    m_idleClosing = false;
    return true;
}
