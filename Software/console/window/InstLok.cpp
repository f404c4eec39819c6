#include "InstLok.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "FormGuard.h"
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

constexpr int kInstLokTextMaintenance = 685;
constexpr int kInstLokTextInLogbook = 193;
constexpr int kInstLokTextAskDelete = 450;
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
    : QDialog(parent), m_dm(dm), m_speechOn(speechOn)
{
    setObjectName(QStringLiteral("frmInstLokaties"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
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
    setWindowTitle(taal.TaalTekst(TextNr::kRightLocations));
    lucLokatie = new TChooser(
        this, [this] { lucLokatieDropDown(); }, [this] { lucLokatieCloseUp(); });
    lucLokatie->setObjectName(QStringLiteral("lucLokatie"));
    lucLokatie->setAccessibleName(taal.TaalTekst(TextNr::kLocation));
    // The chooser follows the names as locations come and go: sized once at the first show, on a new
    // site with only the system location, it cut every longer name made after it.
    lucLokatie->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(lucLokatie, &QComboBox::activated, this, &TfrmInstLokaties::lucLokatieSelect);
    // The code and the name edit stand under one caption; a reader names each by its own field.
    dbeLokatiecode = AddEdit("dbeLokatiecode", std::nullopt, 0);
    dbeLokatiecode->setAccessibleName(taal.TaalTekst(TextNr::kLocation) + QStringLiteral(": ") +
                                      taal.TaalTekst(TextNr::kCode));
    dbeLokatiecode->setMaxLength(kInstLokCodeDigits);
    dbeLokatiecode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), this));
    dbeLokatiecode->setEnabled(false);
    connect(dbeLokatiecode, &QLineEdit::editingFinished, this, &TfrmInstLokaties::dbeLokatiecodeExit);
    dbeLokatie = AddEdit("dbeLokatie", std::nullopt, 0);
    dbeLokatie->setAccessibleName(taal.TaalTekst(TextNr::kLocation) + QStringLiteral(": ") +
                                  taal.TaalTekst(TextNr::kName));
    connect(dbeLokatie, &QLineEdit::editingFinished, this, &TfrmInstLokaties::dbeLokatieExit);
    dbeAdres = AddEdit("dbeAdres", Tbl::Lokatie::Adres, TextNr::kAddress);
    dbePlaats = AddEdit("dbePlaats", Tbl::Lokatie::Plaats, TextNr::kCity);
    dbeTelNumLokatie = AddEdit("dbeTelNumLokatie", Tbl::Lokatie::TelNumLokatie, TextNr::kLocationPhone);
    dbmMemo = new QPlainTextEdit(this);
    dbmMemo->setObjectName(QStringLiteral("dbmMemo"));
    // Tab goes on to the next field, as everywhere else on the form; a memo needs no tab characters.
    dbmMemo->setTabChangesFocus(true);
    dbmMemo->setAccessibleName(taal.TaalTekst(TextNr::kMemo));
    // The memo is stored when the operator leaves it, as the other fields are.
    dbmMemo->installEventFilter(this);
    lucbMelder = new QComboBox(this);
    lucbMelder->setObjectName(QStringLiteral("lucbMelder"));
    lucbMelder->setAccessibleName(taal.TaalTekst(TextNr::kDeviceType));
    FormGuard::Run(m_dm, this, [&] {
        for (const TLookupChoice &device : TLocationEdits::Devices(m_dm.Database()))
            lucbMelder->addItem(device.text, device.value);
    });
    connect(lucbMelder, &QComboBox::activated, this, [this](int index) {
        // A device that could not be stored is not shown as chosen.
        if (!StoreField(Tbl::Lokatie::TypeMelder, lucbMelder->itemData(index)))
            ShowRow(ShownAlarmKey());
    });
    dbeTelNumMelder = AddEdit("dbeTelNumMelder", Tbl::Lokatie::TelNumMelder, TextNr::kDevicePhone);
    dbchkbxInOnderhoud = new QCheckBox(taal.TaalTekst(kInstLokTextMaintenance), this);
    dbchkbxInOnderhoud->setObjectName(QStringLiteral("dbchkbxInOnderhoud"));
    connect(dbchkbxInOnderhoud, &QCheckBox::toggled, this, &TfrmInstLokaties::dbchkbxInOnderhoudClick);
    btNieuw = new QPushButton(taal.TaalTekst(TextNr::kNew), this);
    btNieuw->setObjectName(QStringLiteral("btNieuw"));
    connect(btNieuw, &QPushButton::clicked, this, &TfrmInstLokaties::btNieuwClick);
    btnKopie = new QPushButton(taal.TaalTekst(TextNr::kCopy), this);
    btnKopie->setObjectName(QStringLiteral("btnKopie"));
    connect(btnKopie, &QPushButton::clicked, this, &TfrmInstLokaties::btnKopieClick);
    btVerwijder = new QPushButton(taal.TaalTekst(TextNr::kDeleteButton), this);
    btVerwijder->setObjectName(QStringLiteral("btVerwijder"));
    connect(btVerwijder, &QPushButton::clicked, this, &TfrmInstLokaties::btVerwijderClick);
    btnPrintLok = new QPushButton(taal.TaalTekst(TextNr::kPrintList), this);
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
    leftFields->addRow(taal.TaalTekst(TextNr::kDeviceType), lucbMelder);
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
    m_closing = false;
    Step([&] {
        // Other programs change locations and alarms too: the form opens on them as they are now.
        m_dm.Database().checkForChanges();
        LoadLocations();
        m_location = TLocationRow::Find(Db(), {OpeningCode()});
    });
    FillChooser();
    ShowRow();
    m_showing = true;
    lucLokatieCloseUp();
    m_ready = true;
}

