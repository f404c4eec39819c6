#include "InstLok.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "LocationEdits.h"
#include "LocationPrints.h"
#include "Log.h"
#include "SpVoice.h"
#include "audio/Audio.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "kopiefrm.h"
#include "report/QuickRep.h"
#include "widgets/ChildSignals.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The memo's height in lines: at least, and at most before it scrolls.
constexpr int kMemoMinLines = 3;
constexpr int kMemoMaxLines = 4;

constexpr int kInstLokTextCaption = 88;
constexpr int kInstLokTextLocation = 4;
constexpr int kInstLokTextName = 23;
constexpr int kInstLokTextCode = 496;
constexpr int kInstLokTextNew = 25;
constexpr int kInstLokTextCopy = 56;
constexpr int kInstLokTextDelete = 27;
constexpr int kInstLokTextPrint = 469;
constexpr int kInstLokTextMaintenance = 685;
constexpr int kInstLokTextDeviceType = 61;
constexpr int kInstLokTextSystemLocation = 192;
constexpr int kInstLokTextInLogbook = 193;
constexpr int kInstLokTextCodeTaken = 196;
constexpr int kInstLokTextBadCode = 197;
constexpr int kInstLokTextMessageCaption = 233;
constexpr int kInstLokTextEmptyName = 351;
constexpr int kInstLokTextAskDelete = 450;
constexpr int kInstLokTextNewEvent = 736;
constexpr int kInstLokTextNewMemo = 737;
constexpr int kInstLokTextChangeEvent = 754;
constexpr int kInstLokTextMaintenanceOn = 755;
constexpr int kInstLokTextMaintenanceOff = 756;
constexpr int kInstLokCodeDigits = 4;

// Header panels of a location in maintenance turn red; the others keep the house colour.
const QColor kHeaderColour(0x2B, 0x20, 0x4E); // 5120043
const QColor kMaintenanceColour(0xFF, 0, 0); // 255

// The location chooser, which tells when its list opens and closes: changes made while it is open
// are not the operator's and are kept out of the change log.
class TChooser : public QComboBox {
public:
    TChooser(QWidget *parent, std::function<void()> dropDown, std::function<void()> closeUp)
        : QComboBox(parent), m_dropDown(std::move(dropDown)), m_closeUp(std::move(closeUp))
    { }
    void showPopup() override
    {
        m_open = true;
        m_dropDown();
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        // Qt hides the list whenever the box is hidden, also while the form goes; only a list that
        // was open closes up.
        if (!m_open)
            return;
        m_open = false;
        m_closeUp();
    }

private:
    bool m_open = false;
    std::function<void()> m_dropDown;
    std::function<void()> m_closeUp;
};

} // namespace

QString DigitsOnly(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

TfrmInstLokaties::TfrmInstLokaties(TdmKuv &dm, QWidget *parent, bool speechOn)
    : QDialog(parent), m_dm(dm), m_lokatie(*dm.tblLokatie), m_alarm(*dm.tblAlarm), m_speechOn(speechOn)
{
    setObjectName(QStringLiteral("frmInstLokaties"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    for (TTable *t : std::initializer_list<TTable *>{m_dm.tblServgrp, m_dm.tblAlarm, m_dm.tblLokatie, m_dm.tblMail,
                                                     m_dm.tblOutputs, m_dm.tblLocal, m_dm.tblMelders})
        t->open();
    Build();
    SetUpMessageButtons();
}

TfrmInstLokaties::~TfrmInstLokaties() { DisconnectChildSignals(this); }

QLineEdit *TfrmInstLokaties::AddEdit(const char *name, std::optional<TTableField<Tbl::Lokatie>> field, int caption)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    if (caption != 0)
        edit->setAccessibleName(m_dm.Taal().TaalTekst(caption));
    if (field)
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, f = *field] { StoreField(f, edit->text()); });
    return edit;
}

