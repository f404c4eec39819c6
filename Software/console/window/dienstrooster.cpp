/*
 * Edits the service roster as a Gantt chart: one top-level row per group, a child row per present
 * serviceman, and a bar for each active duty line of each rostered day. The mouse picks rows and a
 * day range (m_first..m_last, shaded by PaintRange). The schedule menu, the sick toggle and the
 * copy button then write the roster for the selected servicemen over that range through
 * TServiceEdits and rebuild the chart. Database steps run inside Guarded, which on failure reloads
 * the chart once. The constructor may first offer to purge old entries, and printing builds a
 * report while an eight-step gauge advances.
 */
#include "dienstrooster.h"
#include "BedienTaal.h"
#include "ConsoleTexts.h"
#include "DaySchedules.h"
#include "DnstDagRow.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "KuvClock.h"
#include "Log.h"
#include "ServiceEdits.h"
#include "ServicePrints.h"
#include "Verwijde.h"
#include "dialogs/Dialogs.h"
#include "frmNdagin.h"
#include "report/QuickRep.h"
#include "sysutils/SysUtils.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Schedule numbers up to this one carry no duty: AddBars and LinesOn skip them.
constexpr int kRoosterNoDuty = 1;
// A bar's colour kind, used as the index into m_colours.first and m_colours.second.
constexpr int kOdd = TRosterColours::kOdd, kEven = TRosterColours::kEven, kSick = TRosterColours::kSick;
constexpr int kRoosterTextOldEntries = 203;
constexpr int kRoosterTextDeleteBefore = 204;
constexpr int kRoosterTextDeleteQuestion = 205;
constexpr int kRoosterTextDeletingOld = 307;
// Entries are offered for deletion once the oldest lies this many days back; the last four weeks stay.
constexpr int kPurgeAfterDays = 60;
// With kPurgeAfterDays, an oldest entry 61 days back triggers the offer, and every entry before
// today minus 28 days is deleted.
constexpr int kKeepDays = 28;
// The purge advances the gauge once every count/100 rows, so about 100 steps for any count of 100
// or more.
constexpr int kGaugeSteps = 100;
constexpr int kDefaultZoom = 4;
constexpr int kRoosterTreeWidth = 160;
constexpr int kSickColumnWidth = 20;
constexpr int kGridCaptionMargin = 8;
// Equals the eight step() calls in btnPrintClick, so the bar is full just before the scope guard
// resets it.
constexpr int kPrintSteps = 8;

// The scale list: caption text and the visible span in days from yesterday (today for item 1).
struct TZoom {
    // fromDay and toDay are day offsets from today; the scale ends at midnight after toDay.
    int text, fromDay, toDay;
};
// Item 2 {456,-1,8} shows yesterday through today plus 8, ten days. Item 0 is never applied by
// cmbZoomCloseUp; only the chart's ClickScaler selects it.
const TZoom kZooms[] = {{470, 0, 0}, {457, 0, 2}, {456, -1, 8}, {471, -1, 15}, {458, -1, 29}, {472, -1, 92}};

} // namespace

TfrmDienst::TfrmDienst(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmDienst"));
    setWindowTitle(Text(TextNr::kRosterEdit));
    setMinimumSize(760, 380);
    BuildControls();
    // Run under FormGuard rather than Guarded, so a failure is told without a reload building a
    // chart whose range is not set yet.
    FormGuard::Run(m_dm, this, [&] {
        LoadColours();
        OfferPurge();
    });
    const QDate today = Date();
    SetRange(today, today);
    Guarded([&] { BuildChart(); });
    // Applies the default scale, which also sets the picker and the range to today.
    cmbZoomCloseUp(kDefaultZoom);
}

QString TfrmDienst::Text(int number) const { return m_dm.Taal().TaalTekst(number); }

// Returns whether the step ran through. After a failure, which FormGuard has already told, the
// chart is rebuilt so it shows the database as it now is.
bool TfrmDienst::Guarded(const std::function<void()> &step)
{
    if (FormGuard::Run(m_dm, this, step))
        return true;
    Reload();
    return false;
}

