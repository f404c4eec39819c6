// The locations form's lower half: the alarm definitions of the shown location, the rules that
// couple their fields, the 24-hour check rows of kind 3, the repair step that fills what the
// engine relies on, and the operator events for changes of the call-out settings.
#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "DisableEdits.h"
#include "FormGuard.h"
#include "InstLok.h"
#include "KUV_DM.h"
#include "LocationEdits.h"
#include "Log.h"
#include "OutputsRow.h"
#include "RadioGroup.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "frmDisable.h"
#include "sysutils/SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using A = Tbl::Alarm;

namespace {

// The call-out choices in two columns, so that the alarm's choices fit beside its list.
constexpr int kCallOutColumns = 2;

// Numbers of language texts passed to TTaal::TaalTekst for this half's captions, warnings and
// change-log entries; each is only looked up, never computed with.
constexpr int kInstLokAlarmTextRestoreMessage = 520;
constexpr int kInstLokAlarmTextStatusGroup = 433;
constexpr int kInstLokAlarmTextShowStatus = 434;
constexpr int kInstLokAlarmTextExpectRest = 435;
constexpr int kInstLokAlarmTextRemoveAfterRest = 436;
constexpr int kInstLokAlarmTextCancelGroup = 656;
constexpr int kInstLokAlarmTextCancelOnRest = 655;
constexpr int kInstLokAlarmTextMail = 593;
constexpr int kInstLokAlarmTextLocalGroup = 703;
constexpr int kInstLokAlarmTextUseLocal = 705;
constexpr int kInstLokAlarmTextCallDelay = 706;
constexpr int kInstLokAlarmTextSystemAlarm = 195;
constexpr int kInstLokAlarmTextNewValue = 746;
constexpr int kInstLokAlarmTextCallOutEvent = 744;
constexpr int kInstLokAlarmTextCallOutMemo = 745;
constexpr int kInstLokAlarmTextGroupEvent = 747;
constexpr int kInstLokAlarmTextGroupMemo = 748;
constexpr int kInstLokAlarmTextPeopleEvent = 749;
constexpr int kInstLokAlarmTextPeopleMemo = 750;
constexpr int kInstLokAlarmTextKindEvent = 751;
constexpr int kInstLokAlarmTextKindMemo = 752;
constexpr int kInstLokAlarmTextLocalMemo = 753;

// The no-mail value and the bounds of the people count come from TLocationEdits, so the form's
// checks and the stored rows use one set of limits.
constexpr int kNoMail = TLocationEdits::kNoMail;
constexpr int kMinPeople = TLocationEdits::kMinPeople;
constexpr int kMaxPeople = TLocationEdits::kMaxPeople;
// The call-delay spin box's range in minutes; the box keeps typed and spun values inside it.
constexpr int kMinMinutes = 1;
constexpr int kMaxMinutes = 999;

// Looks up each number in the given order, so the captions' order is the radio group's item order.
// The handlers store item index plus one, so the order must match the stored codes.
QStringList Texts(TTaal &taal, std::initializer_list<int> numbers)
{
    QStringList texts;
    for (const int n : numbers)
        texts << taal.TaalTekst(n);
    return texts;
}

// Two stacked arrow buttons in place of an up-down control. Up calls step with +1 and down with
// -1; the connections belong to the box and go with it.
QWidget *SpinButtons(QWidget *parent, const QString &name, const std::function<void(int)> &step)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Up comes first, so it sits above down in the vertical layout.
    for (const int direction : {1, -1}) {
        auto *button = new QToolButton(box);
        button->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setAccessibleName(direction > 0 ? QStringLiteral("+") : QStringLiteral("-"));
        // step and direction are captured by value, so each button keeps its own direction after
        // this function returns.
        QObject::connect(button, &QToolButton::clicked, box, [step, direction] { step(direction); });
        layout->addWidget(button);
    }
    return box;
}

// The object name lets findChild reach the box, and the caption is its visible text.
QCheckBox *Box(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A combo box shows no caption of its own, so the caption becomes its accessible name instead.
QComboBox *Combo(QWidget *parent, const char *name, const QString &caption)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setAccessibleName(caption);
    return combo;
}

} // namespace

// What a row of the alarm lists has around its text, in pixels.
constexpr int kAlarmRowMargin = 4;

// ---- building -------------------------------------------------------------------------------

