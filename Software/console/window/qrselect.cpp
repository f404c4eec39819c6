/*
 * Builds and fills the printer dialog, then turns its fields into a TPrinterChoice. The
 * constructor lays out the widgets and calls FormShow, which sets every caption from the language
 * texts and loads the printer list, the present printer, one copy and the full page range from the
 * report printer. Picking a printer in the list only wakes that printer's driver and switches
 * back, so the printer object keeps its printer. Execute returns the fields' values only when the
 * dialog closes with OK.
 */
#include "qrselect.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "dialogs/Dialogs.h"
#include "report/QRPrinter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Text numbers passed to TaalTekst for this dialog's own captions; the shared captions come from
// TextNr.
constexpr int kSelectTextTitle = 1147;
constexpr int kPrinterTextPrinter = 566;
constexpr int kPrinterTextRange = 567;
constexpr int kPrinterTextAllPages = 568;
constexpr int kPrinterTextCopiesBox = 571;
constexpr int kPrinterTextNumberOfCopies = 570;
constexpr int kMaxCopies = 99;

// QString::toInt gives 0 for an empty field and for a digit string too long for an int, so such a
// field reads as page 0.
int Number(const QLineEdit *edit) { return edit->text().toInt(); }

} // namespace

TfrmSelectPrinter::TfrmSelectPrinter(TdmKuv &dm, TQRPrinter &printer, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_printer(printer)
{
    setObjectName(QStringLiteral("frmSelectPrinter"));
    setWindowTitle(m_dm.Taal().TaalTekst(kSelectTextTitle));
    Build();
    // FormShow needs the widgets that Build has just made.
    FormShow();
}

void TfrmSelectPrinter::Build()
{
    lblPrinter = new QLabel(this);
    cbPrinter = new QComboBox(this);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    lblPrinter->setBuddy(cbPrinter);
    // The printer's driver is woken here: a driver that fails is told, it never leaves the slot.
    connect(cbPrinter, &QComboBox::activated, this,
            [this](int index) { FormGuard::Run(m_dm, this, [&] { cbPrinterChange(index); }); });

    gbRange = new QGroupBox(this);
    rbAll = new QRadioButton(gbRange);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbPages = new QRadioButton(gbRange);
    rbPages->setObjectName(QStringLiteral("rbPages"));
    lblFrom = new QLabel(gbRange);
    edFrom = new QLineEdit(gbRange);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    lblFrom->setBuddy(edFrom);
    lblTo = new QLabel(gbRange);
    edTo = new QLineEdit(gbRange);
    edTo->setObjectName(QStringLiteral("edTo"));
    lblTo->setBuddy(edTo);
    // Runs on every change, typing and setText alike, so a field never keeps anything but digits.
    for (QLineEdit *edit : {edFrom, edTo})
        connect(edit, &QLineEdit::textChanged, this, [edit] { DigitsOnly(edit); });
    connect(rbAll, &QRadioButton::toggled, this, &TfrmSelectPrinter::RangeChanged);
    connect(rbPages, &QRadioButton::toggled, this, &TfrmSelectPrinter::RangeChanged);
    auto *range = new QGridLayout(gbRange);
    range->addWidget(rbAll, 0, 0, 1, 4);
    range->addWidget(rbPages, 1, 0);
    range->addWidget(lblFrom, 1, 1);
    range->addWidget(edFrom, 1, 2);
    range->addWidget(lblTo, 1, 3);
    range->addWidget(edTo, 1, 4);

    gbCopies = new QGroupBox(this);
    lblCopies = new QLabel(gbCopies);
    seCopies = new QSpinBox(gbCopies);
    seCopies->setObjectName(QStringLiteral("seCopies"));
    seCopies->setRange(1, kMaxCopies);
    lblCopies->setBuddy(seCopies);
    auto *copies = new QHBoxLayout(gbCopies);
    copies->addWidget(lblCopies);
    copies->addWidget(seCopies);

    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(lblPrinter);
    top->addWidget(cbPrinter, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gbRange);
    layout->addWidget(gbCopies);
    layout->addLayout(buttons);
}

void TfrmSelectPrinter::FormShow()
{
    TTaal &taal = m_dm.Taal();
    lblPrinter->setText(taal.TaalTekst(kPrinterTextPrinter));
    btnOK->setText(taal.TaalTekst(TextNr::kOk));
    btnCancel->setText(taal.TaalTekst(TextNr::kCancel));
    gbRange->setTitle(taal.TaalTekst(kPrinterTextRange));
    rbAll->setText(taal.TaalTekst(kPrinterTextAllPages));
    rbPages->setText(taal.TaalTekst(TextNr::kPages));
    lblFrom->setText(taal.TaalTekst(TextNr::kFrom));
    lblTo->setText(taal.TaalTekst(TextNr::kTo));
    gbCopies->setTitle(taal.TaalTekst(kPrinterTextCopiesBox));
    lblCopies->setText(taal.TaalTekst(kPrinterTextNumberOfCopies));

    // Clearing first lets FormShow run again without doubling the list; the entries keep the
    // printer list's order, so an entry's index is the printer index.
    cbPrinter->clear();
    cbPrinter->addItems(m_printer.Printers().Names());
    cbPrinter->setCurrentIndex(m_printer.PrinterIndex());
    seCopies->setValue(1);
    // Replaces the caption set above: with 12 pages it reads the all text, 12 and the pages text,
    // joined by spaces.
    const QString count = QString::number(m_printer.PageCount());
    rbAll->setText(taal.TaalTekst(TextNr::kAll) + QLatin1Char(' ') + count + QLatin1Char(' ') +
                   taal.TaalTekst(TextNr::kPages));
    rbAll->setChecked(true);
    // The page fields start at 1 and the last page, so switching to a range prints everything
    // until they are edited.
    edFrom->setText(QStringLiteral("1"));
    edTo->setText(count);
    // Called directly because setChecked only emits toggled when the state changes, for example
    // when FormShow runs with All already checked.
    RangeChanged();
}

void TfrmSelectPrinter::RangeChanged()
{
    // toggled fires for both radio buttons, so this runs twice on each switch.
    edFrom->setEnabled(rbPages->isChecked());
    edTo->setEnabled(rbPages->isChecked());
}

// Any non-digit empties the whole field, not just that character: a pasted 3a becomes empty, while
// 12 stays.
void TfrmSelectPrinter::DigitsOnly(QLineEdit *edit)
{
    const QString text = edit->text();
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            edit->clear();
            return;
        }
}