void TfrmDienst::Reload()
{
    // A reading that fails while the form reloads is told once: it does not reload again.
    if (m_reloading)
        return;
    // Sets m_reloading for this call and restores it on every exit, including an exception, so a
    // failure during the rebuild cannot start another reload.
    const QScopedValueRollback reloading(m_reloading, true);
    m_dm.Database().checkForChanges();
    // Rows of servicemen or groups another program deleted go with the old chart; nothing stays
    // selected that might stand for one of them.
    FormGuard::Run(m_dm, this, [&] {
        phGantX1->ClearTree();
        BuildChart();
    });
}

void TfrmDienst::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    phGantX1 = new TGanttChart(this);
    phGantX1->setObjectName(QStringLiteral("phGantX1"));
    phGantX1->setAccessibleName(Text(TextNr::kRosterEdit));
    phGantX1->SetGridColumnCount(2);
    phGantX1->SetGridColumn(0, 120, QString());
    // The sick column as wide as its caption needs (20 at least).
    const QString sick = QStringLiteral("ziek");
    // If the caption measures 25 pixels, the column is 33 wide; a narrower caption still gets 20.
    phGantX1->SetGridColumn(1, std::max(kSickColumnWidth, fontMetrics().horizontalAdvance(sick) + kGridCaptionMargin),
                            sick);
    phGantX1->SetGridHasHeader(true);
    phGantX1->SetRescaleWithCtrl(true);
    layout->addWidget(phGantX1, 1);
    // Two rows under the chart: looking (edit, close, print, date, scale) and copying, so that every
    // caption shows whole on a small screen.
    auto *viewBar = new QHBoxLayout;
    auto *copyBar = new QHBoxLayout;
    layout->addLayout(viewBar);
    layout->addLayout(copyBar);
    // The bar that addButton and addLabel fill; it switches to copyBar further down.
    QHBoxLayout *bar = viewBar;
    const auto addButton = [&](QPushButton *&button, const char *name, int text) {
        button = new QPushButton(Text(text), this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(Text(text));
        bar->addWidget(button);
    };
    // The label becomes the field's buddy, so its mnemonic focuses the field; the field takes the
    // same text as its accessible name.
    const auto addLabel = [&](QWidget *buddy, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setBuddy(buddy);
        buddy->setAccessibleName(text);
        bar->addWidget(label);
        bar->addWidget(buddy);
    };
    addButton(btnEdit, "btnEdit", TextNr::kDaySchedules);
    addButton(btnExit, "btnExit", TextNr::kExit);
    addButton(btnPrint, "btnPrint", TextNr::kPrintList);
    dtmpDatum = new QDateEdit(this);
    dtmpDatum->setObjectName(QStringLiteral("dtmpDatum"));
    dtmpDatum->setCalendarPopup(true);
    addLabel(dtmpDatum, Text(TextNr::kStartDate));
    cmbZoom = new QComboBox(this);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    for (const TZoom &z : kZooms)
        cmbZoom->addItem(Text(z.text));
    cmbZoom->setCurrentIndex(kDefaultZoom);
    addLabel(cmbZoom, Text(TextNr::kScale));
    viewBar->addStretch();
    bar = copyBar;
    medCopy = new QSpinBox(this);
    medCopy->setObjectName(QStringLiteral("medCopy"));
    // The 0..99 range is also why SetRange caps the day count it writes into medDays at 99.
    medCopy->setRange(0, 99);
    medCopy->setValue(1);
    addLabel(medCopy, Text(TextNr::kCopy) + QLatin1Char(':'));
    medDays = new QSpinBox(this);
    medDays->setObjectName(QStringLiteral("medDays"));
    medDays->setRange(0, 99);
    medDays->setValue(1);
    addLabel(medDays, Text(TextNr::kRosterInterval));
    bar->addWidget(new QLabel(Text(TextNr::kRosterDays), this));
    addButton(btnCopy, "btnCopy", TextNr::kCopy);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    // A reader says what the bar counts: the pages of the printed roster.
    ProgressBar1->setAccessibleName(m_dm.Taal().TaalTekst(TextNr::kPrintProgress));
    bar->addWidget(ProgressBar1);
    pmGant = new QMenu(this);
    pmGant->setObjectName(QStringLiteral("pmGant"));

    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmDienst::btnEditClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmDienst::btnPrintClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmDienst::btnCopyClick);
    // activated comes only from the operator's choice, so the setCurrentIndex calls inside
    // cmbZoomCloseUp do not call it again.
    connect(cmbZoom, &QComboBox::activated, this, &TfrmDienst::cmbZoomCloseUp);
    connect(dtmpDatum, &QDateEdit::userDateChanged, this, &TfrmDienst::dtmpDatumChange);
    connect(phGantX1, &TGanttChart::MouseUp, this, &TfrmDienst::OnMouseUp);
    connect(phGantX1, &TGanttChart::RightClickTree, this, &TfrmDienst::OnRightClickTree);
    connect(phGantX1, &TGanttChart::GantAreaDrawBackground, this, &TfrmDienst::PaintRange);
    // Index 0 marks the scale as the chart's own; cmbZoomCloseUp ignores it.
    connect(phGantX1, &TGanttChart::ClickScaler, this, [this] { cmbZoom->setCurrentIndex(0); });
}

