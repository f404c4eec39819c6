#pragma once
// Switching one alarm definition off for some minutes and on again: the dialog the status list and
// the floor plans open for one alarm, and the stop of the engine's running call-out of that alarm.
// The disabling lives in the alarm row (DisableDuration, DisableActive, DisableUntil); the engine
// ignores the alarm's reports until DisableUntil has passed.

#include "ConsoleViews.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class TdmKuv;

// Stops the engine's call-out of the alarm (location, alarm) in its tables: the alarm's call rows
// go to the stop state and their line jobs belong to no alarm any more. Needs no form.
void StopAlarmCallOut(TdmKuv &dm, int lokatiecode, int alarmcode);

// The disable and restore steps on the current row of an alarm view, shared by the dialog and
// the locations form's panel. Each logs the operator's event.
namespace AlarmDisabling {
// Stores the end of the disabling (now plus the row's minutes), stops the call-out; the end time.
// Both take the console's alarm views, with or without their calculated fields.
template <class AlarmView>
QDateTime Disable(TdmKuv &dm, AlarmView &alarm);
template <class AlarmView>
void Restore(TdmKuv &dm, AlarmView &alarm);
// Ends a disabling whose end time has passed; true when the row is (now) enabled.
template <class AlarmView>
bool EndWhenExpired(AlarmView &alarm);
constexpr int kMinMinutes = 1;
constexpr int kMaxMinutes = 999;
constexpr int kStopCallOut = 255;
// Both disabling panels look for expired disablings this often, and turn this colour while disabled
// (the stored colour number 255).
constexpr int kTickMs = 1000;
inline const QColor kDisabledColour{0xFF, 0, 0};
} // namespace AlarmDisabling

class TfrmDisableAlarm : public QDialog {
    Q_OBJECT
public:
    // Works on the current rows of the data module's tblAlarmDisable and tblLokatieDisable, which
    // the caller has positioned on the alarm and its location.
    TfrmDisableAlarm(TdmKuv &dm, QWidget *parent = nullptr);

    void btnUitschakelenClick();
    void btnHerstellenClick();
    void tmrDisableTimer();
    bool ShowsDisabled() const { return m_showsDisabled; }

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
    void ShowState(bool disabled);
    void ShowUntil();

    TdmKuv &m_dm;
    TTableOf<Tbl::Alarm> &m_alarm;
    QWidget *m_enabledPart = nullptr;
    QWidget *m_disabledPart = nullptr;
    bool m_showsDisabled = false;
};
