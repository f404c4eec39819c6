/*
 * Edits local interfaces and their outputs, and writes each change to the database straight away,
 * finding every row by its key. The upper left part picks and edits an interface. The upper right
 * lists the chosen interface's outputs and their details. A week grid of day-hour cells below is
 * shown only for the week-hours output type. A new interface or output exists only in m_newLocalId
 * or m_newOutput until its number and name, or its address, pass their checks; only then is it
 * added, and leaving it earlier drops it. Handlers run their database steps through Guarded, and
 * the flags m_filling, m_showing and m_closing mute refill signals, skip focus-loss checks outside
 * a showing, and record whether a close may go through.
 */
#include "InstOutputs.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "RadioGroup.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "widgets/ChildSignals.h"
#include "widgets/TVXButton.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Text numbers passed to TaalTekst. kInstOutputsTextMonday is the first of WeekGrid::kDays
// consecutive day names, since BuildGrid adds day - 1 to it.
constexpr int kInstOutputsTextMonday = 691;
constexpr int kInstOutputsTextType = 698;
constexpr int kInstOutputsTextOnOff = 700;
constexpr int kInstOutputsTextPulseDelay = 701;
constexpr int kInstOutputsTextSeconds = 702;
constexpr int kInstOutputsTextNumber = 761;
constexpr int kInstOutputsTextAskDeleteInterface = 764;
constexpr int kInstOutputsTextOutputUsed = 762;

// Agrees with the {0,4} in dbeLocalID's validator, so the length limit and the accepted pattern
// match.
constexpr int kLocalIdDigits = 4;
constexpr int kMaxPulseDelay = 32767;
// How many interfaces the chooser's popup lists before it scrolls.
constexpr int kChooserRows = 9;
// Set cells are painted blue and clear ones white. PaintGrid uses both colours in the palette and
// in the style sheet.
const QColor kSetColour(0, 0, 0xFF);
const QColor kClearColour(0xFF, 0xFF, 0xFF);
// The address mask: two digits, a dash, a letter (upper case), a dash, a digit; the dashes stored.
const QString kAddressMask = QStringLiteral(">99-A-9;_");

using Out = Tbl::Outputs;
using Loc = Tbl::Local;

// Formats an hour for the grid's tooltips and accessible names. The modulo makes the end of the
// last column read as midnight: HourText(24) gives "00:00" and HourText(9) gives "09:00".
QString HourText(int hour) { return QStringLiteral("%1:00").arg(hour % 24, 2, 10, QLatin1Char('0')); }

// What the masked edit holds, without the mask's dashes when nothing else was typed.
QString TypedAddress(const QLineEdit *edit)
{
    // An untouched edit holds only the mask's dashes, which strip to empty, so an empty string is
    // returned. Typed text comes back with its dashes, ready to compare with stored addresses.
    const QString text = edit->text().trimmed().toUpper();
    return QString(text).remove(QLatin1Char('-')).trimmed().isEmpty() ? QString() : text;
}

} // namespace

// The dialog stays above other windows, and its frame offers only the title, the system menu and
// close.
TfrmInstOutputs::TfrmInstOutputs(TdmKuv &dm, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      m_dm(dm)
{
    setObjectName(QStringLiteral("frmInstOutputs"));
    // Build creates every child widget and connection. No data is read until FormShow.
    Build();
}

// Runs in the destructor's body, before QWidget's destructor deletes the child widgets.
TfrmInstOutputs::~TfrmInstOutputs() { DisconnectChildSignals(this); }

// --- Building ----------------------------------------------------------------------------------------

void TfrmInstOutputs::Build()
{
    // The interface part keeps its natural width and the output part takes the spare width through
    // stretch 1. The grid sits below, and the final stretch keeps everything at the top when the
    // dialog grows.
    auto *top = new QVBoxLayout(this);
    auto *upper = new QHBoxLayout;
    upper->addWidget(BuildInterfacePart());
    upper->addWidget(BuildOutputPart(), 1);
    top->addLayout(upper);
    top->addWidget(BuildGrid());
    top->addStretch();
    SetCaptions();
    // The tab chain goes through the interface part first, then the output lists and details, so
    // focus follows the screen layout rather than creation order.
    setTabOrder(lucLokatie, dbeLocalID);
    setTabOrder(dbeLocalID, dbeLocalName);
    setTabOrder(dbeLocalName, dbeLocalAddress);
    setTabOrder(dbeLocalAddress, dbeLocalCity);
    setTabOrder(dbeLocalCity, dbeLocalMemo);
    setTabOrder(dbeLocalMemo, btNieuw);
    setTabOrder(btNieuw, btVerwijder);
    setTabOrder(btVerwijder, llbOutputAddress);
    setTabOrder(llbOutputAddress, llbOutputDescription);
    setTabOrder(llbOutputDescription, dbeOutputAddress);
    setTabOrder(dbeOutputAddress, dbeOutputDescription);
    setTabOrder(dbeOutputDescription, rgType);
    setTabOrder(rgType, dbePulseDelay);
    setTabOrder(dbePulseDelay, DBMemo1);
    setTabOrder(DBMemo1, btANieuw);
    setTabOrder(btANieuw, btAVerwijder);
}

QWidget *TfrmInstOutputs::BuildInterfacePart()
{
    TTaal &taal = m_dm.Taal();
    auto *box = new QGroupBox(taal.TaalTekst(TextNr::kInterface), this);
    box->setObjectName(QStringLiteral("pInterface"));
    lucLokatie = new QComboBox(box);
    lucLokatie->setObjectName(QStringLiteral("lucLokatie"));
    lucLokatie->setMaxVisibleItems(kChooserRows);
    // activated fires only on the operator's choice, not on FillChooser's setCurrentIndex. The
    // handler still checks m_filling.
    connect(lucLokatie, &QComboBox::activated, this, &TfrmInstOutputs::lucLokatieChange);
    dbeLocalID = new QLineEdit(box);
    dbeLocalID->setObjectName(QStringLiteral("dbeLocalID"));
    dbeLocalID->setMaxLength(kLocalIdDigits);
    dbeLocalID->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), dbeLocalID));
    // btNieuwClick enables it while a new interface waits for its number. CheckLocalId and
    // ShowInterface disable it again.
    dbeLocalID->setEnabled(false);
    FitEditToLength(dbeLocalID);
    connect(dbeLocalID, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeLocalIDExit);
    // textEdited fires only on typing, not on setText, so InterfaceChange's own setText does not
    // call it again.
    connect(dbeLocalID, &QLineEdit::textEdited, this, &TfrmInstOutputs::InterfaceChange);
    dbeLocalName = new QLineEdit(box);
    dbeLocalName->setObjectName(QStringLiteral("dbeLocalName"));
    dbeLocalName->setMaxLength(Loc::Name.size);
    connect(dbeLocalName, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeLocalNameExit);
    dbeLocalAddress = new QLineEdit(box);
    dbeLocalAddress->setObjectName(QStringLiteral("dbeLocalAddress"));
    dbeLocalAddress->setMaxLength(Loc::Address.size);
    // Address, city and pulse delay have no check of their own: leaving them only stores the
    // interface and the output as edited, through updateTabel.
    connect(dbeLocalAddress, &QLineEdit::editingFinished, this, &TfrmInstOutputs::updateTabel);
    dbeLocalCity = new QLineEdit(box);
    dbeLocalCity->setObjectName(QStringLiteral("dbeLocalCity"));
    dbeLocalCity->setMaxLength(Loc::City.size);
    connect(dbeLocalCity, &QLineEdit::editingFinished, this, &TfrmInstOutputs::updateTabel);
    dbeLocalMemo = new QPlainTextEdit(box);
    dbeLocalMemo->setObjectName(QStringLiteral("dbeLocalMemo"));
    dbeLocalMemo->setTabChangesFocus(true);
    dbeLocalMemo->setFixedHeight(4 * fontMetrics().height());
    // Both parts have a memo: each is named with its part.
    dbeLocalMemo->setAccessibleName(taal.TaalTekst(TextNr::kInterface) + QStringLiteral(": ") +
                                    taal.TaalTekst(TextNr::kMemo));
    btNieuw = new QPushButton(box);
    btNieuw->setObjectName(QStringLiteral("btNieuw"));
    connect(btNieuw, &QPushButton::clicked, this, &TfrmInstOutputs::btNieuwClick);
    btVerwijder = new QPushButton(box);
    btVerwijder->setObjectName(QStringLiteral("btVerwijder"));
    connect(btVerwijder, &QPushButton::clicked, this, &TfrmInstOutputs::btVerwijderClick);
    // Without auto-default a focused button does not take Enter, so Enter reaches keyPressEvent,
    // which swallows it.
    for (QPushButton *b : {btNieuw, btVerwijder})
        b->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(taal.TaalTekst(TextNr::kInterface), lucLokatie);
    form->addRow(taal.TaalTekst(kInstOutputsTextNumber), dbeLocalID);
    form->addRow(taal.TaalTekst(TextNr::kName), dbeLocalName);
    form->addRow(taal.TaalTekst(TextNr::kAddress), dbeLocalAddress);
    form->addRow(taal.TaalTekst(TextNr::kCity), dbeLocalCity);
    form->addRow(taal.TaalTekst(TextNr::kMemo), dbeLocalMemo);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btNieuw);
    buttons->addWidget(btVerwijder);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addStretch();
    return box;
}

