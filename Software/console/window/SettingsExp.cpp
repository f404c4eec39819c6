/*
 * Lets the operator export the installation's settings to a CSV file. Three boxes, all checked at
 * first, choose which sections are written. OK first checks the operator's rights, then asks for a
 * file and writes the chosen sections inside FormGuard::Run. The dialog closes on success or when
 * the file choice is cancelled, and stays open after a failed write. Cancel and an idle logout
 * both reject the dialog.
 */
#include "SettingsExp.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "Export.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "SettingsExport.h"
#include "dialogs/Dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSettingsExpTextCaption = 326;
constexpr int kSettingsExpTextAlarm = 327;
constexpr int kSettingsExpTextServ = 328;
constexpr int kSettingsExpTextMeld = 347;

} // namespace

TfrmSettingsExport::TfrmSettingsExport(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmSettingsExport"));
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kSettingsExpTextCaption));
    // Each box takes its caption from the language texts and a fixed object name, and starts
    // checked, so by default every section is exported.
    auto box = [this, &taal](QCheckBox *&member, const char *name, int text) {
        member = new QCheckBox(taal.TaalTekst(text), this);
        member->setObjectName(QString::fromLatin1(name));
        member->setChecked(true);
    };
    box(cbAlarm, "cbAlarm", kSettingsExpTextAlarm);
    box(cbServ, "cbServ", kSettingsExpTextServ);
    box(cbMeld, "cbMeld", kSettingsExpTextMeld);
    // The OK caption is the same in every language; Cancel takes its text from the language texts.
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSettingsExport::btnOKClick);
    btnAnnuleer = new QPushButton(taal.TaalTekst(TextNr::kCancelButton), this);
    btnAnnuleer->setObjectName(QStringLiteral("btnAnnuleer"));
    connect(btnAnnuleer, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAnnuleer);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbAlarm);
    layout->addWidget(cbServ);
    layout->addWidget(cbMeld);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmSettingsExport::btnOKClick()
{
    // The file holds servicemen's addresses and numbers: only for an operator who may see them.
    if (!SettingsExport::Allowed(m_dm.Operator().rights)) {
        reject();
        return;
    }
    bool written = false;
    // written stays false unless the guarded export reports that it finished, so nothing else
    // closes the window here.
    FormGuard::Run(m_dm, this, [this, &written] { written = ExportToChosenFile(); });
    // A failure was told; the window stays, so that the operator may choose another file or place.
    if (written)
        accept();
}

bool TfrmSettingsExport::ExportToChosenFile()
{
    TTaal &taal = m_dm.Taal();
    const QString fileName =
        WithDefaultExtension(Dialogs::Instance().SaveFileName(this, windowTitle(), QString(),
                                                              FileFilter(taal.TaalTekst(TextNr::kCsvFilter))),
                             QStringLiteral("CSV"));
    // A cancelled file choice counts as done, which closes the dialog as the header describes.
    if (fileName.isEmpty())
        return true;
    // An unchecked box leaves its section out of the file.
    SettingsExport::TSections sections;
    sections.alarms = cbAlarm->isChecked();
    sections.servicemen = cbServ->isChecked();
    sections.channels = cbMeld->isChecked();
    QString error;
    if (SettingsExport::Write(taal, m_dm.Database(), sections, fileName, &error))
        return true;
    // The message for the operator names the file; the second text adds the writer's own error.
    FormGuard::Tell(m_dm, this, taal.ExportFailed(fileName),
                    QStringLiteral("Settings export to ") + fileName + QStringLiteral(": ") + error);
    return false;
}

bool TfrmSettingsExport::CloseForIdleLogout()
{
    // An idle logout always closes the dialog as cancelled and reports it as closed.
    reject();
    return true;
}
