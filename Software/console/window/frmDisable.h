#pragma once
// Switching one alarm definition off for some minutes and on again: the dialog the status list and
// the floor plans open for one alarm. The dialog keeps that alarm by its key: every step writes that
// alarm alone, and only while it holds what the dialog shows; when another program deleted the alarm
// or its location the dialog says so and closes. The table work (the alarm row, the stop of the
// engine's running call-out of that alarm) is TDisableEdits'.

#include "DisableEdits.h"
#include "TickGuard.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class TdmKuv;
class TStatusPrompts;

// What the dialog and the locations form's panel share of the disabling's display; the steps
// themselves are TDisableEdits'.
namespace AlarmDisabling {
// Both disabling panels look for expired disablings this often, and turn this colour while disabled
// (the stored colour number 255).
constexpr int kTickMs = 1000;
inline const QColor kDisabledColour{0xFF, 0, 0};

// Opens the dialog on the alarm the operator chose, once the operator has the right to change
// locations (disabling stops a running call-out; a login may be asked). `open` looks at the dialog
// while it runs, for the idle logout.
void Run(TdmKuv &dm, TStatusPrompts &prompts, const TDisableTarget &target, QWidget *parent, QPointer<QDialog> &open);
} // namespace AlarmDisabling

class TfrmDisableAlarm : public QDialog {
    Q_OBJECT
public:
    // Shows the alarm and its location as read by their keys.
    TfrmDisableAlarm(TdmKuv &dm, const TDisableTarget &target, QWidget *parent = nullptr);

    void btnUitschakelenClick();
    void btnHerstellenClick();
    void tmrDisableTimer();
    bool ShowsDisabled() const { return m_showsDisabled; }
    // The alarm as the dialog last read or wrote it; nothing once it or its location is gone.
    const std::optional<TKeyedRow<Tbl::Alarm>> &Alarm() const { return m_alarm; }

    QLabel *lblLokatie = nullptr;
    QLabel *lblAlarm = nullptr;
    QWidget *pnlDisable = nullptr;
    QSpinBox *dbeDisableMinutes = nullptr;
    QPushButton *btnUitschakelen = nullptr;
    QLineEdit *dbeUntil = nullptr;
    QPushButton *btnHerstellen = nullptr;
    QTimer *tmrDisable = nullptr;

private:
    void Build();
    void Show(const TDisableTarget &target);
    void ShowAlarm();
    void ShowState(bool disabled);
    // A write of the shown alarm; the row as written is shown, or the alarm as it is now when the
    // write was refused.
    template <class Write>
    void Step(Write &&write);
    // The alarm and its location as they are now; the dialog closes when either is gone.
    void ShowNow();
    void Close();

    TdmKuv &m_dm;
    const int m_alarmSysNr;
    std::optional<TKeyedRow<Tbl::Alarm>> m_alarm;
    TTickGuard m_tick;
    QWidget *m_enabledPart = nullptr;
    QWidget *m_disabledPart = nullptr;
    bool m_showsDisabled = false;
};