QWidget *TfrmInstOutputs::BuildOutputPart()
{
    TTaal &taal = m_dm.Taal();
    auto *box = new QGroupBox(taal.TaalTekst(TextNr::kOutput), this);
    box->setObjectName(QStringLiteral("pOutputs"));
    llbOutputAddress = new QListWidget(box);
    llbOutputAddress->setObjectName(QStringLiteral("llbOutputAddress"));
    // The lists are named apart from the edits below them that carry the same label.
    llbOutputAddress->setAccessibleName(taal.TaalTekst(TextNr::kOutput) + taal.TaalTekst(TextNr::kListSuffix));
    // A fixed width of nine digit widths plus 24 pixels. The description list beside it takes the
    // rest through its stretch factor.
    llbOutputAddress->setFixedWidth(9 * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 24);
    connect(llbOutputAddress, &QListWidget::currentRowChanged, this, [this](int row) {
        // m_filling is set while the lists are refilled or their row is set in code, so only the
        // operator's own choice reaches the click handler.
        if (!m_filling)
            llbOutputAddressClick(row);
    });
    llbOutputDescription = new QListWidget(box);
    llbOutputDescription->setObjectName(QStringLiteral("llbOutputDescription"));
    llbOutputDescription->setAccessibleName(taal.TaalTekst(TextNr::kDescription) + taal.TaalTekst(TextNr::kListSuffix));
    // At least half the stored description length, counted in average character widths.
    llbOutputDescription->setMinimumWidth(Out::Description.size / 2 * fontMetrics().averageCharWidth());
    connect(llbOutputDescription, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            llbOutputDescriptionClick(row);
    });
    dbeOutputAddress = new QLineEdit(box);
    dbeOutputAddress->setObjectName(QStringLiteral("dbeOutputAddress"));
    dbeOutputAddress->setInputMask(kAddressMask);
    // Sized from a sample text, so the edit's width fits a full address.
    FitEditToText(dbeOutputAddress, QStringLiteral("00-W-00"));
    connect(dbeOutputAddress, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeOutputAddressExit);
    dbeOutputDescription = new QLineEdit(box);
    dbeOutputDescription->setObjectName(QStringLiteral("dbeOutputDescription"));
    dbeOutputDescription->setMaxLength(Out::Description.size);
    connect(dbeOutputDescription, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeOutputDescriptionExit);
    // The item order fixes the stored type: EditedOutput stores item index + 1, and TypeRule reads
    // the type back the same way.
    rgType = new TRadioGroup(
        taal.TaalTekst(kInstOutputsTextType),
        {taal.TaalTekst(TextNr::kOutputPulse), taal.TaalTekst(kInstOutputsTextOnOff), taal.TaalTekst(TextNr::kAlarm)},
        box);
    rgType->setObjectName(QStringLiteral("rgType"));
    connect(rgType, &TRadioGroup::chosen, this, &TfrmInstOutputs::rgTypeClick);
    pPulseDelay = new QWidget(box);
    pPulseDelay->setObjectName(QStringLiteral("pPulseDelay"));
    dbePulseDelay = new QSpinBox(pPulseDelay);
    dbePulseDelay->setObjectName(QStringLiteral("dbePulseDelay"));
    dbePulseDelay->setRange(0, kMaxPulseDelay);
    dbePulseDelay->setAccessibleName(taal.TaalTekst(kInstOutputsTextPulseDelay));
    // updateTabel stores both the output and the interface, so a changed delay is written when the
    // box loses focus.
    connect(dbePulseDelay, &QSpinBox::editingFinished, this, &TfrmInstOutputs::updateTabel);
    auto *pulseRow = new QHBoxLayout(pPulseDelay);
    pulseRow->setContentsMargins(0, 0, 0, 0);
    auto *pulseLabel = new QLabel(taal.TaalTekst(kInstOutputsTextPulseDelay), pPulseDelay);
    // The buddy ties the label to the spin box, so its mnemonic moves focus there.
    pulseLabel->setBuddy(dbePulseDelay);
    pulseRow->addWidget(pulseLabel);
    pulseRow->addWidget(dbePulseDelay);
    pulseRow->addWidget(new QLabel(taal.TaalTekst(kInstOutputsTextSeconds), pPulseDelay));
    pulseRow->addStretch();
    DBMemo1 = new QPlainTextEdit(box);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setTabChangesFocus(true);
    DBMemo1->setFixedHeight(3 * fontMetrics().height());
    DBMemo1->setAccessibleName(taal.TaalTekst(TextNr::kOutput) + QStringLiteral(": ") + taal.TaalTekst(TextNr::kMemo));
    btANieuw = new QPushButton(box);
    btANieuw->setObjectName(QStringLiteral("btANieuw"));
    connect(btANieuw, &QPushButton::clicked, this, &TfrmInstOutputs::btANieuwClick);
    // A second New button that runs the same handler as btANieuw. ChooserCloseUp enables both
    // together.
    tTVXButton1 = new tTVXButton(box);
    tTVXButton1->setObjectName(QStringLiteral("tTVXButton1"));
    // Disabled until there is an interface: its caption still reads on the form's grey.
    tTVXButton1->SetDisabledforecolor(QColor(0x5a, 0x5a, 0x5a));
    connect(tTVXButton1, &QToolButton::clicked, this, &TfrmInstOutputs::btANieuwClick);
    btAVerwijder = new QPushButton(box);
    btAVerwijder->setObjectName(QStringLiteral("btAVerwijder"));
    connect(btAVerwijder, &QPushButton::clicked, this, &TfrmInstOutputs::btAVerwijderClick);
    for (QPushButton *b : {btANieuw, btAVerwijder})
        b->setAutoDefault(false);

    auto *lists = new QHBoxLayout;
    lists->addWidget(llbOutputAddress);
    lists->addWidget(llbOutputDescription, 1);
    auto *form = new QFormLayout;
    form->addRow(taal.TaalTekst(TextNr::kOutput), dbeOutputAddress);
    form->addRow(taal.TaalTekst(TextNr::kDescription), dbeOutputDescription);
    form->addRow(taal.TaalTekst(TextNr::kMemo), DBMemo1);
    auto *details = new QVBoxLayout;
    details->addLayout(form);
    details->addWidget(rgType);
    details->addWidget(pPulseDelay);
    details->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addLayout(lists, 1);
    middle->addLayout(details, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btANieuw);
    buttons->addWidget(tTVXButton1);
    buttons->addWidget(btAVerwijder);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    return box;
}

