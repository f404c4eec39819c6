/*
 * Edits service groups and servicemen. A group has a name, a call order and an ordered member
 * list; a serviceman has a number, a name, address details, a reporter with its screen fields, and
 * call-back settings. Build makes the controls once; FormShow fills the group chooser, and
 * FormActivate fills the serviceman lists. Every database step runs through Guarded, which on
 * failure calls Reload so the form shows what is stored now. A field is written when the operator
 * leaves it, and only when it changed; a refused check sets m_mayClose false, so FormClose
 * refuses. New servicemen are stored at once and listed in m_newMen, which done hands to Abandon.
 */
#include "InstSGrp.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvBedienLink.h"
#include "KuvTables.h"
#include "Log.h"
#include "ServiceEdits.h"
#include "ServicePrints.h"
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
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

using Grp = Tbl::Servgrp;
using Man = Tbl::Servman;

// Text numbers looked up through Text() in the operator's language, for this form's captions and
// messages.
constexpr int kInstSGrpTextChoices = 1157;
constexpr int kInstSGrpTextMembers = 100;
constexpr int kInstSGrpTextCaption = 102;
constexpr int kInstSGrpTextCallOrder = 103;
constexpr int kInstSGrpTextFirstChoice = 104;
constexpr int kInstSGrpTextSecondChoice = 105;
constexpr int kInstSGrpTextToGroup = 111;
constexpr int kInstSGrpTextGroupInUse = 188;
constexpr int kInstSGrpTextEmptyName = 189;
constexpr int kInstSGrpTextGroupName = 190;
constexpr int kInstSGrpTextBadTime = 202;
constexpr int kInstSGrpTextAccept = 440;
constexpr int kInstSGrpTextAskDeleteGroup = 453;
constexpr int kInstSGrpTextTest = 528;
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

// The call-back time keeps at most three characters before its non-digits are dropped. Typing
// "12a34" keeps "12a" and then "12", so at most 999 minutes reach CallBackTimeValid.
constexpr int kTimeDigits = 3;
// The second reporter field of a reporter named SemaDigit is cut to five characters before it is
// filtered.
constexpr int kSemaDigitCode = 5;

// Zero-padded decimal: Number(7, 2) gives "07" and Number(12, 4) gives "0012". The width is a
// minimum, so Number(123, 2) gives "123".
QString Number(int n, int digits) { return QStringLiteral("%1").arg(n, digits, 10, QLatin1Char('0')); }

// Keeps the cursor where the operator had it while the text loses characters.
void SetTextKeepingCursor(QLineEdit *edit, const QString &text)
{
    // An unchanged text is left alone, so a filter that removed nothing does not move the cursor.
    if (edit->text() == text)
        return;
    // The cursor is held within the new text. With the cursor at 5 in "12a34", the new text "12"
    // puts it at 2.
    const int at = std::min(edit->cursorPosition(), int(text.size()));
    edit->setText(text);
    edit->setCursorPosition(at);
}

} // namespace

