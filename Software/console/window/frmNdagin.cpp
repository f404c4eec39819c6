/*
 * Edits the day schedules as rows of a chart spanning two days, each row a schedule with up to two
 * lines whose bars run from start to stop, into the second day when the stop is not after the
 * start. Show reads the chosen schedule into the name edit, the two line boxes and four time
 * pickers, and Store writes them back, rebuilds the chart and selects the row again. Name and box
 * changes are stored as they happen; typed times wait in m_timesTyped until CommitTimes runs, when
 * a picker is left, another schedule is chosen or the form closes. Every database step runs
 * through Guarded, which reloads the chart and the shown schedule when the step fails. A name
 * another schedule already has is warned of through a posted event and keeps the focus, the
 * selection and, unless an idle logout forces it, the form.
 */
#include "frmNdagin.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "DateTyping.h"
#include "DaySchedules.h"
#include "DnstDagRow.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvClock.h"
#include "dialogs/Dialogs.h"
#include "widgets/AlignEdit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Dag = Tbl::DNSTDAG;

// Numbers looked up in the language table through Text; the names say which caption or message
// each gives.
constexpr int kNdaginTextStart = 29;
constexpr int kNdaginTextStop = 30;
constexpr int kNdaginTextFirstLine = 133;
constexpr int kNdaginTextSecondLine = 134;
constexpr int kNdaginTextCannotDelete = 240;
constexpr int kNdaginTextThisDay = 454;
constexpr int kNdaginTextNextDay = 455;
constexpr int kNdaginTextDuplicate = 537;
constexpr int kNdaginNameLength = 40;
constexpr int kNdaginTreeWidth = 160;
// Delay of the single shot timer that retries putting the focus back into the name after a
// duplicate warning.
constexpr int kTimerMs = 10;
// The hour captions 00, 06, 12 and 18 appear twice, one mark per six hours over the 48 hours
// shown.
constexpr int kHourMarks = 8;
constexpr int kLabelIndent = 10;
constexpr int kMarkIndent = 2;
// The first line's bar goes on layer 1 and the second's on layer 0; BuildChart adds the second
// before the first.
constexpr int kFirstLayer = 1;
constexpr int kSecondLayer = 0;

// An unset time counts as midnight, so a line with no times still gives a bar and a comparison.
QTime TimeOf(const QTime &time) { return time.isValid() ? time : QTime(0, 0); }

// A line's stop is not after its start: it runs past midnight.
bool Night(const QTime &start, const QTime &stop) { return !(TimeOf(stop) > TimeOf(start)); }