void TfrmDienst::LoadColours()
{
    m_colours = TRosterColours::Load(m_dm.Database());
    phGantX1->SetGantBackColor(m_colours.back);
    phGantX1->SetGantPyjamasColor(m_colours.pyjamas);
}

int TfrmDienst::OfferPurge()
{
    // The engine and other consoles write the roster too: look at it as it is now.
    m_dm.Database().checkForChanges();
    const QDate oldest = TServiceEdits::OldestRosterDay(m_dm.Database());
    // An invalid date means the roster has no entries, so nothing is offered.
    if (!oldest.isValid())
        return 0;
    const QDate today = Date();
    // A purge is only offered when the oldest entry lies more than 60 days before today.
    if (oldest.daysTo(today) <= kPurgeAfterDays)
        return 0;
    // The question names the first day kept: every entry before it goes.
    const QDate kept = today.addDays(-kKeepDays);
    // Cancel is the default button, so pressing Enter deletes nothing.
    if (MessageDlg(Text(kRoosterTextOldEntries) + QLatin1Char('\r') + Text(kRoosterTextDeleteBefore) +
                       QLatin1Char(' ') + DateToStr(kept) + QLatin1Char(' ') + Text(kRoosterTextDeleteQuestion),
                   Text(TextNr::kMessageTitle), TDlgButtons::OKCancel, TDlgButton::Cancel,
                   TDlgIcon::Question) != TDlgButton::OK)
        return 0;
    const int count = TServiceEdits::RosterEntriesBefore(m_dm.Database(), kept);
    TfrmVerwijder progress(m_dm, this);
    progress.setWindowTitle(Text(kRoosterTextDeletingOld));
    progress.show();
    // For example, 250 entries give a step of 2 and about 125 Advance calls, which the gauge
    // clamps at 100; 5 entries give a step of 1 and a gauge stopping at 5.
    const int step = std::max(1, count / kGaugeSteps);
    const int deleted = TServiceEdits::PurgeRosterBefore(m_dm.Database(), kept, [&](int n) {
        if (n % step == 0)
            progress.Advance();
    });
    progress.setWindowTitle(Text(TextNr::kDeleting));
    // The count returned is the one PurgeRosterBefore reports.
    progress.close();
    return deleted;
}

void TfrmDienst::btnEditClick()
{
    TfrmNDagInd form(m_dm, m_colours, this);
    // Lets CloseForIdleLogout reach the open day-schedule form; it is cleared again once Exec
    // returns.
    m_dagInd = &form;
    Dialogs::Instance().Exec(&form);
    m_dagInd = nullptr;
    // The chart is rebuilt because the day schedules may have changed in that form.
    Guarded([&] { BuildChart(); });
}

