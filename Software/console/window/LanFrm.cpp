#include "LanFrm.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "widgets/TVXButton.h"
#include "widgets/Tbuttonled.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kLanTextCaption = 365;
constexpr int kLanTextModule = 366;
constexpr int kLanTextNoModule = 369;
constexpr int kLanTextQuiet = 592;
constexpr int kLanTextInput = 970;

constexpr int kLedSize = 15;
constexpr int kLedLeft = 10;
constexpr int kLedPitch = 16;
constexpr int kLedRadius = 10;
constexpr int kGridRows = 18;
constexpr int kLanPanelWidth = 35;
// A disabled caption that still reads on the form's grey (the toolkit's own grey does not).
const QColor kDisabledText(0x5a, 0x5a, 0x5a);

TmButton *MakeLed(QWidget *parent, const QString &name)
{
    auto *led = new TmButton(parent);
    led->setObjectName(name);
    led->SetCaption(QString());
    led->setFixedSize(kLedSize, kLedSize);
    led->SetFromBorder(1);
    led->SetLedRadius(kLedRadius);
    led->SetColor(parent->palette().color(QPalette::Button));
    led->SetTrueColor(Qt::red);
    led->SetFalseColor(Qt::green);
    // A light only: clicking it must not change what it reports.
    led->setAttribute(Qt::WA_TransparentForMouseEvents);
    return led;
}

} // namespace

TfrmLan::TfrmLan(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmLan"));
    Build();
    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("RefreshTimer"));
    tmrRefresh->setInterval(kRefreshMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmLan::RefreshTimer);
}

TfrmLan::~TfrmLan() = default;

void TfrmLan::Build()
{
    TTaal &taal = m_dm.Taal();
    dbluLocOms = new QComboBox(this);
    dbluLocOms->setObjectName(QStringLiteral("dbluLocOms"));
    dbluLocOms->setMinimumContentsLength(30);
    dbeNaam = new QLineEdit(this);
    dbeNaam->setObjectName(QStringLiteral("dbeNaam"));
    dbeNaam->setReadOnly(true);
    auto *lblLocOms = new QLabel(taal.TaalTekst(TextNr::kLocationNameColumn), this);
    lblLocOms->setObjectName(QStringLiteral("lblLocOms"));
    lblLocOms->setBuddy(dbluLocOms);
    dbluLocOms->setAccessibleName(taal.TaalTekst(TextNr::kLocationNameColumn));
    // Read-only beside the lookup: named apart from it, so a reader does not say "Location" twice.
    dbeNaam->setAccessibleName(taal.TaalTekst(TextNr::kLocationName));
    auto *lblModStat = new QLabel(taal.TaalTekst(kLanTextModule), this);
    lblModStat->setObjectName(QStringLiteral("lblModStat"));

    pnlLeds = new QWidget(this);
    pnlLeds->setObjectName(QStringLiteral("pnlLeds"));
    pnlLeds->setFixedWidth(kLanPanelWidth);
    for (int i = 1; i <= NudamStatus::kLeds; ++i) {
        TmButton *led = MakeLed(pnlLeds, QStringLiteral("Led%1").arg(i));
        led->move(kLedLeft, kLedPitch * i - 6);
        led->hide();
        m_leds[size_t(i - 1)] = led;
    }
    strgAlarms = new QTableWidget(kGridRows, 1, this);
    strgAlarms->setObjectName(QStringLiteral("strgAlarms"));
    strgAlarms->setAccessibleName(taal.TaalTekst(kLanTextModule));
    strgAlarms->horizontalHeader()->hide();
    strgAlarms->verticalHeader()->hide();
    strgAlarms->horizontalHeader()->setStretchLastSection(true);
    strgAlarms->verticalHeader()->setMinimumSectionSize(kLedPitch);
    strgAlarms->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    strgAlarms->verticalHeader()->setDefaultSectionSize(kLedPitch);
    strgAlarms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The arrows move through the rows; Tab leaves the grid instead of walking its 18 cells.
    strgAlarms->setTabKeyNavigation(false);
    strgAlarms->setMinimumWidth(300);
    // The grid's rows stand beside the LEDs: the first row level with LED 1.
    strgAlarms->setContentsMargins(0, 0, 0, 0);

    ledQuiet = MakeLed(this, QStringLiteral("ledQuiet"));
    ledQuiet->SetState(false);
    ledQuiet->setEnabled(false);
    ledActive = MakeLed(this, QStringLiteral("ledActive"));
    ledActive->SetState(true);
    ledActive->setEnabled(false);
    auto *legend = new QHBoxLayout;
    const std::pair<TmButton *, int> keys[] = {{ledQuiet, kLanTextQuiet}, {ledActive, TextNr::kAlarm}};
    for (const auto &[led, text] : keys) {
        auto *label = new QLabel(taal.TaalTekst(text), this);
        led->setAccessibleName(taal.TaalTekst(text));
        legend->addWidget(led);
        legend->addWidget(label);
        legend->addSpacing(12);
    }
    legend->addStretch();

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    sbExit = new tTVXButton(this);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    sbExit->SetStrLabel(taal.TaalTekst(TextNr::kExit));
    sbExit->setAccessibleName(taal.TaalTekst(TextNr::kExit));
    sbExit->setMinimumSize(90, 30);
    sbExit->setFocusPolicy(Qt::TabFocus); // a flat button, but the keyboard reaches it too
    sbExit->SetDisabledforecolor(kDisabledText);
    connect(sbExit, &QToolButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(lblLocOms, dbluLocOms);
    form->addRow(QString(), dbeNaam);
    auto *leds = new QHBoxLayout;
    leds->setSpacing(0);
    leds->addWidget(pnlLeds);
    // The LEDs begin half a row down their panel; the grid starts as low, so each LED stands level
    // with its input's row.
    auto *grid = new QVBoxLayout;
    grid->setSpacing(0);
    grid->addSpacing(kLedPitch / 2);
    grid->addWidget(strgAlarms, 1);
    leds->addLayout(grid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(sbExit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblModStat);
    layout->addLayout(leds, 1);
    layout->addLayout(legend);
    layout->addLayout(bottom);
    connect(dbluLocOms, &QComboBox::activated, this, &TfrmLan::dbluLocOmsClick);
}

void TfrmLan::FillLocations()
{
    dbluLocOms->clear();
    FormGuard::Run(m_dm, this, [&] {
        for (const NudamStatus::TLocation &location : NudamStatus::Locations(m_dm.Database()))
            dbluLocOms->addItem(location.naam, location.code);
    });
}

void TfrmLan::FormShow()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kLanTextCaption));
    FillLocations();
    // The first location of the chooser is the one shown first.
    m_location = dbluLocOms->count() > 0 ? dbluLocOms->itemData(0).toInt() : -1;
    dbluLocOms->setCurrentIndex(dbluLocOms->findData(m_location));
    ShowModule();
    tmrRefresh->start();
}

