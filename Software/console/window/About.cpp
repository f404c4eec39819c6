/*
 * Builds the About dialog with the program's version and buttons for OK and system information.
 * The system information form is a modal child that exists only while it is open, and m_sysInfo
 * points to it just for that time. CloseForIdleLogout relies on that pointer to close the child
 * before the box itself.
 */
#include "About.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FrmSysInf.h"
#include "KUV_DM.h"
#include "dialogs/Dialogs.h"
#include "widgets/Versie.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAboutTextTitle = 1148;
constexpr int kAboutTextSysInfo = 12;

} // namespace

TAboutBox::TAboutBox(TdmKuv &dm, const QString &helpFile, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_helpFile(helpFile)
{
    setObjectName(QStringLiteral("AboutBox"));
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kAboutTextTitle));
    ProgramIcon = new QLabel(QStringLiteral("KUV"), this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setStyleSheet(QStringLiteral("font-size: 28pt; font-weight: bold; color: #1f4e79;"));
    Version = new QLabel(taal.TaalTekst(TextNr::kProgramVersion) + QLatin1Char(' ') + VersionText(), this);
    Version->setObjectName(QStringLiteral("Version"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    btnSysInfo = new QPushButton(taal.TaalTekst(kAboutTextSysInfo), this);
    btnSysInfo->setObjectName(QStringLiteral("btnSysInfo"));
    connect(btnSysInfo, &QPushButton::clicked, this, &TAboutBox::btnSysInfoClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSysInfo);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgramIcon);
    layout->addWidget(Version);
    layout->addLayout(buttons);
}

void TAboutBox::btnSysInfoClick()
{
    // The form lives on the stack, so m_sysInfo is reset after Exec returns; otherwise
    // CloseForIdleLogout would reach a destroyed form.
    TfrmSysInfo form(m_dm, m_helpFile, this);
    m_sysInfo = &form;
    // The form fills its lines before it is shown modally.
    form.FormShow();
    Dialogs::Instance().Exec(&form);
    m_sysInfo = nullptr;
}

TfrmSysInfo *TAboutBox::SysInfo() const { return m_sysInfo; }

bool TAboutBox::CloseForIdleLogout()
{
    // The nested form is closed first so it does not outlive the box. The box then always rejects
    // and reports that it closed.
    if (m_sysInfo)
        m_sysInfo->CloseForIdleLogout();
    reject();
    return true;
}