QWidget *TfrmInstOutputs::BuildGrid()
{
    TTaal &taal = m_dm.Taal();
    pSchedualMain = new QWidget(this);
    pSchedualMain->setObjectName(QStringLiteral("pSchedualMain"));
    auto *grid = new QGridLayout(pSchedualMain);
    grid->setSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);
    // Each grid button gets an object name and uses its accessible text as a tooltip too.
    auto makeButton = [this](const QString &name, const QString &accessible) {
        auto *b = new QToolButton(pSchedualMain);
        b->setObjectName(name);
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        b->setAutoRaise(false);
        return b;
    };
    // The hour marks on the column boundaries: 0, ·, 2, ·, ... 22, ·, 0.
    for (int hour = 0; hour < WeekGrid::kHours; ++hour) {
        auto *mark = new QLabel(hour % 2 == 0 ? QString::number(hour) : QStringLiteral("\u00B7"), pSchedualMain);
        mark->setObjectName(QStringLiteral("lblHour%1").arg(hour));
        grid->addWidget(mark, 0, hour + 1, Qt::AlignLeft | Qt::AlignBottom);
    }
    // The closing "0" shares the last hour's column, aligned right, so it marks that column's far
    // edge while the column's own mark sits at its left.
    auto *lastMark = new QLabel(QStringLiteral("0"), pSchedualMain);
    lastMark->setObjectName(QStringLiteral("lblHour24"));
    grid->addWidget(lastMark, 0, WeekGrid::kHours, Qt::AlignRight | Qt::AlignBottom);

    // The All button takes the corner of the header row, column 0.
    pTDALL = makeButton(QStringLiteral("pTDALL"), taal.TaalTekst(TextNr::kAll));
    pTDALL->setText(taal.TaalTekst(TextNr::kAll));
    pTDALL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(pTDALL, &QToolButton::clicked, this, &TfrmInstOutputs::AllClick);
    grid->addWidget(pTDALL, 1, 0);
    // Hour buttons are numbered 1 to kHours. Button hour covers hour - 1 to hour, so pTH01 toggles
    // the 00:00 - 01:00 column.
    for (int hour = 1; hour <= WeekGrid::kHours; ++hour) {
        QToolButton *b = makeButton(QStringLiteral("pTH%1").arg(hour, 2, 10, QLatin1Char('0')),
                                    HourText(hour - 1) + QStringLiteral(" - ") + HourText(hour));
        b->setFixedSize(kCellSize, kCellSize);
        connect(b, &QToolButton::clicked, this, [this, hour] { HourClick(hour); });
        grid->addWidget(b, 1, hour);
        m_hourButtons[size_t(hour - 1)] = b;
    }
    // Day rows start at grid row 2, below the marks (row 0) and the hour buttons (row 1). Column 0
    // holds the day button.
    for (int day = 1; day <= WeekGrid::kDays; ++day) {
        const QString dayName = taal.TaalTekst(kInstOutputsTextMonday + day - 1);
        QToolButton *dayButton = makeButton(QStringLiteral("pTD%1").arg(day), dayName);
        dayButton->setText(dayName);
        dayButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(dayButton, &QToolButton::clicked, this, [this, day] { DayClick(day); });
        grid->addWidget(dayButton, day + 1, 0);
        m_dayButtons[size_t(day - 1)] = dayButton;
        for (int hour = 1; hour <= WeekGrid::kHours; ++hour) {
            QToolButton *cell =
                makeButton(QStringLiteral("pD%1H%2").arg(day).arg(hour, 2, 10, QLatin1Char('0')),
                           dayName + u' ' + HourText(hour - 1) + QStringLiteral(" - ") + HourText(hour));
            cell->setCheckable(true);
            cell->setFixedSize(kCellSize, kCellSize);
            // The cell's state is the grid's: a toggle (a click, the space bar or a screen reader's
            // action) that differs from the grid toggles the grid, which then paints the cell; the
            // painting's own toggle agrees with the grid and does nothing.
            connect(cell, &QToolButton::toggled, this, [this, day, hour](bool on) {
                if (on != WeekGrid::CellSet(m_grid, day - 1, hour - 1))
                    CellClick(day, hour);
            });
            grid->addWidget(cell, day + 1, hour);
            // Cells are stored row by row: day 1 hour 1 is index 0, and day 2 hour 1 is index
            // kHours.
            m_cells[size_t((day - 1) * WeekGrid::kHours + hour - 1)] = cell;
        }
    }
    // The stretch in the column after the last hour keeps the fixed-size cells packed to the left.
    grid->setColumnStretch(WeekGrid::kHours + 1, 1);
    // Hidden until TypeRule finds the week-hours type.
    pSchedualMain->setVisible(false);
    return pSchedualMain;
}

