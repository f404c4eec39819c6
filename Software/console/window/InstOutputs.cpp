#include "InstOutputs.h"

#include "BedienTaal.h"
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

constexpr int kInstOutputsTextNew = 25;
constexpr int kInstOutputsTextDelete = 27;
constexpr int kInstOutputsTextAddress = 57;
constexpr int kInstOutputsTextCity = 58;
constexpr int kInstOutputsTextMemo = 60;
constexpr int kInstOutputsTextName = 23;
constexpr int kInstOutputsTextDescription = 497;
constexpr int kInstOutputsTextInterface = 704;
constexpr int kInstOutputsTextAll = 565;
constexpr int kInstOutputsTextOutput = 690;
constexpr int kInstOutputsTextMonday = 691;
constexpr int kInstOutputsTextType = 698;
constexpr int kInstOutputsTextPulse = 699;
constexpr int kInstOutputsTextOnOff = 700;
constexpr int kInstOutputsTextWeekHours = 141;
constexpr int kInstOutputsTextPulseDelay = 701;
constexpr int kInstOutputsTextSeconds = 702;
constexpr int kInstOutputsTextCaption = 759;
constexpr int kInstOutputsTextNumber = 761;
constexpr int kInstOutputsTextAskDeleteInterface = 764;
constexpr int kInstOutputsTextAskDeleteOutput = 234;
constexpr int kInstOutputsTextOutputUsed = 762;
constexpr int kInstOutputsTextNumberTaken = 196;
constexpr int kInstOutputsTextSystemInterface = 192;
constexpr int kInstOutputsTextEmptyName = 351;
constexpr int kInstOutputsTextAddressTaken = 198;
constexpr int kInstOutputsTextEmpty = 199;
constexpr int kInstOutputsTextEmptyDescription = 531;
constexpr int kInstOutputsTextMessageCaption = 233;

constexpr int kLocalIdDigits = 4;
constexpr int kMaxPulseDelay = 32767;
constexpr int kChooserRows = 9;
const QColor kSetColour(0, 0, 0xFF);
const QColor kClearColour(0xFF, 0xFF, 0xFF);
// The address mask: two digits, a dash, a letter (upper case), a dash, a digit; the dashes stored.
const QString kAddressMask = QStringLiteral(">99-A-9;_");

using Out = Tbl::Outputs;
using Loc = Tbl::Local;

QString HourText(int hour) { return QStringLiteral("%1:00").arg(hour % 24, 2, 10, QLatin1Char('0')); }

// What the masked edit holds, without the mask's dashes when nothing else was typed.
QString TypedAddress(const QLineEdit *edit)
{
    const QString text = edit->text().trimmed().toUpper();
    return QString(text).remove(QLatin1Char('-')).trimmed().isEmpty() ? QString() : text;
}

} // namespace

