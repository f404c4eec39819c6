/*
 * Builds the login dialog and decides who the operator is. ShowModal first runs
 * OfferFirstAdministrator, which may create an administrator and log it in without showing the
 * dialog. Otherwise ShowModal refreshes the captions, clears the fields and runs the dialog
 * through the Dialogs service. btOKClick checks the name and password, or the anonymous name,
 * through OperatorAccounts inside FormGuard, and on success passes the number and then the name to
 * the menu services. Escape, reject and Enter in the edits are overridden, so the dialog ends only
 * through a login.
 */
#include "operator.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FirstAdmin.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "MenuServices.h"
#include "OperatorAccounts.h"
#include "dialogs/Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace KuvBedien {

namespace { } // namespace

TfrmOperator::TfrmOperator(TdmKuv &dm, TMenuServices &menu, QWidget *parent) : QDialog(parent), m_dm(dm), m_menu(menu)
{
    setObjectName(QStringLiteral("frmOperator"));
    // The title bar keeps only its title, with no close button, because CustomizeWindowHint is
    // given with just WindowTitleHint.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(this);
    lbOperator = new QLabel(this);
    lbWachtwoord = new QLabel(this);
    edOperator = new QLineEdit(this);
    edOperator->setObjectName(QStringLiteral("edOperator"));
    edOperator->setMaxLength(20);
    edWachtwoord = new QLineEdit(this);
    edWachtwoord->setObjectName(QStringLiteral("edWachtwoord"));
    edWachtwoord->setEchoMode(QLineEdit::Password);
    cbxAnoniem = new QCheckBox(this);
    cbxAnoniem->setObjectName(QStringLiteral("cbxAnoniem"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    lbOperator->setBuddy(edOperator);
    lbWachtwoord->setBuddy(edWachtwoord);
    grid->addWidget(lbOperator, 0, 0);
    grid->addWidget(edOperator, 0, 1);
    grid->addWidget(lbWachtwoord, 1, 0);
    grid->addWidget(edWachtwoord, 1, 1);
    grid->addWidget(cbxAnoniem, 2, 1);
    grid->addWidget(btOK, 3, 1);
    setTabOrder(edOperator, edWachtwoord);
    setTabOrder(edWachtwoord, cbxAnoniem);
    setTabOrder(cbxAnoniem, btOK);
    // With this filter, Enter in either edit moves the focus on instead of pressing the default OK
    // button.
    for (QLineEdit *e : {edOperator, edWachtwoord})
        e->installEventFilter(this);
    connect(btOK, &QPushButton::clicked, this, &TfrmOperator::btOKClick);
    connect(cbxAnoniem, &QCheckBox::toggled, this, &TfrmOperator::cbxAnoniemClick);
    // Named from the start, so that a reader finds the fields however the dialog comes up.
    SetCaptions();
}

void TfrmOperator::SetCaptions()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(TextNr::kLogIn));
    lbOperator->setText(taal.TaalTekst(TextNr::kOperator));
    lbWachtwoord->setText(taal.TaalTekst(TextNr::kPassword));
    cbxAnoniem->setText(taal.TaalTekst(TextNr::kAnonymousLogin));
    edOperator->setAccessibleName(lbOperator->text());
    edWachtwoord->setAccessibleName(lbWachtwoord->text());
}

int TfrmOperator::ShowModal()
{
    // A second call while the dialog is already up returns Rejected at once instead of starting
    // another modal loop.
    if (m_showing)
        return QDialog::Rejected;
    // When a first administrator was made and logged in, the login dialog is not shown at all.
    if (OfferFirstAdministrator())
        return QDialog::Accepted;
    m_showing = true;
    SetCaptions();
    FormActivate();
    const int result = Dialogs::Instance().Exec(this);
    m_showing = false;
    return result;
}

bool TfrmOperator::OfferFirstAdministrator()
{
    // administrator starts true, so the offer is made only when the read succeeded and found no
    // accounts administrator.
    bool administrator = true;
    // A table that cannot be read now is told; the plain login follows, and the offer comes again at
    // the next login.
    if (!FormGuard::Run(m_dm, this,
                        [&] { administrator = OperatorAccounts::HasAccountsAdministrator(m_dm.Database()); }) ||
        administrator)
        return false;
    const TDlgButton answer =
        MessageDlg(m_dm.Taal().TaalTekst(TextNr::kFirstAdminQuestion), m_dm.Taal().TaalTekst(TextNr::kMessageTitle),
                   TDlgButtons::YesNo, TDlgButton::Yes, TDlgIcon::Question);
    if (answer != TDlgButton::Yes)
        return false;
    TfrmFirstAdmin form(m_dm, this);
    // A cancelled form, or a CreatedNumber of 0 meaning no account was made, falls back to the
    // plain login.
    if (Dialogs::Instance().Exec(&form) != QDialog::Accepted || form.CreatedNumber() == 0)
        return false;
    LogIn(form.CreatedNumber(), form.CreatedName());
    return true;
}

void TfrmOperator::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfrmOperator::FormActivate()
{
    edOperator->clear();
    edWachtwoord->clear();
    // When anonymous is checked the edits are disabled and cannot take the focus, so the check box
    // gets it.
    if (edOperator->isEnabled())
        edOperator->setFocus();
    else
        cbxAnoniem->setFocus();
}

void TfrmOperator::cbxAnoniemClick()
{
    const bool anonymous = cbxAnoniem->isChecked();
    for (QLineEdit *e : {edOperator, edWachtwoord}) {
        e->setEnabled(!anonymous);
        QPalette p = e->palette();
        // Disabled edits get a grey background; enabled ones get the dialog's own Base colour
        // back.
        p.setColor(QPalette::Base, anonymous ? QColor(192, 192, 192) : palette().color(QPalette::Base));
        e->setPalette(p);
    }
}

void TfrmOperator::Refuse(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmOperator::LogIn(int number, const QString &name)
{
    // The number is set first, so it is already in place when NieuweOperator takes up the new
    // operator.
    m_menu.SetOperatorNumber(number);
    m_menu.NieuweOperator(name);
}

void TfrmOperator::btOKClick()
{
    const bool anonymous = cbxAnoniem->isChecked();
    // An anonymous login uses the account name from OperatorAccounts with an empty password;
    // whatever was typed is ignored.
    const QString name = anonymous ? OperatorAccounts::Anonymous() : edOperator->text();
    const QString password = anonymous ? QString() : edWachtwoord->text();
    // A name of only spaces is refused before the database is asked.
    if (name.trimmed().isEmpty()) {
        Refuse(TextNr::kEnterOperatorName);
        return;
    }
    TOperatorLogin login;
    // A table that cannot be read now is said as such; the dialog stays for the next try.
    if (!FormGuard::Run(m_dm, this, [&] { login = OperatorAccounts::CheckLogin(m_dm.Database(), name, password); }))
        return;
    if (!login.loggedIn) {
        Refuse(TextNr::kOperatorRefused);
        return;
    }
    LogIn(login.number, name);
    // reject does nothing, so accept after a checked login is how the dialog normally ends.
    accept();
}

void TfrmOperator::keyPressEvent(QKeyEvent *event)
{
    // No Escape: the way out without an account is the anonymous login.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TfrmOperator::reject()
{
    // Closing without a login is not possible; the window has no close button either.
}

bool TfrmOperator::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in an edit moves on to the next control, as the operators are used to.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true stops the key here, so the default button never sees it.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace KuvBedien