void TfrmInstLokaties::BuildAlarmHalf(QWidget *half)
{
    // Builds the alarm lists on the left and the shown alarm's settings on the right, all parented
    // to half. The lookups are filled last, once every combo box they fill exists.
    TTaal &taal = m_dm.Taal();
    auto *title = new QLabel(taal.TaalTekst(TextNr::kAlarms), half);
    llbAlarmCode = new QListWidget(half);
    llbAlarmCode->setObjectName(QStringLiteral("llbAlarmCode"));
    // The lists and the edits of the code and the description: four names, so a reader tells them apart.
    llbAlarmCode->setAccessibleName(taal.TaalTekst(TextNr::kAlarms) + QStringLiteral(": ") +
                                    taal.TaalTekst(TextNr::kCode));
    // Codes have at most four digits, so a narrow column leaves the width to the descriptions.
    llbAlarmCode->setMaximumWidth(60);
    // Activation (Enter or double click) and a single click both reach the same handler with the
    // row, so keyboard and mouse choose alike.
    connect(llbAlarmCode, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { llbAlarmCodeClick(llbAlarmCode->row(item)); });
    connect(llbAlarmCode, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { llbAlarmCodeClick(llbAlarmCode->row(item)); });
    llbAlarmOmschrijving = new QListWidget(half);
    llbAlarmOmschrijving->setObjectName(QStringLiteral("llbAlarmOmschrijving"));
    llbAlarmOmschrijving->setAccessibleName(taal.TaalTekst(TextNr::kAlarms) + QStringLiteral(": ") +
                                            taal.TaalTekst(TextNr::kDescription));
    connect(llbAlarmOmschrijving, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { llbAlarmOmschrijvingClick(llbAlarmOmschrijving->row(item)); });
    connect(llbAlarmOmschrijving, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { llbAlarmOmschrijvingClick(llbAlarmOmschrijving->row(item)); });

    // A description longer than its list is wide wraps onto more lines, and its code's row grows with
    // it; the two lists scroll together, so that a code always stands beside its description.
    llbAlarmOmschrijving->setWordWrap(true);
    // No horizontal bar: wrapping takes its place, and AlignAlarmRows sizes the rows to the
    // viewport width.
    llbAlarmOmschrijving->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both lists scroll in pixels, so the value copied between their bars below is the same offset
    // in each, whatever the row heights.
    for (QListWidget *list : {llbAlarmCode, llbAlarmOmschrijving})
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The code list has no bar of its own and follows the description list's bar.
    llbAlarmCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each bar sets the other. Setting a slider to the value it already has emits nothing, so the
    // pair does not loop.
    connect(llbAlarmOmschrijving->verticalScrollBar(), &QScrollBar::valueChanged, llbAlarmCode->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(llbAlarmCode->verticalScrollBar(), &QScrollBar::valueChanged, llbAlarmOmschrijving->verticalScrollBar(),
            &QScrollBar::setValue);
    // Resizes of the description viewport reach eventFilter, which recomputes the row heights for
    // the new width.
    llbAlarmOmschrijving->viewport()->installEventFilter(this);

    dbeAlarmcode = new QLineEdit(half);
    dbeAlarmcode->setObjectName(QStringLiteral("dbeAlarmcode"));
    dbeAlarmcode->setAccessibleName(taal.TaalTekst(TextNr::kAlarm) + QStringLiteral(": ") +
                                    taal.TaalTekst(TextNr::kCode));
    dbeAlarmcode->setMaxLength(4);
    // Up to four digits, empty allowed while typing. The edit stays read-only except while a new
    // alarm waits for its code (see ShowAlarm and btANieuwClick).
    dbeAlarmcode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), this));
    dbeAlarmcode->setReadOnly(true);
    // editingFinished fires on Enter and on focus loss; dbeAlarmcodeExit does nothing unless a new
    // alarm is still waiting for its code.
    connect(dbeAlarmcode, &QLineEdit::editingFinished, this, &TfrmInstLokaties::dbeAlarmcodeExit);
    dbeAlarmOmschrijving = new QLineEdit(half);
    dbeAlarmOmschrijving->setObjectName(QStringLiteral("dbeAlarmOmschrijving"));
    dbeAlarmOmschrijving->setAccessibleName(taal.TaalTekst(TextNr::kAlarm) + QStringLiteral(": ") +
                                            taal.TaalTekst(TextNr::kDescription));
    // The description is capped at the size of its table field, so nothing typed is cut off on
    // writing.
    dbeAlarmOmschrijving->setMaxLength(A::Omschrijving.size);
    connect(dbeAlarmOmschrijving, &QLineEdit::editingFinished, this, &TfrmInstLokaties::dbeAlarmOmschrijvingExit);
    // Return turns New back on; the description itself is stored through editingFinished.
    connect(dbeAlarmOmschrijving, &QLineEdit::returnPressed, this, [this] { btANieuw->setEnabled(true); });

    btANieuw = new QPushButton(taal.TaalTekst(TextNr::kNew), half);
    btANieuw->setObjectName(QStringLiteral("btANieuw"));
    connect(btANieuw, &QPushButton::clicked, this, &TfrmInstLokaties::btANieuwClick);
    btAVerwijder = new QPushButton(taal.TaalTekst(TextNr::kDeleteButton), half);
    btAVerwijder->setObjectName(QStringLiteral("btAVerwijder"));
    connect(btAVerwijder, &QPushButton::clicked, this, &TfrmInstLokaties::btAVerwijderClick);
    sbtnPlayAl = new QToolButton(half);
    sbtnPlayAl->setObjectName(QStringLiteral("sbtnPlayAl"));
    connect(sbtnPlayAl, &QToolButton::clicked, this, &TfrmInstLokaties::sbtnPlayAlClick);
    sbtnRecAl = new QToolButton(half);
    sbtnRecAl->setObjectName(QStringLiteral("sbtnRecAl"));
    connect(sbtnRecAl, &QToolButton::clicked, this, &TfrmInstLokaties::sbtnRecAlClick);

    auto *editRow = new QHBoxLayout;
    editRow->addWidget(dbeAlarmcode);
    editRow->addWidget(dbeAlarmOmschrijving, 1);
    editRow->addWidget(sbtnPlayAl);
    editRow->addWidget(sbtnRecAl);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(btANieuw);
    buttonRow->addWidget(btAVerwijder);
    buttonRow->addStretch();
    auto *lists = new QHBoxLayout;
    lists->addWidget(llbAlarmCode);
    lists->addWidget(llbAlarmOmschrijving, 1);
    auto *left = new QVBoxLayout;
    left->addWidget(title);
    left->addLayout(lists, 1);
    left->addLayout(buttonRow);

    // The local alarm, the local output and the switching off side by side, so that the whole alarm
    // fits a small screen.
    QWidget *choices = BuildChoices(half);
    QWidget *callOut = BuildCallOut(half);
    // rgLokaalAlarm exists only after BuildChoices has run, so the builders must be called before
    // it is added here.
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(rgLokaalAlarm);
    bottom->addWidget(BuildLocalAlarm(half), 1);
    bottom->addWidget(BuildDisablePanel(half), 1);
    auto *right = new QVBoxLayout;
    right->addLayout(editRow);
    right->addWidget(choices);
    right->addWidget(callOut);
    right->addLayout(bottom);
    right->addStretch();
    // The alarm's settings take the room they need and the lists the rest, so that the descriptions
    // get every pixel a small screen has left and more on a larger one.
    auto *layout = new QHBoxLayout(half);
    layout->addLayout(left, 1);
    layout->addLayout(right, 0);
    // The lookups fill lucServiceGroep, dblucMail and lucLocal, which the builders above have just
    // made.
    FillAlarmLookups();
}

QWidget *TfrmInstLokaties::BuildChoices(QWidget *half)
{
    // Three radio groups side by side. Each item's index plus one is the value written to the
    // alarm row, and ShowAlarm maps the stored value back by subtracting one.
    TTaal &taal = m_dm.Taal();
    auto *box = new QWidget(half);
    rgAlarmType =
        new TRadioGroup(taal.TaalTekst(TextNr::kAlarmKind),
                        Texts(taal, {TextNr::kNormallyClosed, TextNr::kNormallyOpen, TextNr::kDailyCheck}), box);
    rgAlarmType->setObjectName(QStringLiteral("rgAlarmType"));
    connect(rgAlarmType, &TRadioGroup::chosen, this, &TfrmInstLokaties::rgAlarmTypeClick);
    rgOperatorMelding =
        new TRadioGroup(taal.TaalTekst(TextNr::kOperatorMessage),
                        Texts(taal, {TextNr::kNone, TextNr::kWhenAlarmComesIn, TextNr::kWhenCallOutFails}), box);
    rgOperatorMelding->setObjectName(QStringLiteral("rgOperatorMelding"));
    connect(rgOperatorMelding, &TRadioGroup::chosen, this, &TfrmInstLokaties::rgOperatorMeldingClick);
    // The local alarm's choice goes beside the local output (BuildAlarmHalf), where there is room.
    rgLokaalAlarm = new TRadioGroup(taal.TaalTekst(TextNr::kLocalAlarm),
                                    Texts(taal,
                                          {TextNr::kNone, TextNr::kLocalImmediately, TextNr::kLocalAfterOneMinute,
                                           TextNr::kLocalAfterFiveMinutes, TextNr::kLocalAfterThirtyMinutes}),
                                    half);
    rgLokaalAlarm->setObjectName(QStringLiteral("rgLokaalAlarm"));
    connect(rgLokaalAlarm, &TRadioGroup::chosen, this, &TfrmInstLokaties::rgLokaalAlarmClick);
    rgOproep = new TRadioGroup(
        taal.TaalTekst(TextNr::kCallOutType),
        Texts(taal,
              {TextNr::kNone, TextNr::kUrgentPriority1, TextNr::kUrgentPriority2, TextNr::kUrgentPriority3,
               TextNr::kUrgentPriority4, TextNr::kUrgentPriority5, TextNr::kNotUrgent, TextNr::kOnlyWhenOnDuty}),
        box);
    rgOproep->setObjectName(QStringLiteral("rgOproep"));
    // The eight call-out choices go in kCallOutColumns columns, which keeps the group short.
    rgOproep->SetColumns(kCallOutColumns);
    rgOproep->setToolTip(m_dm.Taal().TaalTekst(TextNr::kCallOutHint));
    rgOproep->setWhatsThis(m_dm.Taal().TaalTekst(TextNr::kCallOutHelp));
    connect(rgOproep, &TRadioGroup::chosen, this, &TfrmInstLokaties::rgOproepClick);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rgAlarmType);
    layout->addWidget(rgOperatorMelding);
    layout->addWidget(rgOproep);
    return box;
}

