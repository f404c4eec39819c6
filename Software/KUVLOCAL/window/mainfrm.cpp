/*
 * Builds the main window from three tab pages, a hold notice that starts hidden, and a status bar
 * of three panels whose text comes from the program object. The constructor builds the pages
 * first, because MakeStatusPage creates ModuleGrid and the settings form that later calls rely on.
 * It then creates the timers, the tray icon and the "Inputs" window, and only then calls
 * ConnectProgram. ConnectProgram routes program signals into the widgets and control changes back
 * to program setters, and ArrangeModuleView applies the network type and hold state. Closing
 * always passes through ConfirmClose unless AllowClose or an earlier "Yes" has set m_closing.
 */
#include "mainfrm.h"

#include "KuvClock.h"
#include "KuvLocal.h"
#include "LocalXmlImport.h"
#include "ModuleGrid.h"
#include "NetworkTask.h"
#include "dialogs/Dialogs.h"
#include "frmInput.h"
#include "settings/KuvFiles.h"
#include "sysutils/SysUtils.h"
#include "tray/TTrayIcon.h"
#include "widgets/VersInfo.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer with its exact type, so a widget can be
// created, named and stored in one expression.
template <typename T>
T *Named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A named line edit with its starting text; callers set masks or read-only mode afterwards.
QLineEdit *Edit(const char *name, const QString &text, QWidget *parent)
{
    return Named(new QLineEdit(text, parent), name);
}

// What a screen reader says for a field: the text of the label shown beside it.
QString SpokenLabel(const QString &label)
{
    // simplified() trims the ends and collapses inner runs of whitespace, and one trailing colon
    // is dropped; "Server  IP Address:" becomes "Server IP Address".
    QString text = label.simplified();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

// A row of a label and its field; the field is named by the label's text.
void LabelledRow(QFormLayout *form, const QString &label, QWidget *field)
{
    // addRow with a string creates the label widget itself, so the accessible name has to be set
    // on the field separately.
    form->addRow(label, field);
    field->setAccessibleName(SpokenLabel(label));
}

} // namespace

// The program is held by reference, so it has to outlive this window.
TMainForm::TMainForm(TKuvLocal &program, QWidget *parent) : QWidget(parent), m_program(program)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Kuv Local"));
    auto *layout = new QVBoxLayout(this);
    // The pages are built in tab order; MakeStatusPage must run before ConnectProgram and
    // ArrangeModuleView, which use ModuleGrid and m_settingsForm.
    pctlDde = Named(new QTabWidget(this), "pctlDde");
    pctlDde->addTab(MakeStatusPage(), QStringLiteral("Local status"));
    pctlDde->addTab(MakeDebugPage(), QStringLiteral("KuvMeld Connection"));
    pctlDde->addTab(MakeMonitorPage(), QStringLiteral("Network monitor"));
    layout->addWidget(pctlDde);
    // Shown and hidden by the program's HoldChanged signal, which ConnectProgram wires up.
    Panel3 = Named(new QLabel(QStringLiteral("Datacollection on hold..."), this), "Panel3");
    Panel3->setVisible(false);
    layout->addWidget(Panel3);
    sBar = Named(new QStatusBar(this), "sBar");
    // Each panel gets stretch 1, so the three share the bar's width equally; their text is then
    // replaced through StatusPanelChanged.
    for (int i = 0; i < 3; ++i) {
        sBarPanels[i] = new QLabel(m_program.StatusPanelText(i), sBar);
        sBarPanels[i]->setObjectName(QStringLiteral("sBarPanel%1").arg(i));
        sBar->addWidget(sBarPanels[i], 1);
    }
    layout->addWidget(sBar);

    // The prefix is built once; CaptionTick only appends the time to it.
    TVersionInfo version;
    version.LoadVersionInfo();
    m_captionPrefix =
        QStringLiteral("Kuv Local (") + version.GetVersionValue(TVersionInfo::vkFileVersion) + QStringLiteral(") ");
    // With ticks of 90 ms and the title changed on every 10th tick, the clock in the caption
    // refreshes about every 900 ms.
    m_MainTimer = new QTimer(this);
    m_MainTimer->setInterval(kCaptionTickMs);
    connect(m_MainTimer, &QTimer::timeout, this, &TMainForm::CaptionTick);
    // The caption timer starts from the event loop 10 ms after construction, not inside the
    // constructor.
    QTimer::singleShot(10, this, [this] { m_MainTimer->start(); });
    // Fires once, 500 ms after start; the handler below hides the window only if the tray icon can
    // bring it back.
    tmrMinimize = new QTimer(this);
    tmrMinimize->setSingleShot(true);
    tmrMinimize->setInterval(kMinimizeMs);
    TrayX1 = new TTrayIcon(this);
    // Must exist before ConnectProgram, which connects to its chkHold box and ShowModule slot.
    InputForm = new TInputForm(m_program, this);
    // The title is still the plain "Kuv Local" here, because CaptionTick has not run yet.
    TrayX1->SetToolTip(windowTitle());
    TrayX1->SetVisible(true);
    // Hidden once after the start when an icon can bring it back.
    connect(tmrMinimize, &QTimer::timeout, this, [this] {
        if (TrayX1->Available())
            hide();
    });
    tmrMinimize->start();
    connect(TrayX1, &TTrayIcon::doubleClicked, this, &TMainForm::ShowFromTray);
    // Wiring comes after every widget exists; ArrangeModuleView then sets the first visibility and
    // enabled state from the current network type and hold.
    ConnectProgram();
    ArrangeModuleView();
}

