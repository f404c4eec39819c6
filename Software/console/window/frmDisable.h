#pragma once
// Switching one alarm definition off for some minutes and on again: the dialog the status list and
// the floor plans open for one alarm. The table work (the alarm row, the stop of the engine's running
// call-out of that alarm) is TDisableEdits'.

#include "ConsoleViews.h"
#include "DisableEdits.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QColor>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;
class TdmKuv;

// What the dialog and the locations form's panel share of the disabling's display; the steps
// themselves are TDisableEdits'.
namespace AlarmDisabling {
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