QWidget *TfrmInstLokaties::BuildCallOut(QWidget *half)
{
    // Builds the service group, the people count with its spin buttons, and the status, cancel and
    // mail groups. Everything in m_groupControls follows CallOutRule.
    TTaal &taal = m_dm.Taal();
    auto *box = new QWidget(half);
    lucServiceGroep = Combo(box, "lucServiceGroep", taal.TaalTekst(TextNr::kServiceGroup));
    connect(lucServiceGroep, &QComboBox::activated, this, &TfrmInstLokaties::lucServiceGroepCloseUp);
    dbeAantalMensen = new QLineEdit(box);
    dbeAantalMensen->setObjectName(QStringLiteral("dbeAantalMensen"));
    dbeAantalMensen->setAccessibleName(taal.TaalTekst(TextNr::kNumberOfPeople));
    dbeAantalMensen->setMaxLength(3);
    // textEdited fires only when the operator types, not on setText, so ShowAlarm filling the edit
    // stores nothing; the spin calls the change handler itself.
    connect(dbeAantalMensen, &QLineEdit::textEdited, this, &TfrmInstLokaties::dbeAantalMensenChange);
    connect(dbeAantalMensen, &QLineEdit::editingFinished, this, &TfrmInstLokaties::dbeAantalMensenExit);
    udAantalMensen = SpinButtons(box, QStringLiteral("udAantalMensen"), [this](int step) { AantalMensenSpin(step); });
    dbchkbxRustmelding = Box(box, "dbchkbxRustmelding", taal.TaalTekst(kInstLokAlarmTextRestoreMessage));
    auto *groupLabel = new QLabel(taal.TaalTekst(TextNr::kServiceGroup), box);
    groupLabel->setBuddy(lucServiceGroep);
    auto *peopleLabel = new QLabel(taal.TaalTekst(TextNr::kNumberOfPeople), box);
    peopleLabel->setBuddy(dbeAantalMensen);
    // These are enabled only while an alarm is shown whose call-out is not the first choice
    // (CallOutRule).
    m_groupControls = {lucServiceGroep, dbeAantalMensen, udAantalMensen, groupLabel, peopleLabel, dbchkbxRustmelding};

    auto *status = new QGroupBox(taal.TaalTekst(kInstLokAlarmTextStatusGroup), box);
    dbchckbxToonStatus = Box(status, "dbchckbxToonStatus", taal.TaalTekst(kInstLokAlarmTextShowStatus));
    connect(dbchckbxToonStatus, &QCheckBox::toggled, this, &TfrmInstLokaties::dbchckbxToonStatusClick);
    dbchckbxVerwachtRust = Box(status, "dbchckbxVerwachtRust", taal.TaalTekst(kInstLokAlarmTextExpectRest));
    dbchckbxVerwijderNaRust = Box(status, "dbchckbxVerwijderNaRust", taal.TaalTekst(kInstLokAlarmTextRemoveAfterRest));
    auto *statusLayout = new QVBoxLayout(status);
    statusLayout->addWidget(dbchckbxToonStatus);
    statusLayout->addWidget(dbchckbxVerwachtRust);
    statusLayout->addWidget(dbchckbxVerwijderNaRust);
    auto *cancel = new QGroupBox(taal.TaalTekst(kInstLokAlarmTextCancelGroup), box);
    dbchkbxAnuleerBijRust = Box(cancel, "dbchkbxAnuleerBijRust", taal.TaalTekst(kInstLokAlarmTextCancelOnRest));
    (new QVBoxLayout(cancel))->addWidget(dbchkbxAnuleerBijRust);
    auto *mail = new QGroupBox(taal.TaalTekst(kInstLokAlarmTextMail), box);
    dblucMail = Combo(mail, "dblucMail", taal.TaalTekst(kInstLokAlarmTextMail));
    connect(dblucMail, &QComboBox::activated, this, &TfrmInstLokaties::dblucMailCloseUp);
    // Delete empties the profile: the alarm mails nobody.
    auto *clear = new QShortcut(QKeySequence(Qt::Key_Delete), dblucMail, nullptr, nullptr, Qt::WidgetShortcut);
    // Index 0 is the "--" item that FillAlarmLookups adds first, with kNoMail as its data.
    connect(clear, &QShortcut::activated, this, [this] { dblucMailCloseUp(0); });
    (new QVBoxLayout(mail))->addWidget(dblucMail);
    // These four boxes each store one alarm field through dbchkbxAlarmFieldClick. The
    // status-screen box and the local-alarm boxes have their own handlers because they also drive
    // enable rules.
    for (QCheckBox *b : {dbchkbxRustmelding, dbchckbxVerwachtRust, dbchckbxVerwijderNaRust, dbchkbxAnuleerBijRust})
        connect(b, &QCheckBox::toggled, this, [this, b] { dbchkbxAlarmFieldClick(b); });

    auto *group = new QFormLayout;
    auto *people = new QHBoxLayout;
    people->addWidget(dbeAantalMensen);
    people->addWidget(udAantalMensen);
    people->addStretch();
    group->addRow(groupLabel, lucServiceGroep);
    group->addRow(peopleLabel, people);
    group->addRow(dbchkbxRustmelding);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(group);
    layout->addWidget(status);
    auto *side = new QVBoxLayout;
    side->addWidget(cancel);
    side->addWidget(mail);
    layout->addLayout(side);
    return box;
}

QWidget *TfrmInstLokaties::BuildLocalAlarm(QWidget *half)
{
    // The local alarm group: the switch, the interface with its output, and the call delay.
    // m_localControls follow LocalAlarmRule.
    TTaal &taal = m_dm.Taal();
    auto *box = new QGroupBox(taal.TaalTekst(kInstLokAlarmTextLocalGroup), half);
    dbchkbxLocalAlarm = Box(box, "dbchkbxLocalAlarm", taal.TaalTekst(kInstLokAlarmTextUseLocal));
    connect(dbchkbxLocalAlarm, &QCheckBox::toggled, this, &TfrmInstLokaties::dbchkbxLocalAlarmClick);
    lucLocal = Combo(box, "lucLocal", taal.TaalTekst(TextNr::kInterface));
    connect(lucLocal, &QComboBox::activated, this, &TfrmInstLokaties::lucLocalCloseUp);
    lucOutput = Combo(box, "lucOutput", taal.TaalTekst(TextNr::kOutput));
    connect(lucOutput, &QComboBox::activated, this, &TfrmInstLokaties::lucOutputCloseUp);
    dbchkbxCallDelay = Box(box, "dbchkbxCallDelay", taal.TaalTekst(kInstLokAlarmTextCallDelay));
    connect(dbchkbxCallDelay, &QCheckBox::toggled, this, &TfrmInstLokaties::dbchkbxCallDelayClick);
    dbeCallDelay = new QSpinBox(box);
    dbeCallDelay->setObjectName(QStringLiteral("dbeCallDelay"));
    dbeCallDelay->setAccessibleName(taal.TaalTekst(kInstLokAlarmTextCallDelay) + QStringLiteral(": ") +
                                    taal.TaalTekst(TextNr::kMinutes));
    dbeCallDelay->setRange(kMinMinutes, kMaxMinutes);
    // Each change stores the minutes at once and runs the repair step; ShowAlarm blocks this
    // signal while it shows the row's value.
    connect(dbeCallDelay, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (StoreAlarm(A::CallDelay, minutes))
            updateTabel();
    });
    auto *interfaceLabel = new QLabel(taal.TaalTekst(TextNr::kInterface), box);
    interfaceLabel->setBuddy(lucLocal);
    auto *outputLabel = new QLabel(taal.TaalTekst(TextNr::kOutput), box);
    outputLabel->setBuddy(lucOutput);
    auto *minutes = new QLabel(taal.TaalTekst(TextNr::kMinutes), box);
    // Named so that LocalAlarmRule can find it with findChild and enable it together with the
    // delay box.
    minutes->setObjectName(QStringLiteral("lblCallDelayMinutes"));
    // dbeCallDelay is left out of this list because it needs both the local alarm and the delay
    // box checked; LocalAlarmRule sets it apart.
    m_localControls = {interfaceLabel, lucLocal, outputLabel, lucOutput, dbchkbxCallDelay};
    auto *layout = new QFormLayout(box);
    layout->addRow(dbchkbxLocalAlarm);
    layout->addRow(interfaceLabel, lucLocal);
    layout->addRow(outputLabel, lucOutput);
    auto *delay = new QHBoxLayout;
    delay->addWidget(dbchkbxCallDelay);
    delay->addWidget(dbeCallDelay);
    delay->addWidget(minutes);
    delay->addStretch();
    layout->addRow(delay);
    return box;
}