void TfrmInstLokaties::Build()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kInstLokTextCaption));
    lucLokatie = new TChooser(
        this, [this] { lucLokatieDropDown(); }, [this] { lucLokatieCloseUp(); });
    lucLokatie->setObjectName(QStringLiteral("lucLokatie"));
    lucLokatie->setAccessibleName(taal.TaalTekst(kInstLokTextLocation));
    // The chooser follows the names as locations come and go: sized once at the first show, on a new
    // site with only the system location, it cut every longer name made after it.
    lucLokatie->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(lucLokatie, &QComboBox::activated, this, &TfrmInstLokaties::lucLokatieSelect);
    // The code and the name edit stand under one caption; a reader names each by its own field.
    dbeLokatiecode = AddEdit("dbeLokatiecode", std::nullopt, 0);
    dbeLokatiecode->setAccessibleName(taal.TaalTekst(kInstLokTextLocation) + QStringLiteral(": ") +
                                      taal.TaalTekst(kInstLokTextCode));
    dbeLokatiecode->setMaxLength(kInstLokCodeDigits);
    dbeLokatiecode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), this));
    dbeLokatiecode->setEnabled(false);
    connect(dbeLokatiecode, &QLineEdit::editingFinished, this, &TfrmInstLokaties::dbeLokatiecodeExit);
    dbeLokatie = AddEdit("dbeLokatie", std::nullopt, 0);
    dbeLokatie->setAccessibleName(taal.TaalTekst(kInstLokTextLocation) + QStringLiteral(": ") +
                                  taal.TaalTekst(kInstLokTextName));
    connect(dbeLokatie, &QLineEdit::editingFinished, this, &TfrmInstLokaties::dbeLokatieExit);
    dbeAdres = AddEdit("dbeAdres", Tbl::Lokatie::Adres, TextNr::kAddress);
    dbePlaats = AddEdit("dbePlaats", Tbl::Lokatie::Plaats, TextNr::kCity);
    dbeTelNumLokatie = AddEdit("dbeTelNumLokatie", Tbl::Lokatie::TelNumLokatie, TextNr::kLocationPhone);
    dbmMemo = new QPlainTextEdit(this);
    dbmMemo->setObjectName(QStringLiteral("dbmMemo"));
    // Tab goes on to the next field, as everywhere else on the form; a memo needs no tab characters.
    dbmMemo->setTabChangesFocus(true);
    dbmMemo->setAccessibleName(taal.TaalTekst(TextNr::kMemo));
    lucbMelder = new QComboBox(this);
    lucbMelder->setObjectName(QStringLiteral("lucbMelder"));
    lucbMelder->setAccessibleName(taal.TaalTekst(kInstLokTextDeviceType));
    auto &m = *m_dm.tblMelders;
    for (m.first(); !m.eof(); m.next())
        lucbMelder->addItem(m.fieldByName(Tbl::MELDERS::MelderNaam).asString(), m.value(Tbl::MELDERS::TypeMelder));
    connect(lucbMelder, &QComboBox::activated, this,
            [this](int index) { StoreField(Tbl::Lokatie::TypeMelder, lucbMelder->itemData(index)); });
    dbeTelNumMelder = AddEdit("dbeTelNumMelder", Tbl::Lokatie::TelNumMelder, TextNr::kDevicePhone);
    dbchkbxInOnderhoud = new QCheckBox(taal.TaalTekst(kInstLokTextMaintenance), this);
    dbchkbxInOnderhoud->setObjectName(QStringLiteral("dbchkbxInOnderhoud"));
    connect(dbchkbxInOnderhoud, &QCheckBox::toggled, this, &TfrmInstLokaties::dbchkbxInOnderhoudClick);
    btNieuw = new QPushButton(taal.TaalTekst(kInstLokTextNew), this);
    btNieuw->setObjectName(QStringLiteral("btNieuw"));
    connect(btNieuw, &QPushButton::clicked, this, &TfrmInstLokaties::btNieuwClick);
    btnKopie = new QPushButton(taal.TaalTekst(kInstLokTextCopy), this);
    btnKopie->setObjectName(QStringLiteral("btnKopie"));
    connect(btnKopie, &QPushButton::clicked, this, &TfrmInstLokaties::btnKopieClick);
    btVerwijder = new QPushButton(taal.TaalTekst(kInstLokTextDelete), this);
    btVerwijder->setObjectName(QStringLiteral("btVerwijder"));
    connect(btVerwijder, &QPushButton::clicked, this, &TfrmInstLokaties::btVerwijderClick);
    btnPrintLok = new QPushButton(taal.TaalTekst(kInstLokTextPrint), this);
    btnPrintLok->setObjectName(QStringLiteral("btnPrintLok"));
    connect(btnPrintLok, &QPushButton::clicked, this, &TfrmInstLokaties::btnPrintLokClick);

    sbtnPlayLok = new QToolButton(this);
    sbtnPlayLok->setObjectName(QStringLiteral("sbtnPlayLok"));
    connect(sbtnPlayLok, &QToolButton::clicked, this, &TfrmInstLokaties::sbtnPlayLokClick);
    sbtnRecLok = new QToolButton(this);
    sbtnRecLok->setObjectName(QStringLiteral("sbtnRecLok"));
    connect(sbtnRecLok, &QToolButton::clicked, this, &TfrmInstLokaties::sbtnRecLokClick);

    auto *headerPanel = new QWidget(this);
    headerPanel->setObjectName(QStringLiteral("pnlLokatieKop"));
    headerPanel->setAutoFillBackground(true);
    auto *header = new QHBoxLayout(headerPanel);
    header->addWidget(dbeLokatiecode);
    header->addWidget(dbeLokatie, 1);
    header->addWidget(lucLokatie);
    header->addWidget(sbtnPlayLok);
    header->addWidget(sbtnRecLok);
    // The location's fields in two columns, so that its alarms below keep room on a small screen; the
    // memo shows a few lines and scrolls.
    const int memoLines = dbmMemo->fontMetrics().lineSpacing();
    dbmMemo->setMinimumHeight(kMemoMinLines * memoLines);
    dbmMemo->setMaximumHeight(kMemoMaxLines * memoLines);
    auto *leftFields = new QFormLayout;
    leftFields->addRow(taal.TaalTekst(TextNr::kAddress), dbeAdres);
    leftFields->addRow(taal.TaalTekst(TextNr::kCity), dbePlaats);
    leftFields->addRow(taal.TaalTekst(TextNr::kLocationPhone), dbeTelNumLokatie);
    leftFields->addRow(taal.TaalTekst(kInstLokTextDeviceType), lucbMelder);
    auto *rightFields = new QFormLayout;
    rightFields->addRow(taal.TaalTekst(TextNr::kDevicePhone), dbeTelNumMelder);
    rightFields->addRow(taal.TaalTekst(TextNr::kMemo), dbmMemo);
    rightFields->addRow(dbchkbxInOnderhoud);
    auto *form = new QHBoxLayout;
    form->addLayout(leftFields, 1);
    form->addLayout(rightFields, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btNieuw);
    buttons->addWidget(btnKopie);
    buttons->addWidget(btVerwijder);
    buttons->addStretch();
    buttons->addWidget(btnPrintLok);
    m_alarmHalf = new QWidget(this);
    m_alarmHalf->setObjectName(QStringLiteral("pnlAlarm"));
    BuildAlarmHalf(m_alarmHalf);
    auto *top = new QVBoxLayout(this);
    top->addWidget(headerPanel);
    top->addLayout(form);
    top->addLayout(buttons);
    top->addWidget(m_alarmHalf, 1);
    // The least size of the form; its content may ask for more, and gets it.
    setMinimumSize(750, 512);
}

