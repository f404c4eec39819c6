/*
 * Runs the dialog that switches one alarm's handling off for some minutes and back on. Run checks
 * the operator's right, then runs the dialog modally. The constructor builds the panel, shows the
 * target and starts a timer that ticks every kTickMs. Each operator write goes through Step, which
 * stops the timer, writes through TDisableEdits inside FormGuard, and shows either the written row
 * or a fresh read (ShowNow). Each tick ends an expired disabling and reads the alarm again. Once
 * the alarm or its location is gone, Close drops m_alarm, stops the timer and rejects the dialog,
 * after which Step and the tick do nothing.
 */
#include "frmDisable.h"

#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "OperatorAccounts.h"
#include "StatusPrompts.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FormFit.h"
#include "sysutils/SysUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kDisableTextMinutes = 711;
// Panel colours as the stored colour numbers give them (blue-green-red bytes).
const QColor kEnabledColour(0x2B, 0x20, 0x4E); // 5120043

using A = Tbl::Alarm;

} // namespace

void AlarmDisabling::Run(TdmKuv &dm, TStatusPrompts &prompts, const TDisableTarget &target, QWidget *parent,
                         QPointer<QDialog> &open)
{
    // Without the locations right no dialog opens and `open` is left untouched.
    if (!prompts.HasRight(OperatorRights::kLokaties))
        return;
    TfrmDisableAlarm form(dm, target, parent);
    // `open` points at the stack-local form only while Exec runs and is cleared before the form is
    // destroyed.
    open = &form;
    Dialogs::Instance().Exec(&form);
    open = nullptr;
}