TDatabase &TfrmInstLokaties::Db() { return m_dm.Database(); }

bool TfrmInstLokaties::Step(const std::function<void()> &step)
{
    bool notAsShown = false;
    const bool ran = FormGuard::Run(m_dm, this, [&] {
        try {
            step();
        } catch (const ERowNotAsShown &) {
            notAsShown = true;
            throw;
        }
    });
    if (notAsShown)
        ShowCurrent();
    return ran;
}

void TfrmInstLokaties::ShowCurrent()
{
    const std::optional<QVariantList> alarm = ShownAlarmKey();
    const std::optional<QVariantList> location =
        m_location ? std::optional<QVariantList>(m_location->Key()) : std::nullopt;
    // What was shown and is gone stays gone from the form: no neighbour takes its place.
    FormGuard::Run(m_dm, this, [&] {
        LoadLocations();
        m_location = location ? TLocationRow::Find(Db(), *location) : std::nullopt;
    });
    FillChooser();
    ShowRow(alarm ? alarm : std::optional<QVariantList>(QVariantList()));
}

void TfrmInstLokaties::LoadLocations() { m_locations = TLocationEdits::LocationsByName(Db()); }

int TfrmInstLokaties::OpeningCode() const
{
    // The second of the site's own locations by name, or its only one; the system location,
    // wherever its name sorts, only when the site has no other.
    QList<int> own;
    bool system = false;
    for (const TLocationRow &row : m_locations) {
        const int code = row.Int(Tbl::Lokatie::Lokatiecode);
        if (code == kSystemLocation)
            system = true;
        else
            own << code;
    }
    if (own.size() >= 2)
        return own.at(1);
    if (own.size() == 1)
        return own.at(0);
    return system ? kSystemLocation : 0;
}

void TfrmInstLokaties::lucLokatieDropDown() { m_chooserOpen = true; }

void TfrmInstLokaties::lucLokatieCloseUp()
{
    AlarmChange();
    m_chooserOpen = false;
}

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
    const QSignalBlocker block(lucLokatie);
    lucLokatie->clear();
    for (const TLocationRow &row : m_locations)
        lucLokatie->addItem(QStringLiteral("%1 %2")
                                .arg(row.Text(Tbl::Lokatie::Naam))
                                .arg(row.Int(Tbl::Lokatie::Lokatiecode), kInstLokCodeDigits, 10, QLatin1Char('0')),
                            row.Value(Tbl::Lokatie::Lokatiecode));
    lucLokatie->setCurrentIndex(m_location ? lucLokatie->findData(CurrentCode()) : -1);
}