TMainForm::~TMainForm() = default;

// The module grid takes the stretch above the settings form. The form is remembered in
// m_settingsForm so FieldLabel can find the label of each field.
QWidget *TMainForm::MakeStatusPage()
{
    auto *page = Named(new QWidget, "tbsND_Status");
    auto *pageLayout = new QVBoxLayout(page);
    ModuleGrid = new TModuleGrid(m_program, page);
    pageLayout->addWidget(ModuleGrid, 1);
    auto *form = new QFormLayout;
    m_settingsForm = form;
    pageLayout->addLayout(form);
    cmbNetworkType = Named(new QComboBox(page), "cmbNetworkType");
    cmbNetworkType->addItems({QStringLiteral("Nudam (ND 6520 Master)"), QStringLiteral("Dupline (G 3496 * Master)")});
    // Controls are filled from the settings before ConnectProgram connects their change signals,
    // so these initial values are not sent back to the program.
    cmbNetworkType->setCurrentIndex(m_program.Settings().NetType);
    form->addRow(QStringLiteral("Type of network:"), cmbNetworkType);
    cmbFilter = Named(new QComboBox(page), "cmbFilter");
    // One item per master, "1" to kMasters, so Filter is zero-based: index 0 shows master "1".
    for (int i = 1; i <= TKuvLocalSettings::kMasters; ++i)
        cmbFilter->addItem(QString::number(i));
    cmbFilter->setCurrentIndex(m_program.Settings().Filter);
    form->addRow(QStringLiteral("View master:"), cmbFilter);
    cbxPort = Named(new QComboBox(page), "cbxPort");
    // Items "COM 1" to "COM kLastComPort+1"; ComPort 0 selects "COM 1".
    for (int i = 1; i <= TKuvLocalSettings::kLastComPort + 1; ++i)
        cbxPort->addItem(QStringLiteral("COM %1").arg(i));
    cbxPort->setCurrentIndex(m_program.Settings().ComPort);
    form->addRow(QStringLiteral("Port:"), cbxPort);
    cbxHold = Named(new QCheckBox(QStringLiteral("Edit settings"), page), "cbxHold");
    btnSearch = Named(new QPushButton(QStringLiteral("Search Modules"), page), "btnSearch");
    form->addRow(cbxHold, btnSearch);
    // The texts "20", "2" and "0" below are only shown. The program gets these fields only through
    // textChanged after the user edits them.
    edtMax = Edit("edtMax", QStringLiteral("20"), page);
    LabelledRow(form, QStringLiteral("Max search:"), edtMax);
    cbxRemove = Named(new QCheckBox(QStringLiteral("Remove failing modules"), page), "cbxRemove");
    form->addRow(cbxRemove);
    eSteadyCtr = Edit("eSteadyCtr", QString::number(m_program.Arguments().SteadyCounter), page);
    eSteadyCtr->setReadOnly(true);
    LabelledRow(form, QStringLiteral("Steady counter:"), eSteadyCtr);
    edtDefDel = Edit("edtDefDel", QStringLiteral("2"), page);
    LabelledRow(form, QStringLiteral("default delay (s):"), edtDefDel);
    edtDefRep = Edit("edtDefRep", QStringLiteral("0"), page);
    LabelledRow(form, QStringLiteral("default repeat (m):"), edtDefRep);
    cbGeneralRecover = Named(new QCheckBox(QStringLiteral("General recover delay"), page), "cbGeneralRecover");
    cbGeneralRecover->setChecked(m_program.GeneralRecover());
    form->addRow(cbGeneralRecover);
    // The recover-delay label is kept as its own widget so UpdateRecoverControls can hide it with
    // the field. Its accessible name is therefore set by hand rather than through LabelledRow.
    edRecoverDelay = Edit("edRecoverDelay", QString::number(m_program.RecoverDelaySeconds()), page);
    lblRecoverDelay = new QLabel(QStringLiteral("recover delay (s):"), page);
    form->addRow(lblRecoverDelay, edRecoverDelay);
    edRecoverDelay->setAccessibleName(SpokenLabel(lblRecoverDelay->text()));
    // Matches the field's visibility to the checkbox's starting state.
    UpdateRecoverControls();
    return page;
}

