/*
 * Builds KuvOi's main window on three tabs and drives the program object from it. The settings
 * page shows TKuvOi's row and port and hands edits back through Save. The debug page sends a typed
 * test alarm over DDE or TCP, and the stress page runs the alarm cycle and the watchdog on
 * single-shot timers. The program's DebugLine, IpLine and Result signals fill the two lists and
 * the result field. Each timer is rearmed only after its line is sent and only while its button
 * still reads Stop, so the caption is the running state.
 */
#include "mainfrm.h"

#include "KuvOi.h"
#include "OiLines.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace KuvOi {

namespace {

// The captions double as run state: Button1 and btnWathcDog are compared with kStart to tell
// whether their test runs, so changing a caption text changes the logic.
const QString kStart = QStringLiteral("Start");
const QString kStop = QStringLiteral("Stop");
// Length limit for the DDE names, the log kinds and the test alarm's text.
constexpr int kTextLength = 80;
// The first tick comes from the event loop almost at once after Start; later ticks use the chosen
// interval.
constexpr int kFirstStepMs = 1;

// Sets the object name and returns the same widget, so a control is made, named and stored in one
// expression.
template <typename T>
T *Named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The accessible name starts out as the object name; Row, or the caller, replaces it with readable
// text afterwards.
QLineEdit *Edit(const char *name, const QString &text, QWidget *parent)
{
    auto *e = Named(new QLineEdit(text, parent), name);
    e->setAccessibleName(QString::fromLatin1(name));
    return e;
}

// The range is set before the value, because QSpinBox clamps setValue to the range in force, which
// is 0 to 99 before setRange.
QSpinBox *Spin(const char *name, int low, int high, int value, QWidget *parent)
{
    auto *s = Named(new QSpinBox(parent), name);
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

// A row of a form whose label is the field's buddy, so a screen reader names the field by it.
void Row(QFormLayout *form, const QString &label, QWidget *field)
{
    auto *l = new QLabel(label, field->parentWidget());
    l->setBuddy(field);
    // Overrides the object name that Edit gave as accessible name.
    field->setAccessibleName(label.trimmed());
    form->addRow(l, field);
}

// A list of interface lines that asks for the width of a whole test alarm line as the engine copies
// it back, so that the window opens wide enough to read them.
class TLineList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // The width is the sample line measured in the list's font, plus both frame edges, the
    // vertical scroll bar and 8 spare pixels; the height stays QListWidget's own.
    QSize sizeHint() const override
    {
        const int text = fontMetrics().horizontalAdvance(
            QStringLiteral("FrmComm Received: ") +
            TKuvOi::TestAlarmLine(QStringLiteral("0001"), QStringLiteral("01"), QStringLiteral("A"),
                                  QStringLiteral("1"), QStringLiteral("Test text")));
        return {text + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 8,
                QListWidget::sizeHint().height()};
    }
};

// Only IpLine passes select through; DebugLine lines are always added without it.
void AddLine(QListWidget *list, const QString &line, bool select)
{
    list->addItem(line);
    if (select)
        list->setCurrentRow(list->count() - 1);
}

} // namespace

// The pages are built before the signals are connected, since the connections use lbxDebug, lbxIP
// and edtResult, which the page builders create. ShowSettings then fills the settings page and
// leaves Save off.
TMainForm::TMainForm(TKuvOi &program, QWidget *parent) : QWidget(parent), m_program(program)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kuv open interface"));
    setMinimumSize(kMinWidth, kMinHeight);
    auto *layout = new QVBoxLayout(this);
    pctlDde = Named(new QTabWidget(this), "pctlDde");
    pctlDde->addTab(MakeClientSettingsPage(), QStringLiteral("Client Settings"));
    pctlDde->addTab(MakeDebugPage(), QStringLiteral("Debug"));
    pctlDde->addTab(MakeStressPage(), QStringLiteral("Stress Test (DDE Only)"));
    pctlDde->setCurrentIndex(0);
    layout->addWidget(pctlDde);

    // Both timers are single-shot and each handler rearms its own, so the interval is read from
    // its spin box at every tick.
    tmrCycle = Named(new QTimer(this), "tmrCycle");
    tmrCycle->setSingleShot(true);
    connect(tmrCycle, &QTimer::timeout, this, &TMainForm::tmrCycleTimer);
    tmrWatchDog = Named(new QTimer(this), "tmrWatchDog");
    tmrWatchDog->setSingleShot(true);
    connect(tmrWatchDog, &QTimer::timeout, this, &TMainForm::tmrWatchDogTimer);

    connect(&m_program, &TKuvOi::DebugLine, this, [this](const QString &l) { AddLine(lbxDebug, l, false); });
    connect(&m_program, &TKuvOi::IpLine, this, [this](const QString &l, bool select) { AddLine(lbxIP, l, select); });
    // Each DDE reply from the engine replaces the result field's whole text.
    connect(&m_program, &TKuvOi::Result, edtResult, &QLineEdit::setText);
    ShowSettings();
    FitOnScreen(this);
}

