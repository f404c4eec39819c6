#include "InstSGrp.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "KuvBedienLink.h"
#include "KuvTables.h"
#include "Log.h"
#include "ServiceEdits.h"
#include "ServicePrints.h"
#include "ServkrsRow.h"
#include "ServmanRow.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "prev2_32.h"
#include "report/QRPreview.h"
#include "report/QuickRep.h"
#include "widgets/ChildSignals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Grp = Tbl::Servgrp;
using Krs = Tbl::Servkrs;
using Man = Tbl::Servman;
using Rep = Tbl::REPORTER;

constexpr int kInstSGrpTextChoices = 1157;
constexpr int kInstSGrpTextMembers = 100;
constexpr int kInstSGrpTextName = 23;
constexpr int kInstSGrpTextCode = 496;
constexpr int kInstSGrpTextServicemen = 324;
constexpr int kInstSGrpTextGroupBar = 101;
constexpr int kInstSGrpTextCaption = 102;
constexpr int kInstSGrpTextCallOrder = 103;
constexpr int kInstSGrpTextFirstChoice = 104;
constexpr int kInstSGrpTextSecondChoice = 105;
constexpr int kInstSGrpTextServicemanBar = 106;
constexpr int kInstSGrpTextTelephone = 107;
constexpr int kInstSGrpTextReporter = 108;
constexpr int kInstSGrpTextCallBackTime = 109;
constexpr int kInstSGrpTextMinutes = 110;
constexpr int kInstSGrpTextToGroup = 111;
constexpr int kInstSGrpTextNew = 25;
constexpr int kInstSGrpTextDelete = 27;
constexpr int kInstSGrpTextAddress = 57;
constexpr int kInstSGrpTextCity = 58;
constexpr int kInstSGrpTextMemo = 60;
constexpr int kInstSGrpTextGroupInUse = 188;
constexpr int kInstSGrpTextEmptyName = 189;
constexpr int kInstSGrpTextGroupName = 190;
constexpr int kInstSGrpTextBadTime = 202;
constexpr int kInstSGrpTextMessageCaption = 233;
constexpr int kInstSGrpTextAskDeleteMan = 234;
constexpr int kInstSGrpTextAccept = 440;
constexpr int kInstSGrpTextAskDeleteGroup = 453;
constexpr int kInstSGrpTextPrint = 469;
constexpr int kInstSGrpTextTest = 528;
constexpr int kInstSGrpTextNoEngine = 208;
constexpr int kInstSGrpTextNoEngineTest = 526;
constexpr int kInstSGrpTextAskTest = 527;
constexpr int kInstSGrpTextBadNumber = 541;
constexpr int kInstSGrpTextBadCode = 542;
constexpr int kInstSGrpTextSpeechAccept = 576;
constexpr int kInstSGrpTextSpeechAcceptTime = 577;
constexpr int kInstSGrpTextInternal = 643;
constexpr int kInstSGrpTextOnChannel = 660;
constexpr int kInstSGrpTextOnChannelCaption = 661;
// The member buttons are named by the words of their logbook events.
constexpr int kMemoFromGroup = 729, kMemoFromPlace = 732, kMemoToPlace = 733;

constexpr int kTimeDigits = 3;
constexpr int kSemaDigitCode = 5;

QString Number(int n, int digits) { return QStringLiteral("%1").arg(n, digits, 10, QLatin1Char('0')); }

// Keeps the cursor where the operator had it while the text loses characters.
void SetTextKeepingCursor(QLineEdit *edit, const QString &text)
{
    if (edit->text() == text)
        return;
    const int at = std::min(edit->cursorPosition(), int(text.size()));
    edit->setText(text);
    edit->setCursorPosition(at);
}

} // namespace

TfrmInstServiceGroep::TfrmInstServiceGroep(TdmKuv &dm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_dm(dm), m_grp(*dm.tblServgrp), m_krs(*dm.tblServkrs),
      m_man(*dm.tblServman), m_edits(dm), m_testLink(new TKuvBedienLink(TKuvBedienLink::kClientOnly, this))
{
    setObjectName(QStringLiteral("frmInstServiceGroep"));
    for (TTable *t : std::initializer_list<TTable *>{dm.tblServgrp, dm.tblServman, dm.tblServkrs, dm.tblRepVeld,
                                                     dm.tblReporter, dm.tblServOpr})
        t->open();
    m_grp.setIndexFieldNames(Grp::Naam);
    m_krs.setIndexName(Tbl::Servkrs::Indexes::GroepPlaats);
    m_man.setIndexFieldNames(Man::ServicemanNummer);
    m_grp.first();
    Build();
}

TfrmInstServiceGroep::~TfrmInstServiceGroep()
{
    DisconnectChildSignals(this);
    m_krs.setFiltered(false);
    m_dm.GroupInsertAllowed = true;
    m_dm.ServmanInsertAllowed = true;
}

QString TfrmInstServiceGroep::Text(int number) const { return m_dm.Taal().TaalTekst(number); }

void TfrmInstServiceGroep::Say(int text)
{
    MessageDlg(Text(text), Text(kInstSGrpTextMessageCaption), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
}

bool TfrmInstServiceGroep::Ask(const QString &text)
{
    return MessageDlg(text, Text(kInstSGrpTextMessageCaption), TDlgButtons::OKCancel, TDlgButton::Cancel,
                      TDlgIcon::Question) == TDlgButton::OK;
}

void TfrmInstServiceGroep::btnTestClick()
{
    if (m_shown < 1)
        return;
    if (!m_testLink->EngineRuns()) {
        SayNoEngine();
        return;
    }
    // An engine that runs but does not answer cannot make the call either: said as for one that
    // does not run.
    if (!m_testLink->LinkForTestCall()) {
        m_dm.WriteConsoleLog(QStringLiteral("Test call: no link with the engine"));
        SayNoEngine();
        return;
    }
    if (Ask(Text(kInstSGrpTextAskTest)) && !m_testLink->SendTestMessage(m_shown)) {
        m_dm.WriteConsoleLog(QStringLiteral("Test call: the engine did not take the request"));
        SayNoEngine();
    }
}

void TfrmInstServiceGroep::SayNoEngine()
{
    MessageDlg(Text(kInstSGrpTextNoEngine) + QLatin1Char('\r') + Text(kInstSGrpTextNoEngineTest),
               Text(kInstSGrpTextMessageCaption), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmInstServiceGroep::Focus(QWidget *widget)
{
    m_inHand = widget;
    widget->setFocus();
}

// --- Layout --------------------------------------------------------------------------------------

QLineEdit *TfrmInstServiceGroep::AddEdit(const char *name, int caption, std::optional<TTableField<Tbl::Servman>> field)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(Text(caption));
    edit->installEventFilter(this);
    if (field)
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit, f = *field] { StoreServicemanField(f, edit->text()); });
    return edit;
}

QToolButton *TfrmInstServiceGroep::AddToolButton(const char *name, Qt::ArrowType arrow, const QString &accessible)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    button->setAccessibleName(accessible);
    button->setEnabled(false);
    return button;
}