QGroupBox *TfrmInstLokaties::BuildDisablePanel(QWidget *half)
{
    // One group holds two alternating rows: m_enabledDisable (the minutes and Disable) and
    // m_disabledDisable (the end time and Restore). ShowDisableState shows whichever matches the
    // alarm's DisableActive.
    TTaal &taal = m_dm.Taal();
    grbxDisableAlarm = new QGroupBox(taal.TaalTekst(TextNr::kDisableTemporarily), half);
    grbxDisableAlarm->setObjectName(QStringLiteral("grbxDisableAlarm"));
    // Auto-fill lets ShowDisableState colour the group's background through its Window palette
    // role.
    grbxDisableAlarm->setAutoFillBackground(true);
    m_enabledDisable = new QWidget(grbxDisableAlarm);
    auto *alarming = new QLabel(taal.TaalTekst(TextNr::kAlarmHandling), m_enabledDisable);
    alarming->setObjectName(QStringLiteral("lblAlarmering"));
    dbeDisableMinutes = new QSpinBox(m_enabledDisable);
    dbeDisableMinutes->setObjectName(QStringLiteral("dbeDisableMinutes"));
    dbeDisableMinutes->setRange(TDisableEdits::kMinMinutes, TDisableEdits::kMaxMinutes);
    dbeDisableMinutes->setAccessibleName(taal.TaalTekst(TextNr::kAlarmHandling));
    // A changed duration is written through TDisableEdits::SetMinutes and then repaired. When the
    // write fails, the panel is shown from the held row again, so the box does not keep a value
    // that was never stored.
    connect(dbeDisableMinutes, &QSpinBox::valueChanged, this, [this](int m) {
        if (!HasAlarm())
            return;
        if (Step([&] { m_shownAlarm = TDisableEdits::SetMinutes(Db(), *m_shownAlarm, m); }))
            updateTabel();
        else
            ShowDisableState();
    });
    btnUitschakelen = new QPushButton(taal.TaalTekst(TextNr::kDisable), m_enabledDisable);
    btnUitschakelen->setObjectName(QStringLiteral("btnUitschakelen"));
    connect(btnUitschakelen, &QPushButton::clicked, this, &TfrmInstLokaties::btnUitschakelenClick);
    auto *enabledRow = new QHBoxLayout(m_enabledDisable);
    enabledRow->addWidget(alarming);
    enabledRow->addWidget(dbeDisableMinutes);
    enabledRow->addWidget(new QLabel(taal.TaalTekst(TextNr::kMinutes), m_enabledDisable));
    enabledRow->addWidget(btnUitschakelen);

    m_disabledDisable = new QWidget(grbxDisableAlarm);
    auto *until = new QLabel(taal.TaalTekst(TextNr::kDisabledUntil), m_disabledDisable);
    until->setObjectName(QStringLiteral("lblAlarmeringTijdelijkUitgeschakeldTot"));
    dbeUntil = new QLineEdit(m_disabledDisable);
    dbeUntil->setObjectName(QStringLiteral("dbeUntil"));
    dbeUntil->setReadOnly(true);
    dbeUntil->setAccessibleName(taal.TaalTekst(TextNr::kDisabledUntil));
    // Wide enough for any date and time it shows.
    FitEditToText(dbeUntil, DateTimeToStr(QDateTime(QDate(2028, 12, 28), QTime(20, 58, 58))));
    until->setBuddy(dbeUntil);
    btnHerstellen = new QPushButton(taal.TaalTekst(TextNr::kRestore), m_disabledDisable);
    btnHerstellen->setObjectName(QStringLiteral("btnHerstellen"));
    connect(btnHerstellen, &QPushButton::clicked, this, &TfrmInstLokaties::btnHerstellenClick);
    auto *disabledRow = new QHBoxLayout(m_disabledDisable);
    disabledRow->addWidget(until);
    disabledRow->addWidget(dbeUntil);
    disabledRow->addWidget(btnHerstellen);
    auto *layout = new QVBoxLayout(grbxDisableAlarm);
    layout->addWidget(m_enabledDisable);
    layout->addWidget(m_disabledDisable);

    // The timer belongs to the form and runs from the build on. Each tick rereads the shown alarm
    // and ends a disabling that has expired (tmrDisableTimer).
    tmrDisable = new QTimer(this);
    tmrDisable->setObjectName(QStringLiteral("tmrDisable"));
    tmrDisable->setInterval(AlarmDisabling::kTickMs);
    connect(tmrDisable, &QTimer::timeout, this, &TfrmInstLokaties::tmrDisableTimer);
    tmrDisable->start();
    return grbxDisableAlarm;
}

// Fills the three lookups once while the form is built. Each item carries the stored value as its
// data, which ShowAlarm later matches with findData.
void TfrmInstLokaties::FillAlarmLookups()
{
    FormGuard::Run(m_dm, this, [&] {
        for (const TLookupChoice &group : TLocationEdits::ServiceGroups(m_dm.Database()))
            lucServiceGroep->addItem(group.text, group.value);
        // "--" comes first with kNoMail as its data. ShowAlarm falls back to this index 0 for a
        // mail id that no profile has.
        dblucMail->addItem(QStringLiteral("--"), kNoMail);
        for (const TLookupChoice &mail : TLocationEdits::MailProfiles(m_dm.Database()))
            dblucMail->addItem(mail.text, mail.value);
        for (const TLookupChoice &local : TLocationEdits::LocalInterfaces(m_dm.Database()))
            lucLocal->addItem(local.text, local.value);
    });
}

// ---- the shown location's alarms -------------------------------------------------------------

bool TfrmInstLokaties::HasAlarm() const { return m_shownAlarm.has_value(); }

// The key is copied out, so a caller can reload and find the same alarm even after LoadAlarms
// resets m_shownAlarm.
std::optional<QVariantList> TfrmInstLokaties::ShownAlarmKey() const
{
    return m_shownAlarm ? std::optional<QVariantList>(m_shownAlarm->Key()) : std::nullopt;
}

// Zero for every field while no alarm is shown. In ShowAlarm that makes each radio index -1
// (nothing chosen) and leaves each box unchecked.
int TfrmInstLokaties::AlarmInt(TTableField<Tbl::Alarm> field) const
{
    return HasAlarm() ? m_shownAlarm->Int(field) : 0;
}

// Writes one field through Step. The row that Write returns replaces m_shownAlarm, so later writes
// compare against what is now stored.
bool TfrmInstLokaties::StoreAlarm(TTableField<Tbl::Alarm> field, const QVariant &value, bool typed)
{
    if (!HasAlarm())
        return false;
    if (Step([&] { m_shownAlarm = m_shownAlarm->Write(Db(), {{field, value}}); }))
        return true;
    // AlarmChange also takes m_remembered from the held row again, so a later log compares against
    // the stored value.
    if (!typed)
        AlarmChange();
    return false;
}

void TfrmInstLokaties::AlignAlarmRows()
{
    // Both lists are filled together; taking the smaller count keeps item(row) valid in each.
    const int count = std::min(llbAlarmCode->count(), llbAlarmOmschrijving->count());
    // At least 1 pixel, so a viewport that is not yet laid out still gives a usable wrap width.
    const int width = std::max(1, llbAlarmOmschrijving->viewport()->width() - 2 * kAlarmRowMargin);
    const QFontMetrics metrics(llbAlarmOmschrijving->font());
    for (int row = 0; row < count; ++row) {
        QListWidgetItem *description = llbAlarmOmschrijving->item(row);
        // The rect is 2^20 pixels tall, so only the width limits the layout. Example: a font 15 px
        // high and a description that wraps onto three lines give about 45, plus kAlarmRowMargin
        // 4, so both rows are about 49 px.
        const int lines =
            metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, description->text()).height();
        // At least one line's height, so an empty description still gets a row.
        const int height = std::max(metrics.height(), lines) + kAlarmRowMargin;
        description->setSizeHint(QSize(width, height));
        llbAlarmCode->item(row)->setSizeHint(QSize(llbAlarmCode->viewport()->width(), height));
    }
}