TMainForm::~TMainForm() = default;

// The fields built here are filled only by ShowSettings and read only by btnSaveClick; any edit or
// toggle turns Save on.
QWidget *TMainForm::MakeClientSettingsPage()
{
    tbshClientSett = Named(new QWidget, "tbshClientSett");
    auto *layout = new QVBoxLayout(tbshClientSett);

    auto *dde = Named(new QGroupBox(QStringLiteral("DDE settings"), tbshClientSett), "grpDde");
    auto *ddeForm = new QFormLayout(dde);
    dbeApp = Edit("dbeApp", {}, dde);
    dbeTopic = Edit("dbeTopic", {}, dde);
    dbeItem = Edit("dbeItem", {}, dde);
    for (QLineEdit *e : {dbeApp, dbeTopic, dbeItem})
        e->setMaxLength(kTextLength);
    Row(ddeForm, QStringLiteral("Application :"), dbeApp);
    Row(ddeForm, QStringLiteral("Topic :"), dbeTopic);
    Row(ddeForm, QStringLiteral("Item :"), dbeItem);
    layout->addWidget(dde);

    auto *oi = Named(new QGroupBox(QStringLiteral("Open interface (DDE and TCP/IP)"), tbshClientSett), "grpOi");
    auto *oiLayout = new QVBoxLayout(oi);
    dbcSendToYours = Named(new QCheckBox(QStringLiteral("Kuv sends alarms to client"), oi), "dbcSendToYours");
    dbcProcesAlarm = Named(new QCheckBox(QStringLiteral("Kuv processes alarms"), oi), "dbcProcesAlarm");
    // dbcLog maps to the row's lbCallback, dbeLogTypes to lbFields and DBCheckBox1 to sendVNR.
    // This pairing is written out in both ShowSettings and btnSaveClick and must stay matched in
    // both.
    dbcLog = Named(new QCheckBox(QStringLiteral("Kuv send log-messages to client (optional):"), oi), "dbcLog");
    dbeLogTypes = Edit("dbeLogTypes", {}, oi);
    dbeLogTypes->setMaxLength(kTextLength);
    dbeLogTypes->setAccessibleName(QStringLiteral("Log-message kinds"));
    DBCheckBox1 = Named(new QCheckBox(QStringLiteral("Send alarm index with alarm"), oi), "DBCheckBox1");
    oiLayout->addWidget(dbcSendToYours);
    oiLayout->addWidget(dbcProcesAlarm);
    auto *logRow = new QHBoxLayout;
    logRow->addWidget(dbcLog);
    logRow->addWidget(dbeLogTypes, 1);
    oiLayout->addLayout(logRow);
    oiLayout->addWidget(DBCheckBox1);
    layout->addWidget(oi);

    auto *tcp = Named(new QGroupBox(QStringLiteral("TCP/IP settings"), tbshClientSett), "grpTcp");
    auto *tcpLayout = new QVBoxLayout(tcp);
    auto *portLabel =
        new QLabel(QStringLiteral("IP port for Open interface:  (default=8132, KuvPoort uses 8131)"), tcp);
    portLabel->setWordWrap(true);
    // The default text is overwritten at once by ShowSettings with the port the program read.
    MaskEdit1 = Edit("MaskEdit1", QStringLiteral("8132"), tcp);
    // Digits only; up to five, so that a port set in the file by hand is shown whole.
    MaskEdit1->setMaxLength(5);
    // The validator only keeps out non-digits and a sixth digit. Empty text or 70000 still get
    // through, and the range check is left to Save.
    MaskEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), MaskEdit1));
    MaskEdit1->setAccessibleName(QStringLiteral("IP port for Open interface"));
    portLabel->setBuddy(MaskEdit1);
    FitEditToText(MaskEdit1, QStringLiteral("999999"));
    auto *restart = new QLabel(QStringLiteral("KuvMeld must be restarted after changing this setting!"), tcp);
    restart->setWordWrap(true);
    tcpLayout->addWidget(portLabel);
    tcpLayout->addWidget(MaskEdit1, 0, Qt::AlignLeft);
    tcpLayout->addWidget(restart);
    layout->addWidget(tcp);

    btnSave = Named(new QPushButton(QStringLiteral("&Save"), tbshClientSett), "btnSave");
    // Off until the user changes something.
    btnSave->setEnabled(false);
    layout->addWidget(btnSave, 0, Qt::AlignRight);
    layout->addStretch(1);

    // textEdited fires only on user typing, so ShowSettings' setText calls do not turn Save on.
    // The check boxes use toggled, which setChecked does fire.
    for (QLineEdit *e : {dbeApp, dbeTopic, dbeItem, dbeLogTypes, MaskEdit1})
        connect(e, &QLineEdit::textEdited, this, &TMainForm::Edited);
    for (QCheckBox *c : {dbcSendToYours, dbcProcesAlarm, dbcLog, DBCheckBox1})
        connect(c, &QCheckBox::toggled, this, &TMainForm::Edited);
    connect(btnSave, &QPushButton::clicked, this, &TMainForm::btnSaveClick);
    return tbshClientSett;
}