void TfrmDienst::LoadSchedules()
{
    m_schedules.clear();
    m_scheduleRows.clear();
    for (const TScheduleRow &keyed : TDaySchedules::All(m_dm.Database())) {
        const TDnstDagRow row = TDaySchedules::Values(keyed);
        // If two rows share a number, the later one wins in both maps.
        m_schedules[row.dagindelingNummer] = {row.naam, row.lines};
        // The row is kept as read, so pmGantClick writes exactly the schedule the menu offered.
        m_scheduleRows.insert_or_assign(row.dagindelingNummer, keyed);
    }
}

void TfrmDienst::RebuildScheduleMenu()
{
    pmGant->clear();
    for (const auto &[number, schedule] : m_schedules) {
        if (schedule.first.trimmed().isEmpty())
            continue; // a schedule without a name is not offered
        QAction *a = pmGant->addAction(schedule.first);
        a->setCheckable(true);
        a->setData(number);
        // The number is captured by value, so each action keeps its own schedule.
        connect(a, &QAction::triggered, this, [this, n = number] { pmGantClick(n); });
    }
    // The sick item is always added last and is found by its object name in CheckScheduleMenu.
    QAction *sick = pmGant->addAction(Text(TextNr::kSick));
    sick->setObjectName(QStringLiteral("ItemZiek"));
    sick->setCheckable(true);
    connect(sick, &QAction::triggered, this, &TfrmDienst::pmGantClickZiek);
}

TGanttNodeId TfrmDienst::GroupNode(int group, const QString &name)
{
    // Group nodes carry the negated group number; OnRightClickTree negates userInteger again to
    // get the group back.
    TGanttNodeId node = phGantX1->FindChildNode(kNoGanttNode, -group, -1);
    // An existing node is reused with its bars cleared and its text refreshed; only a group not
    // yet in the tree gets a new node.
    if (node == kNoGanttNode) {
        node = phGantX1->AddNode(kNoGanttNode, name);
        phGantX1->SetNodeReferences(node, -group, -1);
        phGantX1->SetNodeFont(node, true, false);
    } else {
        phGantX1->ClearBars(node);
        phGantX1->SetNodeText(node, name);
    }
    return node;
}

TGanttNodeId TfrmDienst::MemberNode(TGanttNodeId groupNode, int group, int serviceman, const QString &name)
{
    // Looked up by serviceman and group, so a serviceman in two groups has a row under each.
    TGanttNodeId node = phGantX1->FindChildNode(groupNode, serviceman, group);
    if (node == kNoGanttNode) {
        node = phGantX1->AddNode(groupNode, name);
        phGantX1->SetNodeReferences(node, serviceman, group);
    } else {
        phGantX1->ClearBars(node);
        phGantX1->SetNodeText(node, name);
    }
    return node;
}

void TfrmDienst::BuildChart(int onlyServiceman)
{
    LoadSchedules();
    const std::vector<TRosterMember> members = TServiceEdits::RosterMembers(m_dm.Database());
    m_sick.clear();
    phGantX1->BeginUpdate();
    // EndUpdate runs on every way out, including an exception from a database read.
    const auto endUpdate = qScopeGuard([this] { phGantX1->EndUpdate(); });
    int row = 0;
    int lastGroup = -1;
    TGanttNodeId groupNode = kNoGanttNode;
    for (const TRosterMember &member : members) {
        const int group = member.group;
        const int man = member.serviceman;
        // The place is counted before the skip below. Stripes therefore follow the position in the
        // full member list, and a single-serviceman rebuild keeps each row's colour.
        const int place = row++;
        // Members of one group must come one after another to share a node; a group that appears
        // again is looked up anew, and its bars are cleared.
        if (group != lastGroup) {
            groupNode = GroupNode(group, member.groupName);
            lastGroup = group;
        }
        // onlyServiceman 0 rebuilds every row; otherwise only that serviceman's rows are
        // refreshed.
        if (!member.present || (onlyServiceman != 0 && man != onlyServiceman))
            continue;
        const bool sick = member.sick;
        m_sick[man] = sick;
        const TGanttNodeId node = MemberNode(groupNode, group, man, member.name);
        phGantX1->SetNodeFont(node, false, sick);
        AddBars(node, man, sick ? kSick : (place % 2 == 0 ? kOdd : kEven));
    }
    phGantX1->FullExpand();
    RebuildScheduleMenu();
}

