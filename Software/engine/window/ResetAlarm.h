#pragma once
// The small dialog of the engine window's reset: reset the current alarm or all alarms.

#include <QDialog>

class QPushButton;
class QRadioButton;
class QGroupBox;

class TfrmResetAlarm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResetCurrent = 1;
    static constexpr int ResetAll = 2;
    static constexpr int Cancelled = -1;

    explicit TfrmResetAlarm(QWidget *parent = nullptr);

    // Shown modally through the Dialogs service: ResetCurrent, ResetAll or Cancelled.
    int ShowModal();

    void FormCreate();
    void btnOkClick();
    void btnCancelClick();
    // The selected item of rdgrpSelectReset: 0 the current alarm, 1 all alarms.
    int SelectedItem() const;
    void SelectItem(int item);

    QGroupBox *rdgrpSelectReset = nullptr;
    QRadioButton *rbCurrent = nullptr;
    QRadioButton *rbAll = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