// Two lists side by side in a splitter take the page's spare height. Below them sit the test
// alarm's fields, the read-only DDE result and the buttons.
QWidget *TMainForm::MakeDebugPage()
{
    tbshDebug = Named(new QWidget, "tbshDebug");
    auto *layout = new QVBoxLayout(tbshDebug);
    Splitter1 = Named(new QSplitter(Qt::Horizontal, tbshDebug), "Splitter1");
    auto *ddeBox = Named(new QGroupBox(QStringLiteral("DDE"), Splitter1), "grpDdeDebug");
    lbxDebug = Named(new TLineList(ddeBox), "lbxDebug");
    lbxDebug->setAccessibleName(QStringLiteral("DDE"));
    (new QVBoxLayout(ddeBox))->addWidget(lbxDebug);
    auto *ipBox = Named(new QGroupBox(QStringLiteral("TCP / IP"), Splitter1), "grpIpDebug");
    lbxIP = Named(new TLineList(ipBox), "lbxIP");
    lbxIP->setAccessibleName(QStringLiteral("TCP / IP"));
    (new QVBoxLayout(ipBox))->addWidget(lbxIP);
    Splitter1->addWidget(ddeBox);
    Splitter1->addWidget(ipBox);
    layout->addWidget(Splitter1, 1);

    auto *fields = new QFormLayout;
    medtLocatie = Edit("medtLocatie", {}, tbshDebug);
    medtLocatie->setInputMask(QStringLiteral("9999;_"));
    medtLocatie->setText(QStringLiteral("0001"));
    medtInput = Edit("medtInput", {}, tbshDebug);
    medtInput->setInputMask(QStringLiteral("99;_"));
    medtInput->setText(QStringLiteral("01"));
    medtStat = Edit("medtStat", {}, tbshDebug);
    // '>' turns the letter to upper case as it is typed, and 'A' takes one letter only.
    medtStat->setInputMask(QStringLiteral(">A;_"));
    medtStat->setText(QStringLiteral("A"));
    medtValue = Edit("medtValue", {}, tbshDebug);
    medtValue->setInputMask(QStringLiteral("9;_"));
    medtValue->setText(QStringLiteral("1"));
    medtText = Edit("medtText", QStringLiteral("Test text"), tbshDebug);
    medtText->setMaxLength(kTextLength);
    Row(fields, QStringLiteral("Location :"), medtLocatie);
    Row(fields, QStringLiteral("Input :"), medtInput);
    Row(fields, QStringLiteral("State :"), medtStat);
    Row(fields, QStringLiteral("Value :"), medtValue);
    Row(fields, QStringLiteral("Text :"), medtText);
    edtResult = Edit("edtResult", {}, tbshDebug);
    // Written only by the program's Result signal.
    edtResult->setReadOnly(true);
    Row(fields, QStringLiteral("DDE result :"), edtResult);
    layout->addLayout(fields);

    auto *buttons = new QHBoxLayout;
    SendButton = Named(new QPushButton(QStringLiteral("send alarm (dde)"), tbshDebug), "SendButton");
    Button2 = Named(new QPushButton(QStringLiteral("send alarm (tcp/ip)"), tbshDebug), "Button2");
    Button2->setDefault(true);
    btnClear = Named(new QPushButton(QStringLiteral("Clear Debug"), tbshDebug), "btnClear");
    buttons->addWidget(SendButton);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    buttons->addWidget(btnClear);
    layout->addLayout(buttons);

    // SendButton and Button2 build the same line; they differ only in the path, DDE or queued for
    // TCP.
    connect(SendButton, &QPushButton::clicked, this, &TMainForm::SendButtonClick);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(btnClear, &QPushButton::clicked, this, &TMainForm::btnClearClick);
    // The default button of the page: Enter in a field sends over TCP.
    for (QLineEdit *e : {medtLocatie, medtInput, medtStat, medtValue, medtText})
        connect(e, &QLineEdit::returnPressed, Button2, &QPushButton::click);
    return tbshDebug;
}