void TfrmInstLokaties::FormShow()
{
    m_lokatie.setIndexFieldNames(Tbl::Lokatie::Naam);
    // The second of the site's own locations by name, or its only one; the system location,
    // wherever its name sorts, only when the site has no other.
    const auto ownFrom = [this] {
        while (!m_lokatie.eof() && CurrentCode() == kSystemLocation)
            m_lokatie.next();
    };
    m_lokatie.first();
    ownFrom();
    if (!m_lokatie.eof()) {
        const int first = CurrentCode();
        m_lokatie.next();
        ownFrom();
        if (m_lokatie.eof())
            m_lokatie.locate(Tbl::Lokatie::Lokatiecode, {first});
    } else {
        m_lokatie.first();
    }
    FillChooser();
    ShowRow();
    m_showing = true;
    rgOperatorMeldingClick();
    lucLokatieCloseUp();
    m_ready = true;
}

void TfrmInstLokaties::lucLokatieDropDown() { m_chooserOpen = true; }

void TfrmInstLokaties::lucLokatieCloseUp()
{
    AlarmChange();
    m_chooserOpen = false;
}

// The alarm view keeps its filter and its row: a question box takes the activation in the middle of
// a step (a delete asks first), and the step must go on with the alarm it began with.
void TfrmInstLokaties::FormDeactivate() { Check24u(); }