void TfrmInstOutputs::SetCaptions()
{
    // Called from Build and again from each FormShow, so every showing reads the texts anew.
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(TextNr::kLocalInterfacesOutputs));
    btNieuw->setText(taal.TaalTekst(TextNr::kNew));
    btVerwijder->setText(taal.TaalTekst(TextNr::kDeleteButton));
    btANieuw->setText(taal.TaalTekst(TextNr::kNew));
    tTVXButton1->SetStrLabel(taal.TaalTekst(TextNr::kNew));
    tTVXButton1->setAccessibleName(taal.TaalTekst(TextNr::kNew) + u' ' + taal.TaalTekst(TextNr::kOutput));
    btAVerwijder->setText(taal.TaalTekst(TextNr::kDeleteButton));
}

// --- Messages and the guard ----------------------------------------------------------------------------

void TfrmInstOutputs::Say(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Warning);
}

bool TfrmInstOutputs::Ask(const QString &text)
{
    // Cancel is the default button, so only an explicit OK returns true.
    return MessageDlg(text, m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OKCancel, TDlgButton::Cancel,
                      TDlgIcon::Question) == TDlgButton::OK;
}

template <class Step>
bool TfrmInstOutputs::Guarded(Step &&step)
{
    // If FormGuard::Run reports that the step did not complete, the close in progress is called
    // off. The form is then refilled from what is stored, itself under the guard, so a
    // half-applied step is not left on screen.
    if (FormGuard::Run(m_dm, this, step))
        return true;
    m_closing = false;
    FormGuard::Run(m_dm, this, [this] { Reload(); });
    return false;
}

// What is stored now, the interface and output shown kept by their keys: one that another program
// deleted gives way to the first there is, never to a neighbour written in its place.
void TfrmInstOutputs::Reload()
{
    // The shown output is kept by its address and the interface by its number, not by list
    // position.
    const TOutputsRow *chosen = ChosenOutput();
    const QString address = chosen ? chosen->address : QString();
    // -1 when no interface is shown makes LoadInterfaces fall back to the first one. A chosen new
    // output stays chosen if it still belongs to the interface shown.
    LoadInterfaces(HasInterface() ? m_interface->Int(Loc::LocalID) : -1, address, NewOutputChosen());
}

// --- Interfaces ----------------------------------------------------------------------------------------

int TfrmInstOutputs::CurrentLocalId() const
{
    // A pending new interface's number wins over the stored interface behind it.
    if (m_newLocalId)
        return *m_newLocalId;
    return HasInterface() ? m_interface->Int(Loc::LocalID) : -1;
}

void TfrmInstOutputs::LoadInterfaces(int localId, const QString &chooseAddress, bool chooseNew)
{
    // What the engine and the other programs wrote since is read, not an older snapshot.
    m_dm.Database().checkForChanges();
    m_interfaces = TOutputEdits::Interfaces(m_dm.Database());
    // The interface is looked up by LocalID: asking for 12 after another program deleted interface
    // 12 falls back to the front row, and -1 with no match does the same.
    const auto shown = std::find_if(m_interfaces.begin(), m_interfaces.end(),
                                    [localId](const TKeyedRow<Loc> &row) { return row.Int(Loc::LocalID) == localId; });
    if (shown != m_interfaces.end())
        m_interface = *shown;
    else if (!m_interfaces.empty())
        m_interface = m_interfaces.front();
    else
        m_interface.reset();
    // A new output belongs to the interface it was begun on.
    if (m_newOutput && (!HasInterface() || m_newOutput->localId != m_interface->Int(Loc::LocalID)))
        m_newOutput.reset();
    // The order matters: the chooser, the interface edits and the button states come first,
    // because LoadOutputs reads m_interface and NewInterfacePending.
    FillChooser();
    ShowInterface();
    ChooserCloseUp();
    LoadOutputs(chooseAddress, chooseNew);
}

void TfrmInstOutputs::FillChooser()
{
    // The rollback restores m_filling however the method is left.
    QScopedValueRollback filling(m_filling, true);
    lucLokatie->clear();
    for (const TKeyedRow<Loc> &row : m_interfaces) {
        const int id = row.Int(Loc::LocalID);
        // Each item shows the number, two spaces and the name. The number is also the item data
        // that findData and lucLokatieChange use.
        lucLokatie->addItem(QStringLiteral("%1  %2").arg(id).arg(row.Text(Loc::Name)), id);
    }
    // No item is current while a new interface is pending, because it is not stored yet.
    lucLokatie->setCurrentIndex(
        NewInterfacePending() || !HasInterface() ? -1 : lucLokatie->findData(m_interface->Int(Loc::LocalID)));
}

void TfrmInstOutputs::ShowInterface()
{
    const bool any = HasInterface() || NewInterfacePending();
    // A pending new interface keeps what the operator has typed. Only a stored or absent interface
    // is written into the edits.
    if (!NewInterfacePending()) {
        const TInterfaceEdit shown = HasInterface() ? TInterfaceEdit::Of(*m_interface) : TInterfaceEdit{};
        dbeLocalID->setText(HasInterface() ? QString::number(CurrentLocalId()) : QString());
        dbeLocalName->setText(shown.name);
        dbeLocalAddress->setText(shown.address);
        dbeLocalCity->setText(shown.city);
        dbeLocalMemo->setPlainText(shown.memo);
        dbeLocalID->setEnabled(false);
    }
    for (QWidget *w :
         std::initializer_list<QWidget *>{dbeLocalName, dbeLocalAddress, dbeLocalCity, dbeLocalMemo, btVerwijder})
        w->setEnabled(any);
}

void TfrmInstOutputs::ChooserCloseUp()
{
    // The New output buttons need a stored interface, because btANieuwClick ties the new output to
    // that interface's number.
    const bool stored = HasInterface() && !NewInterfacePending();
    btANieuw->setEnabled(stored);
    tTVXButton1->setEnabled(stored);
}