// The spin ranges keep locations within four digits and alarms within two, the widths the stress
// lines are padded to. The interval is in seconds, from 2 to 3600.
QWidget *TMainForm::MakeStressPage()
{
    tbshtStress = Named(new QWidget, "tbshtStress");
    auto *layout = new QVBoxLayout(tbshtStress);

    grpCycle = Named(new QGroupBox(QStringLiteral("Cycle alarms"), tbshtStress), "grpCycle");
    auto *cycle = new QFormLayout(grpCycle);
    spnLoc1 = Spin("spnLoc1", 1, 9999, 1, grpCycle);
    spnLoc2 = Spin("spnLoc2", 1, 9999, 1, grpCycle);
    spnAl1 = Spin("spnAl1", 1, 99, 1, grpCycle);
    spnAl2 = Spin("spnAl2", 1, 99, 1, grpCycle);
    spnCycle = Spin("spnCycle", 2, 3600, 10, grpCycle);
    spnCycle->setSingleStep(10);
    Row(cycle, QStringLiteral("From location :"), spnLoc1);
    Row(cycle, QStringLiteral("To location :"), spnLoc2);
    Row(cycle, QStringLiteral("From alarm :"), spnAl1);
    Row(cycle, QStringLiteral("To alarm :"), spnAl2);
    Row(cycle, QStringLiteral("Interval (s) :"), spnCycle);
    RadioGroup1 = Named(new QGroupBox(QStringLiteral("State:"), grpCycle), "RadioGroup1");
    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    auto *radios = new QVBoxLayout(RadioGroup1);
    const QStringList items = {QStringLiteral("Alarm"), QStringLiteral("Rest"),
                               QStringLiteral("Cycle A/R per location"), QStringLiteral("Cycle A/R global")};
    // The button ids are the loop index 0 to 3, in the order of TStressState's values, which
    // ChosenState casts back, so reordering the items changes which cycle runs.
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], RadioGroup1);
        b->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        RadioGroup1Items->addButton(b, i);
        radios->addWidget(b);
    }
    // The first button is checked from the start, so checkedId has a button to return to
    // ChosenState.
    RadioGroup1Items->button(0)->setChecked(true);
    cycle->addRow(RadioGroup1);
    CheckBox1 = Named(new QCheckBox(QStringLiteral("Send Text message"), grpCycle), "CheckBox1");
    cycle->addRow(CheckBox1);
    Button1 = Named(new QPushButton(kStart, grpCycle), "Button1");
    Button1->setAccessibleName(QStringLiteral("Start cycle alarms"));
    cycle->addRow(Button1);
    layout->addWidget(grpCycle);

    auto *wd = Named(new QGroupBox(QStringLiteral("Watchdog"), tbshtStress), "grpWatchdog");
    auto *wdForm = new QFormLayout(wd);
    // Both are in minutes. The timeout goes into the watchdog line as two digits; the send
    // interval sets the timer.
    spnTimeOut = Spin("spnTimeOut", 1, 30, 1, wd);
    spnWD = Spin("spnWD", 1, 30, 1, wd);
    lblTimeOut = Named(new QLabel(QStringLiteral("Set timeout:"), wd), "lblTimeOut");
    lblWD = Named(new QLabel(QStringLiteral("Send interval:"), wd), "lblWD");
    lblTimeOut->setBuddy(spnTimeOut);
    lblWD->setBuddy(spnWD);
    spnTimeOut->setAccessibleName(QStringLiteral("Set timeout"));
    spnWD->setAccessibleName(QStringLiteral("Send interval"));
    spnTimeOut->setSuffix(QStringLiteral(" min"));
    spnWD->setSuffix(QStringLiteral(" min"));
    wdForm->addRow(lblTimeOut, spnTimeOut);
    wdForm->addRow(lblWD, spnWD);
    btnWathcDog = Named(new QPushButton(kStart, wd), "btnWathcDog");
    btnWathcDog->setAccessibleName(QStringLiteral("Start watchdog"));
    wdForm->addRow(btnWathcDog);
    layout->addWidget(wd);
    layout->addStretch(1);

    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(btnWathcDog, &QPushButton::clicked, this, &TMainForm::btnWathcDogClick);
    return tbshtStress;
}