QWidget *TfrmInstServiceGroep::BuildGroupBar()
{
    auto *box = new QGroupBox(Text(kInstSGrpTextGroupBar), this);
    dbeServiceGroepNaam = AddEdit("dbeServiceGroepNaam", kInstSGrpTextGroupBar, std::nullopt);
    dbeServiceGroepNaam->setMaxLength(20);
    FitEditToLength(dbeServiceGroepNaam);
    connect(dbeServiceGroepNaam, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeServiceGroepNaamExit);
    connect(dbeServiceGroepNaam, &QLineEdit::returnPressed, this, [this] { btGNieuw->setEnabled(true); });
    dbeServiceGroepNummer = new QLineEdit(this);
    dbeServiceGroepNummer->setObjectName(QStringLiteral("dbeServiceGroepNummer"));
    dbeServiceGroepNummer->setVisible(false);
    connect(dbeServiceGroepNummer, &QLineEdit::textChanged, this, &TfrmInstServiceGroep::dbeServiceGroepNummerChange);
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setAccessibleName(Text(kInstSGrpTextGroupBar));
    // The name edit beside the chooser is the group's name, the lists are the numbers and the names.
    dbeServiceGroepNaam->setAccessibleName(Text(kInstSGrpTextGroupBar) + QStringLiteral(": ") +
                                           Text(kInstSGrpTextName));
    connect(DBLookupComboBox1, &QComboBox::activated, this, &TfrmInstServiceGroep::DBLookupComboBox1CloseUp);
    btGNieuw = new QPushButton(Text(kInstSGrpTextNew), this);
    btGNieuw->setObjectName(QStringLiteral("btGNieuw"));
    connect(btGNieuw, &QPushButton::clicked, this, &TfrmInstServiceGroep::btGNieuwClick);
    btGVerwijder = new QPushButton(Text(kInstSGrpTextDelete), this);
    btGVerwijder->setObjectName(QStringLiteral("btGVerwijder"));
    connect(btGVerwijder, &QPushButton::clicked, this, &TfrmInstServiceGroep::btGVerwijderClick);

    llbServicemensenInGroep = new QListWidget(this);
    llbServicemensenInGroep->setObjectName(QStringLiteral("llbServicemensenInGroep"));
    llbServicemensenInGroep->setAccessibleName(Text(kInstSGrpTextMembers));
    llbServicemensenInGroep->installEventFilter(this);
    connect(llbServicemensenInGroep, &QListWidget::itemClicked, this, &TfrmInstServiceGroep::UpdateGroepButtons);
    connect(llbServicemensenInGroep, &QListWidget::currentRowChanged, this, [this] { UpdateGroepButtons(); });
    sbPlaatsOmhoog = AddToolButton("sbPlaatsOmhoog", Qt::UpArrow, Text(kMemoFromPlace));
    connect(sbPlaatsOmhoog, &QToolButton::clicked, this, &TfrmInstServiceGroep::sbPlaatsOmhoogClick);
    sbPlaatsOmlaag = AddToolButton("sbPlaatsOmlaag", Qt::DownArrow, Text(kMemoToPlace));
    connect(sbPlaatsOmlaag, &QToolButton::clicked, this, &TfrmInstServiceGroep::sbPlaatsOmlaagClick);
    sbUitGroep = AddToolButton("sbUitGroep", Qt::RightArrow, Text(kMemoFromGroup));
    connect(sbUitGroep, &QToolButton::clicked, this, &TfrmInstServiceGroep::sbUitGroepClick);

    auto *order = new QGroupBox(Text(kInstSGrpTextCallOrder), this);
    rdgrpOproepvolgorde = new QButtonGroup(this);
    rbFirstChoice = new QRadioButton(Text(kInstSGrpTextFirstChoice), order);
    rbSecondChoice = new QRadioButton(Text(kInstSGrpTextSecondChoice), order);
    rbFirstChoice->setObjectName(QStringLiteral("rbFirstChoice"));
    rbSecondChoice->setObjectName(QStringLiteral("rbSecondChoice"));
    rdgrpOproepvolgorde->addButton(rbFirstChoice, 0);
    rdgrpOproepvolgorde->addButton(rbSecondChoice, 1);
    // The order is stored however it is chosen (a click, the arrow keys, a screen reader's toggle);
    // showing a group's order goes without the signal.
    connect(rdgrpOproepvolgorde, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        if (checked)
            rdgrpOproepvolgordeClick(index);
    });
    auto *orderLayout = new QVBoxLayout(order);
    orderLayout->addWidget(rbFirstChoice);
    orderLayout->addWidget(rbSecondChoice);

    auto *bar = new QHBoxLayout;
    bar->addWidget(dbeServiceGroepNaam, 1);
    bar->addWidget(DBLookupComboBox1, 1);
    bar->addWidget(btGNieuw);
    bar->addWidget(btGVerwijder);
    auto *moves = new QVBoxLayout;
    moves->addWidget(sbPlaatsOmhoog);
    moves->addWidget(sbPlaatsOmlaag);
    moves->addWidget(sbUitGroep);
    moves->addStretch();
    auto *members = new QHBoxLayout;
    members->addWidget(llbServicemensenInGroep, 1);
    members->addLayout(moves);
    members->addWidget(order);
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(bar);
    layout->addWidget(new QLabel(Text(kInstSGrpTextMembers), box));
    layout->addLayout(members);
    return box;
}