TfrmInstOutputs::TfrmInstOutputs(TdmKuv &dm, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      m_dm(dm), m_local(*dm.tblLocal), m_outputs(*dm.tblOutputs)
{
    setObjectName(QStringLiteral("frmInstOutputs"));
    try {
        m_outputs.open();
        m_local.open();
    } catch (const EDBEngineError &e) {
        LogError(QStringLiteral("Opening the outputs"), e);
    }
    Build();
}

TfrmInstOutputs::~TfrmInstOutputs() { DisconnectChildSignals(this); }

// --- Building ----------------------------------------------------------------------------------------

void TfrmInstOutputs::Build()
{
    auto *top = new QVBoxLayout(this);
    auto *upper = new QHBoxLayout;
    upper->addWidget(BuildInterfacePart());
    upper->addWidget(BuildOutputPart(), 1);
    top->addLayout(upper);
    top->addWidget(BuildGrid());
    top->addStretch();
    SetCaptions();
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
    auto *box = new QGroupBox(taal.TaalTekst(kInstOutputsTextInterface), this);
    box->setObjectName(QStringLiteral("pInterface"));
    lucLokatie = new QComboBox(box);
    lucLokatie->setObjectName(QStringLiteral("lucLokatie"));
    lucLokatie->setMaxVisibleItems(kChooserRows);
    connect(lucLokatie, &QComboBox::activated, this, &TfrmInstOutputs::lucLokatieChange);
    dbeLocalID = new QLineEdit(box);
    dbeLocalID->setObjectName(QStringLiteral("dbeLocalID"));
    dbeLocalID->setMaxLength(kLocalIdDigits);
    dbeLocalID->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), dbeLocalID));
    dbeLocalID->setEnabled(false);
    FitEditToLength(dbeLocalID);
    connect(dbeLocalID, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeLocalIDExit);
    connect(dbeLocalID, &QLineEdit::textEdited, this, &TfrmInstOutputs::InterfaceChange);
    dbeLocalName = new QLineEdit(box);
    dbeLocalName->setObjectName(QStringLiteral("dbeLocalName"));
    dbeLocalName->setMaxLength(Loc::Name.size);
    connect(dbeLocalName, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeLocalNameExit);
    dbeLocalAddress = new QLineEdit(box);
    dbeLocalAddress->setObjectName(QStringLiteral("dbeLocalAddress"));
    dbeLocalAddress->setMaxLength(Loc::Address.size);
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
    dbeLocalMemo->setAccessibleName(taal.TaalTekst(kInstOutputsTextInterface) + QStringLiteral(": ") +
                                    taal.TaalTekst(kInstOutputsTextMemo));
    btNieuw = new QPushButton(box);
    btNieuw->setObjectName(QStringLiteral("btNieuw"));
    connect(btNieuw, &QPushButton::clicked, this, &TfrmInstOutputs::btNieuwClick);
    btVerwijder = new QPushButton(box);
    btVerwijder->setObjectName(QStringLiteral("btVerwijder"));
    connect(btVerwijder, &QPushButton::clicked, this, &TfrmInstOutputs::btVerwijderClick);
    for (QPushButton *b : {btNieuw, btVerwijder})
        b->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(taal.TaalTekst(kInstOutputsTextInterface), lucLokatie);
    form->addRow(taal.TaalTekst(kInstOutputsTextNumber), dbeLocalID);
    form->addRow(taal.TaalTekst(kInstOutputsTextName), dbeLocalName);
    form->addRow(taal.TaalTekst(kInstOutputsTextAddress), dbeLocalAddress);
    form->addRow(taal.TaalTekst(kInstOutputsTextCity), dbeLocalCity);
    form->addRow(taal.TaalTekst(kInstOutputsTextMemo), dbeLocalMemo);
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
    auto *box = new QGroupBox(taal.TaalTekst(kInstOutputsTextOutput), this);
    box->setObjectName(QStringLiteral("pOutputs"));
    llbOutputAddress = new QListWidget(box);
    llbOutputAddress->setObjectName(QStringLiteral("llbOutputAddress"));
    // The lists are named apart from the edits below them that carry the same label.
    llbOutputAddress->setAccessibleName(taal.TaalTekst(kInstOutputsTextOutput) + taal.TaalTekst(TextNr::kListSuffix));
    llbOutputAddress->setFixedWidth(9 * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 24);
    connect(llbOutputAddress, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            llbOutputAddressClick(row);
    });
    llbOutputDescription = new QListWidget(box);
    llbOutputDescription->setObjectName(QStringLiteral("llbOutputDescription"));
    llbOutputDescription->setAccessibleName(taal.TaalTekst(kInstOutputsTextDescription) +
                                            taal.TaalTekst(TextNr::kListSuffix));
    llbOutputDescription->setMinimumWidth(Out::Description.size / 2 * fontMetrics().averageCharWidth());
    connect(llbOutputDescription, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            llbOutputDescriptionClick(row);
    });
    dbeOutputAddress = new QLineEdit(box);
    dbeOutputAddress->setObjectName(QStringLiteral("dbeOutputAddress"));
    dbeOutputAddress->setInputMask(kAddressMask);
    FitEditToText(dbeOutputAddress, QStringLiteral("00-W-00"));
    connect(dbeOutputAddress, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeOutputAddressExit);
    dbeOutputDescription = new QLineEdit(box);
    dbeOutputDescription->setObjectName(QStringLiteral("dbeOutputDescription"));
    dbeOutputDescription->setMaxLength(Out::Description.size);
    connect(dbeOutputDescription, &QLineEdit::editingFinished, this, &TfrmInstOutputs::dbeOutputDescriptionExit);
    rgType = new TRadioGroup(taal.TaalTekst(kInstOutputsTextType),
                             {taal.TaalTekst(kInstOutputsTextPulse), taal.TaalTekst(kInstOutputsTextOnOff),
                              taal.TaalTekst(kInstOutputsTextWeekHours)},
                             box);
    rgType->setObjectName(QStringLiteral("rgType"));
    connect(rgType, &TRadioGroup::chosen, this, &TfrmInstOutputs::rgTypeClick);
    pPulseDelay = new QWidget(box);
    pPulseDelay->setObjectName(QStringLiteral("pPulseDelay"));
    dbePulseDelay = new QSpinBox(pPulseDelay);
    dbePulseDelay->setObjectName(QStringLiteral("dbePulseDelay"));
    dbePulseDelay->setRange(0, kMaxPulseDelay);
    dbePulseDelay->setAccessibleName(taal.TaalTekst(kInstOutputsTextPulseDelay));
    connect(dbePulseDelay, &QSpinBox::editingFinished, this, &TfrmInstOutputs::updateTabel);
    auto *pulseRow = new QHBoxLayout(pPulseDelay);
    pulseRow->setContentsMargins(0, 0, 0, 0);
    auto *pulseLabel = new QLabel(taal.TaalTekst(kInstOutputsTextPulseDelay), pPulseDelay);
    pulseLabel->setBuddy(dbePulseDelay);
    pulseRow->addWidget(pulseLabel);
    pulseRow->addWidget(dbePulseDelay);
    pulseRow->addWidget(new QLabel(taal.TaalTekst(kInstOutputsTextSeconds), pPulseDelay));
    pulseRow->addStretch();
    DBMemo1 = new QPlainTextEdit(box);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setTabChangesFocus(true);
    DBMemo1->setFixedHeight(3 * fontMetrics().height());
    DBMemo1->setAccessibleName(taal.TaalTekst(kInstOutputsTextOutput) + QStringLiteral(": ") +
                               taal.TaalTekst(kInstOutputsTextMemo));
    btANieuw = new QPushButton(box);
    btANieuw->setObjectName(QStringLiteral("btANieuw"));
    connect(btANieuw, &QPushButton::clicked, this, &TfrmInstOutputs::btANieuwClick);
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
    form->addRow(taal.TaalTekst(kInstOutputsTextOutput), dbeOutputAddress);
    form->addRow(taal.TaalTekst(kInstOutputsTextDescription), dbeOutputDescription);
    form->addRow(taal.TaalTekst(kInstOutputsTextMemo), DBMemo1);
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
    auto *lastMark = new QLabel(QStringLiteral("0"), pSchedualMain);
    lastMark->setObjectName(QStringLiteral("lblHour24"));
    grid->addWidget(lastMark, 0, WeekGrid::kHours, Qt::AlignRight | Qt::AlignBottom);

    pTDALL = makeButton(QStringLiteral("pTDALL"), taal.TaalTekst(kInstOutputsTextAll));
    pTDALL->setText(taal.TaalTekst(kInstOutputsTextAll));
    pTDALL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(pTDALL, &QToolButton::clicked, this, &TfrmInstOutputs::AllClick);
    grid->addWidget(pTDALL, 1, 0);
    for (int hour = 1; hour <= WeekGrid::kHours; ++hour) {
        QToolButton *b = makeButton(QStringLiteral("pTH%1").arg(hour, 2, 10, QLatin1Char('0')),
                                    HourText(hour - 1) + QStringLiteral(" - ") + HourText(hour));
        b->setFixedSize(kCellSize, kCellSize);
        connect(b, &QToolButton::clicked, this, [this, hour] { HourClick(hour); });
        grid->addWidget(b, 1, hour);
        m_hourButtons[size_t(hour - 1)] = b;
    }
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
            m_cells[size_t((day - 1) * WeekGrid::kHours + hour - 1)] = cell;
        }
    }
    grid->setColumnStretch(WeekGrid::kHours + 1, 1);
    pSchedualMain->setVisible(false);
    return pSchedualMain;
}