// Only called for FocusIn and FocusOut events, which the cast to QFocusEvent relies on.
bool IsFocusMove(const QEvent *event)
{
    // Another window taking the focus (a message box, a menu) is not the operator leaving a control.
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

TfrmNDagInd::TfrmNDagInd(TdmKuv &dm, const TRosterColours &colours, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_colours(colours), m_day0(Date())
{
    setObjectName(QStringLiteral("frmNDagInd"));
    Build();
}

TfrmNDagInd::~TfrmNDagInd()
{
    // A time still being typed is stored now, while the form is whole. The dialog then hides as it
    // goes, which takes the focus off a time picker: that end of edit must no longer reach this form.
    CommitTimes();
    for (QTimeEdit *picker : {dtp1eStart, dtp1eStop, dtp2eStart, dtp2eStop})
        if (picker)
            picker->disconnect(this);
}

QString TfrmNDagInd::Text(int number) const { return m_dm.Taal().TaalTekst(number); }

// Runs one database step; when FormGuard::Run reports failure the form re-reads everything through
// Reload, and false tells the caller to stop.
bool TfrmNDagInd::Guarded(const std::function<void()> &step)
{
    if (FormGuard::Run(m_dm, this, step))
        return true;
    Reload();
    return false;
}

// Re-reads the database after a failed step, keeping the selected schedule when its row still
// exists and falling back to none (0) otherwise.
void TfrmNDagInd::Reload()
{
    // A reading that fails while the form reloads is told once: it does not reload again.
    if (m_reloading)
        return;
    const QScopedValueRollback reloading(m_reloading, true);
    m_dm.Database().checkForChanges();
    // Typed times and a pending duplicate name belonged to what was shown before; they are
    // dropped, not stored.
    m_timesTyped = false;
    m_duplicatePending = false;
    // Runs through FormGuard directly rather than Guarded, so a failure here does not call Reload
    // again.
    FormGuard::Run(m_dm, this, [&] {
        BuildChart();
        m_selected = SelectNode(m_selected) ? m_selected : 0;
        Show(m_selected);
    });
}

// --- Building ------------------------------------------------------------------------------------

QWidget *TfrmNDagInd::BuildLineBox(QCheckBox *&box, QTimeEdit *&start, QTimeEdit *&stop, int title, const char *boxName,
                                   const char *startName, const char *stopName)
{
    // One line's group: its box over a start and a stop picker, each with a caption; the filter on
    // pickers and box feeds the focus handling in eventFilter.
    auto *group = new QGroupBox(this);
    box = new QCheckBox(Text(title), group);
    box->setObjectName(QLatin1String(boxName));
    auto *grid = new QGridLayout(group);
    grid->addWidget(box, 0, 0, 1, 2);
    const auto addPicker = [&](QTimeEdit *&picker, const char *name, int label, int row) {
        picker = new QTimeEdit(group);
        picker->setObjectName(QLatin1String(name));
        picker->setDisplayFormat(QStringLiteral("HH:mm"));
        DateTyping::TypeOverWholeText(picker);
        // Screen readers hear the line's title before the caption, which tells the four pickers
        // apart.
        picker->setAccessibleName(Text(title) + QLatin1Char(' ') + Text(label));
        auto *caption = new QLabel(Text(label), group);
        caption->setBuddy(picker);
        grid->addWidget(caption, row, 0);
        grid->addWidget(picker, row, 1);
        picker->installEventFilter(this);
    };
    addPicker(start, startName, kNdaginTextStart, 1);
    addPicker(stop, stopName, kNdaginTextStop, 2);
    box->installEventFilter(this);
    // A line is switched however its box is ticked: a click, the space bar or a screen reader's
    // toggle, which leaves the focus where it was.
    connect(box, &QCheckBox::toggled, this, [this] {
        // Show sets the boxes while m_loading is set; those changes are not edits.
        if (m_loading)
            return;
        General_Enter();
        // SaveChanges stores only while m_editing is set.
        SaveChanges();
    });
    return group;
}

QWidget *TfrmNDagInd::BuildLabels()
{
    // Ten captions: the two day names, then eight hour marks; phGantX1GantAreaDrawBackground moves
    // them into place whenever the chart draws.
    m_labels = new QWidget(this);
    m_labels->setObjectName(QStringLiteral("paLabels"));
    const QStringList captions{Text(kNdaginTextThisDay), Text(kNdaginTextNextDay), QStringLiteral("00"),
                               QStringLiteral("06"),     QStringLiteral("12"),     QStringLiteral("18"),
                               QStringLiteral("00"),     QStringLiteral("06"),     QStringLiteral("12"),
                               QStringLiteral("18")};
    for (const QString &caption : captions) {
        auto *label = new QLabel(caption, m_labels);
        label->adjustSize();
        m_marks << label;
    }
    // Two rows of captions, day names on top and hours below, plus two pixels.
    m_labels->setFixedHeight(2 * m_marks.first()->sizeHint().height() + 2);
    return m_labels;
}

void TfrmNDagInd::Build()
{
    phGantX1 = new TGanttChart(this);
    phGantX1->setObjectName(QStringLiteral("phGantX1"));
    phGantX1->setAccessibleName(Text(TextNr::kDaySchedule));
    phGantX1->SetRescaleWithCtrl(false);
    phGantX1->SetGantBackColor(m_colours.back);
    phGantX1->SetGantPyjamasColor(m_colours.pyjamas);
    // The chart spans day0 00:00 to two days later, 48 hours, so a line past midnight ends in the
    // second half.
    phGantX1->SetScaleAndTree(QDateTime(m_day0, QTime(0, 0)), QDateTime(m_day0.addDays(2), QTime(0, 0)),
                              kNdaginTreeWidth);
    connect(phGantX1, &TGanttChart::SelectionChangedTree, this, &TfrmNDagInd::phGantX1SelectionChangedTree);
    connect(phGantX1, &TGanttChart::MouseUp, this, &TfrmNDagInd::phGantX1MouseUp);
    connect(phGantX1, &TGanttChart::GantAreaDrawBackground, this, &TfrmNDagInd::phGantX1GantAreaDrawBackground);

    edName = new TAlignEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->SetMaxLength(kNdaginNameLength);
    edName->installEventFilter(this);
    // A click lands on the edit's viewport: the filter sees it there.
    edName->viewport()->installEventFilter(this);
    // Every change is stored while the name is being edited; the loading of a schedule is not.
    connect(edName, &TAlignEdit::textChanged, this, &TfrmNDagInd::SaveChanges);
    auto *nameLabel = new QLabel(Text(TextNr::kName), this);
    nameLabel->setBuddy(edName);
    edName->setAccessibleName(Text(TextNr::kName));
    btnNieuw = new QPushButton(Text(TextNr::kNew), this);
    btnNieuw->setObjectName(QStringLiteral("btnNieuw"));
    btnNieuw->setAutoDefault(false);
    connect(btnNieuw, &QPushButton::clicked, this, &TfrmNDagInd::btnNieuwClick);
    btnVerwijder = new QPushButton(Text(TextNr::kDeleteButton), this);
    btnVerwijder->setObjectName(QStringLiteral("btnVerwijder"));
    btnVerwijder->setAutoDefault(false);
    connect(btnVerwijder, &QPushButton::clicked, this, &TfrmNDagInd::btnVerwijderClick);
    QWidget *first =
        BuildLineBox(chkb1eLijn, dtp1eStart, dtp1eStop, kNdaginTextFirstLine, "chkb1eLijn", "dtp1eStart", "dtp1eStop");
    QWidget *second =
        BuildLineBox(chkb2eLijn, dtp2eStart, dtp2eStop, kNdaginTextSecondLine, "chkb2eLijn", "dtp2eStart", "dtp2eStop");
    // Typing a time only ticks the line and sets m_timesTyped; CommitTimes does the storing.
    for (QTimeEdit *picker : {dtp1eStart, dtp1eStop})
        connect(picker, &QTimeEdit::timeChanged, this, &TfrmNDagInd::UserInput1e);
    for (QTimeEdit *picker : {dtp2eStart, dtp2eStop})
        connect(picker, &QTimeEdit::timeChanged, this, &TfrmNDagInd::UserInput2e);
    // A time is stored once it is typed whole (Return, leaving the picker, another schedule, the
    // close), never keystroke by keystroke: a store rebuilds the chart, and the times a half typed
    // entry passes through are no schedule anybody meant.
    for (QTimeEdit *picker : {dtp1eStart, dtp1eStop, dtp2eStart, dtp2eStop})
        connect(picker, &QTimeEdit::editingFinished, this, &TfrmNDagInd::CommitTimes);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single shot: Timer1Timer starts it again itself while the name has not yet got the focus.
    Timer1->setSingleShot(true);
    Timer1->setInterval(kTimerMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmNDagInd::Timer1Timer);

    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(BuildLabels());
    left->addWidget(phGantX1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(nameLabel);
    right->addWidget(edName);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnNieuw);
    buttons->addWidget(btnVerwijder);
    right->addLayout(buttons);
    right->addWidget(first);
    right->addWidget(second);
    right->addStretch();
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);
    setMinimumSize(720, 360);
}

void TfrmNDagInd::FormShow() { setWindowTitle(Text(TextNr::kDaySchedule)); }

// Reads the database afresh and rebuilds the chart, selecting the schedule chosen before or, when
// none was, the first schedule listed; with none listed, 0 selects nothing.
void TfrmNDagInd::FormActivate()
{
    // Editing starts only when the operator enters a control, and closing is allowed until a
    // duplicate name says otherwise.
    m_editing = false;
    m_mayClose = true;
    Guarded([&] {
        m_dm.Database().checkForChanges();
        const std::vector<TScheduleRow> schedules = TDaySchedules::All(m_dm.Database());
        const int first = schedules.empty() ? 0 : schedules.front().Int(Dag::DagindelingNummer);
        BuildChart();
        SelectSchedule(m_selected != 0 ? m_selected : first);
    });
}

void TfrmNDagInd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sets the title and fills the chart; a later show keeps what is on
    // screen.
    if (m_activated)
        return;
    m_activated = true;
    FormShow();
    FormActivate();
}