void TfrmDienst::AddBars(TGanttNodeId node, int serviceman, int kind)
{
    for (const TDnstKalRow &entry : TServiceEdits::RosterOf(m_dm.Database(), serviceman)) {
        const int schedule = entry.dagindelingNummer;
        const auto it = m_schedules.find(schedule);
        if (schedule <= kRoosterNoDuty || it == m_schedules.end())
            continue;
        const QDate day = entry.datum;
        const TDutyLines &l = it->second.second;
        const auto add = [&](bool active, const QTime &start, const QTime &stop, int layer, const QColor &colour) {
            if (!active)
                return;
            TGanttBar bar;
            bar.start = GanttTime(day, start);
            // A shift whose stop is not after its start ends on the next day: 22:00 to 06:00 runs
            // overnight, and equal times give 24 hours.
            bar.stop = GanttTime(stop > start ? day : day.addDays(1), stop);
            bar.color = colour;
            bar.style = TGanttBarStyle::Pipe;
            bar.layer = layer;
            // OnMouseUp reads this number back to tick the schedule under the mouse in the menu.
            bar.userInteger = schedule;
            phGantX1->AddBar(node, bar);
        };
        const TDutyShift &second = l[kSecondLine];
        const TDutyShift &first = l[kFirstLine];
        add(second.active, second.start, second.stop, 0, m_colours.second[kind]);
        add(first.active, first.start, first.stop, 1, m_colours.first[kind]);
    }
}

void TfrmDienst::SetRange(QDate first, QDate last)
{
    m_first = std::min(first, last);
    m_last = std::max(first, last);
    // For example, a range from one day to the day two later shows 3; any span longer than 99 days
    // shows 99.
    medDays->setValue(int(std::min<qint64>(m_first.daysTo(m_last) + 1, 99)));
    // Repaints the chart so PaintRange shades the new range.
    phGantX1->viewport()->update();
}

QList<int> TfrmDienst::SelectedServicemen() const
{
    QList<int> numbers;
    for (TGanttNodeId node : phGantX1->SelectedNodes()) {
        const TGanttNode &n = phGantX1->Model().Node(node);
        // Only child rows count, so groups are skipped. A serviceman listed under two groups is
        // returned once.
        if (n.parent != kNoGanttNode && !numbers.contains(n.userInteger))
            numbers << n.userInteger;
    }
    return numbers;
}

void TfrmDienst::SelectServiceman(int serviceman, bool selected)
{
    for (TGanttNodeId group : phGantX1->Model().TopLevel())
        for (TGanttNodeId node : phGantX1->Model().Children(group))
            if (phGantX1->Model().Node(node).userInteger == serviceman)
                phGantX1->SetSelected(node, selected);
}

int TfrmDienst::ScheduleOn(int serviceman, QDate day)
{
    return TServiceEdits::ScheduleOn(m_dm.Database(), serviceman, day);
}

std::optional<TDutyLines> TfrmDienst::LinesOn(int serviceman, QDate day)
{
    const int schedule = ScheduleOn(serviceman, day);
    const auto it = m_schedules.find(schedule);
    // No duty and a schedule that is not loaded both give nullopt.
    if (schedule <= kRoosterNoDuty || it == m_schedules.end())
        return std::nullopt;
    return it->second.second;
}

