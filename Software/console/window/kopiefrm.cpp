#include "kopiefrm.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "dialogs/Dialogs.h"
#include "tablestore/TWriteTransaction.h"
#include "widgets/ChildSignals.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

constexpr int kKopieTextCaption = 155;
constexpr int kKopieTextSource = 156;
constexpr int kKopieTextNew = 157;
constexpr int kKopieTextName = 23;
constexpr int kKopieTextCode = 496;
constexpr int kKopieTextCopy = 56;
constexpr int kKopieTextCancel = 28;
constexpr int kKopieTextCodeTaken = 196;
constexpr int kKopieTextEmpty = 197;
constexpr int kKopieTextCopyFailed = 232;
constexpr int kKopieTextMessageCaption = 233;
constexpr int kKopieNameLength = 20;
constexpr int kKopieCodeDigits = 4;

constexpr TTableField<Tbl::Lokatie> kLocationFields[] = {Tbl::Lokatie::Adres,         Tbl::Lokatie::Plaats,
                                                         Tbl::Lokatie::TelNumLokatie, Tbl::Lokatie::TelNumMelder,
                                                         Tbl::Lokatie::TypeMelder,    Tbl::Lokatie::Memo};

// What a copied alarm takes over; the disabling, local output, delay and floor-plan fields stay
// empty until the repair step gives them their defaults.
// The alarm code comes first: the copy finds its row by it.
constexpr TTableField<Tbl::Alarm> kAlarmFields[] = {
    Tbl::Alarm::Alarmcode,    Tbl::Alarm::Omschrijving, Tbl::Alarm::AlarmType,          Tbl::Alarm::Operatormelding,
    Tbl::Alarm::LokaalAlarm,  Tbl::Alarm::Oproep,       Tbl::Alarm::ServicegroepNummer, Tbl::Alarm::AantalMensen,
    Tbl::Alarm::status_tonen, Tbl::Alarm::status_rust,  Tbl::Alarm::status_verwijder,   Tbl::Alarm::rustmelding,
    Tbl::Alarm::mail_id};

QString FourDigits(const QString &code) { return code.rightJustified(kKopieCodeDigits, u'0'); }

} // namespace

TKopieLok::TKopieLok(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("KopieLok"));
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
    edLokcode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), edLokcode));
    edLokcode->setAccessibleName(taal.TaalTekst(kKopieTextNew) + QStringLiteral(": ") + taal.TaalTekst(kKopieTextCode));
    connect(edLokcode, &QLineEdit::editingFinished, this, &TKopieLok::edLokcodeExit);
    edNieuweLok = new QLineEdit(this);
    edNieuweLok->setObjectName(QStringLiteral("edNieuweLok"));
    edNieuweLok->setMaxLength(kKopieNameLength);
    edNieuweLok->setAccessibleName(taal.TaalTekst(kKopieTextNew) + QStringLiteral(": ") +
                                   taal.TaalTekst(kKopieTextName));
    btnKopieer = new QPushButton(taal.TaalTekst(kKopieTextCopy), this);
    btnKopieer->setObjectName(QStringLiteral("btnKopieer"));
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

int TKopieLok::ProposeCode(TTableOf<Tbl::Lokatie> &locations, int start)
{
    int code = start;
    int wraps = 0;
    while (wraps < 2) {
        code = code >= kMaxCode ? 1 : code + 1;
        if (code == 1)
            ++wraps;
        if (!locations.locate(Tbl::Lokatie::Lokatiecode.Name(), {code}))
            return code;
    }
    return code;
}

void TKopieLok::FormShow()
{
    auto &lokatie = *m_dm.tblLokatie;
    const TTable::Bookmark source = lokatie.bookmark();
    lblBron->setText(lokatie.fieldByName(Tbl::Lokatie::Naam).asString());
    lokatie.last();
    m_dm.tblKopieLokatie->open();
    const int proposal = ProposeCode(*m_dm.tblKopieLokatie, lokatie.fieldByName(Tbl::Lokatie::Lokatiecode).asInteger());
    lokatie.gotoBookmark(source);
    edLokcode->setText(FourDigits(QString::number(proposal)));
    edLokcode->setFocus();
    setWindowTitle(m_dm.Taal().TaalTekst(kKopieTextCaption));
}

void TKopieLok::Say(int text) { Say(m_dm.Taal().TaalTekst(text)); }