QWidget *TfrmInstServiceGroep::BuildServicemanBar()
{
    auto *box = new QGroupBox(Text(kInstSGrpTextServicemanBar), this);
    dbeServiceManNummer = AddEdit("dbeServiceManNummer", kInstSGrpTextServicemanBar, std::nullopt);
    dbeServiceManNummer->setMaxLength(2);
    dbeServiceManNummer->setReadOnly(true);
    connect(dbeServiceManNummer, &QLineEdit::textEdited, this, [this] { CheckNumberText(); });
    connect(dbeServiceManNummer, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeServiceManNummerExit);
    connect(dbeServiceManNummer, &QLineEdit::returnPressed, this, [this] { Focus(dbeServiceManNaam); });
    dbeServiceManNaam = AddEdit("dbeServiceManNaam", kInstSGrpTextServicemanBar, std::nullopt);
    dbeServiceManNaam->setMaxLength(20);
    FitEditToLength(dbeServiceManNaam);
    connect(dbeServiceManNaam, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeServiceManNaamExit);
    connect(dbeServiceManNaam, &QLineEdit::returnPressed, this, [this] { btMNieuw->setEnabled(true); });
    // The test call goes through a link of this form's own to the engine.
    btnTest = new QPushButton(Text(kInstSGrpTextTest), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    connect(btnTest, &QPushButton::clicked, this, &TfrmInstServiceGroep::btnTestClick);
    btMNieuw = new QPushButton(Text(kInstSGrpTextNew), this);
    btMNieuw->setObjectName(QStringLiteral("btMNieuw"));
    connect(btMNieuw, &QPushButton::clicked, this, &TfrmInstServiceGroep::btMNieuwClick);
    btMVerwijder = new QPushButton(Text(kInstSGrpTextDelete), this);
    btMVerwijder->setObjectName(QStringLiteral("btMVerwijder"));
    connect(btMVerwijder, &QPushButton::clicked, this, &TfrmInstServiceGroep::btMVerwijderClick);

    llbServiceManNummer = new QListWidget(this);
    llbServiceManNummer->setObjectName(QStringLiteral("llbServiceManNummer"));
    llbServiceManNummer->setAccessibleName(Text(kInstSGrpTextServicemen) + QStringLiteral(": ") +
                                           Text(kInstSGrpTextCode));
    llbServiceMan = new QListWidget(this);
    llbServiceMan->setObjectName(QStringLiteral("llbServiceMan"));
    llbServiceMan->setAccessibleName(Text(kInstSGrpTextServicemen) + QStringLiteral(": ") + Text(kInstSGrpTextName));
    dbeServiceManNummer->setAccessibleName(Text(kInstSGrpTextServicemanBar) + QStringLiteral(": ") +
                                           Text(kInstSGrpTextCode));
    dbeServiceManNaam->setAccessibleName(Text(kInstSGrpTextServicemanBar) + QStringLiteral(": ") +
                                         Text(kInstSGrpTextName));
    connect(llbServiceManNummer, &QListWidget::itemClicked, this, &TfrmInstServiceGroep::llbServiceManNummerClick);
    connect(llbServiceMan, &QListWidget::itemClicked, this, &TfrmInstServiceGroep::llbServiceManClick);
    connect(llbServiceManNummer, &QListWidget::itemActivated, this, &TfrmInstServiceGroep::btNaarGroepClick);
    connect(llbServiceMan, &QListWidget::itemActivated, this, &TfrmInstServiceGroep::btNaarGroepClick);
    btNaarGroep = new QPushButton(Text(kInstSGrpTextToGroup), this);
    btNaarGroep->setObjectName(QStringLiteral("btNaarGroep"));
    connect(btNaarGroep, &QPushButton::clicked, this, &TfrmInstServiceGroep::btNaarGroepClick);

    auto *bar = new QHBoxLayout;
    bar->addWidget(dbeServiceManNummer);
    bar->addWidget(dbeServiceManNaam, 1);
    bar->addWidget(btnTest);
    bar->addWidget(btMNieuw);
    bar->addWidget(btMVerwijder);
    auto *lists = new QHBoxLayout;
    lists->addWidget(llbServiceManNummer);
    lists->addWidget(llbServiceMan, 2);
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(bar);
    layout->addLayout(lists, 1);
    layout->addWidget(btNaarGroep);
    return box;
}

QWidget *TfrmInstServiceGroep::BuildDetails()
{
    auto *box = new QWidget(this);
    dbeAdres = AddEdit("dbeAdres", kInstSGrpTextAddress, Man::Adres);
    dbePlaats = AddEdit("dbePlaats", kInstSGrpTextCity, Man::Plaats);
    dbeTelnummer = AddEdit("dbeTelnummer", kInstSGrpTextTelephone, Man::Telnummer);
    for (QLineEdit *e : {dbeAdres, dbePlaats, dbeTelnummer})
        e->setMaxLength(20);
    dbmMemo = new QPlainTextEdit(this);
    dbmMemo->setObjectName(QStringLiteral("dbmMemo"));
    // Tab goes on to the next field, as everywhere else on the form; a memo needs no tab characters.
    dbmMemo->setTabChangesFocus(true);
    dbmMemo->setAccessibleName(Text(kInstSGrpTextMemo));
    dbmMemo->installEventFilter(this);
    dbluMeldenNaar = new QComboBox(this);
    dbluMeldenNaar->setObjectName(QStringLiteral("dbluMeldenNaar"));
    dbluMeldenNaar->setAccessibleName(Text(kInstSGrpTextReporter));
    auto &reporters = *m_dm.tblReporter;
    for (reporters.first(); !reporters.eof(); reporters.next())
        dbluMeldenNaar->addItem(reporters.fieldByName(Rep::ReporterNaam).asString(),
                                reporters.fieldByName(Rep::ReporterID).asInteger());
    connect(dbluMeldenNaar, &QComboBox::activated, this, [this] { dbluMeldenNaarCloseUp(); });

    auto *form = new QFormLayout(box);
    form->addRow(Text(kInstSGrpTextAddress), dbeAdres);
    form->addRow(Text(kInstSGrpTextCity), dbePlaats);
    form->addRow(Text(kInstSGrpTextTelephone), dbeTelnummer);
    form->addRow(Text(kInstSGrpTextMemo), dbmMemo);
    form->addRow(Text(kInstSGrpTextReporter), dbluMeldenNaar);
    for (int i = 0; i < kFields; ++i) {
        edRep[i] = new QLineEdit(this);
        edRep[i]->setObjectName(QStringLiteral("edRep%1").arg(i + 1));
        edRep[i]->setMaxLength(40);
        edRep[i]->installEventFilter(this);
        lblRep[i] = new QLabel(this);
        lblRep[i]->setBuddy(edRep[i]);
        connect(edRep[i], &QLineEdit::editingFinished, this, [this, i] { FieldExit(i); });
        if (i < 2) {
            auto *choices = new QComboBox(this);
            choices->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
            (i == 0 ? ComboBox1 : ComboBox2) = choices;
            connect(choices, &QComboBox::activated, this,
                    i == 0 ? &TfrmInstServiceGroep::ComboBox1CloseUp : &TfrmInstServiceGroep::ComboBox2CloseUp);
            auto *row = new QHBoxLayout;
            row->addWidget(edRep[i], 1);
            row->addWidget(choices);
            form->addRow(lblRep[i], row);
        } else {
            form->addRow(lblRep[i], edRep[i]);
        }
    }
    chkbxInternBellenAccept = new QCheckBox(this);
    chkbxInternBellenAccept->setObjectName(QStringLiteral("chkbxInternBellenAccept"));
    lblIntern = new QLabel(Text(kInstSGrpTextInternal), this);
    lblIntern->setBuddy(chkbxInternBellenAccept);
    chkbxInternBellenAccept->setAccessibleName(Text(kInstSGrpTextInternal));
    connect(chkbxInternBellenAccept, &QCheckBox::toggled, this, &TfrmInstServiceGroep::chkbxInternBellenAcceptClick);
    chkbxAccept = new QCheckBox(this);
    chkbxAccept->setObjectName(QStringLiteral("chkbxAccept"));
    lblAccept = new QLabel(this);
    lblAccept->setBuddy(chkbxAccept);
    connect(chkbxAccept, &QCheckBox::toggled, this, &TfrmInstServiceGroep::chkbxAcceptClick);
    dbeAcceptTijd = AddEdit("dbeAcceptTijd", kInstSGrpTextCallBackTime, std::nullopt);
    connect(dbeAcceptTijd, &QLineEdit::textEdited, this, [this] { CheckTimeText(); });
    connect(dbeAcceptTijd, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeAcceptTijdExit);
    lblAcceptTijd = new QLabel(this);
    lblAcceptTijd->setBuddy(dbeAcceptTijd);
    lblMinuten = new QLabel(Text(kInstSGrpTextMinutes), this);
    form->addRow(lblIntern, chkbxInternBellenAccept);
    form->addRow(lblAccept, chkbxAccept);
    auto *time = new QHBoxLayout;
    time->addWidget(dbeAcceptTijd);
    time->addWidget(lblMinuten);
    form->addRow(lblAcceptTijd, time);
    btnPrint = new QPushButton(Text(kInstSGrpTextPrint), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    connect(btnPrint, &QPushButton::clicked, this, &TfrmInstServiceGroep::btnPrintClick);
    form->addRow(btnPrint);
    return box;
}

void TfrmInstServiceGroep::Build()
{
    auto *left = new QVBoxLayout;
    left->addWidget(BuildGroupBar());
    left->addWidget(BuildServicemanBar(), 1);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(BuildDetails(), 1);
    // The least size of the form; its content may ask for more, and gets it.
    setMinimumSize(675, 453);
    SetCaptions();
}

void TfrmInstServiceGroep::SetCaptions()
{
    setWindowTitle(Text(kInstSGrpTextCaption));
    chkbxAccept->setAccessibleName(Text(kInstSGrpTextAccept));
    lblAccept->setText(Text(kInstSGrpTextAccept));
    lblAcceptTijd->setText(Text(kInstSGrpTextCallBackTime));
}

// --- Opening and closing -------------------------------------------------------------------------

void TfrmInstServiceGroep::ReadOptions() { m_speechAccept = m_edits.SpeechAcceptOffered(); }

void TfrmInstServiceGroep::FormShow()
{
    SetCaptions();
    ReadOptions();
    FillGroupChooser();
    ChooseGroup(m_grp.isEmpty() ? 0 : m_grp.fieldByName(Grp::ServiceGroepNummer).asInteger());
    m_showing = true;
}

void TfrmInstServiceGroep::FormActivate()
{
    m_dm.GroupInsertAllowed = false;
    m_dm.ServmanInsertAllowed = false;
    FillServicemanLists();
    m_man.first();
    const bool any = !m_man.isEmpty();
    SetServicemanControls(any);
    ShowServiceman(any ? m_man.fieldByName(Man::ServicemanNummer).asInteger() : 0);
}

void TfrmInstServiceGroep::ExitCheck(QWidget *field)
{
    if (field == dbeServiceGroepNaam)
        dbeServiceGroepNaamExit();
    else if (field == dbeServiceManNaam)
        dbeServiceManNaamExit();
    else if (field == dbeServiceManNummer)
        dbeServiceManNummerExit();
    else if (field == edRep[0] || field == edRep[1])
        FieldExit(field == edRep[0] ? 0 : 1);
    else if (field == dbeAcceptTijd)
        dbeAcceptTijdExit();
}

bool TfrmInstServiceGroep::FormClose()
{
    m_mayClose = true;
    // The field in hand runs its checks, as leaving it would.
    ExitCheck(m_inHand);
    // A group or serviceman made in this opening is not left without a name, nor a speech reporter
    // without its code, wherever the operator was.
    if (m_mayClose && m_created && m_group != 0 && dbeServiceGroepNaam->text().trimmed().isEmpty())
        dbeServiceGroepNaamExit();
    if (m_mayClose && m_shown != 0 && dbeServiceManNaam->text().trimmed().isEmpty())
        dbeServiceManNaamExit();
    if (m_mayClose && m_shown != 0)
        CheckSpeechCode();
    if (!m_mayClose)
        return false;
    if (m_shown != 0) {
        dbluMeldenNaarCloseUp();
        dbeAcceptTijdExit();
    }
    m_krs.setFiltered(false);
    m_dm.SetServkrsFilter(std::nullopt, QVariant());
    m_dm.GroupInsertAllowed = true;
    m_dm.ServmanInsertAllowed = true;
    m_showing = false;
    accept();
    return true;
}

void TfrmInstServiceGroep::closeEvent(QCloseEvent *event)
{
    if (!m_showing) {
        QDialog::closeEvent(event);
        return;
    }
    if (!FormClose())
        event->ignore();
}

void TfrmInstServiceGroep::btnPrintClick()
{
    if (m_printing)
        return;
    // What the operator has just typed belongs in the list.
    UpdateTabel();
    m_printing = true;
    btnPrint->setEnabled(false);
    const auto done = qScopeGuard([this] {
        m_printing = false;
        btnPrint->setEnabled(true);
    });
    std::vector<TGroupListLine> lines;
    try {
        lines = TServiceEdits::GroupList(m_dm.Database());
    } catch (const EDBEngineError &e) {
        m_dm.WriteConsoleLog(QStringLiteral("Group list: %1").arg(e.message()));
        MessageDlg(m_dm.Taal().StoreError(e), Text(kInstSGrpTextMessageCaption), TDlgButtons::OK, TDlgButton::OK,
                   TDlgIcon::Error);
        return;
    }
    // From this list on, every preview of the console is the console's own.
    RegisterPreviewClass(std::make_unique<TQRMDIPreviewInterface>(m_dm));
    TQuickRep report;
    TServicePrints::GroupListReport(report, lines, [this](int number) { return Text(number); });
    report.PreviewModal();
}

bool TfrmInstServiceGroep::CloseForIdleLogout()
{
    if (m_printing || m_created)
        return false;
    m_showing = false;
    reject();
    return true;
}

bool TfrmInstServiceGroep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        m_inHand = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::FocusOut && watched == dbmMemo) {
        StoreServicemanField(Man::Memo, dbmMemo->toPlainText());
    } else if (event->type() == QEvent::FocusOut && watched == llbServicemensenInGroep) {
        UpdateTabel();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmInstServiceGroep::UpdateTabel()
{
    if (const std::optional<bool> saved = m_edits.PostPending())
        m_saved = *saved;
}

// --- Groups --------------------------------------------------------------------------------------

void TfrmInstServiceGroep::FillGroupChooser()
{
    DBLookupComboBox1->clear();
    TTableOf<Grp> groups(&m_dm.Database());
    groups.open();
    groups.setIndexName(Tbl::Servgrp::Indexes::NaamIndx);
    for (groups.first(); !groups.eof(); groups.next())
        DBLookupComboBox1->addItem(groups.fieldByName(Grp::Naam).asString(),
                                   groups.fieldByName(Grp::ServiceGroepNummer).asInteger());
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(m_group));
}

void TfrmInstServiceGroep::SetGroupControls()
{
    const bool any = m_group != 0;
    btGVerwijder->setEnabled(any);
    dbeServiceGroepNaam->setEnabled(any);
}

void TfrmInstServiceGroep::ChooseGroup(int group)
{
    m_group = group != 0 && m_grp.locate(Grp::ServiceGroepNummer, {group}) ? group : 0;
    ShowGroup();
    // The member list follows the number, as every change of the current group does.
    dbeServiceGroepNummer->setText(m_group != 0 ? Number(m_group, 4) : QString());
    dbeServiceGroepNummerChange();
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(m_group));
}