// Watches two objects: the description viewport, for the row heights, and dbmMemo, whose focus
// loss stores the location's memo. The event always goes on to QDialog::eventFilter, so nothing is
// swallowed.
bool TfrmInstLokaties::eventFilter(QObject *watched, QEvent *event)
{
    // The null checks skip events that arrive before the widgets exist.
    if (llbAlarmOmschrijving && watched == llbAlarmOmschrijving->viewport() && event->type() == QEvent::Resize)
        AlignAlarmRows();
    if (dbmMemo && watched == dbmMemo && event->type() == QEvent::FocusOut)
        StoreField(Tbl::Lokatie::Memo, dbmMemo->toPlainText());
    return QDialog::eventFilter(watched, event);
}

void TfrmInstLokaties::FillAlarmLists()
{
    // Blocked, so that clearing the lists and choosing their row below emit no list signals.
    const QSignalBlocker codes(llbAlarmCode);
    const QSignalBlocker descriptions(llbAlarmOmschrijving);
    llbAlarmCode->clear();
    llbAlarmOmschrijving->clear();
    // Stays -1, with no row selected, when no alarm is shown or the shown one is not in m_alarms,
    // as with a new alarm being made.
    int current = -1;
    for (const TAlarmRow &alarm : m_alarms) {
        if (HasAlarm() && alarm.Key() == m_shownAlarm->Key())
            current = llbAlarmCode->count();
        llbAlarmCode->addItem(QString::number(alarm.Int(A::Alarmcode)));
        llbAlarmOmschrijving->addItem(alarm.Text(A::Omschrijving));
    }
    AlignAlarmRows();
    llbAlarmCode->setCurrentRow(current);
    llbAlarmOmschrijving->setCurrentRow(current);
}

void TfrmInstLokaties::LoadAlarms(std::optional<QVariantList> keep)
{
    m_alarms.clear();
    // Reset first. Without a location, or when the read fails, no alarm of another location stays
    // shown.
    m_shownAlarm.reset();
    if (m_location) {
        FormGuard::Run(m_dm, this, [&] { m_alarms = TLocationEdits::AlarmsOf(Db(), CurrentCode()); });
        for (const TAlarmRow &alarm : m_alarms)
            if (!keep || alarm.Key() == *keep) {
                m_shownAlarm = alarm;
                break;
            }
    }
    // The order matters: EnableAlarmControls reads m_alarms, and AlarmChange takes the new alarm's
    // values as the change log's baseline, so switching alarms logs nothing.
    FillAlarmLists();
    EnableAlarmControls(HasAlarm());
    AlarmChange();
}

void TfrmInstLokaties::EnableAlarmControls(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             dbeAlarmcode, dbeAlarmOmschrijving, llbAlarmCode, llbAlarmOmschrijving, rgAlarmType, rgOperatorMelding,
             rgLokaalAlarm, rgOproep, btAVerwijder, dbchckbxToonStatus, dbchckbxVerwachtRust, dbchckbxVerwijderNaRust,
             dblucMail, dbchkbxAnuleerBijRust, dbchkbxLocalAlarm})
        w->setEnabled(on);
    // The lists still choose another alarm while none is shown.
    llbAlarmCode->setEnabled(!m_alarms.empty());
    llbAlarmOmschrijving->setEnabled(!m_alarms.empty());
    // With an alarm shown, the local alarm choice needs an operator message other than the first
    // choice, and the status boxes follow the show-status box.
    if (on) {
        rgLokaalAlarm->setEnabled(rgOperatorMelding->ItemIndex() > 0);
        StatusScreenRule();
    }
}

// Runs whenever the shown alarm changes: it refills every control from the row and takes the new
// baseline for the change log.
void TfrmInstLokaties::AlarmChange()
{
    ShowAlarm();
    ShowDisableState();
    // The baseline LogAlarmChange compares against; every value is 0 while no alarm is shown.
    m_remembered = {AlarmInt(A::Alarmcode),    AlarmInt(A::Oproep),    AlarmInt(A::ServicegroepNummer),
                    AlarmInt(A::AantalMensen), AlarmInt(A::AlarmType), AlarmInt(A::LokaalAlarm)};
    MessageGlyphs();
}

void TfrmInstLokaties::ShowAlarm()
{
    const bool has = HasAlarm();
    // A new alarm shows what it is being given until it is stored.
    if (!m_newAlarm || !dbeAlarmcode->hasFocus())
        dbeAlarmcode->setText(has ? QString::number(AlarmInt(A::Alarmcode)) : QString());
    if (!m_newAlarm)
        dbeAlarmOmschrijving->setText(has ? m_shownAlarm->Text(A::Omschrijving) : QString());
    // Writable only for a new alarm whose code has not yet been accepted.
    dbeAlarmcode->setReadOnly(!m_newAlarm || m_newAlarm->codePassed);
    // Stored values count from 1, so a stored 0 gives index -1 and no item is chosen.
    rgAlarmType->SetItemIndex(AlarmInt(A::AlarmType) - 1);
    rgOperatorMelding->SetItemIndex(AlarmInt(A::Operatormelding) - 1);
    rgLokaalAlarm->SetItemIndex(AlarmInt(A::LokaalAlarm) - 1);
    rgOproep->SetItemIndex(AlarmInt(A::Oproep) - 1);
    // findData gives -1 for a group that is not in the lookup, so the combo shows empty.
    lucServiceGroep->setCurrentIndex(lucServiceGroep->findData(AlarmInt(A::ServicegroepNummer)));
    dbeAantalMensen->setText(has ? QString::number(AlarmInt(A::AantalMensen)) : QString());
    // The boxes store on their toggle, so showing the row's values goes without their signals.
    const std::pair<QCheckBox *, TTableField<Tbl::Alarm>> boxes[] = {
        {dbchkbxRustmelding, A::rustmelding},        {dbchckbxToonStatus, A::status_tonen},
        {dbchckbxVerwachtRust, A::status_rust},      {dbchckbxVerwijderNaRust, A::status_verwijder},
        {dbchkbxAnuleerBijRust, A::AnnuleerBijRust}, {dbchkbxLocalAlarm, A::UseLocalAlarm},
        {dbchkbxCallDelay, A::UseCallDelay}};
    for (const auto &[box, field] : boxes) {
        const QSignalBlocker block(box);
        box->setChecked(AlarmInt(field) == 1);
    }
    const int mail = AlarmInt(A::mail_id);
    // A mail id that no profile has, kNoMail included, shows the "--" item at index 0.
    dblucMail->setCurrentIndex(std::max(0, dblucMail->findData(mail)));
    // The interface is chosen before the outputs are read, because ShowLocalOutputs lists the
    // outputs of the chosen interface.
    lucLocal->setCurrentIndex(lucLocal->findData(AlarmInt(A::LocalID)));
    ShowLocalOutputs();
    {
        const QSignalBlocker block(dbeCallDelay);
        dbeCallDelay->setValue(AlarmInt(A::CallDelay));
    }
    // The rules read the boxes that were set just above, so they must come after them.
    CallOutRule();
    LocalAlarmRule();
    if (has)
        rgLokaalAlarm->setEnabled(rgOperatorMelding->ItemIndex() > 0);
}

void TfrmInstLokaties::ShowLocalOutputs()
{
    // Without a chosen interface the outputs are those of the first interface.
    const QVariant chosen = lucLocal->currentData();
    // Example: with no interface chosen and a lookup whose first item has data 3, the outputs of
    // interface 3 are listed; an empty lookup asks for interface 0.
    const int local = chosen.isValid() ? chosen.toInt() : lucLocal->count() > 0 ? lucLocal->itemData(0).toInt() : 0;
    lucOutput->clear();
    FormGuard::Run(m_dm, this, [&] {
        for (const TOutputsRow &output : TLocationEdits::OutputsOf(Db(), local))
            lucOutput->addItem(QStringLiteral("%1 %2").arg(output.address.toUpper(), output.description),
                               output.address);
    });
    // With no alarm shown, an empty address is looked for; when no output matches, the combo shows
    // nothing.
    lucOutput->setCurrentIndex(lucOutput->findData(HasAlarm() ? m_shownAlarm->Text(A::OutputAddress) : QString()));
}