// The form stays on top of other windows. m_edits works on the same data module, and the test link
// is a client-only link owned by the form.
TfrmInstServiceGroep::TfrmInstServiceGroep(TdmKuv &dm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_dm(dm), m_edits(dm),
      m_testLink(new TKuvBedienLink(TKuvBedienLink::kClientOnly, this))
{
    setObjectName(QStringLiteral("frmInstServiceGroep"));
    Build();
}

TfrmInstServiceGroep::~TfrmInstServiceGroep()
{
    DisconnectChildSignals(this);
    // The insert flags are set back here as well, so a form destroyed without passing done still
    // leaves inserts allowed.
    m_dm.GroupInsertAllowed = true;
    m_dm.ServmanInsertAllowed = true;
}

// Every caption and message comes from the language table by its number.
QString TfrmInstServiceGroep::Text(int number) const { return m_dm.Taal().TaalTekst(number); }

// A warning with only OK, for a refused edit or a failed check.
void TfrmInstServiceGroep::Say(int text)
{
    MessageDlg(Text(text), Text(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
}

bool TfrmInstServiceGroep::Ask(const QString &text)
{
    // Cancel is the default button, so Enter alone does not confirm. The result is true only when
    // OK was chosen.
    return MessageDlg(text, Text(TextNr::kMessageTitle), TDlgButtons::OKCancel, TDlgButton::Cancel,
                      TDlgIcon::Question) == TDlgButton::OK;
}

void TfrmInstServiceGroep::btnTestClick()
{
    // m_shown is 0 when no serviceman is shown; then there is nobody to call.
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
    // The request is sent only after the operator confirms. A send the engine refuses is logged
    // and told in the same way as an engine that is not running.
    if (Ask(Text(kInstSGrpTextAskTest)) && !m_testLink->SendTestMessage(m_shown)) {
        m_dm.WriteConsoleLog(QStringLiteral("Test call: the engine did not take the request"));
        SayNoEngine();
    }
}

void TfrmInstServiceGroep::SayNoEngine()
{
    // Two texts joined by a carriage return: the engine is not running, and the test call cannot
    // be made without it.
    MessageDlg(Text(TextNr::kEngineNotRunning) + QLatin1Char('\r') + Text(kInstSGrpTextNoEngineTest),
               Text(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmInstServiceGroep::Focus(QWidget *widget)
{
    // m_inHand is set here as well as on FocusIn, so the close's ExitCheck runs this field's
    // checks even before its focus event has arrived.
    m_inHand = widget;
    widget->setFocus();
}

// --- Layout --------------------------------------------------------------------------------------

QLineEdit *TfrmInstServiceGroep::AddEdit(const char *name, int caption, std::optional<TTableField<Tbl::Servman>> field)
{
    // Every edit reports its FocusIn to eventFilter, which keeps m_inHand. With a field given,
    // leaving the edit stores its text into that Servman column through StoreServicemanField,
    // which writes only a change. Without a field, the caller connects its own exit handler.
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
    // The arrow buttons start disabled; UpdateGroepButtons enables them by the chosen member.
    button->setEnabled(false);
    return button;
}

QWidget *TfrmInstServiceGroep::BuildGroupBar()
{
    auto *box = new QGroupBox(Text(TextNr::kGroup), this);
    dbeServiceGroepNaam = AddEdit("dbeServiceGroepNaam", TextNr::kGroup, std::nullopt);
    // A group name is at most 20 characters, and the edit is sized to fit that length.
    dbeServiceGroepNaam->setMaxLength(20);
    FitEditToLength(dbeServiceGroepNaam);
    connect(dbeServiceGroepNaam, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeServiceGroepNaamExit);
    // Return in the group name enables the new-group button.
    connect(dbeServiceGroepNaam, &QLineEdit::returnPressed, this, [this] { btGNieuw->setEnabled(true); });
    // A hidden edit holds the current group's number. Its textChanged refills the member list, so
    // any change of the group number also changes the members shown.
    dbeServiceGroepNummer = new QLineEdit(this);
    dbeServiceGroepNummer->setObjectName(QStringLiteral("dbeServiceGroepNummer"));
    dbeServiceGroepNummer->setVisible(false);
    connect(dbeServiceGroepNummer, &QLineEdit::textChanged, this, &TfrmInstServiceGroep::dbeServiceGroepNummerChange);
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setAccessibleName(Text(TextNr::kGroup));
    // The name edit beside the chooser is the group's name, the lists are the numbers and the names.
    dbeServiceGroepNaam->setAccessibleName(Text(TextNr::kGroup) + QStringLiteral(": ") + Text(TextNr::kName));
    // activated fires only on the operator's choice, so the setCurrentIndex calls in
    // FillGroupChooser and ChooseGroup do not choose a group again.
    connect(DBLookupComboBox1, &QComboBox::activated, this, &TfrmInstServiceGroep::DBLookupComboBox1CloseUp);
    btGNieuw = new QPushButton(Text(TextNr::kNew), this);
    btGNieuw->setObjectName(QStringLiteral("btGNieuw"));
    connect(btGNieuw, &QPushButton::clicked, this, &TfrmInstServiceGroep::btGNieuwClick);
    btGVerwijder = new QPushButton(Text(TextNr::kDeleteButton), this);
    btGVerwijder->setObjectName(QStringLiteral("btGVerwijder"));
    connect(btGVerwijder, &QPushButton::clicked, this, &TfrmInstServiceGroep::btGVerwijderClick);

    llbServicemensenInGroep = new QListWidget(this);
    llbServicemensenInGroep->setObjectName(QStringLiteral("llbServicemensenInGroep"));
    llbServicemensenInGroep->setAccessibleName(Text(kInstSGrpTextMembers));
    llbServicemensenInGroep->installEventFilter(this);
    // Both signals are connected. A click on the row that is already current changes no row, yet
    // it still updates the buttons and shows that member.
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
    // The ids 0 and 1 are the values stored as OproepVolgorde. ShowGroup checks the second button
    // for 1 and the first for any other value.
    rdgrpOproepvolgorde->addButton(rbFirstChoice, 0);
    rdgrpOproepvolgorde->addButton(rbSecondChoice, 1);
    // The order is stored however it is chosen (a click, the arrow keys, a screen reader's toggle);
    // showing a group's order goes without the signal.
    connect(rdgrpOproepvolgorde, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        // idToggled also fires for the button that goes off; only the one that comes on is stored.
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
    auto *box = new QGroupBox(Text(TextNr::kServiceman), this);
    dbeServiceManNummer = AddEdit("dbeServiceManNummer", TextNr::kServiceman, std::nullopt);
    // The serviceman number has at most two characters. It stays read-only except for a new or
    // just renumbered serviceman. textEdited fires only on typing, and the typed text is cut down
    // to digits.
    dbeServiceManNummer->setMaxLength(2);
    dbeServiceManNummer->setReadOnly(true);
    connect(dbeServiceManNummer, &QLineEdit::textEdited, this, [this] { CheckNumberText(); });
    connect(dbeServiceManNummer, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeServiceManNummerExit);
    // Return in the number moves on to the name.
    connect(dbeServiceManNummer, &QLineEdit::returnPressed, this, [this] { Focus(dbeServiceManNaam); });
    dbeServiceManNaam = AddEdit("dbeServiceManNaam", TextNr::kServiceman, std::nullopt);
    dbeServiceManNaam->setMaxLength(20);
    FitEditToLength(dbeServiceManNaam);
    connect(dbeServiceManNaam, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeServiceManNaamExit);
    // Return in the name enables the new-serviceman button.
    connect(dbeServiceManNaam, &QLineEdit::returnPressed, this, [this] { btMNieuw->setEnabled(true); });
    // The test call goes through a link of this form's own to the engine.
    btnTest = new QPushButton(Text(kInstSGrpTextTest), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    connect(btnTest, &QPushButton::clicked, this, &TfrmInstServiceGroep::btnTestClick);
    btMNieuw = new QPushButton(Text(TextNr::kNew), this);
    btMNieuw->setObjectName(QStringLiteral("btMNieuw"));
    connect(btMNieuw, &QPushButton::clicked, this, &TfrmInstServiceGroep::btMNieuwClick);
    btMVerwijder = new QPushButton(Text(TextNr::kDeleteButton), this);
    btMVerwijder->setObjectName(QStringLiteral("btMVerwijder"));
    connect(btMVerwijder, &QPushButton::clicked, this, &TfrmInstServiceGroep::btMVerwijderClick);

    llbServiceManNummer = new QListWidget(this);
    llbServiceManNummer->setObjectName(QStringLiteral("llbServiceManNummer"));
    llbServiceManNummer->setAccessibleName(Text(TextNr::kExportServicemen) + QStringLiteral(": ") +
                                           Text(TextNr::kCode));
    llbServiceMan = new QListWidget(this);
    llbServiceMan->setObjectName(QStringLiteral("llbServiceMan"));
    llbServiceMan->setAccessibleName(Text(TextNr::kExportServicemen) + QStringLiteral(": ") + Text(TextNr::kName));
    dbeServiceManNummer->setAccessibleName(Text(TextNr::kServiceman) + QStringLiteral(": ") + Text(TextNr::kCode));
    dbeServiceManNaam->setAccessibleName(Text(TextNr::kServiceman) + QStringLiteral(": ") + Text(TextNr::kName));
    connect(llbServiceManNummer, &QListWidget::itemClicked, this, &TfrmInstServiceGroep::llbServiceManNummerClick);
    connect(llbServiceMan, &QListWidget::itemClicked, this, &TfrmInstServiceGroep::llbServiceManClick);
    // Activating an item in either list (a double click or Enter) adds the shown serviceman to the
    // group, as the button does. btNaarGroepClick checks that the button is enabled, so an
    // activated item does not get past the button's own rule.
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
    dbeAdres = AddEdit("dbeAdres", TextNr::kAddress, Man::Adres);
    dbePlaats = AddEdit("dbePlaats", TextNr::kCity, Man::Plaats);
    dbeTelnummer = AddEdit("dbeTelnummer", TextNr::kTelephone, Man::Telnummer);
    // Address, city and telephone take at most 20 characters each.
    for (QLineEdit *e : {dbeAdres, dbePlaats, dbeTelnummer})
        e->setMaxLength(20);
    dbmMemo = new QPlainTextEdit(this);
    dbmMemo->setObjectName(QStringLiteral("dbmMemo"));
    // Tab goes on to the next field, as everywhere else on the form; a memo needs no tab characters.
    dbmMemo->setTabChangesFocus(true);
    dbmMemo->setAccessibleName(Text(TextNr::kMemo));
    dbmMemo->installEventFilter(this);
    dbluMeldenNaar = new QComboBox(this);
    dbluMeldenNaar->setObjectName(QStringLiteral("dbluMeldenNaar"));
    dbluMeldenNaar->setAccessibleName(Text(TextNr::kReportTo));
    // The reporters are read in FormGuard::Run rather than in Guarded, so a failure while the form
    // is being built does not start a Reload. The item data is the reporter id that
    // CurrentReporter returns.
    FormGuard::Run(m_dm, this, [&] {
        for (const auto &[id, name] : m_edits.Reporters())
            dbluMeldenNaar->addItem(name, id);
    });
    // Only the operator's choice stores a reporter. Setting the index in ShowServiceman does not
    // fire activated.
    connect(dbluMeldenNaar, &QComboBox::activated, this, [this] { dbluMeldenNaarCloseUp(); });

    auto *form = new QFormLayout(box);
    form->addRow(Text(TextNr::kAddress), dbeAdres);
    form->addRow(Text(TextNr::kCity), dbePlaats);
    form->addRow(Text(TextNr::kTelephone), dbeTelnummer);
    form->addRow(Text(TextNr::kMemo), dbmMemo);
    form->addRow(Text(TextNr::kReportTo), dbluMeldenNaar);
    // Each of the kFields reporter fields gets a 40-character edit and a label that names it, and
    // leaving the edit runs FieldExit with its index. The first two fields also get a chooser of
    // ready values beside them.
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
    // The internal-call box stores its state on each toggle. UpdateAcceptControls blocks that
    // signal while it shows the stored value.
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
    // The call-back time has no column given: its own exit checks the range before storing.
    dbeAcceptTijd = AddEdit("dbeAcceptTijd", TextNr::kCallBackTime, std::nullopt);
    // Each keystroke keeps at most kTimeDigits characters and drops the non-digits, with the
    // cursor kept in place.
    connect(dbeAcceptTijd, &QLineEdit::textEdited, this, [this] { CheckTimeText(); });
    connect(dbeAcceptTijd, &QLineEdit::editingFinished, this, &TfrmInstServiceGroep::dbeAcceptTijdExit);
    lblAcceptTijd = new QLabel(this);
    lblAcceptTijd->setBuddy(dbeAcceptTijd);
    lblMinuten = new QLabel(Text(TextNr::kMinutes), this);
    form->addRow(lblIntern, chkbxInternBellenAccept);
    form->addRow(lblAccept, chkbxAccept);
    auto *time = new QHBoxLayout;
    time->addWidget(dbeAcceptTijd);
    time->addWidget(lblMinuten);
    form->addRow(lblAcceptTijd, time);
    btnPrint = new QPushButton(Text(TextNr::kPrintList), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    connect(btnPrint, &QPushButton::clicked, this, &TfrmInstServiceGroep::btnPrintClick);
    form->addRow(btnPrint);
    return box;
}

void TfrmInstServiceGroep::Build()
{
    // Two columns: on the left the group bar over the serviceman bar, which takes the spare
    // height; on the right the serviceman's details.
    auto *left = new QVBoxLayout;
    left->addWidget(BuildGroupBar());
    left->addWidget(BuildServicemanBar(), 1);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(BuildDetails(), 1);
    // The least size of the form; its content may ask for more, and gets it.
    setMinimumSize(675, 453);
    // SetCaptions runs again in FormShow, which sets back the captions that UpdateAcceptControls
    // changes for a speech reporter.
    SetCaptions();
}

void TfrmInstServiceGroep::SetCaptions()
{
    setWindowTitle(Text(kInstSGrpTextCaption));
    chkbxAccept->setAccessibleName(Text(kInstSGrpTextAccept));
    lblAccept->setText(Text(kInstSGrpTextAccept));
    lblAcceptTijd->setText(Text(TextNr::kCallBackTime));
}

// --- Opening and closing -------------------------------------------------------------------------

void TfrmInstServiceGroep::ReadOptions() { m_speechAccept = m_edits.SpeechAcceptOffered(); }

// FormGuard::Run returns false when the step failed. The form is then reloaded, and the caller
// learns that the step did not run through.
bool TfrmInstServiceGroep::Guarded(const std::function<void()> &step)
{
    if (FormGuard::Run(m_dm, this, step))
        return true;
    Reload();
    return false;
}

void TfrmInstServiceGroep::Reload()
{
    // A reading that fails while the form reloads is told once: it does not reload again.
    if (m_reloading)
        return;
    // m_reloading is set back when Reload returns by any path.
    const QScopedValueRollback reloading(m_reloading, true);
    // What another program did shows now, whatever this form read before.
    m_dm.Database().checkForChanges();
    // Order matters. The chooser is filled first, then the group is chosen again and its members
    // read. The serviceman lists are refilled, and the shown serviceman is read again; he shows as
    // none if another program deleted him. The buttons follow last.
    FormGuard::Run(m_dm, this, [&] {
        FillGroupChooser();
        // A new group has no stored row; choosing m_group would clear m_newGroup and lose what the
        // operator entered.
        if (!m_newGroup)
            ChooseGroup(m_group);
        FillServicemanLists();
        ShowServiceman(m_shown);
        UpdateGroepButtons();
    });
}

int TfrmInstServiceGroep::FirstGroup()
{
    const std::vector<TGroupRow> groups = m_edits.Groups();
    // 0 when there are no groups; ChooseGroup(0) then shows no group and disables the group
    // controls.
    return groups.empty() ? 0 : groups.front().Int(Grp::ServiceGroepNummer);
}

void TfrmInstServiceGroep::FormShow()
{
    SetCaptions();
    Guarded([&] {
        ReadOptions();
        FillGroupChooser();
        ChooseGroup(FirstGroup());
    });
    // Set even when the guarded step failed, so closing the window still goes through FormClose.
    m_showing = true;
}

void TfrmInstServiceGroep::FormActivate()
{
    // Inserts are off while the form is active. FormClose, done and the destructor all set them
    // back.
    m_dm.GroupInsertAllowed = false;
    m_dm.ServmanInsertAllowed = false;
    // The servicemen are read again each time the form becomes active.
    Guarded([&] {
        FillServicemanLists();
        ShowFirstServiceman();
    });
}

void TfrmInstServiceGroep::ShowFirstServiceman()
{
    const std::vector<TManRow> men = m_edits.Servicemen();
    // With no servicemen the controls are disabled and ShowServiceman(0) shows none; btMNieuw
    // stays usable, so a first one can still be made.
    SetServicemanControls(!men.empty());
    ShowServiceman(men.empty() ? 0 : men.front().Int(Man::ServicemanNummer));
}

void TfrmInstServiceGroep::ExitCheck(QWidget *field)
{
    // Only the fields whose exits check and may refuse are listed here. The detail edits store on
    // their own editingFinished, and FormClose stores the reporter values itself.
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
    // Each check that refuses sets m_mayClose false, and each later step here tests it, so one
    // refusal gives one message.
    m_mayClose = true;
    // The field in hand runs its checks, as leaving it would.
    ExitCheck(m_inHand);
    // A serviceman is not left without a name, nor a speech reporter without its code, wherever the
    // operator was. A new group without a name was never stored: it is simply not made.
    if (m_mayClose && m_manRow && dbeServiceManNaam->text().trimmed().isEmpty())
        dbeServiceManNaamExit();
    // The speech code is checked only while nothing has been refused yet, so the operator never
    // sees two messages at once.
    if (m_mayClose && m_manRow)
        CheckSpeechCode();
    if (!m_mayClose)
        return false;
    // The reporter and the call-back time are stored last, once every check has passed.
    if (m_manRow) {
        dbluMeldenNaarCloseUp();
        dbeAcceptTijdExit();
    }
    m_dm.GroupInsertAllowed = true;
    m_dm.ServmanInsertAllowed = true;
    m_showing = false;
    // accept goes on to done, which takes back the new servicemen and sets the insert flags again.
    accept();
    return true;
}

void TfrmInstServiceGroep::done(int result)
{
    // Escape, the idle logout or the close: a new group without a name is simply not made, and a
    // new serviceman left without one is taken back, so that no half made row stays behind.
    m_newGroup = false;
    // std::exchange empties m_newMen before the loop, so a second done finds nothing left to
    // abandon. Each Abandon has a guard of its own, so one failure does not stop the rest.
    for (const int man : std::exchange(m_newMen, {})) {
        FormGuard::Run(m_dm, this, [&] { m_edits.Abandon(man); });
        // The fields that lose the focus as the form goes no longer stand for him.
        if (man == m_shown) {
            m_manRow.reset();
            m_shown = 0;
        }
    }
    m_dm.GroupInsertAllowed = true;
    m_dm.ServmanInsertAllowed = true;
    QDialog::done(result);
}

void TfrmInstServiceGroep::closeEvent(QCloseEvent *event)
{
    // A form that is not showing (never shown, or already closed by FormClose or the idle logout)
    // closes as a plain dialog, with no checks.
    if (!m_showing) {
        QDialog::closeEvent(event);
        return;
    }
    // A refused close keeps the window open; the field that refused already has the focus.
    if (!FormClose())
        event->ignore();
}

void TfrmInstServiceGroep::btnPrintClick()
{
    // The preview is modal, so a second click while it is open is ignored.
    if (m_printing)
        return;
    // What the operator has just typed belongs in the list.
    UpdateTabel();
    m_printing = true;
    btnPrint->setEnabled(false);
    // The flag and the button are set back on every return path, including a failed reading.
    const auto done = qScopeGuard([this] {
        m_printing = false;
        btnPrint->setEnabled(true);
    });
    std::vector<TGroupListLine> lines;
    // A failed reading is told by the guard, and no report is made.
    if (!FormGuard::Run(m_dm, this, [&] { lines = TServiceEdits::GroupList(m_dm.Database()); }))
        return;
    // From this list on, every preview of the console is the console's own.
    RegisterPreviewClass(std::make_unique<TQRMDIPreviewInterface>(m_dm));
    TQuickRep report;
    TServicePrints::GroupListReport(report, lines, [this](int number) { return Text(number); });
    report.PreviewModal();
}

bool TfrmInstServiceGroep::CloseForIdleLogout()
{
    // The idle logout does not close the form while the preview is open, or once the operator has
    // made a new group or a new serviceman in it.
    if (m_printing || m_created)
        return false;
    // m_showing goes false first, so closeEvent runs no checks. reject ends in done, which takes
    // back the new servicemen.
    m_showing = false;
    reject();
    return true;
}

bool TfrmInstServiceGroep::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        m_inHand = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::FocusOut && watched == dbmMemo)
        StoreServicemanField(Man::Memo, dbmMemo->toPlainText());
    // The event is never swallowed: the base class decides as usual.
    return QDialog::eventFilter(watched, event);
}

void TfrmInstServiceGroep::UpdateTabel()
{
    // Stores the detail field in hand (address, city, telephone or memo) before the list is
    // printed. A store of an unchanged value writes nothing, so a later exit of the same field
    // does no harm.
    const std::pair<QWidget *, TTableField<Tbl::Servman>> details[] = {
        {dbeAdres, Man::Adres}, {dbePlaats, Man::Plaats}, {dbeTelnummer, Man::Telnummer}};
    for (const auto &[edit, field] : details)
        if (m_inHand == edit)
            StoreServicemanField(field, static_cast<QLineEdit *>(edit)->text());
    if (m_inHand == dbmMemo)
        StoreServicemanField(Man::Memo, dbmMemo->toPlainText());
}

// --- Groups --------------------------------------------------------------------------------------

void TfrmInstServiceGroep::FillGroupChooser()
{
    // Each item carries the group number as its data. findData gives -1 for 0 or for a group that
    // is gone, and the chooser then shows none.
    DBLookupComboBox1->clear();
    for (const TGroupRow &group : m_edits.Groups())
        DBLookupComboBox1->addItem(group.Text(Grp::Naam), group.Int(Grp::ServiceGroepNummer));
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(m_group));
}

void TfrmInstServiceGroep::SetGroupControls()
{
    // The name edit and the delete button need a stored group or a new one being entered.
    const bool any = m_group != 0 || m_newGroup;
    btGVerwijder->setEnabled(any);
    dbeServiceGroepNaam->setEnabled(any);
}

void TfrmInstServiceGroep::ChooseGroup(int group)
{
    // Another group chosen: a new one without a name is not made.
    m_newGroup = false;
    // m_group becomes 0 when no row is found, for example when another program deleted the group.
    m_groupRow = m_edits.Group(group);
    m_group = m_groupRow ? group : 0;
    ShowGroup();
    // The member list follows the number, as every change of the current group does.
    dbeServiceGroepNummer->setText(m_group != 0 ? Number(m_group, 4) : QString());
    // Also called directly: when the same group is chosen again, the text does not change and
    // textChanged does not fire, yet the members are read anew.
    dbeServiceGroepNummerChange();
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(m_group));
}

void TfrmInstServiceGroep::ShowGroup()
{
    // Showing the stored order must not fire idToggled, or it would be written back.
    const QSignalBlocker block(rdgrpOproepvolgorde);
    SetGroupControls();
    if (!m_groupRow) {
        dbeServiceGroepNaam->clear();
        // An exclusive group will not uncheck its checked button. Exclusivity is lifted so both
        // buttons can go off when there is no group, or a new group can show m_newOrder.
        rdgrpOproepvolgorde->setExclusive(false);
        rbFirstChoice->setChecked(m_newGroup && m_newOrder == 0);
        rbSecondChoice->setChecked(m_newGroup && m_newOrder == 1);
        rdgrpOproepvolgorde->setExclusive(true);
        return;
    }
    dbeServiceGroepNaam->setText(m_groupRow->Text(Grp::Naam));
    const int order = m_groupRow->Int(Grp::OproepVolgorde);
    (order == 1 ? rbSecondChoice : rbFirstChoice)->setChecked(true);
}

void TfrmInstServiceGroep::DBLookupComboBox1CloseUp(int index)
{
    Guarded([&] {
        ChooseGroup(DBLookupComboBox1->itemData(index).toInt());
        // The shown serviceman is drawn again so that the to-group button follows the new group's
        // members.
        ShowServiceman(m_shown);
    });
}

void TfrmInstServiceGroep::dbeServiceGroepNummerChange()
{
    FillMembers();
    // No member is chosen after a refill, so the arrow buttons start disabled.
    llbServicemensenInGroep->setCurrentRow(-1);
    sbPlaatsOmhoog->setEnabled(false);
    sbPlaatsOmlaag->setEnabled(false);
    sbUitGroep->setEnabled(false);
}

void TfrmInstServiceGroep::btGNieuwClick()
{
    Guarded([&] {
        // ChooseGroup(0) clears the name, the members and the chooser's choice before the new
        // group's values are set.
        ChooseGroup(0);
        // The group is made once it has a name; until then it is only what the form shows.
        m_newGroup = true;
        m_newOrder = 0;
        // Once set, the idle logout no longer closes the form.
        m_created = true;
        ShowGroup();
        DBLookupComboBox1->setCurrentIndex(-1);
        ShowServiceman(m_shown);
        Focus(dbeServiceGroepNaam);
    });
}

void TfrmInstServiceGroep::btGVerwijderClick()
{
    if (m_newGroup) {
        // Nothing of it was stored: it is simply not made.
        Guarded([&] { ChooseGroup(FirstGroup()); });
        return;
    }
    // There is nothing stored to delete, or the operator said Cancel.
    if (!m_groupRow || !Ask(Text(kInstSGrpTextAskDeleteGroup)))
        return;
    Guarded([&] {
        // A group in use stays as it is; only the message is shown.
        if (m_edits.DeleteGroup(*m_groupRow) == TServiceGroupEdits::TGroupDelete::InUse) {
            Say(kInstSGrpTextGroupInUse);
            return;
        }
        // m_group is reset before the refill, so the chooser shows no deleted group while
        // ChooseGroup picks the first.
        m_group = 0;
        FillGroupChooser();
        ChooseGroup(FirstGroup());
        ShowServiceman(m_shown);
    });
}

void TfrmInstServiceGroep::dbeServiceGroepNaamExit()
{
    // Neither a stored group nor a new one is shown: the name edit stands for nothing.
    if (!m_newGroup && !m_groupRow)
        return;
    const QString name = dbeServiceGroepNaam->text();
    // A new group without a name is not made (yet): nothing to refuse.
    if (m_newGroup && !TServiceGroupEdits::NameGiven(name))
        return;
    Guarded([&] {
        // A new group is stored with its name and the call order chosen so far; a stored group is
        // renamed. Both answers carry a result and, when one was written, the row.
        const TServiceGroupEdits::TNamedGroup named =
            m_newGroup ? m_edits.NewGroup(name, m_newOrder) : m_edits.RenameGroup(*m_groupRow, name);
        // A returned row means the group is stored under that number, so from here on it is an
        // ordinary stored group.
        if (named.row) {
            m_newGroup = false;
            m_groupRow = named.row;
            m_group = named.row->Int(Grp::ServiceGroepNummer);
        }
        // For any result but Empty the chooser, the number (and with it the members) and the
        // buttons are drawn again.
        if (named.result != TServiceGroupEdits::TGroupName::Empty) {
            FillGroupChooser();
            dbeServiceGroepNummer->setText(Number(m_group, 4));
            SetGroupControls();
            ShowServiceman(m_shown);
        }
        // Any result other than Stored is told: the focus goes back to the name, and the close is
        // refused.
        if (named.result != TServiceGroupEdits::TGroupName::Stored) {
            Say(kInstSGrpTextGroupName);
            Focus(dbeServiceGroepNaam);
            m_mayClose = false;
        }
    });
}

void TfrmInstServiceGroep::rdgrpOproepvolgordeClick(int index)
{
    if (m_newGroup) {
        // A new group's order is kept in the form until NewGroup stores it with the name.
        m_newOrder = index;
        return;
    }
    if (!m_groupRow || m_groupRow->Int(Grp::OproepVolgorde) == index)
        return;
    // The returned row replaces m_groupRow, so the next comparison is against the stored order.
    Guarded([&] { m_groupRow = m_edits.SetCallOrder(*m_groupRow, index); });
}

// --- Members -------------------------------------------------------------------------------------

void TfrmInstServiceGroep::FillMembers()
{
    // No group means no members. The list shows the members in the order Members returns, row for
    // row with m_members.
    m_members = m_group != 0 ? m_edits.Members(m_group) : std::vector<TGroupMember>();
    llbServicemensenInGroep->clear();
    for (const TGroupMember &member : m_members)
        llbServicemensenInGroep->addItem(member.name);
}

int TfrmInstServiceGroep::SelectedMember() const
{
    const int row = llbServicemensenInGroep->currentRow();
    // -1 when no row is chosen or the chosen row is beyond m_members.
    return row >= 0 && row < int(m_members.size()) ? row : -1;
}

void TfrmInstServiceGroep::ChooseMember(int row)
{
    llbServicemensenInGroep->setCurrentRow(row);
    UpdateGroepButtons();
}

bool TfrmInstServiceGroep::IsMember(int serviceman)
{
    return std::any_of(m_members.cbegin(), m_members.cend(),
                       [serviceman](const TGroupMember &m) { return m.serviceman == serviceman; });
}

void TfrmInstServiceGroep::UpdateGroepButtons()
{
    const int row = SelectedMember();
    // Up needs a member above and down a member below. With 3 members and row 2 chosen, up is on
    // and down is off.
    sbPlaatsOmhoog->setEnabled(row > 0);
    sbPlaatsOmlaag->setEnabled(row >= 0 && row < int(m_members.size()) - 1);
    sbUitGroep->setEnabled(!m_members.empty());
    // Adding needs enabled controls, a group, a shown serviceman, and that he is not already a
    // member.
    btNaarGroep->setEnabled(m_controlsOn && m_group != 0 && m_shown != 0 && !IsMember(m_shown));
    // Choosing a member shows that serviceman's details; nothing is read when he is already shown.
    if (row >= 0 && m_members.at(size_t(row)).serviceman != m_shown)
        Guarded([&] { ShowServiceman(m_members.at(size_t(row)).serviceman); });
}

void TfrmInstServiceGroep::SelectShownMember()
{
    for (int row = 0; row < int(m_members.size()); ++row)
        if (m_members.at(size_t(row)).serviceman == m_shown)
            llbServicemensenInGroep->setCurrentRow(row);
}

void TfrmInstServiceGroep::btNaarGroepClick()
{
    // The enabled state carries all of the rules for adding, including for an activated list item,
    // which skips the button.
    if (!btNaarGroep->isEnabled() || !m_groupRow || !m_manRow)
        return;
    Guarded([&] {
        m_edits.AddMember(*m_groupRow, *m_manRow);
        FillMembers();
        SelectShownMember();
        // The accept controls are drawn again from the serviceman's row after the member was
        // added.
        UpdateAcceptControls();
        UpdateGroepButtons();
    });
}

void TfrmInstServiceGroep::SwapWith(int neighbour)
{
    const int row = SelectedMember();
    // A neighbour outside the list ends the move: -1 above the first, or the size below the last.
    if (row < 0 || neighbour < 0 || neighbour >= int(m_members.size()))
        return;
    Guarded([&] {
        // The chosen member moves one place toward the neighbour. Row 2 with neighbour 1 moves by
        // -1, and after the refill the selection follows him to row 1.
        m_edits.MoveMember(m_members, m_members.at(size_t(row)).serviceman, neighbour < row ? -1 : 1);
        FillMembers();
        llbServicemensenInGroep->setCurrentRow(neighbour);
        UpdateGroepButtons();
    });
}

// With row 0 chosen this asks for neighbour -1, and with none chosen for -2; SwapWith refuses
// both.
void TfrmInstServiceGroep::sbPlaatsOmhoogClick() { SwapWith(SelectedMember() - 1); }

void TfrmInstServiceGroep::sbPlaatsOmlaagClick()
{
    const int row = SelectedMember();
    // A row past the last is refused in SwapWith.
    if (row >= 0)
        SwapWith(row + 1);
}

void TfrmInstServiceGroep::sbUitGroepClick()
{
    const int row = SelectedMember();
    // The remove button is enabled whenever the group has members; with none of them chosen the
    // click does nothing.
    if (row < 0)
        return;
    Guarded([&] {
        m_edits.RemoveMember(m_members, m_members.at(size_t(row)).serviceman);
        FillMembers();
        // The selection stays on the same row or moves to the new last one. With 3 members and row
        // 2 removed it becomes 1; removing the only member leaves -1, and none is chosen.
        llbServicemensenInGroep->setCurrentRow(std::min(row, int(m_members.size()) - 1));
        UpdateGroepButtons();
    });
}

// --- Servicemen ----------------------------------------------------------------------------------

void TfrmInstServiceGroep::FillServicemanLists()
{
    llbServiceManNummer->clear();
    llbServiceMan->clear();
    QList<std::pair<QString, int>> byName;
    for (const TManRow &man : m_edits.Servicemen()) {
        const int number = man.Int(Man::ServicemanNummer);
        // The number list keeps the order Servicemen returns; the name list below is sorted. Each
        // item carries its number, so the two lists match by number and not by row.
        auto *item = new QListWidgetItem(Number(number, 2), llbServiceManNummer);
        item->setData(Qt::UserRole, number);
        byName.append({man.Text(Man::Naam), number});
    }
    // Case-insensitive and stable: equal names keep the order of their numbers.
    std::stable_sort(byName.begin(), byName.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto &[name, number] : byName) {
        auto *item = new QListWidgetItem(name, llbServiceMan);
        item->setData(Qt::UserRole, number);
    }
}

void TfrmInstServiceGroep::SetServicemanControls(bool on)
{
    // Kept for the to-group button and the accept box, which must stay off while the controls are
    // disabled. btMNieuw is not in the list, so a serviceman can always be made.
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

void TfrmInstServiceGroep::ChooseServiceman(int serviceman)
{
    Guarded([&] {
        // The same serviceman is chosen in both lists, whichever list was clicked.
        for (QListWidget *list : {llbServiceManNummer, llbServiceMan})
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->data(Qt::UserRole).toInt() == serviceman)
                    list->setCurrentRow(row);
        ShowServiceman(serviceman);
    });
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
    // Read anew on each call, so changes by another program show.
    m_manRow = m_edits.Serviceman(serviceman);
    // No row for this number (0, or deleted elsewhere): every field is cleared, and no serviceman
    // is shown.
    if (!m_manRow) {
        m_shown = 0;
        for (QLineEdit *e : {dbeServiceManNummer, dbeServiceManNaam, dbeAdres, dbePlaats, dbeTelnummer, dbeAcceptTijd})
            e->clear();
        dbmMemo->clear();
        for (QListWidget *list : {llbServiceManNummer, llbServiceMan})
            list->setCurrentRow(-1);
        ShowReporterFields();
        btNaarGroep->setEnabled(false);
        return;
    }
    for (QListWidget *list : {llbServiceManNummer, llbServiceMan})
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole).toInt() == serviceman)
                list->setCurrentRow(row);
    const TManRow &man = *m_manRow;
    // On a switch to another serviceman the stored reporter becomes the one dbluMeldenNaarCloseUp
    // compares with, and the number goes back to read-only. Showing the same one again keeps both,
    // so a new or renumbered serviceman keeps an editable number.
    if (serviceman != m_shown) {
        m_reporter = man.Int(Man::ReporterID);
        dbeServiceManNummer->setReadOnly(true);
    }
    m_shown = serviceman;
    dbeServiceManNummer->setText(Number(serviceman, 2));
    dbeServiceManNaam->setText(man.Text(Man::Naam));
    dbeAdres->setText(man.Text(Man::Adres));
    dbePlaats->setText(man.Text(Man::Plaats));
    dbeTelnummer->setText(man.Text(Man::Telnummer));
    dbmMemo->setPlainText(man.Text(Man::Memo));
    dbeAcceptTijd->setText(QString::number(man.Int(Man::TerugBelTijd)));
    // findData gives -1 for a reporter id not in the chooser; setting the index does not fire
    // activated, so nothing is stored.
    dbluMeldenNaar->setCurrentIndex(dbluMeldenNaar->findData(man.Int(Man::ReporterID)));
    btNaarGroep->setEnabled(m_controlsOn && m_group != 0 && !IsMember(serviceman));
    ShowReporterFields();
    // The test reporter has no screen fields or accept settings; they are hidden.
    SetReporterControlsVisible(CurrentReporter() != kTestReporter);
    UpdateAcceptControls();
}

void TfrmInstServiceGroep::StoreServicemanField(TTableField<Tbl::Servman> field, const QVariant &value)
{
    // Only a change is written: a field left as it was is no edit of the serviceman.
    if (!m_manRow || m_manRow->Value(field).toString() == value.toString())
        return;
    // The returned row replaces m_manRow, so the next comparison is against what was written.
    Guarded([&] { m_manRow = m_edits.StoreField(*m_manRow, field, value); });
}

void TfrmInstServiceGroep::btMNieuwClick()
{
    Guarded([&] {
        // A new serviceman takes the reporter of the one shown, or the chooser's reporter when
        // none is shown.
        const int reporter = m_manRow ? m_manRow->Int(Man::ReporterID) : CurrentReporter();
        const TManRow man = m_edits.NewServiceman(reporter);
        const int number = man.Int(Man::ServicemanNummer);
        // Listed so that done takes him back when the form closes.
        m_newMen.push_back(number);
        m_created = true;
        SetServicemanControls(true);
        FillServicemanLists();
        ShowServiceman(number);
        // The number is made editable after ShowServiceman, which sets it read-only when switching
        // to another serviceman.
        dbeServiceManNummer->setReadOnly(false);
        dbeServiceManNummer->setEnabled(true);
        dbeServiceManNaam->setEnabled(true);
        // His screen values are stored under his reporter, as the fields now show them.
        dbluMeldenNaarCloseUp();
        Focus(dbeServiceManNaam);
    });
}

void TfrmInstServiceGroep::btMVerwijderClick()
{
    if (!m_manRow)
        return;
    // A copy, taken before the guarded steps below replace m_manRow.
    const TManRow man = *m_manRow;
    // A serviceman on a channel is not deleted; that is told with its own caption.
    if (m_edits.OnChannel(m_shown)) {
        MessageDlg(Text(kInstSGrpTextOnChannel), Text(kInstSGrpTextOnChannelCaption), TDlgButtons::OK, TDlgButton::OK,
                   TDlgIcon::Warning);
        return;
    }
    if (!Ask(Text(TextNr::kDelete) + QStringLiteral(" ?")))
        return;
    Guarded([&] {
        // When the delete did not go through, the form stays as it is.
        if (!m_edits.DeleteServiceman(man))
            return;
        // A deleted serviceman is no longer taken back on close.
        m_newMen.erase(std::remove(m_newMen.begin(), m_newMen.end(), m_shown), m_newMen.end());
        m_shown = 0;
        FillServicemanLists();
        FillMembers();
        ShowFirstServiceman();
        UpdateGroepButtons();
    });
}

void TfrmInstServiceGroep::dbeServiceManNaamExit()
{
    if (!m_manRow)
        return;
    const QString name = dbeServiceManNaam->text();
    // An empty name is refused: it is told, the focus returns to the name, and the close is
    // refused.
    if (!TServiceGroupEdits::NameGiven(name)) {
        Say(kInstSGrpTextEmptyName);
        Focus(dbeServiceManNaam);
        m_mayClose = false;
        return;
    }
    StoreServicemanField(Man::Naam, name);
    // The name shows in both lists and in the member list, so all are refilled.
    Guarded([&] {
        FillServicemanLists();
        FillMembers();
        ShowServiceman(m_shown);
    });
}

void TfrmInstServiceGroep::CheckNumberText()
{
    // Digits only; the edit's maximum of two characters sets the length.
    SetTextKeepingCursor(dbeServiceManNummer, CheckText(dbeServiceManNummer->text(), 0, false));
}

void TfrmInstServiceGroep::dbeServiceManNummerExit()
{
    // Only a new or just renumbered serviceman has an editable number.
    if (!m_manRow || dbeServiceManNummer->isReadOnly())
        return;
    CheckNumberText();
    const QString digits = dbeServiceManNummer->text();
    const int number = digits.toInt();
    Guarded([&] {
        // An empty number and a renumber that is refused are told in the same way; the focus
        // returns and the close is refused.
        const std::optional<TManRow> renumbered = digits.isEmpty() ? std::nullopt : m_edits.Renumber(*m_manRow, number);
        if (!renumbered) {
            Say(kInstSGrpTextBadNumber);
            Focus(dbeServiceManNummer);
            m_mayClose = false;
            return;
        }
        // The same number needs no redraw.
        if (number == m_shown)
            return;
        // A new serviceman stays listed for taking back under his new number.
        std::replace(m_newMen.begin(), m_newMen.end(), m_shown, number);
        m_shown = number;
        m_manRow = renumbered;
        FillServicemanLists();
        FillMembers();
        ShowServiceman(number);
        // The number stays editable, so it can be changed again while he is in hand.
        dbeServiceManNummer->setReadOnly(false);
    });
}

// --- Reporter and call-back ----------------------------------------------------------------------

int TfrmInstServiceGroep::CurrentReporter() { return dbluMeldenNaar->currentData().toInt(); }

void TfrmInstServiceGroep::ShowReporterFields()
{
    // Every field and chooser is hidden and cleared first, so a reporter with fewer fields shows
    // none of the last reporter's.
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
    // The fields are the reporter's; the values are the serviceman's, by position. data.value
    // gives an empty text for a missing position.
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
            // No value is chosen, so that the operator's first choice fires activated and copies
            // it into the field.
            choices->setCurrentIndex(-1);
            choices->setVisible(true);
        }
    }
}

void TfrmInstServiceGroep::SetReporterControlsVisible(bool visible)
{
    // Hiding also hides the reporter fields. Showing brings back only the accept controls and
    // leaves the fields as ShowReporterFields set them.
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
    if (!m_manRow)
        return;
    // For a speech reporter, the accept box is enabled only when speech acceptance is offered
    // (read in ReadOptions), and the captions use the speech texts.
    const bool speech = m_edits.ReporterType(CurrentReporter()) == kSpeechReporterType;
    chkbxAccept->setEnabled(m_controlsOn && (!speech || m_speechAccept));
    lblAccept->setText(Text(speech ? kInstSGrpTextSpeechAccept : kInstSGrpTextAccept));
    lblAcceptTijd->setText(Text(speech ? kInstSGrpTextSpeechAcceptTime : TextNr::kCallBackTime));
    chkbxAccept->setAccessibleName(lblAccept->text());
    {
        // The boxes store on their toggle; showing the stored values is no change.
        const QSignalBlocker intern(chkbxInternBellenAccept);
        const QSignalBlocker accept(chkbxAccept);
        chkbxInternBellenAccept->setChecked(m_manRow->Int(Man::InternNummer) == 1);
        chkbxAccept->setChecked(m_manRow->Int(Man::Terugbellen) == 1);
    }
    // The time can be edited only while accepting is both enabled and on.
    dbeAcceptTijd->setEnabled(chkbxAccept->isEnabled() && chkbxAccept->isChecked());
}

bool TfrmInstServiceGroep::SpeechCodeValid()
{
    // Only a speech reporter with its second field showing needs a valid code.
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
    // Like every refused check, this refuses the close that called it.
    m_mayClose = false;
    return false;
}

void TfrmInstServiceGroep::dbluMeldenNaarCloseUp()
{
    if (!m_manRow)
        return;
    Guarded([&] {
        const int reporter = CurrentReporter();
        // A changed reporter is written and his fields are drawn again for the new reporter. When
        // SetReporter returns none, m_manRow stays as it was, but the new reporter is still the
        // one compared with next time.
        if (reporter != m_reporter) {
            if (const std::optional<TManRow> written = m_edits.SetReporter(*m_manRow, reporter))
                m_manRow = written;
            m_reporter = reporter;
            ShowReporterFields();
        }
        // The test reporter stores no screen values.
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
            m_edits.StoreScreenData(*m_manRow, reporter, values);
        }
        UpdateAcceptControls();
    });
}