void TfrmInstServiceGroep::ShowGroup()
{
    const QSignalBlocker block(rdgrpOproepvolgorde);
    SetGroupControls();
    if (m_group == 0) {
        dbeServiceGroepNaam->clear();
        rdgrpOproepvolgorde->setExclusive(false);
        rbFirstChoice->setChecked(false);
        rbSecondChoice->setChecked(false);
        rdgrpOproepvolgorde->setExclusive(true);
        return;
    }
    dbeServiceGroepNaam->setText(m_grp.fieldByName(Grp::Naam).asString());
    const int order = m_grp.fieldByName(Grp::OproepVolgorde).asInteger();
    (order == 1 ? rbSecondChoice : rbFirstChoice)->setChecked(true);
}

void TfrmInstServiceGroep::DBLookupComboBox1CloseUp(int index)
{
    ChooseGroup(DBLookupComboBox1->itemData(index).toInt());
    ShowServiceman(m_shown);
}

void TfrmInstServiceGroep::dbeServiceGroepNummerChange()
{
    m_dm.SetServkrsFilter(Krs::ServicegroepNummer, m_group);
    FillMembers();
    llbServicemensenInGroep->setCurrentRow(-1);
    sbPlaatsOmhoog->setEnabled(false);
    sbPlaatsOmlaag->setEnabled(false);
    sbUitGroep->setEnabled(false);
}