void TfrmInstOutputs::SetCaptions()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kInstOutputsTextCaption));
    btNieuw->setText(taal.TaalTekst(kInstOutputsTextNew));
    btVerwijder->setText(taal.TaalTekst(kInstOutputsTextDelete));
    btANieuw->setText(taal.TaalTekst(kInstOutputsTextNew));
    tTVXButton1->SetStrLabel(taal.TaalTekst(kInstOutputsTextNew));
    tTVXButton1->setAccessibleName(taal.TaalTekst(kInstOutputsTextNew) + u' ' + taal.TaalTekst(kInstOutputsTextOutput));
    btAVerwijder->setText(taal.TaalTekst(kInstOutputsTextDelete));
}

// --- Messages ------------------------------------------------------------------------------------------

void TfrmInstOutputs::Say(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(kInstOutputsTextMessageCaption), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Warning);
}

bool TfrmInstOutputs::Ask(const QString &text)
{
    return MessageDlg(text, m_dm.Taal().TaalTekst(kInstOutputsTextMessageCaption), TDlgButtons::OKCancel,
                      TDlgButton::Cancel, TDlgIcon::Question) == TDlgButton::OK;
}

void TfrmInstOutputs::LogError(const QString &what, const EDBEngineError &e)
{
    m_dm.WriteConsoleLog(QStringLiteral("Outputs form: ") + what + QStringLiteral(": ") + e.message());
}