QString TfrmInstServiceGroep::CheckText(const QString &text, int maxLength, bool commas)
{
    QString kept;
    // The text is cut first and filtered after. With commas, "1,2a3" gives "1,23"; with a maximum
    // of 5, "12a456" is cut to "12a45" and gives "1245".
    for (const QChar c : maxLength > 0 ? text.left(maxLength) : text)
        if (c.isDigit() || (commas && c == u','))
            kept += c;
    return kept;
}

void TfrmInstServiceGroep::FieldExit(int field)
{
    if (!m_manRow)
        return;
    // Only the first two fields are filtered, to digits and commas. The second is cut to
    // kSemaDigitCode characters when the reporter's name is SemaDigit in any case.
    if (field < 2) {
        bool semaDigit = false;
        // The reporter's name is read in the guard; when the reading fails, nothing is filtered or
        // stored.
        if (!Guarded([&] {
                semaDigit =
                    m_edits.ReporterName(CurrentReporter()).compare(QStringLiteral("SemaDigit"), Qt::CaseInsensitive) ==
                    0;
            }))
            return;
        SetTextKeepingCursor(edRep[field],
                             CheckText(edRep[field]->text(), field == 1 && semaDigit ? kSemaDigitCode : 0, true));
        // A refused speech code stops here: nothing is stored until the code is valid.
        if (field == 1 && !CheckSpeechCode())
            return;
    }
    // Every field's exit ends by storing all the screen values through the reporter step.
    dbluMeldenNaarCloseUp();
}

