/*
 * Builds a dialog with two radio buttons for the current alarm or all alarms, plus OK and Cancel.
 * Its texts come from the language table at construction, and the current alarm is preselected. OK
 * closes the dialog with 1 plus the selected index, and Cancel with -1. ShowModal runs it through
 * the Dialogs service and turns any other close result into Cancelled.
 */
#include "ResetAlarm.h"

#include "Taal.h"
#include "TextNumbers.h"
#include "dialogs/Dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The texts of the language table only this unit shows.
constexpr int kResetAlarmTextCaption = 444;
constexpr int kResetAlarmTextCurrent = 445;
constexpr int kResetAlarmTextAll = 446;
} // namespace

TfrmResetAlarm::TfrmResetAlarm(QWidget *parent) : QDialog(parent)
{
    // CustomizeWindowHint with only WindowTitleHint gives a title bar with no close, minimize or
    // maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QVBoxLayout(this);
    rdgrpSelectReset = new QGroupBox(this);
    auto *items = new QVBoxLayout(rdgrpSelectReset);
    rbCurrent = new QRadioButton(rdgrpSelectReset);
    rbAll = new QRadioButton(rdgrpSelectReset);
    items->addWidget(rbCurrent);
    items->addWidget(rbAll);
    layout->addWidget(rdgrpSelectReset);
    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnOk->setAutoDefault(false);
    // Cancel is the default button, so Enter cancels rather than resets.
    btnCancel->setDefault(true);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmResetAlarm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmResetAlarm::btnCancelClick);
    FormCreate();
}

void TfrmResetAlarm::FormCreate()
{
    setWindowTitle(TaalTekst(kResetAlarmTextCaption));
    rbCurrent->setText(TaalTekst(kResetAlarmTextCurrent));
    rbAll->setText(TaalTekst(kResetAlarmTextAll));
    btnOk->setText(TaalTekst(TextNr::kOk));
    btnCancel->setText(TaalTekst(TextNr::kCancel));
    SelectItem(0);
}

int TfrmResetAlarm::SelectedItem() const { return rbAll->isChecked() ? 1 : 0; }

void TfrmResetAlarm::SelectItem(int item) { (item == 1 ? rbAll : rbCurrent)->setChecked(true); }

// Current alarm: 1 + 0 = 1 (ResetCurrent). All alarms: 1 + 1 = 2 (ResetAll).
void TfrmResetAlarm::btnOkClick() { done(1 + SelectedItem()); }

void TfrmResetAlarm::btnCancelClick() { done(Cancelled); }

int TfrmResetAlarm::ShowModal()
{
    const int result = Dialogs::Instance().Exec(this);
    // A dialog closed any other way (no one to answer) cancels.
    return result == ResetCurrent || result == ResetAll ? result : Cancelled;
}