// --- Interfaces ----------------------------------------------------------------------------------------

bool TfrmInstOutputs::HasInterface() { return m_local.active() && !(m_local.eof() && m_local.bof()); }

int TfrmInstOutputs::CurrentLocalId() { return HasInterface() ? m_local.fieldByName(Loc::LocalID).asInteger() : -1; }

void TfrmInstOutputs::FillChooser()
{
    QScopedValueRollback filling(m_filling, true);
    const int current = CurrentLocalId();
    lucLokatie->clear();
    if (!m_local.active())
        return;
    for (m_local.first(); !m_local.eof(); m_local.next()) {
        const int id = m_local.fieldByName(Loc::LocalID).asInteger();
        lucLokatie->addItem(QStringLiteral("%1  %2").arg(id).arg(m_local.fieldByName(Loc::Name).asString()), id);
    }
    GoToInterface(current);
}

void TfrmInstOutputs::GoToInterface(int localId)
{
    if (!m_local.active())
        return;
    if (localId < 0 || !m_local.findKey({localId}))
        m_local.first();
    QScopedValueRollback filling(m_filling, true);
    lucLokatie->setCurrentIndex(lucLokatie->findData(CurrentLocalId()));
}

void TfrmInstOutputs::ShowInterface()
{
    const bool any = HasInterface();
    dbeLocalID->setText(any ? QString::number(CurrentLocalId()) : QString());
    dbeLocalName->setText(any ? m_local.fieldByName(Loc::Name).asString() : QString());
    dbeLocalAddress->setText(any ? m_local.fieldByName(Loc::Address).asString() : QString());
    dbeLocalCity->setText(any ? m_local.fieldByName(Loc::City).asString() : QString());
    dbeLocalMemo->setPlainText(any ? m_local.fieldByName(Loc::Memo).asString() : QString());
    for (QWidget *w :
         std::initializer_list<QWidget *>{dbeLocalName, dbeLocalAddress, dbeLocalCity, dbeLocalMemo, btVerwijder})
        w->setEnabled(any);
}

void TfrmInstOutputs::ChooserCloseUp()
{
    btANieuw->setEnabled(HasInterface());
    tTVXButton1->setEnabled(HasInterface());
}

void TfrmInstOutputs::lucLokatieChange(int index)
{
    if (m_filling || index < 0)
        return;
    if (AddressMissing()) {
        GoToInterface(CurrentLocalId());
        return;
    }
    updateTabel();
    GoToInterface(lucLokatie->itemData(index).toInt());
    ShowInterface();
    ChooserCloseUp();
    InterfaceChange();
    GoToOutput(0);
    ShowOutput();
}