TInterfaceEdit TfrmInstOutputs::EditedInterface() const
{
    // The name goes through CleanName, the same as in CheckLocalName, so an unchanged name
    // compares equal to the stored one in SaveInterface.
    TInterfaceEdit edit{TOutputEdits::CleanName(dbeLocalName->text()), dbeLocalAddress->text(), dbeLocalCity->text(),
                        dbeLocalMemo->toPlainText()};
    // An empty name is never stored: the name check says so.
    if (edit.name.trimmed().isEmpty() && HasInterface() && !NewInterfacePending())
        edit.name = m_interface->Text(Loc::Name);
    return edit;
}

void TfrmInstOutputs::lucLokatieChange(int index)
{
    // A negative index means no item, and a refill in progress is not a choice.
    if (m_filling || index < 0)
        return;
    Guarded([&] {
        // A new output without an accepted address blocks the switch. The chooser is set back to
        // the interface still shown.
        if (AddressMissing()) {
            FillChooser();
            return;
        }
        // Output and interface are saved before LoadInterfaces replaces both. A pending new
        // interface is not stored here.
        SaveOutput();
        if (!NewInterfacePending())
            SaveInterface();
        // A new interface left before it has its name was never stored: it is let go.
        m_newLocalId.reset();
        LoadInterfaces(lucLokatie->itemData(index).toInt());
    });
}

void TfrmInstOutputs::InterfaceChange()
{
    // Strips anything but digits: "12a3" becomes "123". The text is set only when it changed, so
    // the cursor stays put on plain typing.
    const QString digits = dbeLocalID->text().remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (digits != dbeLocalID->text())
        dbeLocalID->setText(digits);
}

void TfrmInstOutputs::btNieuwClick()
{
    Guarded([&] {
        // From here on CloseForIdleLogout refuses to close the form.
        m_busy = true;
        if (AddressMissing())
            return;
        SaveOutput();
        if (!NewInterfacePending())
            SaveInterface();
        // The number is taken from the database, so numbers other programs hold count as used.
        const int number = TOutputEdits::FreeLocalId(m_dm.Database());
        if (number < 0) {
            // Every number is taken: nothing to add.
            m_dm.WriteConsoleLog(QStringLiteral("Outputs form: no free interface number"));
            return;
        }
        m_newLocalId = number;
        m_newOutput.reset();
        // The proposed number is shown and the number edit enabled, so the operator may change it
        // before CheckLocalId fixes it.
        dbeLocalID->setText(QString::number(number));
        for (QLineEdit *edit : {dbeLocalName, dbeLocalAddress, dbeLocalCity})
            edit->clear();
        dbeLocalMemo->clear();
        FillChooser();
        ShowInterface();
        ChooserCloseUp();
        // A pending interface has no stored outputs, so LoadOutputs empties the lists and drops
        // any new output.
        LoadOutputs(QString(), false);
        dbeLocalID->setEnabled(true);
        dbeLocalID->setFocus();
    });
}

// The number of a new interface: free, or the operator is told so and the free one comes back.
bool TfrmInstOutputs::CheckLocalId()
{
    // There is nothing to check unless a new interface's number is still open for editing.
    if (!NewInterfacePending() || !dbeLocalID->isEnabled())
        return true;
    const QString digits = dbeLocalID->text();
    // An empty edit keeps the proposal: with 7 proposed and the edit cleared, 7 is checked. Typing
    // 12 checks 12.
    const int number = digits.isEmpty() ? *m_newLocalId : digits.toInt();
    // The list is read again, so a number another program took since the proposal is caught.
    m_interfaces = TOutputEdits::Interfaces(m_dm.Database());
    if (std::any_of(m_interfaces.begin(), m_interfaces.end(),
                    [number](const TKeyedRow<Loc> &row) { return row.Int(Loc::LocalID) == number; })) {
        Say(TextNr::kCodeTaken);
        // The proposed number is shown again and the edit stays enabled for another try.
        dbeLocalID->setText(QString::number(*m_newLocalId));
        m_closing = false;
        return false;
    }
    m_newLocalId = number;
    dbeLocalID->setText(QString::number(number));
    // Once checked, the number is fixed for this new interface.
    dbeLocalID->setEnabled(false);
    return true;
}

void TfrmInstOutputs::dbeLocalIDExit()
{
    // Runs only during a showing, for a new interface whose number is still editable.
    if (!m_showing || !NewInterfacePending() || !dbeLocalID->isEnabled())
        return;
    Guarded([&] {
        if (CheckLocalId())
            dbeLocalName->setFocus();
    });
}

// The name: not empty. A new interface is stored with it, whole.
bool TfrmInstOutputs::CheckLocalName()
{
    // With no interface and none pending there is no name to check.
    if (!HasInterface() && !NewInterfacePending())
        return true;
    const QString name = TOutputEdits::CleanName(dbeLocalName->text());
    // The edit shows the cleaned name, so the operator sees what will be stored.
    dbeLocalName->setText(name);
    if (name.trimmed().isEmpty()) {
        Say(TextNr::kEnterName);
        dbeLocalName->setFocus();
        m_closing = false;
        return false;
    }
    // A stored interface is renamed in place. The chooser is refilled because its items show the
    // name.
    if (!NewInterfacePending()) {
        SaveInterface();
        FillChooser();
        return true;
    }
    if (!CheckLocalId())
        return false;
    const int number = *m_newLocalId;
    // AddInterface fails when the number is no longer free, so the number has to be chosen again.
    if (!TOutputEdits::AddInterface(m_dm.Database(), number, EditedInterface())) {
        // Another program took the number since: a new one is chosen by the operator.
        Say(TextNr::kCodeTaken);
        dbeLocalID->setEnabled(true);
        dbeLocalID->setFocus();
        m_closing = false;
        return false;
    }
    m_newLocalId.reset();
    // The reload shows the new interface as a stored one, selected in the chooser, with its empty
    // output list.
    LoadInterfaces(number);
    return true;
}

void TfrmInstOutputs::dbeLocalNameExit()
{
    if (!m_showing)
        return;
    Guarded([&] { CheckLocalName(); });
}

void TfrmInstOutputs::SaveInterface()
{
    // A pending new interface is stored only by CheckLocalName, never here.
    if (!HasInterface() || NewInterfacePending())
        return;
    const TInterfaceEdit edit = EditedInterface();
    // Nothing is written when no field differs from the stored row.
    if (edit == TInterfaceEdit::Of(*m_interface))
        return;
    // The returned row replaces the one held, so later comparisons are against what was written.
    m_interface = TOutputEdits::WriteInterface(m_dm.Database(), *m_interface, edit);
}

