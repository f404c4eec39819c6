/*
 * Runs the dialog that makes a new location from the one the caller passes, under a new four-digit
 * code and a name. On show it proposes a free code, starting from the code of the last location by
 * name; the code field pads itself to four digits when it is left. Copy needs both fields, asks
 * TLocationCopy whether the code is free, and then copies. If the source row is gone the dialog is
 * rejected; any other failure clears the code and proposes a new one; on success the code is kept
 * for Result() and the dialog is accepted. Each database step runs in FormGuard::Run, and a false
 * result from it is taken as the step not done.
 */
#include "kopiefrm.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "LocationCopy.h"
#include "LocationEdits.h"
#include "dialogs/Dialogs.h"
#include "widgets/ChildSignals.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr int kKopieTextCaption = 155;
constexpr int kKopieTextSource = 156;
constexpr int kKopieTextNew = 157;
constexpr int kKopieTextCancel = 28;
constexpr int kKopieNameLength = 20;
constexpr int kKopieCodeDigits = 4;

// Pads with zeros on the left, so "7" becomes "0007"; a text that already has four characters is
// left as it is.
QString FourDigits(const QString &code) { return code.rightJustified(kKopieCodeDigits, u'0'); }

} // namespace

TKopieLok::TKopieLok(TdmKuv &dm, const TKeyedRow<Tbl::Lokatie> &source, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_source(source)
{
    setObjectName(QStringLiteral("KopieLok"));
    // Only a title bar, with no system buttons, so the dialog ends through Copy or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Build();
}

TKopieLok::~TKopieLok() { DisconnectChildSignals(this); }

void TKopieLok::Build()
{
    TTaal &taal = m_dm.Taal();
    lblBron = new QLabel(this);
    lblBron->setObjectName(QStringLiteral("lblBron"));
    edLokcode = new QLineEdit(this);
    edLokcode->setObjectName(QStringLiteral("edLokcode"));
    edLokcode->setMaxLength(kKopieCodeDigits);
    // With the four-character limit, the field takes only zero to four digits, so toInt in
    // btnKopieerClick always reads digits.
    edLokcode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), edLokcode));
    edLokcode->setAccessibleName(taal.TaalTekst(kKopieTextNew) + QStringLiteral(": ") + taal.TaalTekst(TextNr::kCode));
    // editingFinished comes on Return or when the field loses focus, and edLokcodeExit then pads
    // what was typed.
    connect(edLokcode, &QLineEdit::editingFinished, this, &TKopieLok::edLokcodeExit);
    edNieuweLok = new QLineEdit(this);
    edNieuweLok->setObjectName(QStringLiteral("edNieuweLok"));
    edNieuweLok->setMaxLength(kKopieNameLength);
    edNieuweLok->setAccessibleName(taal.TaalTekst(kKopieTextNew) + QStringLiteral(": ") +
                                   taal.TaalTekst(TextNr::kName));
    btnKopieer = new QPushButton(taal.TaalTekst(TextNr::kCopy), this);
    btnKopieer->setObjectName(QStringLiteral("btnKopieer"));
    // Return in either field presses Copy.
    btnKopieer->setDefault(true);
    connect(btnKopieer, &QPushButton::clicked, this, &TKopieLok::btnKopieerClick);
    btnAnnuleer = new QPushButton(taal.TaalTekst(kKopieTextCancel), this);
    btnAnnuleer->setObjectName(QStringLiteral("btnAnnuleer"));
    connect(btnAnnuleer, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(taal.TaalTekst(kKopieTextSource), lblBron);
    auto *newRow = new QHBoxLayout;
    newRow->addWidget(edLokcode);
    newRow->addWidget(edNieuweLok);
    form->addRow(taal.TaalTekst(kKopieTextNew), newRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnKopieer);
    buttons->addWidget(btnAnnuleer);
    auto *top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    top->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(edLokcode, edNieuweLok);
    setTabOrder(edNieuweLok, btnKopieer);
    setTabOrder(btnKopieer, btnAnnuleer);
}

void TKopieLok::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TKopieLok::FormShow()
{
    setWindowTitle(m_dm.Taal().TaalTekst(kKopieTextCaption));
    lblBron->setText(m_source.Text(Tbl::Lokatie::Naam));
    edLokcode->setFocus();
    FormGuard::Run(m_dm, this, [&] {
        // The code after the last location by name, the first free one from there.
        const auto byName = TLocationEdits::LocationsByName(m_dm.Database());
        // With no locations at all, the proposal starts from 0.
        const int last = byName.empty() ? 0 : byName.back().Int(Tbl::Lokatie::Lokatiecode);
        // The proposed number is shown padded, for example 25 as "0025".
        edLokcode->setText(FourDigits(QString::number(TLocationCopy::ProposeCode(m_dm.Database(), last))));
    });
}

void TKopieLok::Say(int text) { Say(m_dm.Taal().TaalTekst(text)); }

void TKopieLok::Say(const QString &text)
{
    MessageDlg(text, m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
}

void TKopieLok::edLokcodeExit()
{
    const QString code = edLokcode->text().trimmed();
    // An empty code is refused with a message, and focus goes back so the field is filled before
    // the operator goes on.
    if (code.isEmpty()) {
        Say(TextNr::kEnterCodeAndName);
        edLokcode->setFocus();
        return;
    }
    // The trimmed text is padded, so "42" is shown as "0042".
    edLokcode->setText(FourDigits(code));
}

void TKopieLok::btnKopieerClick()
{
    const QString name = edNieuweLok->text();
    const QString codeText = edLokcode->text().trimmed();
    // Only the trimmed name is checked, but the name is stored as typed. Focus goes to the name
    // when the name is missing, and to the code otherwise.
    if (name.trimmed().isEmpty() || codeText.isEmpty()) {
        Say(TextNr::kEnterCodeAndName);
        (name.trimmed().isEmpty() ? edNieuweLok : edLokcode)->setFocus();
        return;
    }
    const int code = codeText.toInt();
    bool free = false;
    // If the check itself fails, the guard has already reported it and the fields stay as they
    // are.
    if (!FormGuard::Run(m_dm, this, [&] { free = TLocationCopy::CodeFree(m_dm.Database(), code); }))
        return;
    if (!free) {
        Say(TextNr::kCodeTaken);
        edLokcode->setFocus();
        return;
    }
    bool sourceGone = false;
    const bool copied = FormGuard::Run(m_dm, this, [&] {
        try {
            TLocationCopy::Copy(m_dm.Database(), m_source, code, name);
        } catch (const ERowGone &) {
            // The exception is only noted here and thrown on, so the guard still reports it and
            // Run returns false.
            sourceGone = true;
            throw;
        }
    });
    if (sourceGone) {
        // Nothing is left to copy from: the locations form shows what is there now.
        reject();
        return;
    }
    if (!copied) {
        // The guard told why; nothing of the copy was written, and it can be done again.
        edLokcode->clear();
        // FormShow reads the locations again, proposes a new free code and puts focus on the code
        // field.
        FormShow();
        return;
    }
    edLokcode->clear();
    edNieuweLok->clear();
    // Set before accept, so the caller reads the new code from Result() once the modal show
    // returns.
    m_result = code;
    accept();
}