int TfrmInstLokaties::CurrentCode() const
{
    if (m_location)
        return m_location->Int(Tbl::Lokatie::Lokatiecode);
    return m_newLocation ? m_newLocation->code : 0;
}

void TfrmInstLokaties::GoTo(int code)
{
    Step([&] {
        LoadLocations();
        m_location = TLocationRow::Find(Db(), {code});
        if (!m_location)
            throw ERowGone(Tbl::Lokatie::Table.FileName());
    });
    FillChooser();
    ShowRow();
}

void TfrmInstLokaties::lucLokatieSelect(int index)
{
    DropUnfinished();
    GoTo(lucLokatie->itemData(index).toInt());
}

void TfrmInstLokaties::ShowRow(std::optional<QVariantList> keepAlarm)
{
    const int code = CurrentCode();
    const auto text = [&](TTableField<Tbl::Lokatie> field) { return m_location ? m_location->Text(field) : QString(); };
    dbeLokatiecode->setText(code > 0 ? QStringLiteral("%1").arg(code, kInstLokCodeDigits, 10, QLatin1Char('0'))
                                     : QString());
    dbeLokatie->setText(text(Tbl::Lokatie::Naam));
    dbeAdres->setText(text(Tbl::Lokatie::Adres));
    dbePlaats->setText(text(Tbl::Lokatie::Plaats));
    dbeTelNumLokatie->setText(text(Tbl::Lokatie::TelNumLokatie));
    dbmMemo->setPlainText(text(Tbl::Lokatie::Memo));
    lucbMelder->setCurrentIndex(m_location ? lucbMelder->findData(m_location->Value(Tbl::Lokatie::TypeMelder)) : -1);
    dbeTelNumMelder->setText(text(Tbl::Lokatie::TelNumMelder));
    {
        // The box logs and stores on its toggle; showing the row is no change.
        const QSignalBlocker block(dbchkbxInOnderhoud);
        dbchkbxInOnderhoud->setChecked(text(Tbl::Lokatie::InOnderhoud) == u'1');
    }
    const bool system = code == kSystemLocation;
    lucbMelder->setVisible(!system);
    dbchkbxInOnderhoud->setVisible(!system);
    dbchkbxAnuleerBijRust->setVisible(!system);
    EnableLocationControls();
    MaintenanceColours();
    LoadAlarms(keepAlarm);
}