// --- The chart -----------------------------------------------------------------------------------

void TfrmNDagInd::AddBar(TGanttNodeId node, int number, const TDutyShift &shift, int layer, const QColor &colour,
                         const char *line)
{
    // An inactive line draws no bar.
    if (!shift.active)
        return;
    const QTime start = TimeOf(shift.start);
    const QTime stop = TimeOf(shift.stop);
    TGanttBar bar;
    bar.start = GanttTime(m_day0, start);
    // Example: 22:00 to 06:00 runs from day0 22:00 to the next day 06:00; 08:00 to 08:00 also
    // counts as night and gives a full 24 hours.
    bar.stop = GanttTime(Night(start, stop) ? m_day0.addDays(1) : m_day0, stop);
    bar.color = colour;
    bar.style = TGanttBarStyle::Pipe;
    bar.layer = layer;
    // The bar carries its schedule number and which of the two lines it is.
    bar.userInteger = number;
    bar.userVariant = QString::fromLatin1(line);
    phGantX1->AddBar(node, bar);
}

void TfrmNDagInd::BuildChart()
{
    // While m_selecting is set, phGantX1SelectionChangedTree ignores selection changes, so none
    // made during the rebuild counts as the operator choosing a row.
    QScopedValueRollback selecting(m_selecting, true);
    phGantX1->BeginUpdate();
    phGantX1->ClearTree();
    phGantX1->SetShowButtons(false);
    phGantX1->SetShowLines(false);
    const QDateTime start(m_day0, QTime(0, 0)), stop(m_day0.addDays(2), QTime(0, 0));
    phGantX1->SetScaleAndTree(start, stop, phGantX1->TreeWidth());
    int row = 0;
    for (const TScheduleRow &keyed : TDaySchedules::All(m_dm.Database())) {
        const TDnstDagRow schedule = TDaySchedules::Values(keyed);
        // Rows alternate colours by position: row 0 takes kOdd, row 1 kEven, row 2 kOdd again.
        const int kind = row++ % 2 == 0 ? TRosterColours::kOdd : TRosterColours::kEven;
        const int number = schedule.dagindelingNummer;
        const TGanttNodeId node = phGantX1->AddNode(kNoGanttNode, schedule.naam);
        // NodeOf finds the row again by this number.
        phGantX1->SetNodeReferences(node, number);
        // Schedules up to kNoDuty are listed by name but get no bars.
        if (number <= kNoDuty)
            continue;
        AddBar(node, number, schedule.lines[kSecondLine], kSecondLayer, m_colours.second[kind], "tweede");
        AddBar(node, number, schedule.lines[kFirstLine], kFirstLayer, m_colours.first[kind], "eerste");
    }
    phGantX1->SetGantBackColor(m_colours.back);
    phGantX1->SetGantPyjamasColor(m_colours.pyjamas);
    phGantX1->FullExpand();
    phGantX1->SetScaleAndTree(start, stop, phGantX1->TreeWidth());
    phGantX1->EndUpdate();
}