void TfrmInstServiceGroep::btGNieuwClick()
{
    const std::optional<int> number = m_edits.NewGroup();
    if (!number)
        return;
    m_created = true;
    FillGroupChooser();
    ChooseGroup(*number);
    ShowServiceman(m_shown);
    Focus(dbeServiceGroepNaam);
}

void TfrmInstServiceGroep::btGVerwijderClick()
{
    if (m_group == 0 || !Ask(Text(kInstSGrpTextAskDeleteGroup)))
        return;
    switch (m_edits.DeleteGroup(m_group)) {
    case TServiceGroupEdits::TGroupDelete::InUse: Say(kInstSGrpTextGroupInUse); return;
    case TServiceGroupEdits::TGroupDelete::Gone: return;
    case TServiceGroupEdits::TGroupDelete::Deleted: break;
    }
    m_grp.first();
    FillGroupChooser();
    ChooseGroup(m_grp.isEmpty() ? 0 : m_grp.fieldByName(Grp::ServiceGroepNummer).asInteger());
    ShowServiceman(m_shown);
}

void TfrmInstServiceGroep::dbeServiceGroepNaamExit()
{
    const TServiceGroupEdits::TGroupName stored = m_edits.RenameGroup(m_group, dbeServiceGroepNaam->text());
    if (stored == TServiceGroupEdits::TGroupName::Gone)
        return;
    if (stored != TServiceGroupEdits::TGroupName::Empty)
        FillGroupChooser();
    if (stored != TServiceGroupEdits::TGroupName::Stored) {
        Say(kInstSGrpTextGroupName);
        Focus(dbeServiceGroepNaam);
        m_mayClose = false;
    }
}

