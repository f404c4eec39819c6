#pragma once
// The duty roster: a chart of the service groups with their members in call order and, per member,
// a bar for each duty line of each date. The operator picks a range of days and servicemen, then
// assigns a day schedule, copies the range forward, marks servicemen sick, or asks for the first
// day a group leaves uncovered.

#include "DaySchedules.h"
#include "IdleClosable.h"
#include "RosterColours.h"
#include "RosterSearch.h"
#include "gantt/TGanttChart.h"

#include <QDate>
#include <QDialog>
#include <QMap>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QDateEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TdmKuv;
class TfrmNDagInd;

class TfrmDienst : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    explicit TfrmDienst(TdmKuv &dm, QWidget *parent = nullptr);

    bool CloseForIdleLogout() override;

    // Builds the chart for everybody, or only the rows of one serviceman.
    void BuildChart(int onlyServiceman = 0);
    // The selected days, whole dates.
    void SetRange(QDate first, QDate last);
    QDate RangeFirst() const { return m_first; }
    QDate RangeLast() const { return m_last; }
    // The servicemen of the selected rows, each once.
    QList<int> SelectedServicemen() const;
    void SelectServiceman(int serviceman, bool selected = true);
    void ClearSelection() { phGantX1->ClearSelection(); }

    void pmGantClick(int schedule);
    void pmGantClickZiek();
    void btnCopyClick();
    // The first uncovered day of a group from the range's first day; the picker moves there.
    std::optional<QDate> ZoekLegePlek(int group);
    void cmbZoomCloseUp(int index);
    void dtmpDatumChange(QDate date);
    // Opens the day schedules and redraws the roster when they close.
    void btnEditClick();
    // The printed roster by date, group and place, in the modal preview.
    void btnPrintClick();
    // Entries older than four weeks, when the oldest lies more than 60 days back: asks, then
    // deletes those before the first day kept. Returns how many went.
    int OfferPurge();
    const TRosterColours &Colours() const { return m_colours; }

    TGanttChart *phGantX1 = nullptr;
    QDateEdit *dtmpDatum = nullptr;
    QComboBox *cmbZoom = nullptr;
    QSpinBox *medCopy = nullptr, *medDays = nullptr;
    QPushButton *btnCopy = nullptr, *btnEdit = nullptr, *btnExit = nullptr, *btnPrint = nullptr;
    QMenu *pmGant = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

private:
    void BuildControls();
    void LoadColours();
    void LoadSchedules();
    void RebuildScheduleMenu();
    TGanttNodeId GroupNode(int group, const QString &name);
    TGanttNodeId MemberNode(TGanttNodeId groupNode, int group, int serviceman, const QString &name);
    void AddBars(TGanttNodeId node, int serviceman, int kind);
    int ScheduleOn(int serviceman, QDate day);
    std::optional<TDutyLines> LinesOn(int serviceman, QDate day);
    void OnMouseUp(const TGanttHit &hit, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void OnRightClickTree(TGanttNodeId node);
    // The serviceman rows a row stands for: itself, or a group's members.
    QList<TGanttNodeId> RowMembers(TGanttNodeId node) const;
    // Selects the rows a row stands for (alone: nothing else stays selected); group rows never stay
    // selected.
    void SelectRowMembers(TGanttNodeId node, bool alone);
    // Checks the schedule under the mouse (the first when there is none) and the sick item.
    void CheckScheduleMenu(int schedule, bool serviceman, bool sick);
    // Shows a day in the picker without it counting as the operator's pick.
    void ShowPickerDate(QDate date);
    void PaintRange(QPainter *painter, const QRect &rect);
    QString Text(int number) const;
    // Runs a step of the form in the one guard; when it fails (told to the operator) the chart is
    // read again as the tables are now. True when the step ran through.
    bool Guarded(const std::function<void()> &step);
    void Reload();

    TdmKuv &m_dm;
    QDate m_first, m_last;
    int m_searchGroup = 0;
    TRosterColours m_colours;
    QPointer<TfrmNDagInd> m_dagInd; // the day schedules while they are open
    std::map<int, std::pair<QString, TDutyLines>> m_schedules; // by number, with a name
    std::map<int, TScheduleRow> m_scheduleRows; // as read, so that the one offered is the one given
    QMap<int, bool> m_sick;
    bool m_printing = false;
    bool m_reloading = false;
};