// A list of KuvMeld connection lines above a test form, followed by the TCP/IP settings.
QWidget *TMainForm::MakeDebugPage()
{
    auto *page = Named(new QWidget, "tbsDebug");
    auto *layout = new QVBoxLayout(page);
    lbxDebug = Named(new QListWidget(page), "lbxDebug");
    lbxDebug->setAccessibleName(QStringLiteral("KuvMeld Connection"));
    layout->addWidget(lbxDebug);
    auto *test = new QFormLayout;
    medtLocatie = Edit("medtLocatie", QStringLiteral("000001"), page);
    // In a Qt input mask, '9' is a required digit, so a location is six digits and an input number
    // two. medtStat has no mask.
    medtLocatie->setInputMask(QStringLiteral("999999"));
    medtInput = Edit("medtInput", QStringLiteral("01"), page);
    medtInput->setInputMask(QStringLiteral("99"));
    medtStat = Edit("medtStat", QStringLiteral("A"), page);
    LabelledRow(test, QStringLiteral("Location:"), medtLocatie);
    LabelledRow(test, QStringLiteral("InputNumber:"), medtInput);
    LabelledRow(test, QStringLiteral("State"), medtStat);
    SendButton = Named(new QPushButton(QStringLiteral("Send test"), page), "SendButton");
    btnClear = Named(new QPushButton(QStringLiteral("Clear window"), page), "btnClear");
    test->addRow(SendButton, btnClear);
    btnImport = Named(new QPushButton(QStringLiteral("Import locations / alarms"), page), "btnImport");
    test->addRow(btnImport);
    edtAddress = Edit("edtAddress", m_program.Settings().Address, page);
    MaskEdit1 = Edit("MaskEdit1", QString::number(m_program.Settings().OIPort), page);
    SpinEdit1 = Named(new QSpinBox(page), "SpinEdit1");
    // IDs run from 0 to kIds - 1.
    SpinEdit1->setRange(0, TKuvLocalSettings::kIds - 1);
    SpinEdit1->setValue(m_program.Settings().WDid);
    LabelledRow(test, QStringLiteral("Server  IP Address:"), edtAddress);
    LabelledRow(test, QStringLiteral("IP port:"), MaskEdit1);
    LabelledRow(test,
                QStringLiteral("Kuv Local ID (every tcp/IP client that connects to KUV must have a different id)"),
                SpinEdit1);
    test->addRow(
        new QLabel(QStringLiteral("After changing\r\nTCP/IP settings,\r\nKuvLocal\r\nMUST be restarted."), page));
    layout->addLayout(test);
    return page;
}

