/*
 * Asks for the first administrator's name and for a password typed twice. On OK it checks them,
 * creates the operator with every right inside the form guard and closes, keeping the new number
 * and name for the caller. Any refusal is shown as a warning, and the dialog stays open.
 */
#include "FirstAdmin.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "OperatorAccounts.h"
#include "dialogs/Dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace { } // namespace

TfrmFirstAdmin::TfrmFirstAdmin(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmFirstAdmin"));
    TTaal &taal = dm.Taal();
    setWindowTitle(taal.TaalTekst(TextNr::kFirstAdminCaption));
    auto *form = new QFormLayout(this);
    edNaam = new QLineEdit(this);
    edNaam->setObjectName(QStringLiteral("edNaam"));
    // Names longer than 20 characters cannot be typed.
    edNaam->setMaxLength(20);
    edWachtwoord = new QLineEdit(this);
    edWachtwoord->setObjectName(QStringLiteral("edWachtwoord"));
    edHerhaal = new QLineEdit(this);
    edHerhaal->setObjectName(QStringLiteral("edHerhaal"));
    for (QLineEdit *e : {edWachtwoord, edHerhaal})
        e->setEchoMode(QLineEdit::Password);
    form->addRow(taal.TaalTekst(TextNr::kOperatorName), edNaam);
    form->addRow(taal.TaalTekst(TextNr::kNewPassword), edWachtwoord);
    form->addRow(taal.TaalTekst(TextNr::kRepeatPassword), edHerhaal);
    btOK = new QPushButton(taal.TaalTekst(TextNr::kOk), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btAnnuleren = new QPushButton(taal.TaalTekst(TextNr::kCancelButton), this);
    btAnnuleren->setObjectName(QStringLiteral("btAnnuleren"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btOK);
    buttons->addWidget(btAnnuleren);
    form->addRow(buttons);
    for (QLineEdit *e : {edNaam, edWachtwoord, edHerhaal})
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(e)))
            e->setAccessibleName(label->text());
    connect(btOK, &QPushButton::clicked, this, &TfrmFirstAdmin::btOKClick);
    connect(btAnnuleren, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFirstAdmin::Say(const QString &text)
{
    MessageDlg(text, m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmFirstAdmin::btOKClick()
{
    const QString name = edNaam->text().trimmed();
    // The name is trimmed first. An empty name is refused, and so is the name
    // OperatorAccounts::Anonymous returns, with the same text.
    if (name.isEmpty() || name == OperatorAccounts::Anonymous()) {
        Say(m_dm.Taal().TaalTekst(TextNr::kOperatorNameEmpty));
        return;
    }
    // An empty password is refused, as are two passwords that differ.
    if (edWachtwoord->text().isEmpty() || edWachtwoord->text() != edHerhaal->text()) {
        Say(m_dm.Taal().TaalTekst(TextNr::kPasswordsDiffer));
        return;
    }
    bool taken = false;
    const bool made = FormGuard::Run(m_dm, this, [&] {
        try {
            m_number =
                OperatorAccounts::CreateOperator(m_dm.Database(), name, edWachtwoord->text(), OperatorRights::kAll);
        } catch (const EDBEngineError &e) {
            if (e.errorCode() != DbErr::keyViolation)
                throw;
            // Another operator has the name: said below, the dialog stays for another name.
            taken = true;
        }
    });
    if (taken)
        Say(m_dm.Taal().TaalTekst(TextNr::kOperatorExists));
    // Either failure keeps the dialog open with the typed values, so the operator can try again.
    if (!made || taken)
        return;
    m_name = name;
    // m_number and m_name are set only on this path, and the password fields are emptied before
    // the dialog closes.
    edWachtwoord->clear();
    edHerhaal->clear();
    accept();
}
