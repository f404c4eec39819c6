#include "frmMail.h"

#include "BedienTaal.h"
#include "FieldAccess.h"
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

using namespace FieldAccess;

namespace {

constexpr int kMailTextCaption = 601;
constexpr int kMailTextProfile = 602;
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
constexpr int kMailTextNew = 25;
constexpr int kMailTextDelete = 27;

using M = Tbl::mail;

} // namespace

TfrmMailReport::TfrmMailReport(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm), m_mail(*dm.tblMail)
{
    setObjectName(QStringLiteral("frmMailReport"));
    Build();
}

TfrmMailReport::~TfrmMailReport() = default;

void TfrmMailReport::Build()
{
    TTaal &taal = m_dm.Taal();
    auto check = [&](QWidget *parent, const char *name, int text) {
        auto *box = new QCheckBox(taal.TaalTekst(text), parent);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    dblucProfiel = new QComboBox(this);
    dblucProfiel->setObjectName(QStringLiteral("dblucProfiel"));
    dblucProfiel->setAccessibleName(taal.TaalTekst(kMailTextCaption));
    dblucProfiel->setMinimumContentsLength(20);
    btnNieuw = new QPushButton(taal.TaalTekst(kMailTextNew), this);
    btnNieuw->setObjectName(QStringLiteral("btnNieuw"));
    btnNieuw->setAutoDefault(false);
    btnVerwijder = new QPushButton(taal.TaalTekst(kMailTextDelete), this);
    btnVerwijder->setObjectName(QStringLiteral("btnVerwijder"));
    btnVerwijder->setAutoDefault(false);
    dbeProfiel = new QLineEdit(this);
    dbeProfiel->setObjectName(QStringLiteral("dbeProfiel"));
    dbeProfiel->setMaxLength(M::Naam.size);

    grpMsg = new QGroupBox(taal.TaalTekst(kMailTextMessage), this);
    grpMsg->setObjectName(QStringLiteral("grpMsg"));
    dbmAdres = new QPlainTextEdit(grpMsg);
    dbmAdres->setObjectName(QStringLiteral("dbmAdres"));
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
    auto *nameLabel = new QLabel(taal.TaalTekst(kMailTextProfile), this);
    nameLabel->setBuddy(dbeProfiel);
    dbeProfiel->setAccessibleName(taal.TaalTekst(kMailTextProfile));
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
    connect(dblucProfiel, &QComboBox::activated, this, &TfrmMailReport::dblucProfielChange);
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

std::array<QCheckBox *, std::size(MailProfiles::kFlags)> TfrmMailReport::Flags() const
{
    return {dbcbOntv,    dbcbHerst,    dbcbOperator,    dbcbOpBev, dbcbOprProc,  dbcbOproep, dbcbSmBev,
            dbcbMislukt, dbcbBeeindig, dbcbVoormelding, dbcbAdres, dbcbTelefoon, dbcbMemo};
}

QString TfrmMailReport::NewName() const { return m_dm.Taal().TaalTekst(kMailTextProfile); }

void TfrmMailReport::Failed(const EDBEngineError &e)
{
    m_dm.WriteConsoleLog(QStringLiteral("E-mail profiles: ") + e.message());
    ShowMessage(m_dm.Taal().StoreError(e));
}

void TfrmMailReport::FormShow()
{
    setWindowTitle(m_dm.Taal().TaalTekst(kMailTextCaption));
    try {
        if (!m_mail.active())
            m_mail.open();
        m_mail.refresh();
        if (m_mail.isEmpty())
            MailProfiles::NewProfile(m_mail, NewName());
        else
            m_mail.first();
    } catch (const EDBEngineError &e) {
        Failed(e);
    }
    Load();
}

void TfrmMailReport::FillChooser()
{
    m_loading = true;
    dblucProfiel->clear();
    try {
        TMailProfiles all(&m_dm.Database());
        all.open();
        for (all.first(); !all.eof(); all.next())
            dblucProfiel->addItem(Str(all, M::Naam), Int(all, M::ID));
    } catch (const EDBEngineError &e) {
        Failed(e);
    }
    dblucProfiel->setCurrentIndex(dblucProfiel->findData(m_currentId));
    m_loading = false;
}

void TfrmMailReport::Load()
{
    m_loading = true;
    try {
        if (m_mail.active() && !m_mail.isEmpty()) {
            m_currentId = Int(m_mail, M::ID);
            m_storedName = Str(m_mail, M::Naam);
            dbeProfiel->setText(m_storedName);
            dbmAdres->setPlainText(Str(m_mail, M::Adressen));
            dbeOnderwep->setText(Str(m_mail, M::Onderwerp));
            dbmKop->setPlainText(Str(m_mail, M::Koptekst));
            const auto boxes = Flags();
            for (size_t i = 0; i < boxes.size(); ++i)
                boxes[i]->setChecked(Fld(m_mail, MailProfiles::kFlags[i]).asBoolean());
        }
    } catch (const EDBEngineError &e) {
        Failed(e);
    }
    m_loading = false;
    FillChooser();
    ApplyDependencies();
}

void TfrmMailReport::ApplyDependencies()
{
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
    m_dm.WriteConsoleLog(QStringLiteral("E-mail profiles: ") + message);
    ShowMessage(message);
    dbeProfiel->setFocus();
    return true;
}

bool TfrmMailReport::Store()
{
    if (m_currentId < 0)
        return true;
    if (NameRefused())
        return false;
    MailProfiles::TMailProfile profile;
    profile.naam = dbeProfiel->text();
    profile.adressen = dbmAdres->toPlainText();
    profile.onderwerp = dbeOnderwep->text();
    profile.koptekst = dbmKop->toPlainText();
    const auto boxes = Flags();
    for (size_t i = 0; i < boxes.size(); ++i)
        profile.flags[i] = boxes[i]->isChecked();
    try {
        // A profile gone meanwhile has nothing to keep it in.
        MailProfiles::StoreProfile(m_mail, m_currentId, profile);
    } catch (const EDBEngineError &e) {
        Failed(e);
    }
    return true;
}

void TfrmMailReport::dblucProfielChange(int index)
{
    if (m_loading || index < 0)
        return;
    if (!Store()) {
        // The shown profile stays, with its name to be given.
        FillChooser();
        return;
    }
    try {
        m_mail.findKey({dblucProfiel->itemData(index)});
    } catch (const EDBEngineError &e) {
        Failed(e);
    }
    Load();
}

void TfrmMailReport::btnNieuwClick()
{
    if (!Store())
        return;
    try {
        MailProfiles::NewProfile(m_mail, NewName());
    } catch (const EDBEngineError &e) {
        Failed(e);
    }
    Load();
}

void TfrmMailReport::btnVerwijderClick()
{
    if (!Store())
        return;
    try {
        if (m_mail.findKey({m_currentId}) &&
            MailProfiles::DeleteProfile(m_mail, NewName()) == MailProfiles::TDelete::InUse) {
            MessageDlg(m_dm.Taal().TaalTekst(kMailTextInUse), m_dm.Taal().TaalTekst(TextNr::kMessageTitle),
                       TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Information);
            return;
        }
    } catch (const EDBEngineError &e) {
        Failed(e);
    }
    Load();
}

void TfrmMailReport::done(int result)
{
    if (!m_closed) {
        if (m_idleClosing && dbeProfiel->text().trimmed().isEmpty()) {
            // Nobody is there to give the name: the profile keeps the one it had.
            m_dm.WriteConsoleLog(
                QStringLiteral("E-mail profiles: the empty name of profile %1 was not stored").arg(m_currentId));
            dbeProfiel->setText(m_storedName);
        }
        if (!m_escaped && !Store())
            return; // the form stays open on the profile whose name is missing
        m_closed = true;
        m_mail.close();
    }
    QDialog::done(result);
}

void TfrmMailReport::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels: what was changed in the shown profile since it was shown is not stored.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_escaped = true;
        reject();
        m_escaped = false;
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmMailReport::CloseForIdleLogout()
{
    m_idleClosing = true;
    reject();
    m_idleClosing = false;
    return true;
}