void TfrmInstLokaties::EnableLocationControls()
{
    const bool shown = m_location.has_value();
    const bool making = m_newLocation.has_value();
    dbeLokatiecode->setEnabled(making && !m_newLocation->codePassed);
    for (QWidget *w : std::initializer_list<QWidget *>{dbeLokatie, dbeAdres, dbePlaats, dbeTelNumLokatie, dbmMemo,
                                                       lucbMelder, dbeTelNumMelder})
        w->setEnabled(shown || making);
    dbchkbxInOnderhoud->setEnabled(shown);
    btnKopie->setEnabled(shown);
    btVerwijder->setEnabled(shown || making);
    // Alarms wait for the location: they are filed under a code that is stored, never the system's.
    btANieuw->setEnabled(shown && CurrentCode() != kSystemLocation);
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

bool TfrmInstLokaties::StoreField(TTableField<Tbl::Lokatie> field, const QVariant &value)
{
    // A new location's fields are taken from the form when it is stored whole.
    if (!m_location)
        return false;
    if (m_location->Value(field).toString() == value.toString())
        return true;
    return Step([&] { m_location = m_location->Write(Db(), {{field, value}}); });
}

void TfrmInstLokaties::Say(int text)
{
    MessageDlg(m_dm.Taal().TaalTekst(text), m_dm.Taal().TaalTekst(TextNr::kMessageTitle), TDlgButtons::OK,
               TDlgButton::OK, TDlgIcon::Warning);
}

void TfrmInstLokaties::btNieuwClick()
{
    DropUnfinished();
    int code = 0;
    if (!Step([&] {
            LoadLocations();
            // The first free code after the first location by name.
            const int first = m_locations.empty() ? 0 : m_locations.front().Int(Tbl::Lokatie::Lokatiecode);
            code = TKopieLok::ProposeCode(Db(), first);
        }))
        return;
    m_location.reset();
    m_newLocation = TUnfinished{code, false};
    FillChooser();
    ShowRow();
    dbeLokatiecode->setFocus();
}

void TfrmInstLokaties::dbeLokatiecodeExit()
{
    if (!m_newLocation || m_newLocation->codePassed)
        return;
    const int proposed = m_newLocation->code;
    const int code = DigitsOnly(dbeLokatiecode->text()).toInt();
    const auto refuse = [&](int text) {
        Say(text);
        dbeLokatiecode->setText(QStringLiteral("%1").arg(proposed, kInstLokCodeDigits, 10, QLatin1Char('0')));
        dbeLokatiecode->setFocus();
        m_closing = false;
    };
    // A code of 0 or less never reaches the table.
    if (code <= 0) {
        refuse(TextNr::kEnterCodeAndName);
        return;
    }
    bool taken = false;
    if (!Step([&] { taken = TLocationEdits::LocationExists(Db(), code); }))
        return;
    if (taken) {
        refuse(TextNr::kCodeTaken);
        return;
    }
    m_newLocation = TUnfinished{code, true};
    dbeLokatiecode->setText(QStringLiteral("%1").arg(code, kInstLokCodeDigits, 10, QLatin1Char('0')));
    EnableLocationControls();
    dbeLokatie->setFocus();
}

bool TfrmInstLokaties::StoreNewLocation()
{
    TNewLocation values;
    values.code = m_newLocation->code;
    values.name = dbeLokatie->text();
    values.adres = dbeAdres->text();
    values.plaats = dbePlaats->text();
    values.telNumLokatie = dbeTelNumLokatie->text();
    values.telNumMelder = dbeTelNumMelder->text();
    values.memo = dbmMemo->toPlainText();
    values.typeMelder = lucbMelder->currentData();
    bool taken = false;
    const bool stored = FormGuard::Run(m_dm, this, [&] {
        try {
            m_location = TLocationEdits::AddLocation(m_dm, values);
        } catch (const EDBEngineError &) {
            // Another program may have taken the code since it passed its check.
            taken = TLocationEdits::LocationExists(Db(), values.code);
            if (!taken)
                throw;
        }
    });
    if (taken) {
        Say(TextNr::kCodeTaken);
        m_newLocation->codePassed = false;
        EnableLocationControls();
        dbeLokatiecode->setFocus();
        return false;
    }
    if (!stored)
        return false;
    m_newLocation.reset();
    FormGuard::Run(m_dm, this, [&] { LoadLocations(); });
    FillChooser();
    ShowRow();
    return true;
}

void TfrmInstLokaties::dbeLokatieExit()
{
    QString name = dbeLokatie->text();
    name.replace(u'/', u'-');
    dbeLokatie->setText(name);
    if (!m_location && !m_newLocation)
        return;
    if (name.trimmed().isEmpty()) {
        Say(TextNr::kEnterName);
        dbeLokatie->setFocus();
        m_closing = false;
        return;
    }
    if (m_newLocation) {
        // The name waits for its code; the location is stored once it has both.
        if (!m_newLocation->codePassed)
            return;
        if (StoreNewLocation())
            updateTabel();
        return;
    }
    if (!StoreField(Tbl::Lokatie::Naam, name))
        return;
    updateTabel();
    FormGuard::Run(m_dm, this, [&] { LoadLocations(); });
    FillChooser();
}

void TfrmInstLokaties::dbchkbxInOnderhoudClick()
{
    const bool on = dbchkbxInOnderhoud->isChecked();
    if (!StoreField(Tbl::Lokatie::InOnderhoud, on ? QStringLiteral("1") : QStringLiteral("0"))) {
        ShowRow(ShownAlarmKey());
        return;
    }
    FormGuard::Run(m_dm, this, [&] {
        m_dm.Log().SchrijfLogboek(
            m_dm.Taal().TaalTekst(TextNr::kAlarmHandlingChanged),
            QStringLiteral("LOC[%1] - %2")
                .arg(CurrentCode())
                .arg(m_dm.Taal().TaalTekst(on ? kInstLokTextMaintenanceOn : kInstLokTextMaintenanceOff)));
    });
    MaintenanceColours();
}

void TfrmInstLokaties::btVerwijderClick()
{
    if (m_newLocation) {
        // Nothing of it was stored: dropping it is all there is to delete.
        DropUnfinished();
        FormShow();
        return;
    }
    if (!m_location)
        return;
    const TLocationRow shown = *m_location;
    if (CurrentCode() == kSystemLocation) {
        Say(TextNr::kSystemNumber);
        return;
    }
    if (MessageDlg(m_dm.Taal().TaalTekst(kInstLokTextAskDelete), m_dm.Taal().TaalTekst(TextNr::kMessageTitle),
                   TDlgButtons::OKCancel, TDlgButton::Cancel, TDlgIcon::Question) != TDlgButton::OK)
        return;
    TLocationEdits::TDeleteOutcome outcome = TLocationEdits::TDeleteOutcome::Deleted;
    // Nothing of the location goes when a step fails: it stays shown as it is now.
    if (!Step([&] { outcome = TLocationEdits::DeleteLocation(m_dm, shown); }))
        return;
    switch (outcome) {
    case TLocationEdits::TDeleteOutcome::Deleted: break;
    case TLocationEdits::TDeleteOutcome::SystemLocation: Say(TextNr::kSystemNumber); return;
    case TLocationEdits::TDeleteOutcome::InLogbook: Say(kInstLokTextInLogbook); return;
    }
    m_location.reset();
    FormGuard::Run(m_dm, this, [&] {
        LoadLocations();
        if (!m_locations.empty())
            m_location = m_locations.front();
    });
    FillChooser();
    ShowRow();
}

void TfrmInstLokaties::btnKopieClick()
{
    if (!m_location)
        return;
    DropUnfinished();
    m_busy = true;
    TKopieLok copy(m_dm, *m_location, this);
    Dialogs::Instance().Exec(&copy);
    const int made = copy.Result();
    m_busy = false;
    if (made != 0)
        GoTo(made);
    else
        ShowCurrent();
    lucLokatieCloseUp();
}

bool TfrmInstLokaties::CloseForIdleLogout()
{
    if (Busy())
        return false;
    reject();
    return true;
}

void TfrmInstLokaties::DropUnfinished()
{
    const bool location = m_newLocation.has_value();
    m_newLocation.reset();
    m_newAlarm.reset();
    if (location)
        m_location.reset();
}

void TfrmInstLokaties::FormClose()
{
    m_closing = true;
    // A new location or alarm that is whole is stored as if its last field was left; one that is
    // not is dropped: nothing of it was stored.
    if (m_newLocation && m_newLocation->codePassed && !dbeLokatie->text().trimmed().isEmpty())
        StoreNewLocation();
    if (m_newAlarm && m_newAlarm->codePassed && !dbeAlarmOmschrijving->text().trimmed().isEmpty())
        StoreNewAlarm();
    DropUnfinished();
    m_showing = false;
    accept();
}

void TfrmInstLokaties::reject()
{
    m_closing = true;
    DropUnfinished();
    m_showing = false;
    QDialog::reject();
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
    // Other programs change locations and alarms too: print them as they are now.
    if (!FormGuard::Run(m_dm, this, [&] {
            m_dm.Database().checkForChanges();
            lines = TAlarmReport::Lines(m_dm.Database());
        }))
        return;
    TQuickRep report;
    TLocationPrints::ListReport(report, lines, [this](int number) { return m_dm.Taal().TaalTekst(number); });
    report.PreviewModal();
}