TGanttNodeId TfrmNDagInd::NodeOf(int number) const { return phGantX1->FindChildNode(kNoGanttNode, number); }

// Leaves nothing selected and reports false when the number has no row.
bool TfrmNDagInd::SelectNode(int number)
{
    QScopedValueRollback selecting(m_selecting, true);
    const TGanttNodeId node = NodeOf(number);
    phGantX1->ClearSelection();
    if (node == kNoGanttNode)
        return false;
    phGantX1->SetSelected(node, true);
    phGantX1->SetCurrentNode(node);
    return true;
}

// Times typed for the schedule shown so far are stored before the new one replaces them; an
// unknown number shows an empty, disabled form with m_selected 0.
void TfrmNDagInd::SelectSchedule(int number)
{
    CommitTimes();
    Guarded([&] {
        m_selected = SelectNode(number) ? number : 0;
        Show(m_selected);
    });
}

void TfrmNDagInd::phGantX1SelectionChangedTree()
{
    if (m_selecting)
        return;
    if (m_duplicatePending) {
        // The name must be mended first: the row of the schedule being named stays selected.
        SelectNode(m_selected);
        return;
    }
    const std::vector<TGanttNodeId> nodes = phGantX1->SelectedNodes();
    if (nodes.empty())
        return;
    const int number = phGantX1->Model().Node(nodes.front()).userInteger;
    if (m_timesTyped) {
        // The times typed go to the schedule they were typed for; storing rebuilds the chart, so
        // the row chosen is selected again afterwards.
        CommitTimes();
        SelectNode(number);
    }
    m_selected = number;
    Guarded([&] { Show(m_selected); });
}

