#pragma once
// The local interfaces (Local.db) and their switchable outputs (Outputs.DB): an interface is one
// field interface program known by its number, an output one contact of it known by its address.
// For an output switched within weekly hours the form edits a grid of seven days by 24 hours in
// which the output may be on. The engine serves the outputs to their interface program.
//
// The form shows rows it read, kept by their keys (an interface by its number, an output by its
// interface, address and settings), and writes only those: a row that another program deleted or
// changed meanwhile is refused and told, and the form shows what is there now. A new interface or
// output is kept in the form as values and stored only when whole (the interface with its name, the
// output with its address); a close (Escape, the close box) lets such a half-made one go, so
// nothing half made is ever stored and the form can always be left.
#include "IdleClosable.h"
#include "OutputEdits.h"

#include <QDialog>

#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TRadioGroup;
class TdmKuv;
class tTVXButton;

class TfrmInstOutputs : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmInstOutputs(TdmKuv &dm, QWidget *parent = nullptr);
    ~TfrmInstOutputs() override;

    void FormShow();
    void FormActivate();
    void FormDeactivate();
    // The close: a new interface or output that is not whole is let go; the checks of the edits the
    // operator changed run and what passes is stored. False refuses the close; a refused edit then
    // shows the stored value again, so the next close goes through.
    bool FormClose();

    void lucLokatieChange(int index);
    void btNieuwClick();
    void btVerwijderClick();
    void btANieuwClick();
    void btAVerwijderClick();
    void dbeLocalIDExit();
    void dbeLocalNameExit();
    void dbeOutputAddressExit();
    void dbeOutputDescriptionExit();
    // Choosing row `row` of an output list.
    void llbOutputAddressClick(int row);
    void llbOutputDescriptionClick(int row);
    void rgTypeClick();
    // The save step: the current output and interface as the edits show them, each written only
    // when the operator changed it; a failure is told and the form shows what is stored.
    void updateTabel();

    // The week grid's clicks: day 1..7 (Monday first), hour 1..24 (the hour from hour - 1).
    void CellClick(int day, int hour);
    void DayClick(int day);
    void HourClick(int hour);
    void AllClick();

    bool CloseForIdleLogout() override;
    bool Busy() const { return m_busy; }
    const TWeekHours &Grid() const { return m_grid; }
    QToolButton *Cell(int day, int hour) const { return m_cells.at(size_t((day - 1) * WeekGrid::kHours + hour - 1)); }
    QToolButton *DayButton(int day) const { return m_dayButtons.at(size_t(day - 1)); }
    QToolButton *HourButton(int hour) const { return m_hourButtons.at(size_t(hour - 1)); }

    QComboBox *lucLokatie = nullptr;
    QLineEdit *dbeLocalID = nullptr;
    QLineEdit *dbeLocalName = nullptr;
    QLineEdit *dbeLocalAddress = nullptr;
    QLineEdit *dbeLocalCity = nullptr;
    QPlainTextEdit *dbeLocalMemo = nullptr;
    QPushButton *btNieuw = nullptr;
    QPushButton *btVerwijder = nullptr;
    QListWidget *llbOutputAddress = nullptr;
    QListWidget *llbOutputDescription = nullptr;
    QLineEdit *dbeOutputAddress = nullptr;
    QLineEdit *dbeOutputDescription = nullptr;
    TRadioGroup *rgType = nullptr;
    QWidget *pPulseDelay = nullptr;
    QSpinBox *dbePulseDelay = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr;
    QPushButton *btANieuw = nullptr;
    tTVXButton *tTVXButton1 = nullptr;
    QPushButton *btAVerwijder = nullptr;
    QWidget *pSchedualMain = nullptr;
    QToolButton *pTDALL = nullptr;

    static constexpr int kCellSize = 20;

    // Every way of closing (the close box, Escape, a button) passes the close check first.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Build();
    QWidget *BuildInterfacePart();
    QWidget *BuildOutputPart();
    QWidget *BuildGrid();
    void SetCaptions();
    void Say(int text);
    bool Ask(const QString &text);
    // Runs a handler's step in the form's guard; a failure is told and the form shows what is there
    // now. True when the step ran through.
    template <class Step>
    bool Guarded(Step &&step);
    void Reload();

    // The interfaces.
    bool HasInterface() const { return m_interface.has_value(); }
    bool NewInterfacePending() const { return m_newLocalId.has_value(); }
    int CurrentLocalId() const;
    void LoadInterfaces(int localId, const QString &chooseAddress = {}, bool chooseNew = false);
    void FillChooser();
    void ChooserCloseUp();
    void ShowInterface();
    TInterfaceEdit EditedInterface() const;
    // The checks of the number and the name; false when one refused.
    bool CheckLocalId();
    bool CheckLocalName();
    void SaveInterface();

    // The outputs of the shown interface.
    void LoadOutputs(const QString &chooseAddress, bool chooseNew);
    void FillOutputLists();
    bool HasOutputs() const { return m_outputRow >= 0; }
    bool NewOutputChosen() const;
    // The stored output that is chosen; null for none or for a new one.
    const TOutputsRow *ChosenOutput() const;
    // The chosen output as the edits show it (its stored address kept).
    TOutputsRow EditedOutput() const;
    void GoToOutput(int row);
    void ShowOutput();
    // A new output leaves the screen only with its address: the address check runs first.
    bool AddressMissing();
    bool CheckAddress();
    bool CheckDescription();
    void SaveOutput();
    void WriteGrid();
    void PaintGrid();
    void TypeRule();
    void EnableOutputControls(bool on);
    void InterfaceChange();

    TdmKuv &m_dm;
    std::vector<TKeyedRow<Tbl::Local>> m_interfaces;
    std::optional<TKeyedRow<Tbl::Local>> m_interface; // the stored interface shown
    std::optional<int> m_newLocalId; // a new interface being entered, not yet stored
    std::vector<TOutputsRow> m_outputs; // the shown interface's stored outputs, as read
    std::optional<TOutputsRow> m_newOutput; // a new output being entered, not yet stored; listed last
    TWeekHours m_grid{};
    std::array<QToolButton *, WeekGrid::kDays * WeekGrid::kHours> m_cells{};
    std::array<QToolButton *, WeekGrid::kDays> m_dayButtons{};
    std::array<QToolButton *, WeekGrid::kHours> m_hourButtons{};
    bool m_busy = false;
    bool m_closing = false;
    bool m_showing = false;
    bool m_filling = false;
    int m_outputRow = -1; // the chosen line of the output lists
};