void TfrmInstOutputs::btVerwijderClick()
{
    Guarded([&] {
        if (NewInterfacePending()) {
            // Never stored: nothing to delete but what the form holds.
            m_newLocalId.reset();
            LoadInterfaces(-1);
            return;
        }
        if (!HasInterface())
            return;
        const int number = m_interface->Int(Loc::LocalID);
        // The system interface's number cannot be deleted. The operator is told and nothing is
        // asked.
        if (number == TOutputEdits::kSystemLocalId) {
            Say(TextNr::kSystemNumber);
            return;
        }
        if (!Ask(m_dm.Taal().TaalTekst(kInstOutputsTextAskDeleteInterface)))
            return;
        // DeleteInterface returns how many alarm definitions it released. Only a positive count is
        // logged.
        const int released = TOutputEdits::DeleteInterface(m_dm.Database(), *m_interface);
        if (released > 0)
            m_dm.WriteConsoleLog(
                QStringLiteral("Interface %1 deleted: %2 alarm definition(s) no longer switch its outputs")
                    .arg(number)
                    .arg(released));
        m_newOutput.reset();
        // With -1 the form falls back to the first interface left, or to none.
        LoadInterfaces(-1);
    });
}

// --- Outputs -------------------------------------------------------------------------------------------

void TfrmInstOutputs::LoadOutputs(const QString &chooseAddress, bool chooseNew)
{
    // Only a stored, non-pending interface has outputs to read. Otherwise the lists are emptied
    // and a new output is dropped.
    const bool stored = HasInterface() && !NewInterfacePending();
    m_outputs =
        stored ? TOutputEdits::OutputsOf(m_dm.Database(), m_interface->Int(Loc::LocalID)) : std::vector<TOutputsRow>{};
    if (!stored)
        m_newOutput.reset();
    FillOutputLists();
    // By default the first row is chosen, or none when there is nothing to list.
    int row = m_outputs.empty() && !m_newOutput ? -1 : 0;
    // The new output is listed after the stored ones, so its row equals their count. A found
    // address overrides the default, and a missing one keeps row 0.
    if (chooseNew && m_newOutput) {
        row = int(m_outputs.size());
    } else if (!chooseAddress.isEmpty()) {
        const auto found = std::find_if(m_outputs.begin(), m_outputs.end(),
                                        [&](const TOutputsRow &r) { return r.address == chooseAddress; });
        if (found != m_outputs.end())
            row = int(found - m_outputs.begin());
    }
    // GoToOutput clamps the row to the list, then ShowOutput fills the details from it.
    GoToOutput(row);
    ShowOutput();
    EnableOutputControls(HasOutputs());
}

void TfrmInstOutputs::FillOutputLists()
{
    QScopedValueRollback filling(m_filling, true);
    llbOutputAddress->clear();
    llbOutputDescription->clear();
    for (const TOutputsRow &row : m_outputs) {
        llbOutputAddress->addItem(row.address);
        llbOutputDescription->addItem(row.description);
    }
    // A new output is listed last, with an empty address line because its address is not stored
    // yet.
    if (m_newOutput) {
        llbOutputAddress->addItem(QString());
        llbOutputDescription->addItem(m_newOutput->description);
    }
}

// With three stored outputs the new one is at row 3. A row beyond that, or no new output, gives
// false.
bool TfrmInstOutputs::NewOutputChosen() const { return m_newOutput && m_outputRow == int(m_outputs.size()); }

const TOutputsRow *TfrmInstOutputs::ChosenOutput() const
{
    // Null for no row and for the new output's row, which is past the stored ones.
    return m_outputRow >= 0 && m_outputRow < int(m_outputs.size()) ? &m_outputs[size_t(m_outputRow)] : nullptr;
}

TOutputsRow TfrmInstOutputs::EditedOutput() const
{
    const TOutputsRow *chosen = ChosenOutput();
    // The row to edit starts from the stored output, then the new output, then an empty row, so
    // fields the edits do not cover, such as the key, carry over.
    TOutputsRow row = chosen ? *chosen : m_newOutput.value_or(TOutputsRow{});
    const QString description = TOutputEdits::CleanName(dbeOutputDescription->text());
    // An empty description is never stored: the description check says so.
    if (!description.trimmed().isEmpty())
        row.description = description;
    // No kind chosen keeps the stored one.
    if (rgType->ItemIndex() >= 0)
        row.type = rgType->ItemIndex() + 1;
    // Delay, memo and grid are always taken from the form, even for a type that hides them.
    row.pulseDelay = dbePulseDelay->value();
    row.memo = DBMemo1->toPlainText();
    row.weekHours = m_grid;
    return row;
}

void TfrmInstOutputs::GoToOutput(int row)
{
    const int count = llbOutputAddress->count();
    // The row is clamped: with 3 items, 5 becomes 2. An empty list gives -1.
    m_outputRow = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    // Setting the rows in code must not reach the click handlers.
    QScopedValueRollback filling(m_filling, true);
    llbOutputAddress->setCurrentRow(m_outputRow);
    llbOutputDescription->setCurrentRow(m_outputRow);
}

void TfrmInstOutputs::ShowOutput()
{
    const TOutputsRow *chosen = ChosenOutput();
    const bool any = HasOutputs();
    // The details come from the stored row, the new output or an empty row, in that order.
    const TOutputsRow row = chosen ? *chosen : (NewOutputChosen() ? *m_newOutput : TOutputsRow{});
    dbeOutputAddress->setText(row.address);
    dbeOutputDescription->setText(row.description);
    // With no outputs the type is cleared to -1, so TypeRule hides both the delay and the grid.
    rgType->SetItemIndex(any ? row.type - 1 : -1);
    dbePulseDelay->setValue(row.pulseDelay);
    DBMemo1->setPlainText(row.memo);
    // The grid is copied so edits work on m_grid until SaveOutput writes it.
    m_grid = any ? row.weekHours : TWeekHours{};
    PaintGrid();
    // TypeRule runs after the type is set, so visibility follows the output just shown.
    TypeRule();
}

void TfrmInstOutputs::PaintGrid()
{
    for (int day = 1; day <= WeekGrid::kDays; ++day) {
        for (int hour = 1; hour <= WeekGrid::kHours; ++hour) {
            QToolButton *cell = Cell(day, hour);
            const bool set = WeekGrid::CellSet(m_grid, day - 1, hour - 1);
            // setChecked emits toggled, but the cell's handler finds it agrees with m_grid and
            // does nothing.
            cell->setChecked(set);
            QPalette palette = cell->palette();
            palette.setColor(QPalette::Button, set ? kSetColour : kClearColour);
            cell->setPalette(palette);
            // Palette and style sheet both carry the colour. The style sheet also draws each
            // cell's grey border.
            cell->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #808080; }")
                                    .arg((set ? kSetColour : kClearColour).name()));
        }
    }
}