void TfrmNDagInd::phGantX1MouseUp(const TGanttHit &hit, Qt::MouseButton, Qt::KeyboardModifiers)
{
    // A click outside any row, or on a row whose userInteger is -1, does nothing.
    if (hit.node == kNoGanttNode || phGantX1->Model().Node(hit.node).userInteger == -1)
        return;
    const int number = phGantX1->Model().Node(hit.node).userInteger;
    // While a duplicate name waits to be mended the click keeps the schedule and only sends the
    // focus back to the name.
    if (!m_duplicatePending && number != m_selected)
        SelectSchedule(number);
    if (edName->isEnabled()) {
        edName->setFocus(Qt::MouseFocusReason);
        // Name typing after the click is then stored, since SaveChanges needs m_editing.
        m_editing = true;
    }
}

// Places the captions over the chart by its tree width and viewport, offset from the labels
// panel's left edge. Example: tree 160 and width 960 leave 800 pixels, so the day captions sit at
// 170 and 570 and the hour marks at 158, 258, up to 858, 100 pixels or six hours apart.
void TfrmNDagInd::phGantX1GantAreaDrawBackground(QPainter *, const QRect &)
{
    const int tree = phGantX1->TreeWidth();
    const int width = phGantX1->ChartGeometry().ViewportSize().width();
    const int offset = phGantX1->viewport()->mapTo(this, QPoint(0, 0)).x() - m_labels->mapTo(this, QPoint(0, 0)).x();
    const int band = m_labels->height() / 2;
    const auto place = [&](QLabel *label, int x, int y) {
        // A label is moved only when its place changed, as this runs each time the chart draws its
        // background.
        if (label->pos() != QPoint(offset + x, y))
            label->move(offset + x, y);
    };
    place(m_marks.at(0), tree + kLabelIndent, 0);
    place(m_marks.at(1), tree + (width - tree) / 2 + kLabelIndent, 0);
    for (int k = 0; k < kHourMarks; ++k)
        place(m_marks.at(2 + k), tree - kMarkIndent + k * (width - tree) / kHourMarks, band);
}

// --- Showing and storing -------------------------------------------------------------------------

void TfrmNDagInd::Show(int number)
{
    // A time typed into the schedule shown so far belongs to that schedule, not the next.
    m_timesTyped = false;
    // Filling the controls fires their change signals; m_loading keeps SaveChanges, UserInput and
    // the box handler from treating that as editing.
    QScopedValueRollback loading(m_loading, true);
    m_row = TDaySchedules::Find(m_dm.Database(), number);
    const bool found = m_row.has_value();
    // Schedules up to kNoDuty are shown but locked: edit controls and Delete are disabled, the
    // pickers read 00:00 and both boxes are clear.
    const bool editable = found && number > kNoDuty;
    for (QWidget *w : std::initializer_list<QWidget *>{edName, dtp1eStart, dtp1eStop, dtp2eStart, dtp2eStop, chkb1eLijn,
                                                       chkb2eLijn, btnVerwijder})
        w->setEnabled(editable);
    const TDnstDagRow schedule = found ? TDaySchedules::Values(*m_row) : TDnstDagRow();
    edName->SetText(schedule.naam);
    const auto time = [&](const QTime &t) { return editable ? TimeOf(t) : QTime(0, 0); };
    const TDutyShift &first = schedule.lines[kFirstLine];
    const TDutyShift &second = schedule.lines[kSecondLine];
    dtp1eStart->setTime(time(first.start));
    dtp1eStop->setTime(time(first.stop));
    dtp2eStart->setTime(time(second.start));
    dtp2eStop->setTime(time(second.stop));
    chkb1eLijn->setChecked(editable && first.active);
    chkb2eLijn->setChecked(editable && second.active);
    // m_shown tells Store which schedule the controls hold; 0 when the number was not found.
    m_shown = found ? number : 0;
}

// Nothing is stored before the operator has entered a control, nor while Show fills them.
void TfrmNDagInd::SaveChanges()
{
    if (!m_editing || m_loading)
        return;
    Store();
}

