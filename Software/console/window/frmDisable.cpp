#include "frmDisable.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "dialogs/FormFit.h"
#include "sysutils/SysUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kDisableTextLocation = 638;
constexpr int kDisableTextAlarm = 141;
constexpr int kDisableTextAlarming = 710;
constexpr int kDisableTextMinutes = 711;
constexpr int kDisableTextDisable = 708;
constexpr int kDisableTextCaption = 709;
constexpr int kDisableTextUntil = 712;
constexpr int kDisableTextRestore = 713;
// Panel colours as the stored colour numbers give them (blue-green-red bytes).
const QColor kEnabledColour(0x2B, 0x20, 0x4E); // 5120043

} // namespace

TfrmDisableAlarm::TfrmDisableAlarm(TdmKuv &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_alarm(*dm.tblAlarmDisable)
{
    setObjectName(QStringLiteral("frmDisableAlarm"));
    Build();
    ShowState(m_alarm.fieldByName(Tbl::Alarm::DisableActive).asInteger() != 0);
    tmrDisable = new QTimer(this);
    tmrDisable->setObjectName(QStringLiteral("tmrDisable"));
    tmrDisable->setInterval(AlarmDisabling::kTickMs);
    connect(tmrDisable, &QTimer::timeout, this, &TfrmDisableAlarm::tmrDisableTimer);
    tmrDisable->start();
}

void TfrmDisableAlarm::Build()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(kDisableTextCaption));
    pnlDisable = new QWidget(this);
    pnlDisable->setObjectName(QStringLiteral("pnlDisable"));
    pnlDisable->setAutoFillBackground(true);
    lblLokatie = new QLabel(m_dm.tblLokatieDisable->fieldByName(Tbl::Lokatie::Naam).asString(), pnlDisable);
    lblLokatie->setObjectName(QStringLiteral("lblLokatie"));
    lblLokatie->setAccessibleName(taal.TaalTekst(kDisableTextLocation));
    lblAlarm = new QLabel(m_alarm.fieldByName(Tbl::Alarm::Omschrijving).asString(), pnlDisable);
    lblAlarm->setObjectName(QStringLiteral("lblAlarm"));
    lblAlarm->setAccessibleName(taal.TaalTekst(kDisableTextAlarm));

    m_enabledPart = new QWidget(pnlDisable);
    dbeDisableMinutes = new QSpinBox(m_enabledPart);
    dbeDisableMinutes->setObjectName(QStringLiteral("dbeDisableMinutes"));
    dbeDisableMinutes->setRange(TDisableEdits::kMinMinutes, TDisableEdits::kMaxMinutes);
    dbeDisableMinutes->setValue(m_alarm.fieldByName(Tbl::Alarm::DisableDuration).asInteger());
    dbeDisableMinutes->setAccessibleName(taal.TaalTekst(kDisableTextMinutes));
    connect(dbeDisableMinutes, &QSpinBox::valueChanged, this,
            [this](int minutes) { TDisableEdits::SetMinutes(m_alarm, minutes); });
    btnUitschakelen = new QPushButton(taal.TaalTekst(kDisableTextDisable), m_enabledPart);
    btnUitschakelen->setObjectName(QStringLiteral("btnUitschakelen"));
    connect(btnUitschakelen, &QPushButton::clicked, this, &TfrmDisableAlarm::btnUitschakelenClick);
    auto *enabledRow = new QHBoxLayout(m_enabledPart);
    enabledRow->addWidget(new QLabel(taal.TaalTekst(kDisableTextAlarming), m_enabledPart));
    enabledRow->addWidget(dbeDisableMinutes);
    enabledRow->addWidget(new QLabel(taal.TaalTekst(kDisableTextMinutes), m_enabledPart));
    enabledRow->addWidget(btnUitschakelen);

    m_disabledPart = new QWidget(pnlDisable);
    dbeUntil = new QLineEdit(m_disabledPart);
    dbeUntil->setObjectName(QStringLiteral("dbeUntil"));
    dbeUntil->setReadOnly(true);
    dbeUntil->setAccessibleName(taal.TaalTekst(kDisableTextUntil));
    // Wide enough for any date and time it shows.
    FitEditToText(dbeUntil, DateTimeToStr(QDateTime(QDate(2028, 12, 28), QTime(20, 58, 58))));
    btnHerstellen = new QPushButton(taal.TaalTekst(kDisableTextRestore), m_disabledPart);
    btnHerstellen->setObjectName(QStringLiteral("btnHerstellen"));
    connect(btnHerstellen, &QPushButton::clicked, this, &TfrmDisableAlarm::btnHerstellenClick);
    auto *disabledRow = new QHBoxLayout(m_disabledPart);
    disabledRow->addWidget(new QLabel(taal.TaalTekst(kDisableTextAlarming), m_disabledPart));
    disabledRow->addWidget(new QLabel(taal.TaalTekst(kDisableTextUntil), m_disabledPart));
    disabledRow->addWidget(dbeUntil);
    disabledRow->addWidget(btnHerstellen);

    auto *form = new QFormLayout;
    form->addRow(taal.TaalTekst(kDisableTextLocation), lblLokatie);
    form->addRow(taal.TaalTekst(kDisableTextAlarm), lblAlarm);
    auto *panel = new QVBoxLayout(pnlDisable);
    panel->addLayout(form);
    panel->addWidget(m_enabledPart);
    panel->addWidget(m_disabledPart);
    auto *top = new QVBoxLayout(this);
    top->addWidget(pnlDisable);
    setTabOrder(dbeDisableMinutes, btnUitschakelen);
    setTabOrder(btnUitschakelen, btnHerstellen);
    ShowUntil();
}

void TfrmDisableAlarm::ShowUntil()
{
    dbeUntil->setText(m_alarm.fieldByName(Tbl::Alarm::DisableUntil).isNull()
                          ? QString()
                          : DateTimeToStr(m_alarm.fieldByName(Tbl::Alarm::DisableUntil).asDateTime()));
}

void TfrmDisableAlarm::ShowState(bool disabled)
{
    m_showsDisabled = disabled;
    m_enabledPart->setVisible(!disabled);
    m_disabledPart->setVisible(disabled);
    QPalette palette = pnlDisable->palette();
    const QColor panel = disabled ? AlarmDisabling::kDisabledColour : kEnabledColour;
    palette.setColor(QPalette::Window, panel);
    // The panel's texts read on its colour, whichever of the two it has.
    palette.setColor(QPalette::WindowText, ReadableTextOn(panel));
    pnlDisable->setPalette(palette);
    (disabled ? btnHerstellen : btnUitschakelen)->setDefault(true);
}

void TfrmDisableAlarm::btnUitschakelenClick()
{
    TDisableEdits::Disable(m_dm, m_alarm);
    ShowUntil();
    ShowState(true);
}

void TfrmDisableAlarm::btnHerstellenClick()
{
    TDisableEdits::Restore(m_dm, m_alarm);
    ShowUntil();
    ShowState(false);
}

void TfrmDisableAlarm::tmrDisableTimer()
{
    const bool enabled = TDisableEdits::EndWhenExpired(m_alarm);
    ShowUntil();
    // A disabling stored elsewhere while the enabled state shows is left to the next opening.
    if (enabled && m_showsDisabled)
        ShowState(false);
}
