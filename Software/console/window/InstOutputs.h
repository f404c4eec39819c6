#pragma once
// The local interfaces (Local.db) and their switchable outputs (Outputs.DB): an interface is one
// field interface program known by its number, an output one contact of it known by its address.
// For an output switched within weekly hours the form edits a grid of seven days by 24 hours in
// which the output may be on. The engine serves the outputs to their interface program.
#include "IdleClosable.h"
#include "OutputEdits.h"

#include <QDialog>

#include <array>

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
    // The close check of the field that had the focus; false refuses the close.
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
    // The save step: the current output and interface as the edits show them; its errors are
    // logged and otherwise ignored.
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
    void LogError(const QString &what, const EDBEngineError &e);

    // The interface rows.
    bool HasInterface();
    int CurrentLocalId();
    void FillChooser();
    void ChooserCloseUp();
    void GoToInterface(int localId);
    void ShowInterface();
    // The outputs of the current interface.
    void FilterOutputs();
    bool HasOutputs();
    void FillOutputLists();
    void GoToOutput(int row);
    int CurrentOutputRow();
    bool AddressMissing();
    void ShowOutput();
    void LoadGrid();
    void PaintGrid();
    void WriteGrid();
    void TypeRule();
    void EnableOutputControls(bool on);
    void InterfaceChange();

    TdmKuv &m_dm;
    TTableOf<Tbl::Local> &m_local;
    TTableOf<Tbl::Outputs> &m_outputs;
    TWeekHours m_grid{};
    std::array<QToolButton *, WeekGrid::kDays * WeekGrid::kHours> m_cells{};
    std::array<QToolButton *, WeekGrid::kDays> m_dayButtons{};
    std::array<QToolButton *, WeekGrid::kHours> m_hourButtons{};
    bool m_busy = false;
    bool m_closing = false;
    bool m_active = false;
    bool m_showing = false;
    bool m_filling = false;
    int m_outputRow = -1; // the row of the outputs view the cursor stands on, as the lists count
};