void TfrmNDagInd::Store()
{
    // Schedule 1 is never changed, and the edits are only ever written into the schedule they show,
    // as the form read it.
    if (m_selected <= kNoDuty || m_selected != m_shown || !m_row)
        return;
    // Each line as on screen: its box, start and stop.
    TDutyLines lines;
    lines[kFirstLine] = {chkb1eLijn->isChecked(), dtp1eStart->time(), dtp1eStop->time()};
    lines[kSecondLine] = {chkb2eLijn->isChecked(), dtp2eStart->time(), dtp2eStop->time()};
    std::optional<TScheduleRow> stored;
    // A failed guard has already reloaded the form; an empty result leaves m_row and the chart as
    // they were.
    if (!Guarded([&] { stored = TDaySchedules::Store(m_dm.Database(), *m_row, lines, edName->Text()); }) || !stored)
        return;
    // Later stores write against the row as it now stands.
    m_row = stored;
    lines = TDaySchedules::Values(*stored).lines;
    // A clamped stop shows as it was stored, not as it was typed.
    {
        QScopedValueRollback loading(m_loading, true);
        for (const auto &[picker, time] :
             {std::pair{dtp1eStop, lines[kFirstLine].stop}, std::pair{dtp2eStop, lines[kSecondLine].stop}})
            if (picker->time() != time)
                picker->setTime(time);
    }
    // The rebuild clears the tree, so the stored schedule's row is selected again.
    Guarded([&] {
        BuildChart();
        SelectNode(m_selected);
    });
}

// Ticks the box without letting toggled run the box handler, which would store a second time, then
// stores once with editing switched on.
void TfrmNDagInd::ChangeLine(QCheckBox *box)
{
    m_editing = true;
    {
        const QSignalBlocker block(box);
        box->setChecked(true);
    }
    SaveChanges();
}

// A time typed into a line switches the line on silently, since toggled would store at once; the
// store waits for CommitTimes.
void TfrmNDagInd::UserInput(QCheckBox *box)
{
    if (m_loading)
        return;
    {
        const QSignalBlocker block(box);
        box->setChecked(true);
    }
    m_timesTyped = true;
}

void TfrmNDagInd::CommitTimes()
{
    if (!m_timesTyped || m_loading)
        return;
    // Cleared before Store, so a nested call finds nothing to store and a failed store is not
    // tried again.
    m_timesTyped = false;
    Store();
}

// --- The name ------------------------------------------------------------------------------------

void TfrmNDagInd::edNameExit()
{
    if (!edName->isEnabled())
        return;
    const QString name = edName->Text().trimmed();
    if (name.isEmpty()) {
        // An empty name becomes the default caption followed by the schedule number, for number 7
        // the caption plus " 7", and is stored at once.
        edName->SetText(Text(TextNr::kDaySchedule) + QLatin1Char(' ') + QString::number(m_shown));
        Store();
        m_duplicatePending = false;
        return;
    }
    bool taken = false;
    // The schedule itself (m_shown) is left out of the check, so keeping its own name is no
    // duplicate.
    if (!Guarded([&] { taken = TDaySchedules::NameTaken(m_dm.Database(), name, m_shown); }))
        return;
    if (taken) {
        // The warning is posted, shown from the event loop once this focus handling has returned;
        // m_mayClose false holds the form open meanwhile.
        m_duplicatePending = true;
        m_editing = true;
        m_mayClose = false;
        QCoreApplication::postEvent(this, new QEvent(kDuplicateMessage));
        return;
    }
    m_duplicatePending = false;
    // A valid name ends editing: later changes need a new entry into a control.
    m_editing = false;
}

bool TfrmNDagInd::event(QEvent *event)
{
    // Catches the posted duplicate event; every other event goes to QDialog.
    if (event->type() == kDuplicateMessage) {
        ShowDuplicateWarning();
        return true;
    }
    return QDialog::event(event);
}