void TfrmInstOutputs::WriteGrid()
{
    // The grid is painted first, so the cells show the change even if saving is refused.
    PaintGrid();
    Guarded([&] { SaveOutput(); });
}

void TfrmInstOutputs::TypeRule()
{
    // No type chosen gives index -1 and type 0, which hides both the delay row and the grid.
    const int type = rgType->ItemIndex() + 1;
    pPulseDelay->setVisible(type == TOutputEdits::kTypePulse);
    pSchedualMain->setVisible(type == TOutputEdits::kTypeWeekHours);
}

void TfrmInstOutputs::EnableOutputControls(bool on)
{
    // The grid and the New buttons are left out: TypeRule and ChooserCloseUp govern those.
    for (QWidget *w :
         std::initializer_list<QWidget *>{dbeOutputAddress, dbeOutputDescription, llbOutputAddress,
                                          llbOutputDescription, btAVerwijder, rgType, dbePulseDelay, DBMemo1})
        w->setEnabled(on);
}

bool TfrmInstOutputs::AddressMissing()
{
    // Only a chosen new output can lack an address. CheckAddress either stores it, which clears
    // m_newOutput, or leaves it pending, and then this returns true.
    if (!NewOutputChosen())
        return false;
    CheckAddress();
    return NewOutputChosen();
}

void TfrmInstOutputs::llbOutputAddressClick(int row)
{
    // Choosing the current row, or none, does nothing.
    if (row < 0 || row == m_outputRow)
        return;
    Guarded([&] {
        if (AddressMissing()) {
            // The lists are set back on the new output, which still needs its address.
            GoToOutput(m_outputRow);
            return;
        }
        SaveOutput();
        GoToOutput(row);
        ShowOutput();
    });
}

// The two lists hold the same rows in the same order, so either click selects the same output.
void TfrmInstOutputs::llbOutputDescriptionClick(int row) { llbOutputAddressClick(row); }

void TfrmInstOutputs::rgTypeClick()
{
    // Visibility changes at once. The new type is then stored under the guard.
    TypeRule();
    Guarded([&] { SaveOutput(); });
}

void TfrmInstOutputs::updateTabel()
{
    Guarded([&] {
        SaveOutput();
        SaveInterface();
    });
}

// The chosen output as edited: a stored one written by its key when the operator changed it, a new
// one kept in the form until its address makes it whole.
void TfrmInstOutputs::SaveOutput()
{
    if (NewOutputChosen()) {
        m_newOutput = EditedOutput();
        return;
    }
    const TOutputsRow *chosen = ChosenOutput();
    if (!chosen)
        return;
    const TOutputsRow edited = EditedOutput();
    if (TOutputEdits::SameSettings(edited, *chosen))
        return;
    const int row = m_outputRow;
    // WriteOutput returns the row as written, which replaces the held one.
    m_outputs[size_t(row)] = TOutputEdits::WriteOutput(m_dm.Database(), *chosen, edited);
    // Only the description line is refreshed: an address changes only through CheckAddress.
    llbOutputDescription->item(row)->setText(m_outputs[size_t(row)].description);
}

void TfrmInstOutputs::btANieuwClick()
{
    // The same condition ChooserCloseUp uses to enable the New output buttons.
    if (!HasInterface() || NewInterfacePending())
        return;
    Guarded([&] {
        m_busy = true;
        SaveOutput();
        SaveInterface();
        // Only one new output exists at a time. Clicking again chooses the one already pending.
        if (!m_newOutput) {
            m_newOutput = TOutputEdits::NewOutput(m_interface->Int(Loc::LocalID));
            FillOutputLists();
        }
        // The new output is listed last.
        GoToOutput(int(m_outputs.size()));
        ShowOutput();
        dbeOutputAddress->setReadOnly(false);
        EnableOutputControls(true);
        dbeOutputAddress->setFocus();
    });
}

// The address: complete, and no other output of the interface has it. A new output is stored with
// it, whole; a stored one is moved to it by its key.
bool TfrmInstOutputs::CheckAddress()
{
    if (!HasOutputs())
        return true;
    const TOutputsRow *chosen = ChosenOutput();
    // A new output has no stored address, so an empty string is restored on refusal.
    const QString stored = chosen ? chosen->address : QString();
    const QString address = TypedAddress(dbeOutputAddress);
    // Nothing usable was typed: the operator is told, and focus stays on the address.
    if (address.isEmpty()) {
        Say(TextNr::kFieldEmpty);
        dbeOutputAddress->setFocus();
        m_closing = false;
        return false;
    }
    // An address that AddressComplete rejects is replaced by the stored one.
    if (!TOutputEdits::AddressComplete(address)) {
        Say(TextNr::kCodeOrAddressTaken);
        dbeOutputAddress->setText(stored);
        m_closing = false;
        return false;
    }
    // An unchanged address needs no write. Focus still moves on below.
    if (address != stored) {
        TOutputsRow edited = EditedOutput();
        edited.address = address;
        // The check is made against the database, so outputs other programs added count as taken.
        const bool taken = TOutputEdits::AddressTaken(m_dm.Database(), edited.localId, address);
        // AddOutput is tried only for a new output whose address is free. Its failure is reported
        // as a taken address too.
        if (taken || (!chosen && !TOutputEdits::AddOutput(m_dm.Database(), edited))) {
            Say(TextNr::kCodeOrAddressTaken);
            dbeOutputAddress->setText(stored);
            m_closing = false;
            return false;
        }
        if (chosen) {
            const TOutputsRow written = TOutputEdits::WriteOutput(m_dm.Database(), *chosen, edited);
            m_outputs[size_t(m_outputRow)] = written;
            // The stored output moves to its new address in place. Both list lines are refreshed
            // from the written row.
            llbOutputAddress->item(m_outputRow)->setText(written.address);
            llbOutputDescription->item(m_outputRow)->setText(written.description);
        } else {
            m_newOutput.reset();
            // The reload lists the new output among the stored ones and chooses it by its address.
            LoadOutputs(address, false);
        }
    }
    dbeOutputDescription->setEnabled(true);
    // During a close, focus is not moved.
    if (!m_closing)
        dbeOutputDescription->setFocus();
    return true;
}

void TfrmInstOutputs::dbeOutputAddressExit()
{
    // The edits lose the focus as the form closes: nothing is left to check then.
    if (!m_showing)
        return;
    Guarded([&] { CheckAddress(); });
}

bool TfrmInstOutputs::CheckDescription()
{
    if (!HasOutputs())
        return true;
    // The edit shows the cleaned description, the text that will be stored.
    const QString description = TOutputEdits::CleanName(dbeOutputDescription->text());
    dbeOutputDescription->setText(description);
    if (description.trimmed().isEmpty()) {
        Say(TextNr::kEnterDescription);
        dbeOutputDescription->setFocus();
        m_closing = false;
        return false;
    }
    // A valid description is stored together with any other changes to the output and the
    // interface.
    SaveOutput();
    SaveInterface();
    return true;
}