// Copies the program's row and port into the fields. Save is turned off last, because the
// setChecked calls fire toggled and so Edited.
void TMainForm::ShowSettings()
{
    const TDdeRow s = m_program.Settings();
    dbeApp->setText(s.application);
    dbeTopic->setText(s.topic);
    dbeItem->setText(s.item);
    dbcSendToYours->setChecked(s.sendToYours);
    dbcProcesAlarm->setChecked(s.procesAlarm);
    dbcLog->setChecked(s.lbCallback);
    dbeLogTypes->setText(s.lbFields);
    DBCheckBox1->setChecked(s.sendVNR);
    MaskEdit1->setText(QString::number(m_program.Port()));
    btnSave->setEnabled(false);
}

// Save goes off again only after a successful save or in ShowSettings.
void TMainForm::Edited() { btnSave->setEnabled(true); }

// The row is built from the fields alone, with none of the held row's values carried over. The
// port goes to Save as raw text; Save checks it and stores nothing when it is wrong.
void TMainForm::btnSaveClick()
{
    TDdeRow s;
    s.application = dbeApp->text();
    s.topic = dbeTopic->text();
    s.item = dbeItem->text();
    s.sendToYours = dbcSendToYours->isChecked();
    s.procesAlarm = dbcProcesAlarm->isChecked();
    s.lbCallback = dbcLog->isChecked();
    s.lbFields = dbeLogTypes->text();
    s.sendVNR = DBCheckBox1->isChecked();
    const QString error = m_program.Save(s, MaskEdit1->text());
    if (!error.isEmpty()) {
        // Save stays on, so the corrected values can be stored.
        MessageDlg(error, windowTitle(), TDlgButtons::OK, TDlgButton::OK, TDlgIcon::Error);
        return;
    }
    btnSave->setEnabled(false);
}

void TMainForm::SendButtonClick()
{
    // The line is built from the fields' text at the moment of the click.
    m_program.SendDdeString(TKuvOi::TestAlarmLine(medtLocatie->text(), medtInput->text(), medtStat->text(),
                                                  medtValue->text(), medtText->text()));
}