void TfrmInstOutputs::InterfaceChange()
{
    const QString digits = dbeLocalID->text().remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (digits != dbeLocalID->text())
        dbeLocalID->setText(digits);
    FilterOutputs();
    FillOutputLists();
    EnableOutputControls(HasOutputs());
}

void TfrmInstOutputs::btNieuwClick()
{
    m_busy = true;
    updateTabel();
    int number = -1;
    try {
        number = TOutputEdits::NewInterface(m_dm.Database(), m_local);
        if (number < 0) {
            // Every number is taken: nothing to add.
            m_dm.WriteConsoleLog(QStringLiteral("Outputs form: no free interface number"));
            return;
        }
    } catch (const EDBEngineError &e) {
        LogError(QStringLiteral("New interface"), e);
        return;
    }
    m_local.refresh();
    m_local.findKey({number});
    FillChooser();
    ShowInterface();
    InterfaceChange();
    ShowOutput();
    dbeLocalID->setEnabled(true);
    dbeLocalID->setFocus();
    ChooserCloseUp();
}

void TfrmInstOutputs::dbeLocalIDExit()
{
    if (!dbeLocalID->isEnabled() || !HasInterface())
        return;
    const int stored = CurrentLocalId();
    const QString digits = dbeLocalID->text();
    const int number = digits.isEmpty() ? stored : digits.toInt();
    if (number != stored) {
        try {
            TOutputEdits::StoreInterface(m_local, Loc::LocalID, number);
        } catch (const EDBEngineError &e) {
            LogError(QStringLiteral("Interface number %1").arg(number), e);
            Say(kInstOutputsTextNumberTaken);
            dbeLocalID->setText(QString::number(stored));
            m_closing = false;
            return;
        }
    }
    updateTabel();
    m_local.refresh();
    FillChooser();
    GoToInterface(number);
    dbeLocalID->setText(QString::number(number));
    dbeLocalID->setEnabled(false);
    InterfaceChange();
    if (m_closing)
        dbeLocalNameExit();
    dbeLocalName->setFocus();
}

void TfrmInstOutputs::dbeLocalNameExit()
{
    if (!HasInterface())
        return;
    const QString name = TOutputEdits::CleanName(dbeLocalName->text());
    dbeLocalName->setText(name);
    ChooserCloseUp();
    try {
        TOutputEdits::StoreInterface(m_local, Loc::Name, name);
    } catch (const EDBEngineError &e) {
        LogError(QStringLiteral("Interface name"), e);
    }
    if (name.trimmed().isEmpty()) {
        Say(kInstOutputsTextEmptyName);
        dbeLocalName->setFocus();
        m_closing = false;
        return;
    }
    updateTabel();
    FillChooser();
}

void TfrmInstOutputs::btVerwijderClick()
{
    if (!HasInterface())
        return;
    const int number = CurrentLocalId();
    if (number == TOutputEdits::kSystemLocalId) {
        Say(kInstOutputsTextSystemInterface);
        return;
    }
    if (!Ask(m_dm.Taal().TaalTekst(kInstOutputsTextAskDeleteInterface)))
        return;
    try {
        const int released = TOutputEdits::DeleteInterface(m_dm.Database(), number);
        if (released > 0)
            m_dm.WriteConsoleLog(
                QStringLiteral("Interface %1 deleted: %2 alarm definition(s) no longer switch its outputs")
                    .arg(number)
                    .arg(released));
    } catch (const EDBEngineError &e) {
        // Nothing of the interface went: it stays shown as it was.
        LogError(QStringLiteral("Deleting interface %1").arg(number), e);
        return;
    }
    m_local.refresh();
    m_local.first();
    FillChooser();
    ShowInterface();
    ChooserCloseUp();
    InterfaceChange();
    GoToOutput(0);
    ShowOutput();
}

// --- Outputs -------------------------------------------------------------------------------------------