void TfrmInstLokaties::FormActivate()
{
    if (parentWidget())
        CentreOnScreen(this);
    FillAlarmLists();
}

void TfrmInstLokaties::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_showing)
        return;
    if (isActiveWindow())
        FormActivate();
    else
        FormDeactivate();
}

void TfrmInstLokaties::FillChooser()
{
    lucLokatie->clear();
    const TTable::Bookmark here = m_lokatie.bookmark();
    for (m_lokatie.first(); !m_lokatie.eof(); m_lokatie.next())
        lucLokatie->addItem(QStringLiteral("%1 %2")
                                .arg(m_lokatie.fieldByName(Tbl::Lokatie::Naam).asString())
                                .arg(m_lokatie.fieldByName(Tbl::Lokatie::Lokatiecode).asInteger(), kInstLokCodeDigits,
                                     10, QLatin1Char('0')),
                            m_lokatie.value(Tbl::Lokatie::Lokatiecode));
    if (m_lokatie.bookmarkValid(here))
        m_lokatie.gotoBookmark(here);
}

int TfrmInstLokaties::CurrentCode()
{
    return m_lokatie.eof() && m_lokatie.bof() ? 0 : m_lokatie.fieldByName(Tbl::Lokatie::Lokatiecode).asInteger();
}

void TfrmInstLokaties::GoTo(int code)
{
    m_lokatie.locate(Tbl::Lokatie::Lokatiecode, {code});
    FillChooser();
    ShowRow();
}

void TfrmInstLokaties::lucLokatieSelect(int index) { GoTo(lucLokatie->itemData(index).toInt()); }

void TfrmInstLokaties::ShowRow()
{
    const int code = CurrentCode();
    dbeLokatiecode->setText(QStringLiteral("%1").arg(code, kInstLokCodeDigits, 10, QLatin1Char('0')));
    dbeLokatie->setText(m_lokatie.fieldByName(Tbl::Lokatie::Naam).asString());
    dbeAdres->setText(m_lokatie.fieldByName(Tbl::Lokatie::Adres).asString());
    dbePlaats->setText(m_lokatie.fieldByName(Tbl::Lokatie::Plaats).asString());
    dbeTelNumLokatie->setText(m_lokatie.fieldByName(Tbl::Lokatie::TelNumLokatie).asString());
    dbmMemo->setPlainText(m_lokatie.fieldByName(Tbl::Lokatie::Memo).asString());
    lucbMelder->setCurrentIndex(lucbMelder->findData(m_lokatie.value(Tbl::Lokatie::TypeMelder)));
    dbeTelNumMelder->setText(m_lokatie.fieldByName(Tbl::Lokatie::TelNumMelder).asString());
    {
        // The box logs and stores on its toggle; showing the row is no change.
        const QSignalBlocker block(dbchkbxInOnderhoud);
        dbchkbxInOnderhoud->setChecked(m_lokatie.fieldByName(Tbl::Lokatie::InOnderhoud).asString() == u'1');
    }
    const bool system = code == kSystemLocation;
    lucbMelder->setVisible(!system);
    dbchkbxInOnderhoud->setVisible(!system);
    dbchkbxAnuleerBijRust->setVisible(!system);
    lucLokatie->setCurrentIndex(lucLokatie->findData(code));
    // Whichever way a location comes to be shown (chosen, new, copied, after a delete), its alarms
    // can be added, except the system location's.
    btANieuw->setEnabled(!system);
    MaintenanceColours();
    LocationAlarmsChanged();
}

void TfrmInstLokaties::MaintenanceColours()
{
    const bool on = dbchkbxInOnderhoud->isChecked();
    for (QWidget *panel : {findChild<QWidget *>(QStringLiteral("pnlLokatieKop")), m_alarmHalf}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, on ? kMaintenanceColour : kHeaderColour);
        panel->setPalette(palette);
    }
    m_alarmHalf->setAutoFillBackground(on);
    QPalette box = dbchkbxInOnderhoud->palette();
    box.setColor(QPalette::Window, on ? kMaintenanceColour : palette().color(QPalette::Window));
    dbchkbxInOnderhoud->setAutoFillBackground(on);
    dbchkbxInOnderhoud->setPalette(box);
}