void TfrmNDagInd::ShowDuplicateWarning()
{
    MessageDlg(Text(kNdaginTextDuplicate), Text(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK,
               TDlgIcon::Warning);
    // The message box took the focus; Timer1 puts it back into the name 10 ms later.
    Timer1->start();
}

// Keeps trying every 10 ms until the name holds the focus, and gives up when the name is disabled
// or the form hidden.
void TfrmNDagInd::Timer1Timer()
{
    Timer1->stop();
    FormGuard::Run(m_dm, this, [&] {
        if (!edName->isEnabled() || !isVisible())
            return;
        edName->setFocus(Qt::OtherFocusReason);
        if (focusWidget() != edName)
            Timer1->start();
    });
}

// --- New and delete ------------------------------------------------------------------------------

void TfrmNDagInd::btnNieuwClick()
{
    int number = 0;
    // NewSchedule returns the new schedule's number, named with the default caption.
    if (!Guarded([&] { number = TDaySchedules::NewSchedule(m_dm.Database(), Text(TextNr::kDaySchedule)); }))
        return;
    // The chart is rebuilt so the new row exists before it is selected; the name then gets the
    // focus and each change to it is stored.
    Guarded([&] { BuildChart(); });
    SelectSchedule(number);
    edName->setFocus(Qt::OtherFocusReason);
    m_editing = true;
}

void TfrmNDagInd::btnVerwijderClick()
{
    const auto cannot = [&] {
        MessageDlg(Text(kNdaginTextCannotDelete), Text(TextNr::kMessageTitle), TDlgButtons::OK, TDlgButton::OK,
                   TDlgIcon::Warning);
    };
    // No schedule read, or one up to kNoDuty, cannot be deleted.
    if (!m_row || m_selected <= kNoDuty) {
        cannot();
        return;
    }
    TDaySchedules::TDelete deleted = TDaySchedules::TDelete::Refused;
    if (!Guarded([&] { deleted = TDaySchedules::DeleteSchedule(m_dm.Database(), *m_row); }))
        return;
    // A refusal from DeleteSchedule gives the same message.
    if (deleted == TDaySchedules::TDelete::Refused) {
        cannot();
        return;
    }
    // A pending duplicate belonged to the deleted schedule.
    m_duplicatePending = false;
    Guarded([&] { BuildChart(); });
    // After a delete the chart's first row is selected, or none when the chart is empty.
    const TGanttNodeId first = phGantX1->NodeAtRow(0);
    SelectSchedule(first == kNoGanttNode ? 0 : phGantX1->Model().Node(first).userInteger);
}

// --- Focus and closing ---------------------------------------------------------------------------

void TfrmNDagInd::ExitCheck(QWidget *control)
{
    // Runs the exit checks of the control just left: the name's duplicate check, or storing typed
    // times.
    if (control == edName)
        edNameExit();
    else if (auto *picker = qobject_cast<QTimeEdit *>(control)) {
        // The picker has not yet taken in what was typed when it is left: it does so here, so that
        // the whole time is stored before editing ends.
        picker->interpretText();
        CommitTimes();
        General_Exit();
    } else if (control == chkb1eLijn || control == chkb2eLijn)
        General_Exit();
}

bool TfrmNDagInd::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the name lands on its viewport, which stands for the name here.
    auto *control = edName && watched == edName->viewport() ? edName : qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The focus going to a message box or popup and coming back is no entry and no exit.
        if (!IsFocusMove(event))
            break;
        if (control == dtp1eStart || control == dtp1eStop)
            Change1e();
        else if (control == dtp2eStart || control == dtp2eStop)
            Change2e();
        else
            General_Enter();
        break;
    case QEvent::FocusOut:
        // FormClose sets m_movingFocus while it moves the focus itself, and then runs ExitCheck on
        // its own.
        if (IsFocusMove(event) && !m_movingFocus)
            ExitCheck(control);
        break;
    case QEvent::MouseButtonRelease:
        if (control == edName) {
            General_Enter();
            SaveChanges();
        }
        break;
    default: break;
    }
    // Events always pass on; the filter only watches.
    return QDialog::eventFilter(watched, event);
}

// Runs the checks that leaving the focused control would run and says whether the form may close;
// edNameExit sets m_mayClose false on a duplicate name.
bool TfrmNDagInd::FormClose()
{
    m_mayClose = true;
    QWidget *focused = focusWidget();
    {
        QScopedValueRollback moving(m_movingFocus, true);
        // The focus moves to a button so the focused control loses it, without the filter's
        // FocusOut checks.
        btnNieuw->setFocus(Qt::OtherFocusReason);
    }
    ExitCheck(focused);
    // A name refused a moment ago is checked again, wherever the focus has gone since.
    if (focused != edName && m_duplicatePending)
        edNameExit();
    return m_mayClose;
}

void TfrmNDagInd::done(int result)
{
    // A forced close skips FormClose, so a duplicate name cannot hold an idle logout.
    if (!m_forced && !FormClose())
        return;
    // An idle logout skips the exit checks; a typed time is kept all the same.
    CommitTimes();
    // A pending refocus after a duplicate warning must not fire into a closed form.
    Timer1->stop();
    QDialog::done(result);
}

bool TfrmNDagInd::CloseForIdleLogout()
{
    // Tells done to close without the exit checks; true reports the form closed.
    m_forced = true;
    done(QDialog::Rejected);
    return true;
}