// m_alarmSysNr is taken from the target once and stays the key for every later Find, even after
// Close has reset m_alarm.
TfrmDisableAlarm::TfrmDisableAlarm(TdmKuv &dm, const TDisableTarget &target, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_alarmSysNr(target.alarm.Int(A::AlarmSysNr))
{
    setObjectName(QStringLiteral("frmDisableAlarm"));
    // Build has to come before Show, because Show fills the widgets Build creates. The timer is
    // made and started last, so no tick reaches a half-built dialog.
    Build();
    Show(target);
    tmrDisable = new QTimer(this);
    tmrDisable->setObjectName(QStringLiteral("tmrDisable"));
    tmrDisable->setInterval(AlarmDisabling::kTickMs);
    connect(tmrDisable, &QTimer::timeout, this, &TfrmDisableAlarm::tmrDisableTimer);
    tmrDisable->start();
}

void TfrmDisableAlarm::Build()
{
    TTaal &taal = m_dm.Taal();
    setWindowTitle(taal.TaalTekst(TextNr::kDisableTemporarily));
    pnlDisable = new QWidget(this);
    pnlDisable->setObjectName(QStringLiteral("pnlDisable"));
    pnlDisable->setAutoFillBackground(true);
    lblLokatie = new QLabel(pnlDisable);
    lblLokatie->setObjectName(QStringLiteral("lblLokatie"));
    lblLokatie->setAccessibleName(taal.TaalTekst(TextNr::kAtLocation));
    lblAlarm = new QLabel(pnlDisable);
    lblAlarm->setObjectName(QStringLiteral("lblAlarm"));
    lblAlarm->setAccessibleName(taal.TaalTekst(TextNr::kAlarm));

    m_enabledPart = new QWidget(pnlDisable);
    dbeDisableMinutes = new QSpinBox(m_enabledPart);
    dbeDisableMinutes->setObjectName(QStringLiteral("dbeDisableMinutes"));
    dbeDisableMinutes->setRange(TDisableEdits::kMinMinutes, TDisableEdits::kMaxMinutes);
    dbeDisableMinutes->setAccessibleName(taal.TaalTekst(kDisableTextMinutes));
    // Each change of the spin box writes the new duration at once through Step. The lambda
    // captures by reference, which holds because Step runs it synchronously.
    connect(dbeDisableMinutes, &QSpinBox::valueChanged, this, [this](int minutes) {
        Step([&] { return TDisableEdits::SetMinutes(m_dm.Database(), *m_alarm, minutes); });
    });
    btnUitschakelen = new QPushButton(taal.TaalTekst(TextNr::kDisable), m_enabledPart);
    btnUitschakelen->setObjectName(QStringLiteral("btnUitschakelen"));
    connect(btnUitschakelen, &QPushButton::clicked, this, &TfrmDisableAlarm::btnUitschakelenClick);
    auto *enabledRow = new QHBoxLayout(m_enabledPart);
    enabledRow->addWidget(new QLabel(taal.TaalTekst(TextNr::kAlarmHandling), m_enabledPart));
    enabledRow->addWidget(dbeDisableMinutes);
    enabledRow->addWidget(new QLabel(taal.TaalTekst(kDisableTextMinutes), m_enabledPart));
    enabledRow->addWidget(btnUitschakelen);

    // This row and the enabled row are alternatives: ShowState makes exactly one of m_enabledPart
    // and m_disabledPart visible.
    m_disabledPart = new QWidget(pnlDisable);
    dbeUntil = new QLineEdit(m_disabledPart);
    dbeUntil->setObjectName(QStringLiteral("dbeUntil"));
    dbeUntil->setReadOnly(true);
    dbeUntil->setAccessibleName(taal.TaalTekst(TextNr::kDisabledUntil));
    // Wide enough for any date and time it shows.
    FitEditToText(dbeUntil, DateTimeToStr(QDateTime(QDate(2028, 12, 28), QTime(20, 58, 58))));
    btnHerstellen = new QPushButton(taal.TaalTekst(TextNr::kRestore), m_disabledPart);
    btnHerstellen->setObjectName(QStringLiteral("btnHerstellen"));
    connect(btnHerstellen, &QPushButton::clicked, this, &TfrmDisableAlarm::btnHerstellenClick);
    auto *disabledRow = new QHBoxLayout(m_disabledPart);
    disabledRow->addWidget(new QLabel(taal.TaalTekst(TextNr::kAlarmHandling), m_disabledPart));
    disabledRow->addWidget(new QLabel(taal.TaalTekst(TextNr::kDisabledUntil), m_disabledPart));
    disabledRow->addWidget(dbeUntil);
    disabledRow->addWidget(btnHerstellen);

    auto *form = new QFormLayout;
    form->addRow(taal.TaalTekst(TextNr::kAtLocation), lblLokatie);
    form->addRow(taal.TaalTekst(TextNr::kAlarm), lblAlarm);
    auto *panel = new QVBoxLayout(pnlDisable);
    panel->addLayout(form);
    panel->addWidget(m_enabledPart);
    panel->addWidget(m_disabledPart);
    auto *top = new QVBoxLayout(this);
    top->addWidget(pnlDisable);
    setTabOrder(dbeDisableMinutes, btnUitschakelen);
    setTabOrder(btnUitschakelen, btnHerstellen);
}

void TfrmDisableAlarm::Show(const TDisableTarget &target)
{
    m_alarm = target.alarm;
    lblLokatie->setText(target.location.Text(Tbl::Lokatie::Naam));
    ShowAlarm();
}

void TfrmDisableAlarm::ShowAlarm()
{
    // Needs m_alarm to hold a row; Show assigns one just before calling this.
    const TKeyedRow<A> &alarm = *m_alarm;
    lblAlarm->setText(alarm.Text(A::Omschrijving));
    {
        // What is shown is what is stored: not a change of the operator's to be written back.
        const QSignalBlocker quiet(dbeDisableMinutes);
        // The blocker also keeps Step from running during the constructor's Show, before
        // tmrDisable exists.
        dbeDisableMinutes->setValue(alarm.Int(A::DisableDuration));
    }
    const QVariant until = alarm.Value(A::DisableUntil);
    // A null DisableUntil leaves the field empty instead of formatting an invalid date-time.
    dbeUntil->setText(until.isNull() ? QString() : DateTimeToStr(until.toDateTime()));
    // Any nonzero DisableActive counts as disabled.
    ShowState(alarm.Int(A::DisableActive) != 0);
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

template <class Write>
void TfrmDisableAlarm::Step(Write &&write)
{
    // Once Close has dropped the alarm, a late click or value change writes nothing.
    if (!m_alarm)
        return;
    // No tick between the write and what it shows, nor during a message about it.
    tmrDisable->stop();
    // On success m_alarm becomes the row the write returned, and that row is shown. On failure the
    // alarm is read again as it is now.
    if (FormGuard::Run(m_dm, this, [&] { m_alarm = write(); }))
        ShowAlarm();
    else
        ShowNow();
    // The timer restarts only while an alarm is held, so a Close inside ShowNow leaves it stopped.
    if (m_alarm)
        tmrDisable->start();
}

void TfrmDisableAlarm::ShowNow()
{
    std::optional<TDisableTarget> now;
    // A read that fails too (told) leaves the dialog showing what it showed; the tick reads again.
    if (!FormGuard::Run(m_dm, this, [&] { now = TDisableEdits::Find(m_dm.Database(), m_alarmSysNr); }))
        return;
    if (now)
        Show(*now);
    else
        Close();
}

// Resetting m_alarm first makes Step and the tick return early from now on. Disabling the panel
// keeps further clicks off it while reject runs.
void TfrmDisableAlarm::Close()
{
    m_alarm.reset();
    tmrDisable->stop();
    pnlDisable->setEnabled(false);
    reject();
}

void TfrmDisableAlarm::btnUitschakelenClick()
{
    Step([this] { return TDisableEdits::Disable(m_dm, *m_alarm); });
}

void TfrmDisableAlarm::btnHerstellenClick()
{
    Step([this] { return TDisableEdits::Restore(m_dm, *m_alarm); });
}

void TfrmDisableAlarm::tmrDisableTimer()
{
    // Stopped during the work, so a slow database or a message box cannot let ticks pile up. It
    // restarts at the end unless the dialog closed.
    tmrDisable->stop();
    if (!m_alarm)
        return;
    std::optional<TDisableTarget> now;
    // An end that could not be stored (another program holds the database) is stored at a later tick;
    // the operator hears of it once.
    const bool ran = m_tick.Run(m_dm, this, [&] {
        TDisableEdits::EndWhenExpired(m_dm.Database(), *m_alarm);
        now = TDisableEdits::Find(m_dm.Database(), m_alarmSysNr);
    });
    // Only a tick that ran and found nothing means the row is gone. A failed tick also leaves
    // `now` empty, but it keeps the dialog open.
    if (ran && !now) {
        FormGuard::Tell(m_dm, this, m_dm.Taal().TaalTekst(TextNr::kRowGone),
                        QStringLiteral("alarm %1 or its location is gone").arg(m_alarmSysNr));
        Close();
        return;
    }
    // After a failed tick the display stays as it was until a later tick succeeds.
    if (now)
        Show(*now);
    tmrDisable->start();
}