void TKopieLok::Say(const QString &text)
{
    MessageDlg(text, m_dm.Taal().TaalTekst(kKopieTextMessageCaption), TDlgButtons::OK, TDlgButton::OK,
               TDlgIcon::Warning);
}

void TKopieLok::edLokcodeExit()
{
    const QString code = edLokcode->text().trimmed();
    if (code.isEmpty()) {
        Say(kKopieTextEmpty);
        edLokcode->setFocus();
        return;
    }
    edLokcode->setText(FourDigits(code));
}

bool TKopieLok::CodeTaken(int code) { return m_dm.tblKopieLokatie->locate(Tbl::Lokatie::Lokatiecode.Name(), {code}); }

void TKopieLok::btnKopieerClick()
{
    const QString name = edNieuweLok->text();
    const QString codeText = edLokcode->text().trimmed();
    if (name.trimmed().isEmpty() || codeText.isEmpty()) {
        Say(kKopieTextEmpty);
        (name.trimmed().isEmpty() ? edNieuweLok : edLokcode)->setFocus();
        return;
    }
    const int code = codeText.toInt();
    m_dm.tblKopieLokatie->open();
    if (code < 1 || code > kMaxCode || CodeTaken(code)) {
        Say(kKopieTextCodeTaken);
        edLokcode->setFocus();
        return;
    }
    try {
        Copy(m_dm.tblLokatie->fieldByName(Tbl::Lokatie::Lokatiecode).asInteger(), code, name);
    } catch (const std::exception &e) {
        m_dm.WriteConsoleLog(
            QStringLiteral("Copy of a location to %1 failed: %2").arg(code).arg(QString::fromUtf8(e.what())));
        Say(m_dm.Taal().TaalTekst(kKopieTextCodeTaken) + m_dm.Taal().TaalTekst(kKopieTextCopyFailed));
        edLokcode->clear();
        FormShow();
        return;
    }
    edLokcode->clear();
    edNieuweLok->clear();
    m_result = code;
    accept();
}

std::vector<QVariantList> TKopieLok::SourceAlarms(int source)
{
    auto &alarms = *m_dm.tblKopieAlarm;
    std::vector<QVariantList> rows;
    if (!alarms.findKey({source}))
        return rows;
    for (; !alarms.eof() && alarms.fieldByName(Tbl::Alarm::Lokatiecode).asInteger() == source; alarms.next()) {
        QVariantList row;
        for (const TTableField<Tbl::Alarm> &field : kAlarmFields)
            row.append(alarms.value(field));
        rows.push_back(row);
    }
    return rows;
}

void TKopieLok::Copy(int source, int code, const QString &name)
{
    auto &lokatie = *m_dm.tblLokatie;
    auto &kopieLokatie = *m_dm.tblKopieLokatie;
    auto &kopieAlarm = *m_dm.tblKopieAlarm;
    kopieAlarm.open();
    kopieLokatie.open();
    // The new location comes with all its alarms or not at all, also when the program stops half
    // way; and one short write holds up the engine once, where a commit per row would make it wait
    // for the database again and again.
    TWriteTransaction transaction(m_dm.Database());
    auto undo = qScopeGuard([&] {
        for (TTable *t : std::initializer_list<TTable *>{&kopieLokatie, &kopieAlarm})
            if (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert)
                t->cancel();
    });
    if (kopieLokatie.findKey({code}))
        kopieLokatie.edit();
    else
        kopieLokatie.insert();
    kopieLokatie.setValue(Tbl::Lokatie::Lokatiecode, code);
    kopieLokatie.setValue(Tbl::Lokatie::Naam, name);
    for (const TTableField<Tbl::Lokatie> &field : kLocationFields)
        kopieLokatie.setValue(field, lokatie.value(field));
    kopieLokatie.post();
    for (const QVariantList &row : SourceAlarms(source)) {
        if (kopieAlarm.findKey({code, row.value(0)}))
            kopieAlarm.edit();
        else
            kopieAlarm.insert();
        kopieAlarm.setValue(Tbl::Alarm::Lokatiecode, code);
        for (qsizetype i = 0; i < row.size(); ++i)
            kopieAlarm.setValue(kAlarmFields[i], row.at(i));
        kopieAlarm.post();
    }
    transaction.commit();
    undo.dismiss();
    kopieAlarm.close();
    kopieLokatie.close();
}