void TfrmInstOutputs::dbeOutputDescriptionExit()
{
    if (!m_showing)
        return;
    Guarded([&] { CheckDescription(); });
}

void TfrmInstOutputs::btAVerwijderClick()
{
    Guarded([&] {
        // A new output was never stored, so dropping it from the form is enough.
        if (NewOutputChosen()) {
            // Never stored: nothing to delete but what the form holds.
            m_newOutput.reset();
            LoadOutputs(QString(), false);
            return;
        }
        const TOutputsRow *chosen = ChosenOutput();
        if (!chosen)
            return;
        const TOutputsRow output = *chosen;
        TTaal &taal = m_dm.Taal();
        // Use is looked up before asking, so the second question comes only for an output in use.
        const bool used = TOutputEdits::OutputUsed(m_dm.Database(), output.localId, output.address);
        if (!Ask(taal.TaalTekst(TextNr::kDelete) + QStringLiteral(" ?")))
            return;
        if (used && !Ask(taal.TaalTekst(kInstOutputsTextOutputUsed) + QStringLiteral(" ?")))
            return;
        // The flag tells DeleteOutput that the output is in use.
        TOutputEdits::DeleteOutput(m_dm, output, used);
        LoadOutputs(QString(), false);
    });
}

// --- The week grid -------------------------------------------------------------------------------------

void TfrmInstOutputs::CellClick(int day, int hour)
{
    // Days and hours are 1-based as on the buttons. WeekGrid takes them 0-based.
    m_grid = WeekGrid::ToggleCell(m_grid, day - 1, hour - 1);
    WriteGrid();
}

void TfrmInstOutputs::DayClick(int day)
{
    // The whole day row is toggled. How a row with some cells set flips is up to
    // WeekGrid::ToggleDay.
    m_grid = WeekGrid::ToggleDay(m_grid, day - 1);
    WriteGrid();
}

void TfrmInstOutputs::HourClick(int hour)
{
    // The hour column is toggled for every day.
    m_grid = WeekGrid::ToggleHour(m_grid, hour - 1);
    WriteGrid();
}

void TfrmInstOutputs::AllClick()
{
    // Every cell is toggled at once. WriteGrid then paints it and saves.
    m_grid = WeekGrid::ToggleAll(m_grid);
    WriteGrid();
}

// --- Showing and closing -------------------------------------------------------------------------------

void TfrmInstOutputs::FormShow()
{
    // Each showing starts with nothing pending and no close in progress.
    m_showing = true;
    m_closing = false;
    m_newLocalId.reset();
    m_newOutput.reset();
    // -1 chooses the first stored interface.
    Guarded([&] { LoadInterfaces(-1); });
    pSchedualMain->setVisible(false);
    SetCaptions();
    // The New output buttons follow whether a stored interface was loaded.
    ChooserCloseUp();
    lucLokatie->setFocus();
}

void TfrmInstOutputs::FormActivate()
{
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    // Refreshes the details from the held rows, which also reapplies TypeRule.
    ShowOutput();
    InterfaceChange();
}

// Nothing is held open between showings: every row is read and written by its key.
void TfrmInstOutputs::FormDeactivate() { }

bool TfrmInstOutputs::FormClose()
{
    // The checks below clear this flag on refusal, and that holds the close back.
    m_closing = true;
    // A new interface or output that is not whole yet was never stored: it is let go, and what the
    // edits hold of a new interface is not the stored one's.
    const bool newInterface = NewInterfacePending();
    // Pending new items are dropped first, so the checks below compare against stored rows only.
    if (newInterface || m_newOutput) {
        m_newLocalId.reset();
        m_newOutput.reset();
        FillOutputLists();
        // The lists lost the new output's row, so the choice is clamped back onto a stored output.
        GoToOutput(m_outputRow);
        ShowOutput();
    }
    Guarded([&] {
        // Only what the operator changed is checked and stored; an edit a check refuses shows the
        // stored value again, so the next close goes through.
        if (!newInterface && HasInterface() &&
            TOutputEdits::CleanName(dbeLocalName->text()) != m_interface->Text(Loc::Name) && !CheckLocalName())
            dbeLocalName->setText(m_interface->Text(Loc::Name));
        // Address and description are checked only when they differ from the stored row. A refused
        // edit gets the stored value back.
        if (const TOutputsRow *chosen = ChosenOutput();
            chosen && TypedAddress(dbeOutputAddress) != chosen->address && !CheckAddress())
            dbeOutputAddress->setText(chosen->address);
        if (const TOutputsRow *chosen = ChosenOutput(); chosen &&
            TOutputEdits::CleanName(dbeOutputDescription->text()) != chosen->description && !CheckDescription())
            dbeOutputDescription->setText(chosen->description);
        // Whatever the checks did not cover, such as type, delay, memo and grid, is stored here.
        SaveOutput();
        if (!newInterface)
            SaveInterface();
    });
    // A refused check or a failed guarded step leaves m_closing false and keeps the form open.
    if (!m_closing)
        return false;
    // From now on the focus-loss handlers skip their checks.
    m_showing = false;
    return true;
}

void TfrmInstOutputs::done(int result)
{
    // FormClose runs only while the form is shown, so a close after CloseForIdleLogout, which
    // cleared m_showing, goes straight through.
    if (m_showing && !FormClose())
        return;
    QDialog::done(result);
}

void TfrmInstOutputs::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter are treated alike.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        QWidget *focused = focusWidget();
        // On the number and address edits, Enter moves focus to the next field. Leaving the edit
        // runs its check.
        if (focused == dbeLocalID) {
            dbeLocalName->setFocus();
            return;
        }
        if (focused == dbeLocalName) {
            btNieuw->setEnabled(true);
            return;
        }
        if (focused == dbeOutputAddress) {
            dbeOutputDescription->setFocus();
            return;
        }
        if (focused == dbeOutputDescription) {
            btANieuw->setEnabled(true);
            tTVXButton1->setEnabled(true);
            return;
        }
        // Enter elsewhere does not close the form.
        return;
    }
    // Other keys behave as in any dialog. Escape ends in reject, which reaches done and FormClose.
    QDialog::keyPressEvent(event);
}

bool TfrmInstOutputs::CloseForIdleLogout()
{
    // Refuses once btNieuwClick or btANieuwClick has set m_busy.
    if (m_busy)
        return false;
    // m_showing is cleared first, so done skips FormClose: nothing is checked or stored on this
    // path.
    m_showing = false;
    reject();
    return true;
}