void TfrmDienst::pmGantClick(int schedule)
{
    // The selection is read before the write; the rebuild below may change the tree.
    const QList<int> men = SelectedServicemen();
    Guarded([&] {
        // The schedule as the menu offered it: one another program deleted or changed is not given.
        const auto offered = m_scheduleRows.find(schedule);
        if (offered == m_scheduleRows.end())
            throw ERowGone(Tbl::DNSTDAG::Table.FileName());
        const QString name = m_schedules.at(schedule).first;
        // The days of every serviceman and their logbook events: all of them or none.
        TServiceEdits::AssignShownSchedule(m_dm.Database(), men, m_first, m_last, offered->second, [&](int man) {
            m_dm.Log().SchrijfLogboek(
                Text(TextNr::kRoster),
                Text(TextNr::kServicemanColon) + QStringLiteral(" '") + m_dm.Log().ServicemanNaam(man) +
                    QStringLiteral("' ") + Text(TextNr::kFrom) + QStringLiteral(" '") + m_first.toString(Qt::ISODate) +
                    QStringLiteral("' ") + Text(TextNr::kUpToAndIncluding) + QStringLiteral(" '") +
                    m_last.toString(Qt::ISODate) + QStringLiteral("' -> '") + name + QLatin1Char('\''));
        });
        // One serviceman rebuilds only his rows, several rebuild all of them, and none writes
        // nothing visible.
        if (men.size() == 1)
            BuildChart(men.first());
        else if (!men.isEmpty())
            BuildChart();
    });
}

void TfrmDienst::pmGantClickZiek()
{
    Guarded([&] {
        // The chart is rebuilt only when ToggleSick reports at least one change.
        if (TServiceEdits::ToggleSick(m_dm.Database(), SelectedServicemen(), m_sick) > 0)
            BuildChart();
    });
}

void TfrmDienst::btnCopyClick()
{
    Guarded([&] {
        TServiceEdits::CopyRoster(m_dm.Database(), SelectedServicemen(), m_first, m_last, medCopy->value(),
                                  medDays->value());
        BuildChart();
    });
}

std::optional<QDate> TfrmDienst::ZoekLegePlek(int group)
{
    std::optional<QDate> day;
    if (!Guarded([&] {
            LoadSchedules();
            QList<int> members;
            // Only servicemen shown in the chart and not sick take part: m_sick holds exactly the
            // rows BuildChart showed.
            for (int man : TServiceEdits::GroupMembers(m_dm.Database(), group))
                if (m_sick.contains(man) && !m_sick.value(man))
                    members << man;
            // The search starts at the first day of the range.
            day = TRosterSearch::FirstUncoveredDay(members, m_first,
                                                   [this](int man, QDate d) { return LinesOn(man, d); });
        }))
        return std::nullopt;
    // A day found moves the picker, the chart and the range to it; a failure or no day found
    // leaves them as they were.
    if (day) {
        ShowPickerDate(*day);
        dtmpDatumChange(*day);
    }
    return day;
}

void TfrmDienst::cmbZoomCloseUp(int index)
{
    // Item 0 and any out-of-range index are ignored.
    if (index <= 0 || index >= int(std::size(kZooms)))
        return;
    cmbZoom->setCurrentIndex(index);
    const QDate today = Date();
    // Item 4 {458,-1,29} shows yesterday 00:00 up to midnight after today plus 29, 31 days in all.
    phGantX1->SetScaleAndTree(QDateTime(today.addDays(kZooms[index].fromDay), QTime(0, 0)),
                              QDateTime(today.addDays(kZooms[index].toDay + 1), QTime(0, 0)), kRoosterTreeWidth);
    phGantX1->FullExpand();
    ShowPickerDate(today);
    SetRange(today, today);
}

void TfrmDienst::ShowPickerDate(QDate date)
{
    // The picker's change handler is the operator picking a day, which moves the chart and the range;
    // the form setting the picker itself must not.
    const QSignalBlocker blocker(dtmpDatum);
    dtmpDatum->setDate(date);
}

void TfrmDienst::dtmpDatumChange(QDate date)
{
    // The scale length is kept, and the view starts the day before the picked day: with a 10-day
    // scale, picking day D shows D-1 through D+8.
    const QDateTime oldStart = phGantX1->ScaleStart();
    const qint64 length = oldStart.secsTo(phGantX1->ScaleStop());
    const QDateTime start(date.addDays(-1), QTime(0, 0));
    phGantX1->SetScale(start, start.addSecs(length));
    SetRange(date, date);
}