void TfrmLan::dbluLocOmsClick(int index)
{
    if (index < 0)
        return;
    const int chosen = dbluLocOms->itemData(index).toInt();
    lblStatus->clear();
    lblStatus->show();
    const bool there = FormGuard::Run(m_dm, this, [&] {
        // A location another program deleted since the chooser was filled is said, not shown.
        if (!NudamStatus::LocationName(m_dm.Database(), chosen))
            throw ERowGone(Tbl::Lokatie::Table.FileName());
    });
    if (!there) {
        // What is there now: the chooser as the table holds it, and no location's inputs.
        FillLocations();
        m_location = -1;
        dbluLocOms->setCurrentIndex(-1);
        tmrRefresh->stop();
        ShowModule();
        return;
    }
    m_location = chosen;
    ShowModule();
    tmrRefresh->start();
}

void TfrmLan::ShowModule()
{
    // A smaller model before this one left fewer rows; an item set beyond the last row would be
    // refused by the table and never freed.
    strgAlarms->setRowCount(kGridRows);
    for (int row = 0; row < kGridRows; ++row)
        strgAlarms->setItem(row, 0, new QTableWidgetItem);
    dbeNaam->setText(dbluLocOms->currentText());
    m_inputs = 0;
    FormGuard::Run(m_dm, this, [&] {
        const std::optional<NudamStatus::TModule> module = NudamStatus::FindModule(m_dm.Database(), m_location);
        if (module) {
            if (const std::optional<NudamStatus::TLayout> layout = NudamStatus::LayoutFor(module->model)) {
                m_inputs = layout->inputs;
                strgAlarms->setRowCount(layout->gridRows);
                // Every row shows without scrolling, so each description stays beside its LED.
                strgAlarms->setMinimumHeight(
                    std::max(layout->gridHeight, layout->gridRows * kLedPitch + 2 * strgAlarms->frameWidth()));
                pnlLeds->setMinimumHeight(layout->panelHeight);
                const QStringList texts = NudamStatus::Descriptions(m_dm.Database(), m_location, m_inputs);
                for (int n = 0; n < m_inputs; ++n)
                    strgAlarms->setItem(n, 0, new QTableWidgetItem(texts.value(n)));
            } else {
                // A model without a layout shows nothing, not even the status line.
                lblStatus->hide();
            }
        }
    });
    for (int i = 1; i <= NudamStatus::kLeds; ++i) {
        Led(i)->setVisible(i <= m_inputs);
        Led(i)->setAccessibleName(i <= m_inputs ? LedName(i) : QString());
    }
}

// A screen reader names every light, also that of an input without an alarm: its number, then the
// alarm beside it.
QString TfrmLan::LedName(int input) const
{
    const QTableWidgetItem *item = strgAlarms->item(input - 1, 0);
    const QString alarm = item ? item->text() : QString();
    const QString name = m_dm.Taal().TaalTekst(kLanTextInput) + QLatin1Char(' ') + QString::number(input);
    return alarm.isEmpty() ? name : name + QStringLiteral(": ") + alarm;
}

void TfrmLan::RefreshTimer()
{
    // Still while a failure is told, so one failure is said once and not at every tick behind it.
    tmrRefresh->stop();
    std::optional<NudamStatus::TModule> module;
    if (!FormGuard::Run(m_dm, this, [&] { module = NudamStatus::FindModule(m_dm.Database(), m_location); })) {
        tmrRefresh->start(); // KuvLocal may have held the table this moment; the next tick reads it again
        return;
    }
    // Without a module every light goes out and the refresh stops until a location is chosen.
    for (int i = 1; i <= NudamStatus::kLeds; ++i)
        Led(i)->SetState(NudamStatus::LedOn(module ? module->ldd : 0, i));
    if (!module) {
        lblStatus->setText(m_dm.Taal().TaalTekst(kLanTextNoModule));
        return;
    }
    tmrRefresh->start();
}

void TfrmLan::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        tmrRefresh->stop();
    }
    QDialog::done(result);
}

bool TfrmLan::CloseForIdleLogout()
{
    reject();
    return true;
}