// The network monitor list and its hold and clear controls; the list is filled lazily through the
// event filter.
QWidget *TMainForm::MakeMonitorPage()
{
    auto *page = Named(new QWidget, "ComDebug");
    auto *layout = new QVBoxLayout(page);
    lbxComDebug = Named(new QListWidget(page), "lbxComDebug");
    lbxComDebug->setAccessibleName(QStringLiteral("Network monitor"));
    layout->addWidget(lbxComDebug);
    auto *row = new QHBoxLayout;
    chbHoldDebugUpdate = Named(new QCheckBox(QStringLiteral("Hold Window"), page), "chbHoldDebugUpdate");
    btnClearComDebug = Named(new QPushButton(QStringLiteral("Clear Window"), page), "btnClearComDebug");
    row->addWidget(chbHoldDebugUpdate);
    row->addWidget(btnClearComDebug);
    layout->addLayout(row);
    return page;
}

// Most lambdas capture the program pointer and forward each change at once, so the program always
// holds the value currently on screen.
void TMainForm::ConnectProgram()
{
    TKuvLocal *p = &m_program;
    connect(p, &TKuvLocal::DebugLine, this, [this](const QString &l) { AddLine(lbxDebug, l, TKuvLocal::kDebugLines); });
    connect(p, &TKuvLocal::MonitorLine, this, [this](const QString &l) { AddMonitorLine(l); });
    // Lets eventFilter see the list's Show event and refill it when lines were skipped while it
    // was hidden.
    lbxComDebug->installEventFilter(this);
    connect(p, &TKuvLocal::StatusPanelChanged, this,
            [this](int panel, const QString &text) { sBarPanels[panel]->setText(text); });
    connect(p, &TKuvLocal::HoldChanged, Panel3, &QWidget::setVisible);
    connect(p, &TKuvLocal::HoldChanged, this, [this](bool hold) {
        InputForm->SetHold(hold);
        ArrangeModuleView();
    });
    // "Edit settings" of the window "Inputs" is the same box as this window's.
    connect(InputForm->chkHold, &QCheckBox::toggled, cbxHold, &QCheckBox::setChecked);
    connect(cbxHold, &QCheckBox::toggled, InputForm->chkHold, &QCheckBox::setChecked);
    connect(ModuleGrid, &TModuleGrid::detailsRequested, InputForm, &TInputForm::ShowModule);
    connect(btnImport, &QPushButton::clicked, this, &TMainForm::btnImportClick);
    connect(p, &TKuvLocal::SearchEnabledChanged, btnSearch, &QWidget::setEnabled);
    // A change made in the "Inputs" window reaches the program through cbxHold, by way of the sync
    // connection above.
    connect(cbxHold, &QCheckBox::toggled, this, [p](bool on) { p->SetEditSettings(on); });
    connect(chbHoldDebugUpdate, &QCheckBox::toggled, this, [p](bool on) { p->SetHoldWindow(on); });
    connect(cbxPort, &QComboBox::currentIndexChanged, this, [p](int i) { p->SetComPortIndex(i); });
    // The network type is written straight into the settings, and the view is then rearranged for
    // it.
    connect(cmbNetworkType, &QComboBox::currentIndexChanged, this, [this, p](int i) {
        p->Settings().NetType = i;
        ArrangeModuleView();
    });
    connect(cmbFilter, &QComboBox::currentIndexChanged, this, [this, p](int i) {
        p->Settings().Filter = i;
        ArrangeModuleView();
    });
    connect(edtMax, &QLineEdit::textChanged, this, [p](const QString &t) { p->SetMaxSearchText(t); });
    connect(cbxRemove, &QCheckBox::toggled, this, [p](bool on) { p->SetRemoveFailingModules(on); });
    connect(edtDefDel, &QLineEdit::textChanged, this, [p](const QString &t) { p->SetDefaultDelayText(t); });
    connect(edtDefRep, &QLineEdit::textChanged, this, [p](const QString &t) { p->SetDefaultRepeatText(t); });
    connect(cbGeneralRecover, &QCheckBox::toggled, this, [this, p](bool on) {
        p->SetGeneralRecover(on);
        UpdateRecoverControls();
    });
    connect(edRecoverDelay, &QLineEdit::textChanged, this, [p](const QString &t) { p->SetRecoverDelayText(t); });
    connect(btnSearch, &QPushButton::clicked, this, [p] { p->RequestSearch(); });
    connect(SendButton, &QPushButton::clicked, this,
            [this, p] { p->SendTest(medtLocatie->text(), medtInput->text(), medtStat->text()); });
    connect(btnClear, &QPushButton::clicked, this, [this, p] {
        lbxDebug->clear();
        p->ClearDebug();
    });
    connect(btnClearComDebug, &QPushButton::clicked, this, [this, p] {
        lbxComDebug->clear();
        p->ClearMonitor();
    });
    // Shows the lines the program already held before this window existed, capped at kDebugLines.
    for (const QString &line : p->DebugLines())
        AddLine(lbxDebug, line, TKuvLocal::kDebugLines);
}