void TfrmInstLokaties::GoToAlarm(const QString &description)
{
    // The lists are keyed by the description: of two alarms with the same one, the first is meant.
    for (const TAlarmRow &alarm : m_alarms)
        if (alarm.Text(A::Omschrijving) == description) {
            // Choosing a stored alarm drops a new one that is being made; nothing of it was
            // stored.
            m_newAlarm.reset();
            m_shownAlarm = alarm;
            // What is shown is the row as it is now; gone, the guard says so and the lists follow.
            Step([&] {
                m_shownAlarm = alarm.Reread(Db());
                // A row that is gone leaves m_shownAlarm empty and throws ERowGone for Step.
                // FillAlarmLists then selects no row.
                if (!m_shownAlarm)
                    throw ERowGone(A::Table.FileName());
            });
            FillAlarmLists();
            EnableAlarmControls(HasAlarm());
            AlarmChange();
            return;
        }
}

// Both lists end here with a row. The description at that row picks the alarm, so a click on a
// code picks the alarm beside it.
void TfrmInstLokaties::llbAlarmCodeClick(int row)
{
    const QListWidgetItem *item = llbAlarmOmschrijving->item(row);
    if (!item)
        return;
    GoToAlarm(item->text());
    updateTabel();
    // Stores the shown operator message again. That may reset the local alarm to the first choice
    // and sets whether that choice is enabled.
    rgOperatorMeldingClick();
}

void TfrmInstLokaties::llbAlarmOmschrijvingClick(int row) { llbAlarmCodeClick(row); }

// ---- rules -----------------------------------------------------------------------------------

void TfrmInstLokaties::StatusScreenRule()
{
    // Skipped while the show-status box is disabled, so EnableAlarmControls(false) leaves the two
    // boxes that depend on it disabled as well.
    if (!dbchckbxToonStatus->isEnabled())
        return;
    const bool on = dbchckbxToonStatus->isChecked();
    dbchckbxVerwachtRust->setEnabled(on);
    dbchckbxVerwijderNaRust->setEnabled(on);
}

void TfrmInstLokaties::CallOutRule()
{
    // Index 0 is the first call-out choice. The group, the people count and the restore message
    // apply only to the other choices.
    const bool on = HasAlarm() && rgOproep->ItemIndex() > 0;
    for (QWidget *w : m_groupControls)
        w->setEnabled(on);
}

void TfrmInstLokaties::LocalAlarmRule()
{
    const bool on = HasAlarm() && dbchkbxLocalAlarm->isChecked();
    for (QWidget *w : m_localControls)
        w->setEnabled(on);
    // The delay minutes need both the local alarm and the delay box checked.
    const bool delay = on && dbchkbxCallDelay->isChecked();
    dbeCallDelay->setEnabled(delay);
    findChild<QWidget *>(QStringLiteral("lblCallDelayMinutes"))->setEnabled(delay);
}

void TfrmInstLokaties::rgOperatorMeldingClick()
{
    if (!m_showing || !HasAlarm())
        return;
    const int index = rgOperatorMelding->ItemIndex();
    bool forced = false;
    // StoreOperatorMessage writes the choice and sets forced when it also reset the local alarm;
    // the row it returns replaces the shown one. On failure the controls show the stored values
    // again.
    if (!Step([&] { m_shownAlarm = TLocationEdits::StoreOperatorMessage(Db(), *m_shownAlarm, index, forced); })) {
        AlarmChange();
        return;
    }
    if (forced)
        rgLokaalAlarm->SetItemIndex(0);
    rgLokaalAlarm->setEnabled(index > 0);
}

void TfrmInstLokaties::rgLokaalAlarmClick()
{
    // Example: the third item, index 2, stores 3 and logs the caption at value - 1 = 2.
    const int value = rgLokaalAlarm->ItemIndex() + 1;
    if (!StoreAlarm(A::LokaalAlarm, value))
        return;
    // codeTest is true, so the change is logged only while the baseline's alarm code is the shown
    // alarm's.
    LogAlarmChange(m_remembered.lokaalAlarm, value, true, TextNr::kLocalAlarmEvent,
                   AlarmMemo(kInstLokAlarmTextLocalMemo, u'"' + rgLokaalAlarm->ItemCaption(value - 1) + u'"'));
    updateTabel();
}

void TfrmInstLokaties::rgOproepClick()
{
    const int value = rgOproep->ItemIndex() + 1;
    if (!StoreAlarm(A::Oproep, value))
        return;
    // Enable or disable the group controls for the new call-out before logging it.
    CallOutRule();
    LogAlarmChange(m_remembered.oproep, value, true, kInstLokAlarmTextCallOutEvent,
                   AlarmMemo(kInstLokAlarmTextCallOutMemo, u'"' + rgOproep->ItemCaption(value - 1) + u'"'));
    updateTabel();
}

void TfrmInstLokaties::rgAlarmTypeClick()
{
    if (!m_showing || !HasAlarm())
        return;
    const int value = rgAlarmType->ItemIndex() + 1;
    // The third kind is the daily check. The kind goes through StoreKind rather than a plain field
    // write, and Check24u keeps the check rows in step with kind 3.
    if (!Step([&] { m_shownAlarm = TLocationEdits::StoreKind(Db(), *m_shownAlarm, value); })) {
        AlarmChange();
        return;
    }
    LogAlarmChange(m_remembered.alarmType, value, true, kInstLokAlarmTextKindEvent,
                   AlarmMemo(kInstLokAlarmTextKindMemo, u'"' + rgAlarmType->ItemCaption(value - 1) + u'"'));
    updateTabel();
}

// The work is TLocationEdits::Check24u's, run over the whole data module rather than only the
// shown alarm.
void TfrmInstLokaties::Check24u() { TLocationEdits::Check24u(m_dm); }

void TfrmInstLokaties::lucServiceGroepCloseUp(int index)
{
    if (!HasAlarm() || index < 0)
        return;
    const int group = lucServiceGroep->itemData(index).toInt();
    if (!StoreAlarm(A::ServicegroepNummer, group))
        return;
    // codeTest is false, so a group change is logged even when the baseline's code differs.
    // Example: group 4 logs "4-" followed by its caption.
    LogAlarmChange(m_remembered.servicegroep, group, false, kInstLokAlarmTextGroupEvent,
                   AlarmMemo(kInstLokAlarmTextGroupMemo,
                             QStringLiteral("%1-%2").arg(group).arg(lucServiceGroep->itemText(index))));
    updateTabel();
}

void TfrmInstLokaties::dbeAantalMensenChange()
{
    // Empty text is left alone while the operator types; nothing is stored until there is a digit.
    if (!HasAlarm() || dbeAantalMensen->text().isEmpty())
        return;
    bool number = false;
    int people = dbeAantalMensen->text().toInt(&number);
    // Text that is not a number counts as 0.
    if (!number)
        people = 0;
    people = std::clamp(people, 0, kMaxPeople);
    // Text out of range is replaced by the clamped number, so the edit shows what is stored.
    if (QString::number(people) != dbeAantalMensen->text())
        dbeAantalMensen->setText(QString::number(people));
    // typed is true: a failed write keeps the text for another try.
    StoreAlarm(A::AantalMensen, people, true);
}

void TfrmInstLokaties::dbeAantalMensenExit()
{
    // The repair runs first, so the number that is logged is the one the repair step left.
    updateTabel();
    // The number is logged once it is complete: typing 150 stores 1, 15 and then 99 on the way,
    // but only the 99 is a change the operator made.
    if (!HasAlarm())
        return;
    const int people = AlarmInt(A::AantalMensen);
    if (dbeAantalMensen->text() != QString::number(people))
        dbeAantalMensen->setText(QString::number(people)); // as the repair step left it
    // Logged only while the baseline's alarm code is the shown alarm's.
    LogAlarmChange(m_remembered.aantalMensen, people, true, kInstLokAlarmTextPeopleEvent,
                   AlarmMemo(kInstLokAlarmTextPeopleMemo, QString::number(people)));
}