void TfrmInstServiceGroep::rdgrpOproepvolgordeClick(int index) { m_edits.SetCallOrder(m_group, index); }

// --- Members -------------------------------------------------------------------------------------

void TfrmInstServiceGroep::FillMembers()
{
    m_members.clear();
    llbServicemensenInGroep->clear();
    m_krs.setFilter(Tbl::Eq(Krs::ServicegroepNummer, m_group));
    m_krs.setFiltered(true);
    for (m_krs.first(); !m_krs.eof(); m_krs.next()) {
        const TServkrsRow member = TServkrsRow::Read(m_krs);
        m_members.append({member.servicemanNummer, member.plaatsInGroep});
        llbServicemensenInGroep->addItem(m_krs.fieldByName(Tbl::Calc::Servkrs::ServNaam).asString());
    }
}

int TfrmInstServiceGroep::SelectedMember() const
{
    const int row = llbServicemensenInGroep->currentRow();
    return row >= 0 && row < m_members.size() ? row : -1;
}

void TfrmInstServiceGroep::ChooseMember(int row)
{
    llbServicemensenInGroep->setCurrentRow(row);
    UpdateGroepButtons();
}

bool TfrmInstServiceGroep::IsMember(int serviceman)
{
    return std::any_of(m_members.cbegin(), m_members.cend(),
                       [serviceman](const TMember &m) { return m.serviceman == serviceman; });
}

void TfrmInstServiceGroep::UpdateGroepButtons()
{
    const int row = SelectedMember();
    sbPlaatsOmhoog->setEnabled(row > 0);
    sbPlaatsOmlaag->setEnabled(row >= 0 && row < m_members.size() - 1);
    sbUitGroep->setEnabled(!m_members.isEmpty());
    btNaarGroep->setEnabled(m_controlsOn && m_group != 0 && m_shown != 0 && !IsMember(m_shown));
    if (row >= 0 && m_members.at(row).serviceman != m_shown)
        ShowServiceman(m_members.at(row).serviceman);
}

void TfrmInstServiceGroep::btNaarGroepClick()
{
    if (!btNaarGroep->isEnabled() || m_group == 0)
        return;
    m_edits.AddMember(m_group, m_shown);
    FillMembers();
    for (int row = 0; row < m_members.size(); ++row)
        if (m_members.at(row).serviceman == m_shown)
            llbServicemensenInGroep->setCurrentRow(row);
    UpdateAcceptControls();
    UpdateGroepButtons();
}

void TfrmInstServiceGroep::SwapWith(int neighbour)
{
    const int row = SelectedMember();
    if (row < 0 || neighbour < 0 || neighbour >= m_members.size())
        return;
    m_edits.MoveMember(m_group, m_members.at(row).serviceman, neighbour < row ? -1 : 1);
    FillMembers();
    llbServicemensenInGroep->setCurrentRow(neighbour);
    UpdateGroepButtons();
}

void TfrmInstServiceGroep::sbPlaatsOmhoogClick() { SwapWith(SelectedMember() - 1); }

void TfrmInstServiceGroep::sbPlaatsOmlaagClick()
{
    const int row = SelectedMember();
    if (row >= 0)
        SwapWith(row + 1);
}

void TfrmInstServiceGroep::sbUitGroepClick()
{
    const int row = SelectedMember();
    if (row < 0)
        return;
    m_edits.RemoveMember(m_group, m_members.at(row).serviceman);
    FillMembers();
    llbServicemensenInGroep->setCurrentRow(std::min(row, int(m_members.size()) - 1));
    UpdateGroepButtons();
}

// --- Servicemen ----------------------------------------------------------------------------------

void TfrmInstServiceGroep::FillServicemanLists()
{
    llbServiceManNummer->clear();
    llbServiceMan->clear();
    QList<std::pair<QString, int>> byName;
    TTableOf<Man> men(&m_dm.Database());
    men.open();
    for (men.first(); !men.eof(); men.next()) {
        const TServmanRow man = TServmanRow::Read(men);
        const int number = man.servicemanNummer;
        auto *item = new QListWidgetItem(Number(number, 2), llbServiceManNummer);
        item->setData(Qt::UserRole, number);
        byName.append({man.naam, number});
    }
    std::stable_sort(byName.begin(), byName.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto &[name, number] : byName) {
        auto *item = new QListWidgetItem(name, llbServiceMan);
        item->setData(Qt::UserRole, number);
    }
}

void TfrmInstServiceGroep::SetServicemanControls(bool on)
{
    m_controlsOn = on;
    for (QWidget *w : std::initializer_list<QWidget *>{dbeServiceManNummer,
                                                       dbeServiceManNaam,
                                                       btMVerwijder,
                                                       btnTest,
                                                       llbServiceManNummer,
                                                       llbServiceMan,
                                                       btNaarGroep,
                                                       dbeAdres,
                                                       dbePlaats,
                                                       dbeTelnummer,
                                                       dbmMemo,
                                                       dbluMeldenNaar,
                                                       chkbxInternBellenAccept,
                                                       chkbxAccept,
                                                       dbeAcceptTijd,
                                                       ComboBox1,
                                                       ComboBox2,
                                                       edRep[0],
                                                       edRep[1],
                                                       edRep[2],
                                                       edRep[3],
                                                       edRep[4]})
        w->setEnabled(on);
}

bool TfrmInstServiceGroep::GoToServiceman(int serviceman) { return serviceman != 0 && m_man.findKey({serviceman}); }

void TfrmInstServiceGroep::ChooseServiceman(int serviceman)
{
    for (QListWidget *list : {llbServiceManNummer, llbServiceMan})
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole).toInt() == serviceman)
                list->setCurrentRow(row);
    ShowServiceman(serviceman);
}

void TfrmInstServiceGroep::llbServiceManClick()
{
    if (QListWidgetItem *item = llbServiceMan->currentItem())
        ChooseServiceman(item->data(Qt::UserRole).toInt());
}

void TfrmInstServiceGroep::llbServiceManNummerClick()
{
    if (QListWidgetItem *item = llbServiceManNummer->currentItem())
        ChooseServiceman(item->data(Qt::UserRole).toInt());
}