// Called at start, on every hold change and on every change of network type or master filter. The
// master filter appears only for Dupline; steady counter and max search appear only for the other
// type. Network type, port, steady counter and max search can be edited only while on hold.
void TMainForm::ArrangeModuleView()
{
    const bool hold = m_program.Task().Hold();
    const bool dupline = cmbNetworkType->currentIndex() == TKuvLocalSettings::kDupline;
    const auto show = [this](QWidget *field, bool visible) {
        field->setVisible(visible);
        // Fields added without a label have none, so the label is changed only when one exists.
        if (QWidget *label = FieldLabel(field))
            label->setVisible(visible);
    };
    const auto enable = [this](QWidget *field, bool enabled) {
        field->setEnabled(enabled);
        if (QWidget *label = FieldLabel(field))
            label->setEnabled(enabled);
    };
    show(cmbFilter, dupline);
    show(eSteadyCtr, !dupline);
    show(edtMax, !dupline);
    enable(cmbNetworkType, hold);
    enable(cbxPort, hold);
    enable(eSteadyCtr, hold);
    enable(edtMax, hold);
    ModuleGrid->Arrange(dupline, cmbFilter->currentIndex(), hold);
}

// Returns the label widget of a row in the settings form, or null when the field was added without
// one.
QWidget *TMainForm::FieldLabel(QWidget *field) const { return m_settingsForm->labelForField(field); }

// Failing to create the folder is only logged; the file dialog still opens on it. An empty file
// name means the dialog was cancelled.
void TMainForm::btnImportClick()
{
    const QString folder = TLocalXmlImport::XmlFolder(m_program.DataDirectory());
    QString error;
    if (!KuvFiles::MakeFolder(folder, &error))
        m_program.Log(QStringLiteral("The XML folder cannot be made: ") + folder + QStringLiteral(": ") + error);
    const QString fileName =
        Dialogs::Instance().OpenFileName(this, TLocalXmlImport::kTitle, folder, TLocalXmlImport::kFilter);
    if (fileName.isEmpty())
        return;
    const QString title = QStringLiteral("Warning");
    TLocalXmlUi ui;
    // Yes/No question whose default is Yes; only Yes counts as agreement.
    ui.confirm = [&](const QString &text) {
        return MessageDlg(text, title, TDlgButtons::YesNo, TDlgButton::Yes, TDlgIcon::Warning) == TDlgButton::Yes;
    };
    ui.ask = [&](const QString &text) {
        // Four-way question; any answer other than the three mapped buttons, such as closing the
        // dialog, counts as No.
        switch (MessageDlg(text, title, TDlgButtons::YesNoNoToAllYesToAll, TDlgButton::Yes, TDlgIcon::Warning)) {
        case TDlgButton::Yes: return TKuvXmlAnswer::Yes;
        case TDlgButton::YesToAll: return TKuvXmlAnswer::YesToAll;
        case TDlgButton::NoToAll: return TKuvXmlAnswer::NoToAll;
        default: return TKuvXmlAnswer::No;
        }
    };
    // Each message is both logged with the file name and shown to the user.
    ui.tell = [&](const QString &text) {
        m_program.Log(QStringLiteral("XML import of ") + fileName + QStringLiteral(": ") + text);
        ShowMessage(text);
    };
    // The grid is refreshed only when Import reports success.
    if (TLocalXmlImport::Import(*m_program.Database(), fileName, ui))
        ModuleGrid->Refresh();
}