void TfrmInstServiceGroep::edRep1Exit() { FieldExit(0); }

void TfrmInstServiceGroep::edRep2Exit() { FieldExit(1); }

void TfrmInstServiceGroep::ChooseValue(QComboBox *choices, int index, int field)
{
    const QString value = choices->itemText(index).trimmed();
    // A blank choice changes nothing.
    if (value.isEmpty())
        return;
    edRep[field]->setText(value);
    // The field's own checks speak for themselves; the choice stands either way.
    FieldExit(field);
}

void TfrmInstServiceGroep::ComboBox1CloseUp(int index) { ChooseValue(ComboBox1, index, 0); }

void TfrmInstServiceGroep::ComboBox2CloseUp(int index) { ChooseValue(ComboBox2, index, 1); }

void TfrmInstServiceGroep::chkbxAcceptClick()
{
    StoreServicemanField(Man::Terugbellen, chkbxAccept->isChecked() ? 1 : 0);
    // The time edit follows the box at once.
    Guarded([&] { UpdateAcceptControls(); });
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
    if (!m_manRow)
        return;
    CheckTimeText();
    const int minutes = dbeAcceptTijd->text().toInt();
    // A time that CallBackTimeValid refuses is told and not stored, and the focus returns to the
    // time. An empty text reads as 0. FormClose calls this only after its checks have passed.
    if (!TServiceGroupEdits::CallBackTimeValid(minutes)) {
        Say(kInstSGrpTextBadTime);
        Focus(dbeAcceptTijd);
        return;
    }
    StoreServicemanField(Man::TerugBelTijd, minutes);
}