void TfrmInstServiceGroep::ShowServiceman(int serviceman)
{
    if (!GoToServiceman(serviceman)) {
        m_shown = 0;
        for (QLineEdit *e : {dbeServiceManNummer, dbeServiceManNaam, dbeAdres, dbePlaats, dbeTelnummer, dbeAcceptTijd})
            e->clear();
        dbmMemo->clear();
        ShowReporterFields();
        btNaarGroep->setEnabled(false);
        return;
    }
    for (QListWidget *list : {llbServiceManNummer, llbServiceMan})
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole).toInt() == serviceman)
                list->setCurrentRow(row);
    const TServmanRow man = TServmanRow::Read(m_man);
    if (serviceman != m_shown) {
        m_reporter = man.reporterId;
        dbeServiceManNummer->setReadOnly(true);
    }
    m_shown = serviceman;
    dbeServiceManNummer->setText(Number(serviceman, 2));
    dbeServiceManNaam->setText(man.naam);
    dbeAdres->setText(man.adres);
    dbePlaats->setText(man.plaats);
    dbeTelnummer->setText(man.telnummer);
    dbmMemo->setPlainText(man.memo);
    dbeAcceptTijd->setText(QString::number(man.terugBelTijd));
    dbluMeldenNaar->setCurrentIndex(dbluMeldenNaar->findData(man.reporterId));
    btNaarGroep->setEnabled(m_controlsOn && m_group != 0 && !IsMember(serviceman));
    ShowReporterFields();
    SetReporterControlsVisible(CurrentReporter() != kTestReporter);
    UpdateAcceptControls();
}

void TfrmInstServiceGroep::StoreServicemanField(TTableField<Tbl::Servman> field, const QVariant &value)
{
    if (const std::optional<bool> saved = m_edits.StoreField(m_shown, field, value))
        m_saved = *saved;
}

void TfrmInstServiceGroep::btMNieuwClick()
{
    const int reporter = GoToServiceman(m_shown) ? m_man.fieldByName(Man::ReporterID).asInteger() : CurrentReporter();
    const std::optional<int> number = m_edits.NewServiceman(reporter);
    if (!number)
        return;
    m_created = true;
    SetServicemanControls(true);
    FillServicemanLists();
    ChooseServiceman(*number);
    dbeServiceManNummer->setReadOnly(false);
    dbeServiceManNummer->setEnabled(true);
    dbeServiceManNaam->setEnabled(true);
    dbluMeldenNaarCloseUp();
    Focus(dbeServiceManNaam);
}

void TfrmInstServiceGroep::btMVerwijderClick()
{
    if (!GoToServiceman(m_shown))
        return;
    const int serviceman = m_shown;
    if (m_edits.OnChannel(serviceman)) {
        MessageDlg(Text(kInstSGrpTextOnChannel), Text(kInstSGrpTextOnChannelCaption), TDlgButtons::OK, TDlgButton::OK,
                   TDlgIcon::Warning);
        return;
    }
    if (!Ask(Text(kInstSGrpTextAskDeleteMan) + QStringLiteral(" ?")) || !m_edits.DeleteServiceman(serviceman))
        return;
    m_shown = 0;
    FillServicemanLists();
    FillMembers();
    m_man.first();
    const bool any = !m_man.isEmpty();
    SetServicemanControls(any);
    ShowServiceman(any ? m_man.fieldByName(Man::ServicemanNummer).asInteger() : 0);
    UpdateGroepButtons();
}

void TfrmInstServiceGroep::dbeServiceManNaamExit()
{
    if (m_shown == 0)
        return;
    const QString name = dbeServiceManNaam->text();
    if (!TServiceGroupEdits::NameGiven(name)) {
        Say(kInstSGrpTextEmptyName);
        Focus(dbeServiceManNaam);
        m_mayClose = false;
        return;
    }
    StoreServicemanField(Man::Naam, name);
    m_krs.refresh();
    FillServicemanLists();
    FillMembers();
    ShowServiceman(m_shown);
}

void TfrmInstServiceGroep::CheckNumberText()
{
    SetTextKeepingCursor(dbeServiceManNummer, CheckText(dbeServiceManNummer->text(), 0, false));
}

void TfrmInstServiceGroep::dbeServiceManNummerExit()
{
    if (m_shown == 0 || dbeServiceManNummer->isReadOnly())
        return;
    CheckNumberText();
    const QString digits = dbeServiceManNummer->text();
    const int number = digits.toInt();
    const bool saved = !digits.isEmpty() && m_edits.Renumber(m_shown, number);
    if (!saved || !m_saved) {
        Say(kInstSGrpTextBadNumber);
        Focus(dbeServiceManNummer);
        m_mayClose = false;
        return;
    }
    if (number != m_shown) {
        m_shown = number;
        FillServicemanLists();
        FillMembers();
        ShowServiceman(number);
        dbeServiceManNummer->setReadOnly(false);
    }
}

// --- Reporter and call-back ----------------------------------------------------------------------

int TfrmInstServiceGroep::CurrentReporter() { return dbluMeldenNaar->currentData().toInt(); }

void TfrmInstServiceGroep::ShowReporterFields()
{
    for (int i = 0; i < kFields; ++i) {
        edRep[i]->clear();
        edRep[i]->setVisible(false);
        lblRep[i]->clear();
        lblRep[i]->setVisible(false);
    }
    for (QComboBox *c : {ComboBox1, ComboBox2}) {
        c->clear();
        c->setVisible(false);
    }
    if (m_shown == 0)
        return;
    const QList<TReporterField> fields = m_edits.EntryFields(CurrentReporter());
    const QStringList data = m_edits.ScreenData(m_shown);
    for (int i = 0; i < fields.size(); ++i) {
        lblRep[i]->setText(fields.at(i).caption);
        edRep[i]->setAccessibleName(fields.at(i).caption);
        edRep[i]->setText(data.value(i));
        lblRep[i]->setVisible(true);
        edRep[i]->setVisible(true);
        if (i < 2) {
            QComboBox *choices = i == 0 ? ComboBox1 : ComboBox2;
            // The list of ready values beside the field: named apart from the field itself.
            choices->setAccessibleName(fields.at(i).caption + m_dm.Taal().TaalTekst(kInstSGrpTextChoices));
            choices->addItems(m_edits.ScreenChoices(fields.at(i).screen));
            choices->setCurrentIndex(-1);
            choices->setVisible(true);
        }
    }
}