// Visibility and enabled state of the field and its label both follow the "General recover delay"
// checkbox.
void TMainForm::UpdateRecoverControls()
{
    const bool on = cbGeneralRecover->isChecked();
    edRecoverDelay->setVisible(on);
    edRecoverDelay->setEnabled(on);
    lblRecoverDelay->setVisible(on);
    lblRecoverDelay->setEnabled(on);
}

// Trims from the front, so the newest lines stay. With limit 3 and three lines, a fourth removes
// the oldest. takeItem hands over the item, hence the delete. Selecting the last row keeps the
// newest line in view.
void TMainForm::AddLine(QListWidget *list, const QString &line, int limit)
{
    list->addItem(line);
    while (list->count() > limit)
        delete list->takeItem(0);
    list->setCurrentRow(list->count() - 1);
}

void TMainForm::AddMonitorLine(const QString &line)
{
    // While hidden, lines are not added; the flag makes the next Show replace the list with the
    // program's own lines.
    if (!lbxComDebug->isVisible()) {
        m_monitorBehind = true;
        return;
    }
    AddLine(lbxComDebug, line, TKuvLocal::kMonitorLines);
}

// Replaces the list with the program's stored lines instead of adding to it, then selects the last
// line.
void TMainForm::FillMonitor()
{
    m_monitorBehind = false;
    lbxComDebug->clear();
    lbxComDebug->addItems(m_program.MonitorLines());
    lbxComDebug->setCurrentRow(lbxComDebug->count() - 1);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Refills only on a Show of the monitor list that follows skipped lines; every event still
    // goes to the base class.
    if (watched == lbxComDebug && event->type() == QEvent::Show && m_monitorBehind)
        FillMonitor();
    return QWidget::eventFilter(watched, event);
}

void TMainForm::CaptionTick()
{
    // Ticks 10, 20, 30 and so on update the title; the other ticks only count.
    if (++m_captionTicks % kCaptionEvery == 0)
        setWindowTitle(m_captionPrefix + TimeToStr(Time()));
}

void TMainForm::ShowFromTray()
{
    // showNormal restores the window whether it was hidden or minimised; raise and activateWindow
    // bring it to the front.
    showNormal();
    raise();
    activateWindow();
}

bool TMainForm::ConfirmClose()
{
    // The default button is No, so pressing Enter keeps the program running.
    const TDlgButton answer =
        MessageDlg(QStringLiteral("Closing KuvLocal will stop detecting alarms.\rDo you really want to exit?"),
                   QStringLiteral("Warning"), TDlgButtons::YesNo, TDlgButton::No, TDlgIcon::Warning);
    if (answer != TDlgButton::Yes)
        return false;
    // The program is closed only after Yes, before the window reports that it may end.
    m_program.Close();
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Once m_closing is set, later close events skip the question. Accepting also quits the event
    // loop, so closing this window ends the application.
    if (m_closing || ConfirmClose()) {
        m_closing = true;
        event->accept();
        QCoreApplication::quit();
        return;
    }
    event->ignore();
}

void TMainForm::changeEvent(QEvent *event)
{
    // The base class runs first. The hide is posted with a zero-delay timer so it runs after the
    // minimise has been handled.
    QWidget::changeEvent(event);
    // Minimised, the window lives in the notification area when there is one.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayX1->Available())
        QTimer::singleShot(0, this, &QWidget::hide);
}