void TfrmInstOutputs::FilterOutputs()
{
    if (!m_outputs.active())
        return;
    m_outputs.setFiltered(false);
    m_outputs.setFilter(Tbl::Eq(Out::LocalID, CurrentLocalId()));
    m_outputs.setFiltered(true);
}

bool TfrmInstOutputs::HasOutputs() { return m_outputs.active() && !(m_outputs.eof() && m_outputs.bof()); }

void TfrmInstOutputs::FillOutputLists()
{
    QScopedValueRollback filling(m_filling, true);
    const int current = CurrentOutputRow();
    llbOutputAddress->clear();
    llbOutputDescription->clear();
    if (!m_outputs.active())
        return;
    for (m_outputs.first(); !m_outputs.eof(); m_outputs.next()) {
        llbOutputAddress->addItem(m_outputs.fieldByName(Out::Address).asString());
        llbOutputDescription->addItem(m_outputs.fieldByName(Out::Description).asString());
    }
    GoToOutput(current < 0 ? 0 : current);
}

// The lists hold the outputs in the view's order, one item per row, so an output is found by its row
// even where two share a description (or a new one has none yet).
int TfrmInstOutputs::CurrentOutputRow()
{
    if (!HasOutputs())
        return -1;
    return m_outputRow;
}

void TfrmInstOutputs::GoToOutput(int row)
{
    if (!m_outputs.active())
        return;
    m_outputs.first();
    const int count = llbOutputAddress->count();
    const int target = count == 0 ? 0 : std::clamp(row, 0, count - 1);
    if (target > 0)
        m_outputs.moveBy(target);
    m_outputRow = count == 0 ? -1 : target;
    QScopedValueRollback filling(m_filling, true);
    llbOutputAddress->setCurrentRow(count == 0 ? -1 : target);
    llbOutputDescription->setCurrentRow(count == 0 ? -1 : target);
}

void TfrmInstOutputs::ShowOutput()
{
    const bool any = HasOutputs();
    const TOutputsRow row = any ? TOutputsRow::Read(m_outputs) : TOutputsRow{};
    dbeOutputAddress->setText(row.address);
    dbeOutputDescription->setText(row.description);
    rgType->SetItemIndex(any ? row.type - 1 : -1);
    dbePulseDelay->setValue(row.pulseDelay);
    DBMemo1->setPlainText(row.memo);
    LoadGrid();
    PaintGrid();
    TypeRule();
}

void TfrmInstOutputs::LoadGrid() { m_grid = HasOutputs() ? TOutputsRow::Read(m_outputs).weekHours : TWeekHours{}; }

void TfrmInstOutputs::PaintGrid()
{
    for (int day = 1; day <= WeekGrid::kDays; ++day) {
        for (int hour = 1; hour <= WeekGrid::kHours; ++hour) {
            QToolButton *cell = Cell(day, hour);
            const bool set = WeekGrid::CellSet(m_grid, day - 1, hour - 1);
            cell->setChecked(set);
            QPalette palette = cell->palette();
            palette.setColor(QPalette::Button, set ? kSetColour : kClearColour);
            cell->setPalette(palette);
            cell->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #808080; }")
                                    .arg((set ? kSetColour : kClearColour).name()));
        }
    }
}

void TfrmInstOutputs::WriteGrid()
{
    PaintGrid();
    if (!HasOutputs())
        return;
    try {
        TOutputEdits::WriteWeekHours(m_outputs, m_grid);
    } catch (const EDBEngineError &e) {
        LogError(QStringLiteral("Week hours"), e);
    }
}

void TfrmInstOutputs::TypeRule()
{
    const int type = rgType->ItemIndex() + 1;
    pPulseDelay->setVisible(type == TOutputEdits::kTypePulse);
    pSchedualMain->setVisible(type == TOutputEdits::kTypeWeekHours);
}

void TfrmInstOutputs::EnableOutputControls(bool on)
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{dbeOutputAddress, dbeOutputDescription, llbOutputAddress,
                                          llbOutputDescription, btAVerwijder, rgType, dbePulseDelay, DBMemo1})
        w->setEnabled(on);
}