void TfrmInstLokaties::AantalMensenSpin(int step)
{
    // Empty text counts as 0. Example: at 5, down writes 4 and up writes 6; the change handler
    // stores and clamps the result.
    const int people = dbeAantalMensen->text().toInt();
    if ((step < 0 && people > kMinPeople) || (step > 0 && people <= kMaxPeople)) {
        dbeAantalMensen->setText(QString::number(people + step));
        dbeAantalMensenChange();
    }
    // The exit runs on every press, even one at a bound, so each spin is repaired and logged as
    // soon as it lands.
    dbeAantalMensenExit();
}

void TfrmInstLokaties::dbchckbxToonStatusClick()
{
    // The two status boxes that depend on this one follow only once the write has succeeded.
    if (StoreAlarm(A::status_tonen, dbchckbxToonStatus->isChecked() ? 1 : 0))
        StatusScreenRule();
}

void TfrmInstLokaties::dbchkbxAlarmFieldClick(QCheckBox *box)
{
    const std::pair<QCheckBox *, TTableField<Tbl::Alarm>> fields[] = {{dbchkbxRustmelding, A::rustmelding},
                                                                      {dbchckbxVerwachtRust, A::status_rust},
                                                                      {dbchckbxVerwijderNaRust, A::status_verwijder},
                                                                      {dbchkbxAnuleerBijRust, A::AnnuleerBijRust}};
    // Only the clicked box's field is written; a failed write skips the repair.
    for (const auto &[b, field] : fields)
        if (b == box && !StoreAlarm(field, box->isChecked() ? 1 : 0))
            return;
    updateTabel();
}

void TfrmInstLokaties::dbchkbxLocalAlarmClick()
{
    if (!StoreAlarm(A::UseLocalAlarm, dbchkbxLocalAlarm->isChecked() ? 1 : 0))
        return;
    // The local controls follow the stored state, and only after a successful write.
    LocalAlarmRule();
    updateTabel();
}

void TfrmInstLokaties::dbchkbxCallDelayClick()
{
    if (!StoreAlarm(A::UseCallDelay, dbchkbxCallDelay->isChecked() ? 1 : 0))
        return;
    // The delay minutes are enabled only with the local alarm and this box both checked.
    LocalAlarmRule();
    updateTabel();
}

void TfrmInstLokaties::lucLocalCloseUp(int index)
{
    if (index < 0)
        return;
    if (!StoreAlarm(A::LocalID, lucLocal->itemData(index).toInt()))
        return;
    // A new interface refreshes its outputs list; an output stored for another interface then
    // shows nothing. lucLokatieCloseUp follows, the same step as when the location chooser closes.
    ShowLocalOutputs();
    lucLokatieCloseUp();
}

void TfrmInstLokaties::lucOutputCloseUp(int index)
{
    if (index < 0)
        return;
    // The item's data is the output address, stored just as the lookup read it.
    if (StoreAlarm(A::OutputAddress, lucOutput->itemData(index)))
        updateTabel();
}

void TfrmInstLokaties::dblucMailCloseUp(int index)
{
    // A negative index, with nothing chosen, stores kNoMail.
    const int id = index < 0 ? kNoMail : dblucMail->itemData(index).toInt();
    dblucMail->setCurrentIndex(std::max(0, index));
    // Ids below 1 count as no mail. Example: the Delete shortcut passes index 0, the "--" item, so
    // kNoMail is stored.
    if (StoreAlarm(A::mail_id, id < 1 ? kNoMail : id))
        updateTabel();
}

// ---- new, checks and delete --------------------------------------------------------------------

void TfrmInstLokaties::btANieuwClick()
{
    // No new alarm without a location, and none for the system location.
    if (!m_location || CurrentCode() == kSystemLocation)
        return;
    // Nothing is stored yet: the alarm is stored once it has its code and its description.
    m_newAlarm = TUnfinished{};
    // The shown alarm is dropped, so the lists select no row and the settings show empty.
    m_shownAlarm.reset();
    FillAlarmLists();
    EnableAlarmControls(false);
    // Only the code is open at first; the description opens once dbeAlarmcodeExit accepts the
    // code.
    dbeAlarmcode->setEnabled(true);
    dbeAlarmOmschrijving->setEnabled(false);
    // Delete stays on so that btAVerwijderClick can drop the unfinished alarm.
    btAVerwijder->setEnabled(true);
    dbeAlarmcode->clear();
    dbeAlarmOmschrijving->clear();
    // With no alarm shown and m_newAlarm set, AlarmChange leaves the code edit writable and the
    // baseline at zero.
    AlarmChange();
    dbeAlarmcode->setFocus();
}

