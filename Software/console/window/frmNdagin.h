#pragma once
// The day schedules: named patterns of at most two duty lines for one day, each with a start, a
// stop and an active flag; the duty roster gives one of them to a serviceman for each date. Every
// schedule is a row of a chart over this day and the next. Schedule 1 means no duty: it is listed
// but cannot be changed or deleted.

#include "DaySchedules.h"
#include "IdleClosable.h"
#include "RosterColours.h"
#include "RosterSearch.h"
#include "gantt/TGanttChart.h"

#include <QDate>
#include <QDialog>
#include <QEvent>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTimer;
class TAlignEdit;
class TdmKuv;

class TfrmNDagInd : public QDialog, public TIdleClosable {
    Q_OBJECT
public:
    TfrmNDagInd(TdmKuv &dm, const TRosterColours &colours, QWidget *parent = nullptr);
    ~TfrmNDagInd() override;

    static constexpr int kNoDuty = TDaySchedules::kNoDuty;
    // The form's own message: the duplicate name warning, shown once the exit check has returned.
    static constexpr QEvent::Type kDuplicateMessage = QEvent::User;

    void FormShow();
    void FormActivate();
    // Runs the exit check of the control that has the focus; false when the form must stay open.
    bool FormClose();
    void btnNieuwClick();
    void btnVerwijderClick();
    void SaveChanges();
    void General_Enter() { m_editing = true; }
    void General_Exit() { m_editing = false; }
    void Change1e() { ChangeLine(chkb1eLijn); }
    void Change2e() { ChangeLine(chkb2eLijn); }
    void UserInput1e() { UserInput(chkb1eLijn); }
    void UserInput2e() { UserInput(chkb2eLijn); }
    void edNameExit();
    void phGantX1SelectionChangedTree();
    void phGantX1MouseUp(const TGanttHit &hit, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void phGantX1GantAreaDrawBackground(QPainter *painter, const QRect &rect);
    void Timer1Timer();
    bool CloseForIdleLogout() override;

    int Selected() const { return m_selected; }
    int Shown() const { return m_shown; }
    bool Editing() const { return m_editing; }
    bool MayClose() const { return m_mayClose; }
    // The first day of the chart: the bars of a schedule start on it.
    QDate Day0() const { return m_day0; }
    // Selects the schedule's row in the chart and shows it (as a click on the row does).
    void SelectSchedule(int number);

    TGanttChart *phGantX1 = nullptr;
    TAlignEdit *edName = nullptr;
    QPushButton *btnNieuw = nullptr;
    QPushButton *btnVerwijder = nullptr;
    QCheckBox *chkb1eLijn = nullptr;
    QCheckBox *chkb2eLijn = nullptr;
    QTimeEdit *dtp1eStart = nullptr, *dtp1eStop = nullptr, *dtp2eStart = nullptr, *dtp2eStop = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void Build();
    QWidget *BuildLineBox(QCheckBox *&box, QTimeEdit *&start, QTimeEdit *&stop, int title, const char *boxName,
                          const char *startName, const char *stopName);
    QWidget *BuildLabels();
    void BuildChart();
    void AddBar(TGanttNodeId node, int number, const TDutyShift &shift, int layer, const QColor &colour,
                const char *line);
    void Show(int number);
    void Store();
    void ExitCheck(QWidget *control);
    void ChangeLine(QCheckBox *box);
    void UserInput(QCheckBox *box);
    // Stores the times typed since the last store, if any.
    void CommitTimes();
    void ShowDuplicateWarning();
    TGanttNodeId NodeOf(int number) const;
    bool SelectNode(int number);
    QString Text(int number) const;
    // Runs a step of the form in the one guard; when it fails (told to the operator) the form shows
    // the schedules as they are now. True when the step ran through.
    bool Guarded(const std::function<void()> &step);
    // The chart read again, and the schedule on show by its key: one another program deleted is
    // shown no more, never a neighbour in its place.
    void Reload();

    TdmKuv &m_dm;
    std::optional<TScheduleRow> m_row; // the schedule on show as read
    TRosterColours m_colours;
    QDate m_day0;
    int m_selected = 0;
    int m_shown = 0;
    bool m_editing = false;
    bool m_mayClose = true;
    bool m_duplicatePending = false;
    bool m_loading = false; // the edits are being filled from the table, not by the operator
    bool m_timesTyped = false; // a picker's time was changed by the operator and is not yet stored
    bool m_selecting = false; // the form selects a row itself
    bool m_movingFocus = false; // the close moves the focus and runs the exit check itself
    bool m_activated = false;
    bool m_forced = false;
    bool m_reloading = false;
    QWidget *m_labels = nullptr;
    QList<QLabel *> m_marks; // this day, next day, then the eight hour marks
};