QList<TGanttNodeId> TfrmDienst::RowMembers(TGanttNodeId node) const
{
    if (node == kNoGanttNode)
        return {};
    const TGanttNode &n = phGantX1->Model().Node(node);
    // A serviceman's row stands for itself; kNoGanttNode gives an empty list.
    if (n.parent != kNoGanttNode)
        return {node};
    // A group's row stands for its members: the roster is written for servicemen, never for a group.
    return QList<TGanttNodeId>(n.children.begin(), n.children.end());
}

void TfrmDienst::SelectRowMembers(TGanttNodeId node, bool alone)
{
    if (alone)
        phGantX1->ClearSelection();
    // Group rows are deselected, so only servicemen remain selected.
    for (TGanttNodeId group : phGantX1->Model().TopLevel())
        phGantX1->SetSelected(group, false);
    const QList<TGanttNodeId> members = RowMembers(node);
    for (TGanttNodeId member : members)
        phGantX1->SetSelected(member, true);
    if (!members.isEmpty()) {
        phGantX1->MakeVisible(members.last());
        phGantX1->MakeVisible(members.first());
    }
}

void TfrmDienst::OnMouseUp(const TGanttHit &hit, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if ((hit.area == TGanttArea::Tree || hit.area == TGanttArea::Grid) && button == Qt::LeftButton) {
        // A click on a group picks its members. The chart selected the group's row as it went down
        // (not when the click opened or closed the group): a row left unselected is no pick.
        if (hit.node != kNoGanttNode && phGantX1->Model().Node(hit.node).parent == kNoGanttNode &&
            phGantX1->IsSelected(hit.node))
            SelectRowMembers(hit.node, !shift && !ctrl);
        return;
    }
    if (hit.area != TGanttArea::GantArea || !hit.time.isValid())
        return;
    const QDate up = hit.time.date();
    // If the chart has no valid mouse-down time, the press and release count as the same day.
    const QDate down = phGantX1->MouseDownDateTime().isValid() ? phGantX1->MouseDownDateTime().date() : up;
    if (button == Qt::LeftButton) {
        if (shift) {
            // Shift stretches the range from the picker's day to the day where the mouse went
            // down.
            SetRange(dtmpDatum->date(), down);
        } else {
            // A drag that starts inside the range keeps the range's anchor (the picker's day), so it
            // stretches the range instead of starting a new one.
            const QDate anchor = down != up && down >= m_first && down <= m_last ? dtmpDatum->date() : down;
            SetRange(anchor, up);
            ShowPickerDate(anchor);
        }
        // Ctrl has added or taken away the row as the mouse went down; that stays as it is.
        if (!ctrl && hit.node != kNoGanttNode)
            SelectRowMembers(hit.node, !shift);
        return;
    }
    if (button != Qt::RightButton)
        return;
    // The menu acts on the selected rows over the selected range: a right click keeps both, unless
    // it falls on a row outside the selection, which then becomes the selection.
    const QList<TGanttNodeId> members = RowMembers(hit.node);
    if (!members.isEmpty() &&
        std::none_of(members.begin(), members.end(), [this](TGanttNodeId n) { return phGantX1->IsSelected(n); }))
        SelectRowMembers(hit.node, true);
    ShowPickerDate(up);
    // Only a serviceman's own row enables the sick item; a group row or an empty spot does not.
    const bool serviceman = members.size() == 1 && members.first() == hit.node;
    const int man = serviceman ? phGantX1->Model().Node(hit.node).userInteger : 0;
    int schedule = 0; // no bar under the mouse
    if (hit.node != kNoGanttNode) {
        const std::vector<TGanttBar> &bars = phGantX1->Model().Node(hit.node).bars;
        if (hit.bar >= 0 && hit.bar < int(bars.size()))
            schedule = bars.at(size_t(hit.bar)).userInteger;
    }
    // A serviceman with no entry in m_sick counts as not sick.
    CheckScheduleMenu(schedule, serviceman, m_sick.value(man, false));
    pmGant->popup(phGantX1->viewport()->mapToGlobal(hit.position));
}