// A new output leaves the screen only with its address: it is checked first, as leaving the
// address edit would check it.
bool TfrmInstOutputs::AddressMissing()
{
    if (!HasOutputs() || !m_outputs.fieldByName(Out::Address).asString().isEmpty())
        return false;
    dbeOutputAddressExit();
    return m_outputs.fieldByName(Out::Address).asString().isEmpty();
}

void TfrmInstOutputs::llbOutputAddressClick(int row)
{
    if (row < 0)
        return;
    if (AddressMissing()) {
        GoToOutput(m_outputRow);
        return;
    }
    updateTabel();
    GoToOutput(row);
    ShowOutput();
}

void TfrmInstOutputs::llbOutputDescriptionClick(int row) { llbOutputAddressClick(row); }

void TfrmInstOutputs::rgTypeClick()
{
    TypeRule();
    updateTabel();
}

void TfrmInstOutputs::updateTabel()
{
    if (HasOutputs()) {
        try {
            // No kind chosen keeps the stored one.
            TOutputEdits::SaveOutput(m_outputs, dbeOutputDescription->text(), rgType->ItemIndex() + 1,
                                     dbePulseDelay->value(), DBMemo1->toPlainText());
        } catch (const EDBEngineError &e) {
            LogError(QStringLiteral("Saving output"), e);
        }
    }
    if (HasInterface()) {
        try {
            TOutputEdits::SaveInterface(m_local, dbeLocalAddress->text(), dbeLocalCity->text(),
                                        dbeLocalMemo->toPlainText());
        } catch (const EDBEngineError &e) {
            LogError(QStringLiteral("Saving interface"), e);
        }
    }
    // The lists show what was stored.
    if (HasOutputs()) {
        const int row = m_outputRow;
        if (row >= 0 && row < llbOutputDescription->count())
            llbOutputDescription->item(row)->setText(m_outputs.fieldByName(Out::Description).asString());
    }
}

void TfrmInstOutputs::btANieuwClick()
{
    if (!HasInterface())
        return;
    m_busy = true;
    updateTabel();
    try {
        FilterOutputs();
        TOutputEdits::InsertOutput(m_outputs, TOutputEdits::NewOutput(CurrentLocalId()));
    } catch (const EDBEngineError &e) {
        LogError(QStringLiteral("New output"), e);
        return;
    }
    FilterOutputs();
    FillOutputLists();
    // Rows keep the order they were added in: the new one is the last.
    GoToOutput(llbOutputAddress->count() - 1);
    ShowOutput();
    dbeOutputAddress->setReadOnly(false);
    EnableOutputControls(true);
    dbeOutputAddress->setFocus();
}

void TfrmInstOutputs::dbeOutputAddressExit()
{
    if (!HasOutputs())
        return;
    const QString stored = m_outputs.fieldByName(Out::Address).asString();
    const QString address = TypedAddress(dbeOutputAddress);
    if (address.isEmpty()) {
        Say(kInstOutputsTextEmpty);
        dbeOutputAddress->setFocus();
        m_closing = false;
        return;
    }
    if (!TOutputEdits::AddressComplete(address)) {
        Say(kInstOutputsTextAddressTaken);
        dbeOutputAddress->setText(stored);
        m_closing = false;
        return;
    }
    if (address != stored) {
        try {
            TOutputEdits::StoreOutput(m_outputs, Out::Address, address);
        } catch (const EDBEngineError &e) {
            LogError(QStringLiteral("Output address %1").arg(address), e);
            Say(kInstOutputsTextAddressTaken);
            dbeOutputAddress->setText(stored);
            m_closing = false;
            return;
        }
        if (m_outputRow >= 0 && m_outputRow < llbOutputAddress->count())
            llbOutputAddress->item(m_outputRow)->setText(address);
    }
    dbeOutputDescription->setEnabled(true);
    if (!m_closing)
        dbeOutputDescription->setFocus();
}

void TfrmInstOutputs::dbeOutputDescriptionExit()
{
    if (!HasOutputs())
        return;
    const QString description = TOutputEdits::CleanName(dbeOutputDescription->text());
    dbeOutputDescription->setText(description);
    if (description.trimmed().isEmpty()) {
        Say(kInstOutputsTextEmptyDescription);
        dbeOutputDescription->setFocus();
        m_closing = false;
        return;
    }
    updateTabel();
}