// Selecting a printer wakes its driver's copies setting, as the printer object does when it is
// switched to that printer; the present printer stays chosen until OK.
void TfrmSelectPrinter::cbPrinterChange(int index)
{
    const int present = m_printer.PrinterIndex();
    m_printer.SetPrinterIndex(index);
    if (TQRPrintDevice *device = m_printer.Device()) {
        const int copies = device->Copies();
        // Writing 2 and then the value read back puts a change through the driver yet leaves its
        // copy count as it was.
        device->SetCopies(2);
        device->SetCopies(copies);
    }
    // Switching back keeps the printer object on its present printer; only the combo box holds the
    // new pick.
    m_printer.SetPrinterIndex(present);
}

TPrinterChoice TfrmSelectPrinter::Choice() const
{
    TPrinterChoice choice;
    choice.printerIndex = cbPrinter->currentIndex();
    choice.copies = seCopies->value();
    // With All checked, from and to stay 0; the page fields are passed as typed, with no
    // comparison to the page count or to each other.
    if (rbPages->isChecked()) {
        choice.from = Number(edFrom);
        choice.to = Number(edTo);
    }
    return choice;
}

std::optional<TPrinterChoice> TfrmSelectPrinter::Execute()
{
    // Anything but Accepted, closing the window included, yields no choice.
    if (Dialogs::Instance().Exec(this) != QDialog::Accepted)
        return std::nullopt;
    return Choice();
}