void TfrmInstLokaties::StoreField(TTableField<Tbl::Lokatie> field, const QVariant &value)
{
    TLocationEdits::StoreLocation(m_lokatie, field, value);
}

void TfrmInstLokaties::Say(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(kInstLokTextMessageCaption), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmInstLokaties::btNieuwClick()
{
    m_busy = true;
    m_lokatie.first();
    m_dm.tblKopieLokatie->open();
    const int code = TKopieLok::ProposeCode(*m_dm.tblKopieLokatie, CurrentCode());
    try {
        TLocationEdits::NewLocation(m_lokatie, code);
    } catch (const EDBEngineError &e) {
        m_busy = false;
        m_dm.WriteConsoleLog(QStringLiteral("New location %1: %2").arg(code).arg(e.message()));
        Say(kInstLokTextCodeTaken);
        return;
    }
    m_dm.Log().SchrijfLogboek(m_dm.Taal().TaalTekst(kInstLokTextNewEvent),
                              m_dm.Taal().TaalTekst(kInstLokTextNewMemo) + u' ' + QString::number(code));
    GoTo(code);
    // Alarms wait for the code: they are filed under the code that passed its check.
    btANieuw->setEnabled(false);
    dbeLokatiecode->setEnabled(true);
    dbeLokatiecode->setFocus();
}

void TfrmInstLokaties::dbeLokatiecodeExit()
{
    if (!dbeLokatiecode->isEnabled())
        return;
    const int stored = CurrentCode();
    const QString digits = DigitsOnly(dbeLokatiecode->text());
    const int code = digits.toInt();
    // A code of 0 or less never reaches the table: the row keeps its stored code meanwhile.
    if (code <= 0) {
        Say(kInstLokTextBadCode);
        dbeLokatiecode->setText(QStringLiteral("%1").arg(stored, kInstLokCodeDigits, 10, QLatin1Char('0')));
        dbeLokatiecode->setFocus();
        m_closing = false;
        return;
    }
    if (code != stored) {
        try {
            StoreField(Tbl::Lokatie::Lokatiecode, code);
        } catch (const EDBEngineError &e) {
            m_dm.WriteConsoleLog(QStringLiteral("Location code %1: %2").arg(code).arg(e.message()));
            Say(kInstLokTextCodeTaken);
            dbeLokatiecode->setText(QStringLiteral("%1").arg(stored, kInstLokCodeDigits, 10, QLatin1Char('0')));
            m_closing = false;
            return;
        }
    }
    m_lokatie.refresh();
    m_lokatie.locate(Tbl::Lokatie::Lokatiecode, {code});
    m_dm.SetAlarmFilter(Tbl::Alarm::Lokatiecode, code);
    dbeLokatiecode->setEnabled(false);
    GoTo(code);
    updateTabel();
    dbeLokatie->setFocus();
}

void TfrmInstLokaties::dbeLokatieExit()
{
    QString name = dbeLokatie->text();
    name.replace(u'/', u'-');
    dbeLokatie->setText(name);
    StoreField(Tbl::Lokatie::Naam, name);
    if (name.trimmed().isEmpty()) {
        Say(kInstLokTextEmptyName);
        dbeLokatie->setFocus();
        m_closing = false;
        return;
    }
    updateTabel();
    // The row has passed its checks: the new location no longer holds off the idle logout.
    if (!dbeLokatiecode->isEnabled())
        m_busy = false;
    FillChooser();
}

void TfrmInstLokaties::dbchkbxInOnderhoudClick()
{
    const bool on = dbchkbxInOnderhoud->isChecked();
    StoreField(Tbl::Lokatie::InOnderhoud, on ? QStringLiteral("1") : QStringLiteral("0"));
    m_dm.Log().SchrijfLogboek(
        m_dm.Taal().TaalTekst(kInstLokTextChangeEvent),
        QStringLiteral("LOC[%1] - %2")
            .arg(CurrentCode())
            .arg(m_dm.Taal().TaalTekst(on ? kInstLokTextMaintenanceOn : kInstLokTextMaintenanceOff)));
    MaintenanceColours();
}

void TfrmInstLokaties::btVerwijderClick()
{
    const int code = CurrentCode();
    if (code == kSystemLocation) {
        Say(kInstLokTextSystemLocation);
        return;
    }
    if (MessageDlg(m_dm.Taal().TaalTekst(kInstLokTextAskDelete), m_dm.Taal().TaalTekst(kInstLokTextMessageCaption),
                   TDlgButtons::OKCancel, TDlgButton::Cancel, TDlgIcon::Question) != TDlgButton::OK)
        return;
    try {
        switch (TLocationEdits::DeleteLocation(m_dm, m_lokatie, code)) {
        case TLocationEdits::TDeleteOutcome::Deleted: break;
        case TLocationEdits::TDeleteOutcome::SystemLocation: Say(kInstLokTextSystemLocation); return;
        case TLocationEdits::TDeleteOutcome::InLogbook: Say(kInstLokTextInLogbook); return;
        }
    } catch (const std::exception &e) {
        // Nothing of the location went: it stays shown as it was.
        m_dm.WriteConsoleLog(
            QStringLiteral("Delete of location %1 failed: %2").arg(code).arg(QString::fromUtf8(e.what())));
        m_lokatie.refresh();
        return;
    }
    m_busy = false;
    m_lokatie.first();
    FillChooser();
    ShowRow();
}

void TfrmInstLokaties::btnKopieClick()
{
    m_busy = true;
    TKopieLok copy(m_dm, this);
    Dialogs::Instance().Exec(&copy);
    const int made = copy.Result();
    // Nothing made leaves nothing unfinished behind.
    if (made == 0)
        m_busy = false;
    m_alarm.setFiltered(false);
    if (made != 0)
        GoTo(made);
    lucLokatieCloseUp();
}

bool TfrmInstLokaties::CloseForIdleLogout()
{
    if (Busy())
        return false;
    reject();
    return true;
}

void TfrmInstLokaties::FormClose()
{
    m_closing = true;
    dbeLokatiecodeExit();
    if (m_closing && dbeLokatie->text().trimmed().isEmpty())
        dbeLokatieExit();
    if (m_closing && dbeAlarmcode->isEnabled() && HasAlarm()) {
        if (m_alarm.fieldByName(Tbl::Alarm::Alarmcode).isNull())
            dbeAlarmcodeExit();
        else if (m_alarm.fieldByName(Tbl::Alarm::Omschrijving).asString().trimmed().isEmpty())
            dbeAlarmOmschrijvingExit();
    }
    if (!m_closing)
        return;
    m_lokatie.setIndexFieldNames(Tbl::Lokatie::Lokatiecode);
    m_dm.tblAlarm->setFiltered(false);
    m_dm.tblMail->close();
    m_showing = false;
    accept();
}

void TfrmInstLokaties::closeEvent(QCloseEvent *event)
{
    if (!m_showing) {
        QDialog::closeEvent(event);
        return;
    }
    FormClose();
    if (m_showing)
        event->ignore();
}

void TfrmInstLokaties::btnPrintLokClick()
{
    if (m_printing)
        return;
    m_printing = true;
    btnPrintLok->setEnabled(false);
    // Whatever happens while the list is made, the button comes back and the flag goes.
    const auto done = qScopeGuard([this] {
        btnPrintLok->setEnabled(true);
        lucLokatieCloseUp();
        m_printing = false;
    });
    std::vector<TAlarmReportLine> lines;
    try {
        // Other programs change locations and alarms too: print them as they are now.
        m_dm.Database().checkForChanges();
        lines = TAlarmReport::Lines(m_dm.Database());
    } catch (const EDBEngineError &e) {
        m_dm.WriteConsoleLog(QStringLiteral("Location list: %1").arg(e.message()));
        MessageDlg(m_dm.Taal().StoreError(e), m_dm.Taal().TaalTekst(kInstLokTextMessageCaption), TDlgButtons::OK,
                   TDlgButton::OK, TDlgIcon::Error);
        return;
    }
    TQuickRep report;
    TLocationPrints::ListReport(report, lines, [this](int number) { return m_dm.Taal().TaalTekst(number); });
    report.PreviewModal();
}