void TMainForm::Button2Click()
{
    m_program.QueueIPString(TKuvOi::TestAlarmLine(medtLocatie->text(), medtInput->text(), medtStat->text(),
                                                  medtValue->text(), medtText->text()));
}

// Only the two lists are cleared; the DDE result field keeps its last reply.
void TMainForm::btnClearClick()
{
    lbxDebug->clear();
    lbxIP->clear();
}

// Casts the checked button's id straight to TStressState, relying on ids 0 to 3.
TStressState TMainForm::ChosenState() const { return TStressState(RadioGroup1Items->checkedId()); }

// Button1 is left out so that a running cycle can still be stopped.
void TMainForm::SetStressControlsEnabled(bool on)
{
    for (QWidget *w :
         std::initializer_list<QWidget *>{spnLoc1, spnLoc2, spnAl1, spnAl2, spnCycle, RadioGroup1, CheckBox1})
        w->setEnabled(on);
}

// On start, the caption changes, the cycle is reset, any reversed bound is closed up, the first
// tick is set for 1 ms and the controls are locked. Stop stops the timer and unlocks the controls;
// the position is kept until the next start resets it.
void TMainForm::Button1Click()
{
    if (Button1->text() == kStart) {
        Button1->setText(kStop);
        m_cycle.Reset();
        // E.g. from location 5 to 3 becomes 5 to 5; the alarms are handled the same way.
        if (spnLoc2->value() < spnLoc1->value())
            spnLoc2->setValue(spnLoc1->value());
        if (spnAl2->value() < spnAl1->value())
            spnAl2->setValue(spnAl1->value());
        tmrCycle->start(kFirstStepMs);
        SetStressControlsEnabled(false);
    } else {
        Button1->setText(kStart);
        tmrCycle->stop();
        SetStressControlsEnabled(true);
    }
}

void TMainForm::tmrCycleTimer()
{
    // Stopped first, so no second tick can be pending while this one sends.
    tmrCycle->stop();
    const TStressRange range{spnLoc1->value(), spnLoc2->value(), spnAl1->value(), spnAl2->value()};
    // The range, state and text option are read at each tick, and each tick sends one line.
    m_program.SendDdeString(m_cycle.Step(range, ChosenState(), CheckBox1->isChecked()));
    // Sending handles messages while it waits: the test may have been stopped meanwhile.
    if (Button1->text() != kStart)
        tmrCycle->start(spnCycle->value() * 1000);
}

// The caption flips before the timer is touched. The spins and their labels are locked while the
// watchdog runs; the button itself stays enabled.
void TMainForm::btnWathcDogClick()
{
    const bool start = btnWathcDog->text() == kStart;
    btnWathcDog->setText(start ? kStop : kStart);
    if (start)
        tmrWatchDog->start(kFirstStepMs);
    else
        tmrWatchDog->stop();
    for (QWidget *w : std::initializer_list<QWidget *>{spnTimeOut, spnWD, lblTimeOut, lblWD})
        w->setEnabled(!start);
}

void TMainForm::tmrWatchDogTimer()
{
    tmrWatchDog->stop();
    // Sends the timeout, e.g. 5 gives "[KUV WD 05]".
    m_program.SendDdeString(OiLines::WatchdogLine(spnTimeOut->value()));
    // Checked after the send, as in the cycle timer. The wait is spnWD minutes × 60 × 1000, e.g. 5
    // gives 300000 ms.
    if (btnWathcDog->text() != kStart)
        tmrWatchDog->start(spnWD->value() * 60 * 1000);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // m_closed makes the teardown run once even if the window is closed twice, e.g. a session end
    // after a manual close.
    if (!m_closed) {
        m_closed = true;
        // Both timers are stopped before Close, because Close handles messages for up to
        // kCloseWaitMs plus kCloseSettleMs, and a pending tick could otherwise send another line.
        tmrCycle->stop();
        tmrWatchDog->stop();
        m_program.Close();
    }
    // The event is accepted every time, so the window never refuses to close.
    event->accept();
}

} // namespace KuvOi