void TfrmInstLokaties::SayAlarm(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmInstLokaties::dbeAlarmcodeExit()
{
    // Only a new alarm whose code has not yet been accepted.
    if (!m_newAlarm || m_newAlarm->codePassed)
        return;
    // Example: typed "0012" gives the digits "0012" and code 12, which the edit then shows as
    // "12".
    const QString digits = DigitsOnly(dbeAlarmcode->text());
    const int code = digits.toInt();
    // Each refusal warns, empties the code edit, puts the focus back in it and clears m_closing.
    const auto refuse = [&](int text) {
        SayAlarm(text);
        dbeAlarmcode->setText(QString());
        dbeAlarmcode->setFocus();
        m_closing = false;
    };
    // A code of 0 is no alarm the engine could be sent: refused like an empty one.
    if (code <= 0) {
        refuse(TextNr::kFieldEmpty);
        return;
    }
    bool taken = false;
    // When the check itself fails, the code stays unaccepted and the operator can try again.
    if (!Step([&] { taken = TLocationEdits::AlarmCodeTaken(Db(), CurrentCode(), code); }))
        return;
    if (taken) {
        refuse(TextNr::kCodeOrAddressTaken);
        return;
    }
    // Accepted: the code is kept in m_newAlarm and can no longer be edited; the description comes
    // next.
    m_newAlarm = TUnfinished{code, true};
    dbeAlarmcode->setText(QString::number(code));
    dbeAlarmcode->setReadOnly(true);
    dbeAlarmOmschrijving->setEnabled(true);
    dbeAlarmOmschrijving->setFocus();
}

bool TfrmInstLokaties::StoreNewAlarm()
{
    const int location = CurrentCode();
    const int code = m_newAlarm->code;
    QString description = dbeAlarmOmschrijving->text();
    // Slashes become dashes, the same as in dbeAlarmOmschrijvingExit.
    description.replace(u'/', u'-');
    bool taken = false;
    std::optional<TAlarmRow> stored;
    FormGuard::Run(m_dm, this, [&] {
        try {
            stored = TLocationEdits::AddAlarm(m_dm, location, code, description);
        } catch (const EDBEngineError &) {
            // Another program may have given the location this code since it passed its check.
            taken = TLocationEdits::AlarmCodeTaken(Db(), location, code);
            // Any other database error goes on to the guard.
            if (!taken)
                throw;
        }
    });
    // Taken: the new alarm starts again at its code, with the edit writable.
    if (taken) {
        SayAlarm(TextNr::kCodeOrAddressTaken);
        m_newAlarm = TUnfinished{};
        dbeAlarmcode->setReadOnly(false);
        dbeAlarmcode->setFocus();
        return false;
    }
    // Nothing stored and no clash: the guard met another error, and the unfinished alarm stays as
    // it is.
    if (!stored)
        return false;
    m_newAlarm.reset();
    // Reload the alarms and show the stored one by its key.
    LoadAlarms(stored->Key());
    return true;
}

void TfrmInstLokaties::dbeAlarmOmschrijvingExit()
{
    if (!HasAlarm() && !m_newAlarm)
        return;
    QString description = dbeAlarmOmschrijving->text();
    // The replaced text is written back, so the edit shows what will be stored.
    description.replace(u'/', u'-');
    dbeAlarmOmschrijving->setText(description);
    if (description.trimmed().isEmpty()) {
        SayAlarm(TextNr::kEnterDescription);
        dbeAlarmOmschrijving->setFocus();
        m_closing = false;
        return;
    }
    if (m_newAlarm) {
        // A new alarm is stored only once its code has been accepted.
        if (m_newAlarm->codePassed && StoreNewAlarm())
            updateTabel();
        return;
    }
    // Only a changed description is written. The lists are then reloaded, because they show
    // descriptions and GoToAlarm finds alarms by them.
    if (description != m_shownAlarm->Text(A::Omschrijving)) {
        if (!StoreAlarm(A::Omschrijving, description, true))
            return;
        m_alarms = {};
        // The key is taken before LoadAlarms resets the shown alarm.
        LoadAlarms(ShownAlarmKey());
    }
    updateTabel();
}

void TfrmInstLokaties::btAVerwijderClick()
{
    TTaal &taal = m_dm.Taal();
    if (CurrentCode() == kSystemLocation) {
        SayAlarm(kInstLokAlarmTextSystemAlarm);
        return;
    }
    if (m_newAlarm) {
        // Nothing of it was stored: the lists show the location's alarms again.
        m_newAlarm.reset();
        LoadAlarms(std::nullopt);
        return;
    }
    if (!HasAlarm())
        return;
    // A copy of the row the operator confirms, kept apart from m_shownAlarm, which other steps
    // replace.
    const TAlarmRow shown = *m_shownAlarm;
    // Cancel is the default button, so Enter does not delete.
    if (MessageDlg(taal.TaalTekst(TextNr::kDelete) + QStringLiteral(" ?"), taal.TaalTekst(TextNr::kMessageTitle),
                   TDlgButtons::OKCancel, TDlgButton::Cancel, TDlgIcon::Question) != TDlgButton::OK)
        return;
    bool deleted = false;
    if (!Step([&] { deleted = TLocationEdits::DeleteAlarm(m_dm, shown); }))
        return;
    // When DeleteAlarm refuses, the same warning as for the system location is shown.
    if (!deleted) {
        SayAlarm(kInstLokAlarmTextSystemAlarm);
        return;
    }
    LoadAlarms(std::nullopt);
    StatusScreenRule();
}

// ---- change log ---------------------------------------------------------------------------------

QString TfrmInstLokaties::AlarmMemo(int memoText, const QString &value)
{
    TTaal &taal = m_dm.Taal();
    // The last arg call fills %4, %5 and %6 in one pass, so a "%" in the description or the value
    // is not read as a marker. Example: location 1234, alarm 12 "Door" gives "<memo> (1234-12
    // Door) <new value text> <value>".
    return QStringLiteral("%1 (%2-%3 %4) %5 %6")
        .arg(taal.TaalTekst(memoText))
        .arg(CurrentCode())
        .arg(AlarmInt(A::Alarmcode))
        .arg(HasAlarm() ? m_shownAlarm->Text(A::Omschrijving) : QString(), taal.TaalTekst(kInstLokAlarmTextNewValue),
             value);
}

void TfrmInstLokaties::LogAlarmChange(int &remembered, int value, bool codeTest, int event, const QString &memo)
{
    // With codeTest, a change counts only while the baseline's code is above 0 and equals the
    // shown alarm's, so nothing is logged after switching alarms or with none shown.
    if (codeTest && !(m_remembered.alarmcode > 0 && m_remembered.alarmcode == AlarmInt(A::Alarmcode)))
        return;
    // Changes while the form fills itself or the location chooser is open are not the operator's.
    if (value != remembered && m_ready && !m_closing && !m_chooserOpen)
        FormGuard::Run(m_dm, this, [&] { m_dm.Log().SchrijfLogboek(m_dm.Taal().TaalTekst(event), memo); });
    // The baseline moves to the new value even when nothing is logged. Example: a call-out going
    // from 2 to 3 logs once, and a second 3 logs nothing.
    remembered = value;
}

// ---- the repair step ----------------------------------------------------------------------------

void TfrmInstLokaties::updateTabel()
{
    Step([&] {
        // The alarm is repaired only while it belongs to the shown location.
        if (HasAlarm() && m_shownAlarm->Int(A::Lokatiecode) == CurrentCode())
            m_shownAlarm = TLocationEdits::RepairAlarm(m_dm, *m_shownAlarm);
        // Both repairs replace the held rows, so later writes compare against the repaired values.
        if (m_location)
            m_location = TLocationEdits::RepairLocation(Db(), *m_location);
    });
}

// ---- the disabling panel ------------------------------------------------------------------------

void TfrmInstLokaties::ShowDisableState()
{
    // No alarm gives DisableActive 0, so the enabled row shows, greyed out along with the group.
    const bool disabled = AlarmInt(A::DisableActive) != 0;
    m_enabledDisable->setVisible(!disabled);
    m_disabledDisable->setVisible(disabled);
    grbxDisableAlarm->setEnabled(HasAlarm());
    {
        // Blocked, so showing the stored duration does not write it back.
        const QSignalBlocker block(dbeDisableMinutes);
        dbeDisableMinutes->setValue(AlarmInt(A::DisableDuration));
    }
    const QVariant until = HasAlarm() ? m_shownAlarm->Value(A::DisableUntil) : QVariant();
    // A null DisableUntil shows an empty edit.
    dbeUntil->setText(until.isNull() ? QString() : DateTimeToStr(until.toDateTime()));
    QPalette palette = grbxDisableAlarm->palette();
    const QColor panel = disabled ? AlarmDisabling::kDisabledColour : palette.color(QPalette::Button);
    palette.setColor(QPalette::Window, panel);
    // The group's text colour is chosen to read well on whichever background it got.
    palette.setColor(QPalette::WindowText, ReadableTextOn(panel));
    grbxDisableAlarm->setPalette(palette);
    QPalette edit = dbeUntil->palette();
    edit.setColor(QPalette::Text, Qt::black);
    dbeUntil->setPalette(edit);
}

void TfrmInstLokaties::btnUitschakelenClick()
{
    if (!HasAlarm())
        return;
    Step([&] { m_shownAlarm = TDisableEdits::Disable(m_dm, *m_shownAlarm); });
    // The panel is shown again whether or not the step succeeded, so it matches m_shownAlarm
    // either way.
    ShowDisableState();
}

void TfrmInstLokaties::btnHerstellenClick()
{
    if (!HasAlarm())
        return;
    Step([&] { m_shownAlarm = TDisableEdits::Restore(m_dm, *m_shownAlarm); });
    ShowDisableState();
}

void TfrmInstLokaties::tmrDisableTimer()
{
    // A tick whose message is still open does not start another.
    if (!HasAlarm() || m_ticking)
        return;
    m_ticking = true;
    // Clears the flag on every way out of this method, the early returns inside the step included.
    const auto done = qScopeGuard([this] { m_ticking = false; });
    Step([&] {
        // The shown alarm as it is now: another program may have disabled or restored it.
        const auto now = m_shownAlarm->Reread(Db());
        if (!now)
            throw ERowGone(A::Table.FileName());
        if (*now != *m_shownAlarm) {
            // What the operator is typing into the description is kept, and its write still compared
            // with the row the form read; the disabling's end waits for the next tick.
            if (dbeAlarmOmschrijving->text() != m_shownAlarm->Text(A::Omschrijving))
                return;
            m_shownAlarm = now;
            // AlarmChange also takes the reread values as the change log's baseline.
            AlarmChange();
        }
        if (m_shownAlarm->Int(A::DisableActive) == 0)
            return;
        // EndWhenExpired returns the row, with the disabling ended once its time has passed; an
        // empty result means the row is gone.
        const auto ended = TDisableEdits::EndWhenExpired(Db(), *m_shownAlarm);
        if (!ended)
            throw ERowGone(A::Table.FileName());
        m_shownAlarm = ended;
    });
    // The panel is redrawn only when the visible row disagrees with the held alarm, so a tick that
    // changes nothing does not repaint.
    if (m_disabledDisable->isVisibleTo(grbxDisableAlarm) != (AlarmInt(A::DisableActive) != 0))
        ShowDisableState();
}