void TfrmInstServiceGroep::SetReporterControlsVisible(bool visible)
{
    if (!visible) {
        for (int i = 0; i < kFields; ++i) {
            edRep[i]->setVisible(false);
            lblRep[i]->setVisible(false);
        }
        ComboBox1->setVisible(false);
        ComboBox2->setVisible(false);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{chkbxInternBellenAccept, lblIntern, chkbxAccept, lblAccept,
                                                       dbeAcceptTijd, lblAcceptTijd, lblMinuten})
        w->setVisible(visible);
}

void TfrmInstServiceGroep::UpdateAcceptControls()
{
    if (!GoToServiceman(m_shown))
        return;
    const bool speech = m_edits.ReporterType(CurrentReporter()) == kSpeechReporterType;
    chkbxAccept->setEnabled(m_controlsOn && (!speech || m_speechAccept));
    lblAccept->setText(Text(speech ? kInstSGrpTextSpeechAccept : kInstSGrpTextAccept));
    lblAcceptTijd->setText(Text(speech ? kInstSGrpTextSpeechAcceptTime : kInstSGrpTextCallBackTime));
    chkbxAccept->setAccessibleName(lblAccept->text());
    const TServmanRow man = TServmanRow::Read(m_man);
    {
        // The boxes store on their toggle; showing the stored values is no change.
        const QSignalBlocker intern(chkbxInternBellenAccept);
        const QSignalBlocker accept(chkbxAccept);
        chkbxInternBellenAccept->setChecked(man.internNummer == 1);
        chkbxAccept->setChecked(man.terugbellen == 1);
    }
    dbeAcceptTijd->setEnabled(chkbxAccept->isEnabled() && chkbxAccept->isChecked());
}

bool TfrmInstServiceGroep::SpeechCodeValid()
{
    if (m_edits.ReporterType(CurrentReporter()) != kSpeechReporterType || edRep[1]->isHidden())
        return true;
    return TServiceEdits::AcceptanceCodeValid(edRep[1]->text());
}

bool TfrmInstServiceGroep::CheckSpeechCode()
{
    if (SpeechCodeValid())
        return true;
    Say(kInstSGrpTextBadCode);
    Focus(edRep[1]);
    m_mayClose = false;
    return false;
}

void TfrmInstServiceGroep::dbluMeldenNaarCloseUp()
{
    if (!GoToServiceman(m_shown))
        return;
    const int reporter = CurrentReporter();
    if (reporter != m_reporter) {
        m_edits.SetReporter(m_shown, reporter);
        m_reporter = reporter;
        ShowReporterFields();
    }
    if (reporter == kTestReporter) {
        SetReporterControlsVisible(false);
        return;
    }
    SetReporterControlsVisible(true);
    // A speech reporter's acceptance code is the serviceman's to give: without one his screen
    // values stay as they are until he has one.
    if (SpeechCodeValid()) {
        QStringList values;
        for (const QLineEdit *field : edRep)
            values << field->text();
        m_edits.StoreScreenData(m_shown, reporter, values);
    }
    UpdateAcceptControls();
    UpdateTabel();
}

QString TfrmInstServiceGroep::CheckText(const QString &text, int maxLength, bool commas)
{
    QString kept;
    for (const QChar c : maxLength > 0 ? text.left(maxLength) : text)
        if (c.isDigit() || (commas && c == u','))
            kept += c;
    return kept;
}

void TfrmInstServiceGroep::FieldExit(int field)
{
    if (m_shown == 0)
        return;
    if (field < 2) {
        const bool semaDigit =
            m_edits.ReporterName(CurrentReporter()).compare(QStringLiteral("SemaDigit"), Qt::CaseInsensitive) == 0;
        SetTextKeepingCursor(edRep[field],
                             CheckText(edRep[field]->text(), field == 1 && semaDigit ? kSemaDigitCode : 0, true));
        if (field == 1 && !CheckSpeechCode())
            return;
    }
    dbluMeldenNaarCloseUp();
}

void TfrmInstServiceGroep::edRep1Exit() { FieldExit(0); }

void TfrmInstServiceGroep::edRep2Exit() { FieldExit(1); }

void TfrmInstServiceGroep::ChooseValue(QComboBox *choices, int index, int field)
{
    const QString value = choices->itemText(index).trimmed();
    if (value.isEmpty())
        return;
    edRep[field]->setText(value);
    // The field's own checks speak for themselves; the choice stands either way.
    try {
        FieldExit(field);
    } catch (const EDBEngineError &e) {
        m_dm.WriteConsoleLog(QStringLiteral("Reporter field %1: %2").arg(field + 1).arg(e.message()));
    }
}

void TfrmInstServiceGroep::ComboBox1CloseUp(int index) { ChooseValue(ComboBox1, index, 0); }

void TfrmInstServiceGroep::ComboBox2CloseUp(int index) { ChooseValue(ComboBox2, index, 1); }

void TfrmInstServiceGroep::chkbxAcceptClick()
{
    StoreServicemanField(Man::Terugbellen, chkbxAccept->isChecked() ? 1 : 0);
    UpdateAcceptControls();
}

void TfrmInstServiceGroep::chkbxInternBellenAcceptClick()
{
    StoreServicemanField(Man::InternNummer, chkbxInternBellenAccept->isChecked() ? 1 : 0);
}

void TfrmInstServiceGroep::CheckTimeText()
{
    SetTextKeepingCursor(dbeAcceptTijd, CheckText(dbeAcceptTijd->text(), kTimeDigits, false));
}

void TfrmInstServiceGroep::dbeAcceptTijdExit()
{
    if (m_shown == 0)
        return;
    CheckTimeText();
    const int minutes = dbeAcceptTijd->text().toInt();
    if (!TServiceGroupEdits::CallBackTimeValid(minutes)) {
        Say(kInstSGrpTextBadTime);
        Focus(dbeAcceptTijd);
        return;
    }
    StoreServicemanField(Man::TerugBelTijd, minutes);
}