void TfrmDienst::CheckScheduleMenu(int schedule, bool serviceman, bool sick)
{
    const QList<QAction *> actions = pmGant->actions();
    bool found = false;
    // Whether any schedule item matches the bar's schedule; the sick item is left out.
    for (QAction *a : actions)
        if (a->objectName() != QLatin1String("ItemZiek"))
            found = found || a->data().toInt() == schedule;
    bool first = true;
    for (QAction *a : actions) {
        if (a->objectName() == QLatin1String("ItemZiek")) {
            a->setEnabled(serviceman);
            a->setChecked(serviceman && sick);
            continue;
        }
        // Without a bar under the mouse the first schedule (no duty) is the one that applies.
        a->setChecked(found ? a->data().toInt() == schedule : first);
        first = false;
    }
}

void TfrmDienst::OnRightClickTree(TGanttNodeId node)
{
    if (node == kNoGanttNode)
        return;
    const TGanttNode &n = phGantX1->Model().Node(node);
    if (n.parent == kNoGanttNode) {
        // Kept as a member so the menu action's lambda can read the group after the menu returns.
        m_searchGroup = -n.userInteger;
        QMenu search(this);
        search.addAction(Text(TextNr::kFindUncovered), this, [this] { ZoekLegePlek(m_searchGroup); });
        search.exec(QCursor::pos());
        return;
    }
    // Added to the selection without clearing it. Schedule 0 below ticks the first item.
    phGantX1->SetSelected(node, true);
    CheckScheduleMenu(0, true, m_sick.value(n.userInteger, false));
    pmGant->popup(QCursor::pos());
}

void TfrmDienst::PaintRange(QPainter *painter, const QRect &rect)
{
    const int x1 = phGantX1->DateToPixel(QDateTime(m_first, QTime(0, 0)));
    // The right edge is midnight after m_last, so the last day is shaded whole.
    const int x2 = phGantX1->DateToPixel(QDateTime(m_last.addDays(1), QTime(0, 0)));
    painter->fillRect(QRect(QPoint(x1, rect.top()), QPoint(x2, rect.bottom())), QColor(0xDF, 0xDF, 0xDF));
}

void TfrmDienst::btnPrintClick()
{
    // PreviewModal runs its own event loop; this keeps a second click from starting another print.
    if (m_printing)
        return;
    m_printing = true;
    btnPrint->setEnabled(false);
    ProgressBar1->setRange(0, kPrintSteps);
    ProgressBar1->setValue(0);
    // Resets the bar, the flag and the button on every exit, including a failed read.
    const auto done = qScopeGuard([this] {
        ProgressBar1->setValue(0);
        m_printing = false;
        btnPrint->setEnabled(true);
    });
    const auto step = [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); };
    step();
    const TServicePrints::TTexts texts = [this](int number) { return Text(number); };
    std::vector<TRosterPrintLine> lines;
    // If the read fails, FormGuard has told the operator, and printing stops before a report is
    // built.
    if (!FormGuard::Run(m_dm, this, [&] {
            // The engine and other consoles write the roster too: print it as it is now.
            m_dm.Database().checkForChanges();
            lines = TRosterPrintList::Lines(m_dm.Database());
        }))
        return;
    step();
    TQuickRep report;
    step();
    TServicePrints::RosterTitle(report, texts);
    step();
    TServicePrints::RosterColumns(report, texts);
    step();
    TServicePrints::RosterRows(report, lines);
    step();
    TServicePrints::RosterValues(report, lines);
    step();
    report.PreviewModal();
    step();
}

bool TfrmDienst::CloseForIdleLogout()
{
    // The list is being made or looked at: leaving now would pull the roster from under it.
    if (m_printing)
        return false;
    if (m_dagInd)
        m_dagInd->CloseForIdleLogout();
    reject();
    return true;
}