void TfrmInstOutputs::btAVerwijderClick()
{
    if (!HasOutputs())
        return;
    const TOutputsRow output = TOutputsRow::Read(m_outputs);
    TTaal &taal = m_dm.Taal();
    try {
        const bool used = TOutputEdits::OutputUsed(m_dm.Database(), output.localId, output.address);
        if (!Ask(taal.TaalTekst(kInstOutputsTextAskDeleteOutput) + QStringLiteral(" ?")))
            return;
        if (used && !Ask(taal.TaalTekst(kInstOutputsTextOutputUsed) + QStringLiteral(" ?")))
            return;
        TOutputEdits::DeleteOutput(m_dm, m_outputs, used);
    } catch (const EDBEngineError &e) {
        LogError(QStringLiteral("Deleting output %1 %2").arg(output.localId).arg(output.address), e);
        return;
    }
    FilterOutputs();
    FillOutputLists();
    GoToOutput(0);
    ShowOutput();
    EnableOutputControls(HasOutputs());
}

// --- The week grid -------------------------------------------------------------------------------------

void TfrmInstOutputs::CellClick(int day, int hour)
{
    m_grid = WeekGrid::ToggleCell(m_grid, day - 1, hour - 1);
    WriteGrid();
}

void TfrmInstOutputs::DayClick(int day)
{
    m_grid = WeekGrid::ToggleDay(m_grid, day - 1);
    WriteGrid();
}

void TfrmInstOutputs::HourClick(int hour)
{
    m_grid = WeekGrid::ToggleHour(m_grid, hour - 1);
    WriteGrid();
}

void TfrmInstOutputs::AllClick()
{
    m_grid = WeekGrid::ToggleAll(m_grid);
    WriteGrid();
}

// --- Showing and closing -------------------------------------------------------------------------------

void TfrmInstOutputs::FormShow()
{
    m_showing = true;
    m_closing = false;
    GoToInterface(-1);
    FillChooser();
    ShowInterface();
    FilterOutputs();
    FillOutputLists();
    EnableOutputControls(HasOutputs());
    pSchedualMain->setVisible(false);
    SetCaptions();
    ChooserCloseUp();
    lucLokatie->setFocus();
}

void TfrmInstOutputs::FormActivate()
{
    m_active = true;
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    GoToOutput(CurrentOutputRow());
    ShowOutput();
    InterfaceChange();
}

void TfrmInstOutputs::FormDeactivate()
{
    m_active = false;
    if (m_outputs.active())
        m_outputs.setFiltered(false);
    if (m_local.active())
        m_local.setFiltered(false);
}

bool TfrmInstOutputs::FormClose()
{
    m_closing = true;
    QWidget *focused = focusWidget();
    // A new interface's number check runs its name check too.
    if (dbeLocalID->isEnabled())
        dbeLocalIDExit();
    else if (HasInterface() && (focused == dbeLocalName || dbeLocalName->text().trimmed().isEmpty()))
        dbeLocalNameExit();
    if (m_closing && HasOutputs() &&
        (focused == dbeOutputAddress || m_outputs.fieldByName(Out::Address).asString().isEmpty()))
        dbeOutputAddressExit();
    if (m_closing && HasOutputs() &&
        (focused == dbeOutputDescription || dbeOutputDescription->text().trimmed().isEmpty()))
        dbeOutputDescriptionExit();
    if (!m_closing)
        return false;
    updateTabel();
    if (m_outputs.active())
        m_outputs.setFiltered(false);
    m_showing = false;
    return true;
}

void TfrmInstOutputs::done(int result)
{
    if (m_showing && !FormClose())
        return;
    QDialog::done(result);
}

void TfrmInstOutputs::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        QWidget *focused = focusWidget();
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
    QDialog::keyPressEvent(event);
}

bool TfrmInstOutputs::CloseForIdleLogout()
{
    if (m_busy)
        return false;
    m_showing = false;
    reject();
    return true;
}
