/*
 * Shows the alarm status table as a scrolling list of line widgets, read again by a timer about
 * once a second. ReadRows copies the table into m_rows for display and m_shown for actions, and
 * keeps the selection on the same record. ShowRows then adds or removes line widgets to match and
 * repaints only the lines whose row changed. Each line passes clicks and keys to the form, which
 * selects it, resets it or opens the disabling for it; these actions use the row as last shown,
 * not a newer read. The first tick maximises the window and switches the timer to its one-second
 * interval.
 */
#include "frmStatAlrm.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "DisableEdits.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "OperatorAccounts.h"
#include "SideBar.h"
#include "dialogs/Dialogs.h"
#include "frmDisable.h"
#include "sysutils/SysUtils.h"
#include "widgets/TVXButton.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Text number for the last change column header.
constexpr int kStatAlrmTextLastChange = 424;

// The first tick fires as soon as the event loop runs after FormShow; later ticks follow 1000 ms
// after each read ends.
constexpr int kFirstTickMs = 1;
constexpr int kTickMs = 1000;
// Column widths in pixels. The header uses the same widths so its captions line up with the cells;
// the change header spans date and time, 66 + 56 = 122.
constexpr int kPictureWidth = 41;
constexpr int kAlarmWidth = 456;
// Wide enough for the status texts in either language at the desktop's font.
constexpr int kStatusWidth = 130;
constexpr int kResetWidth = 60;
constexpr int kDateWidth = 66;
constexpr int kTimeWidth = 56;
// Size of the status picture; the circle is drawn 1 pixel inside each edge.
constexpr int kPictureSize = 15;

QLabel *Cell(QWidget *parent, const char *name, int width)
{
    auto *cell = new QLabel(parent);
    cell->setObjectName(QString::fromLatin1(name));
    // Fixed sizes: a new text repaints the cell but never lays the list out again.
    cell->setFixedSize(width, TfrmStatAlarm::kLineHeight);
    // With no text interaction, a click on a cell is left to the line, whose mousePressEvent
    // selects it.
    cell->setTextInteractionFlags(Qt::NoTextInteraction);
    return cell;
}

} // namespace

// One line of the list: the status picture, the alarm, its status and last change, and the reset
// panel. It takes the keyboard too: up and down move through the list, the menu key disables.
class TfrmStatAlarm::TLine : public QFrame {
public:
    // The index is fixed when the line is created: the widget at position i always shows
    // m_rows[i], and only its contents change between reads.
    TLine(TfrmStatAlarm &form, int index, QWidget *parent) : QFrame(parent), m_form(form), m_index(index)
    {
        setObjectName(QStringLiteral("line%1").arg(index));
        setFixedHeight(kLineHeight);
        // Strong focus lets Tab and clicks give a line the keyboard; focusInEvent turns that focus
        // into a selection.
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        imgStatus = Cell(this, "imgStatus", kPictureWidth);
        imgStatus->setAlignment(Qt::AlignCenter);
        edBericht = Cell(this, "edBericht", kAlarmWidth);
        edStatTekst = Cell(this, "edStatTekst", kStatusWidth);
        edDatum = Cell(this, "edDatum", kDateWidth);
        edTijd = Cell(this, "edTijd", kTimeWidth);
        pnlReset = new QPushButton(this);
        pnlReset->setObjectName(QStringLiteral("pnlReset"));
        pnlReset->setFixedSize(kResetWidth, kLineHeight);
        // The button passes only its line's index. ResetLine then looks up the row shown at that
        // index at the moment of the click.
        QObject::connect(pnlReset, &QPushButton::clicked, this, [this] { m_form.ResetLine(m_index); });
        for (QWidget *w : std::initializer_list<QWidget *>{imgStatus, edBericht, edStatTekst, edDatum, edTijd})
            row->addWidget(w);
        row->addStretch();
        row->addWidget(pnlReset);
    }

    // The reset panel's visibility and text are set on every call. Everything else is set only
    // when the row differs from the one last shown, so a tick where nothing changed repaints
    // nothing.
    void Show(const TRow &r, const QPixmap &picture, bool resetPanel, const QString &resetText)
    {
        pnlReset->setVisible(resetPanel);
        pnlReset->setText(resetText);
        if (m_shown && r == m_row)
            return;
        m_row = r;
        m_shown = true;
        imgStatus->setPixmap(picture);
        imgStatus->setAccessibleName(r.statTekst);
        edBericht->setText(r.bericht);
        edStatTekst->setText(r.statTekst);
        // An empty or invalid date or time from the table shows as an empty cell.
        edDatum->setText(r.datum.isValid() ? DateToStr(r.datum) : QString());
        edTijd->setText(r.tijd.isValid() ? TimeToStr(r.tijd) : QString());
        const QString name = r.bericht + QStringLiteral(", ") + r.statTekst;
        setAccessibleName(name);
        pnlReset->setAccessibleName(resetText + QStringLiteral(": ") + r.bericht);
    }

    void Select(bool current)
    {
        // A new palette repaints the whole line: only when the selection moved.
        if (m_styled && current == m_selected)
            return;
        m_styled = true;
        m_selected = current;
        QPalette p = palette();
        // The selected line uses the palette's highlight colours; any other line uses the base and
        // text colours.
        p.setColor(QPalette::Window, current ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
        p.setColor(QPalette::WindowText,
                   current ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
        setPalette(p);
    }

    QLabel *imgStatus, *edBericht, *edStatTekst, *edDatum, *edTijd;
    QPushButton *pnlReset;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A left click only selects; a right click opens the disabling of the line's alarm.
        m_form.SelectLine(m_index);
        if (event->button() == Qt::RightButton)
            m_form.DisableLine(m_index);
    }
    // Only a keyboard context menu is handled here, because a right click is already handled in
    // mousePressEvent; handling it here too would open the disabling twice.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (event->reason() == QContextMenuEvent::Keyboard)
            m_form.DisableLine(m_index);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QFrame::focusInEvent(event);
        m_form.SelectLine(m_index);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
            m_form.DisableLine(m_index);
            return;
        }
        // Up gives -1 and Down gives 1; every other key gives 0 and goes to QFrame unchanged.
        const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
        if (step == 0) {
            QFrame::keyPressEvent(event);
            return;
        }
        // Line returns null beyond either end, so Up on the first line or Down on the last does
        // nothing.
        if (QWidget *next = m_form.Line(m_index + step))
            next->setFocus(Qt::OtherFocusReason);
    }

private:
    TfrmStatAlarm &m_form;
    int m_index;
    // The row as last shown; m_shown stays false until the first Show, so the first call always
    // fills the cells.
    TRow m_row;
    bool m_shown = false;
    bool m_styled = false;
    bool m_selected = false;
};

TfrmStatAlarm::TfrmStatAlarm(TdmKuv &dm, TMenuServices &menu, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_prompts(dm, menu)
{
    setObjectName(QStringLiteral("frmStatAlarm"));
    LoadPictures();
    Build();
    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    // The timer is not started here; FormShow starts it.
    tmrRefresh->setInterval(kFirstTickMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmStatAlarm::tmrRefreshTimer);
}

TfrmStatAlarm::~TfrmStatAlarm() = default;

void TfrmStatAlarm::LoadPictures()
{
    // Running, ended waiting for rest, ended, back at rest.
    const std::array<QColor, 4> colours{QColor(220, 0, 0), QColor(255, 150, 0), QColor(0, 90, 220), QColor(0, 170, 0)};
    // The pictures are stored in status order, so StatusPicture can index them by statMeld - 1.
    for (size_t i = 0; i < colours.size(); ++i) {
        QPixmap picture(kPictureSize, kPictureSize);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(colours[i]);
        painter.drawEllipse(QRectF(1, 1, kPictureSize - 2, kPictureSize - 2));
        m_pictures[i] = picture;
    }
}

QPixmap TfrmStatAlarm::StatusPicture(int statMeld) const
{
    // Example: statMeld 3 gives m_pictures[2]. A status of 0 or 5 gives an empty pixmap, and the
    // cell stays blank.
    return statMeld >= 1 && statMeld <= int(m_pictures.size()) ? m_pictures[size_t(statMeld - 1)] : QPixmap();
}

QWidget *TfrmStatAlarm::BuildHeader()
{
    TTaal &taal = m_dm.Taal();
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(Cell(header, "hdrPicture", kPictureWidth));
    // Each header column is an object name paired with its text number and width.
    const std::pair<const char *, std::pair<int, int>> columns[] = {
        {"hdrAlarm", {TextNr::kAlarm, kAlarmWidth}},
        {"hdrStatus", {TextNr::kStatus, kStatusWidth}},
        {"hdrChange", {kStatAlrmTextLastChange, kDateWidth + kTimeWidth}}};
    for (const auto &[name, column] : columns) {
        QLabel *cell = Cell(header, name, column.second);
        cell->setText(taal.TaalTekst(column.first));
        cell->setStyleSheet(QStringLiteral("font-weight: bold;"));
        row->addWidget(cell);
    }
    row->addStretch();
    return header;
}

void TfrmStatAlarm::Build()
{
    TTaal &taal = m_dm.Taal();
    QWidget *bar = SideBar::Make(this);
    button1 = SideBar::MakeButton(bar, QStringLiteral("button1"), taal.TaalTekst(TextNr::kReset));
    connect(button1, &QToolButton::clicked, this, &TfrmStatAlarm::button1Click);
    sbExit = SideBar::MakeButton(bar, QStringLiteral("sbExit"), taal.TaalTekst(TextNr::kExit));
    // Exit rejects the dialog; the reset-all button is enabled only while there are lines.
    connect(sbExit, &QToolButton::clicked, this, &QDialog::reject);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(3, 3, 3, 3);
    barLayout->addWidget(button1);
    barLayout->addStretch();
    barLayout->addWidget(sbExit);

    grid = new QScrollArea(this);
    grid->setObjectName(QStringLiteral("DBCtrlGrid1"));
    grid->setWidgetResizable(true);
    grid->setAccessibleName(taal.TaalTekst(TextNr::kAlarmStatus));
    auto *lines = new QWidget(grid);
    lines->setObjectName(QStringLiteral("pnlLines"));
    // m_lines ends in a stretch. ShowRows inserts each new line before it, so the lines stack from
    // the top.
    m_lines = new QVBoxLayout(lines);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(0);
    m_lines->addStretch();
    grid->setWidget(lines);

    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(BuildHeader());
    right->addWidget(grid, 1);
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(bar);
    top->addLayout(right, 1);
    // The start width is the sum of all the columns (809 pixels) plus the side bar and a margin of
    // 40; the first tick maximises the window anyway.
    resize(SideBar::kWidth + kPictureWidth + kAlarmWidth + kStatusWidth + kDateWidth + kTimeWidth + kResetWidth + 40,
           400);
}

void TfrmStatAlarm::FormShow()
{
    setWindowTitle(m_dm.Taal().TaalTekst(TextNr::kAlarmStatus));
    // Whether reset panels are shown is read once per show, not on every tick.
    FormGuard::Run(m_dm, this, [&] { m_showResetPanels = TStatusResets::ResetPanelsShown(m_dm.Database()); });
    m_firstTick = true;
    tmrRefresh->setInterval(kFirstTickMs);
    tmrRefresh->start();
    // The list is read at once as well, so it is filled before the first tick.
    ReadAndShowRows();
}

void TfrmStatAlarm::tmrRefreshTimer()
{
    // The timer is stopped while the table is read and started again afterwards, so the next tick
    // counts from the end of this read.
    tmrRefresh->stop();
    if (m_firstTick) {
        m_firstTick = false;
        setWindowState(windowState() | Qt::WindowMaximized);
        tmrRefresh->setInterval(kTickMs);
    }
    ReadAndShowRows();
    tmrRefresh->start();
}

void TfrmStatAlarm::ReadAndShowRows()
{
    ReadRows();
    ShowRows();
}

void TfrmStatAlarm::ReadRows()
{
    // When m_tick.Run reports a failure, the method returns before m_rows is touched, so the list
    // keeps showing the last good read.
    std::vector<TStatusLine> lines;
    // The engine writes this table all the time; what could not be read now is read next tick, and
    // a failure that lasts is told once.
    if (!m_tick.Run(m_dm, this, [&] { lines = TStatusResets::ReadLines(m_dm.Database()); }))
        return;
    using St = Tbl::statalrm;
    std::vector<TRow> rows;
    rows.reserve(lines.size());
    for (const TStatusLine &line : lines) {
        const TKeyedRow<St> &s = line.row;
        TRow r;
        r.record = s.Int(St::Record);
        r.statMeld = s.Int(St::StatMeld);
        r.statRec = s.Int(St::StatRec);
        r.locatie = s.Int(St::Locatie);
        r.alarm = s.Int(St::Alarm);
        r.bericht = line.bericht;
        r.statTekst = s.Text(St::StatTekst);
        r.datum = s.Value(St::Datum).toDate();
        r.tijd = s.Value(St::Tijd).toTime();
        rows.push_back(std::move(r));
    }
    const int record = m_current >= 0 && m_current < int(m_rows.size()) ? m_rows[size_t(m_current)].record : -1;
    m_rows = std::move(rows);
    // m_shown keeps the keyed rows in the same order as m_rows, so a line index finds the row the
    // operator saw.
    m_shown = std::move(lines);
    m_current = -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].record == record)
            m_current = int(i);
}

void TfrmStatAlarm::ShowRows()
{
    const QString resetText = m_dm.Taal().TaalTekst(TextNr::kReset);
    while (m_lineWidgets.size() < m_rows.size()) {
        auto *line = new TLine(*this, int(m_lineWidgets.size()), m_lines->parentWidget());
        // A new line is inserted at its own index, which is always before the trailing stretch.
        m_lines->insertWidget(int(m_lineWidgets.size()), line);
        m_lineWidgets.push_back(line);
    }
    while (m_lineWidgets.size() > m_rows.size()) {
        // A line without a row leaves the screen reader's tree at once, not only the screen; the
        // widget itself goes when its events are done (its own reset may have emptied the list).
        TLine *line = m_lineWidgets.back();
        m_lineWidgets.pop_back();
        m_lines->removeWidget(line);
        line->hide();
        line->setParent(nullptr);
        line->deleteLater();
    }
    for (size_t i = 0; i < m_lineWidgets.size(); ++i) {
        TLine *line = m_lineWidgets[i];
        // Show skips unchanged rows, and Select skips an unchanged selection, so a quiet tick only
        // touches the widgets.
        line->Show(m_rows[i], StatusPicture(m_rows[i].statMeld), m_showResetPanels, resetText);
        line->Select(int(i) == m_current);
        line->setVisible(true);
    }
    // Reset all is offered only while there are rows.
    button1->setEnabled(!m_rows.empty());
}

int TfrmStatAlarm::LineCount() const { return int(m_rows.size()); }

QWidget *TfrmStatAlarm::Line(int line) const
{
    return line >= 0 && line < LineCount() ? m_lineWidgets[size_t(line)] : nullptr;
}

// Only whole lines count: a viewport of 100 pixels with a pitch of 30 gives 3.
int TfrmStatAlarm::VisibleLines() const { return grid->viewport()->height() / kLinePitch; }

void TfrmStatAlarm::SelectLine(int line)
{
    if (line < 0 || line >= LineCount())
        return;
    if (m_current >= 0 && m_current < LineCount())
        m_lineWidgets[size_t(m_current)]->Select(false);
    m_current = line;
    m_lineWidgets[size_t(line)]->Select(true);
    // Zero margins scroll just far enough to bring the line into view.
    grid->ensureWidgetVisible(m_lineWidgets[size_t(line)], 0, 0);
}

void TfrmStatAlarm::keyPressEvent(QKeyEvent *event)
{
    // Into the list from the bar: the current line (or the first) takes the keyboard.
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && LineCount() > 0) {
        // With no selection, m_current is -1 and the first line takes the focus.
        Line(std::max(m_current, 0))->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmStatAlarm::ResetLine(int line)
{
    // SelectLine ignores an index out of range, so the range is checked again before m_shown is
    // indexed.
    SelectLine(line);
    if (line < 0 || line >= LineCount())
        return;
    // The line as the operator sees it now: the list may be read again while a question is open.
    const TStatusLine shown = m_shown[size_t(line)];
    FormGuard::Run(m_dm, this, [&] {
        // The prompt is given the answer TStatusResets::MayReset gives for the line's status; the
        // row is reset only when MayReset on the prompts agrees.
        if (m_prompts.MayReset(TStatusResets::MayReset(m_rows[size_t(line)].statMeld)))
            TStatusResets::ResetRow(m_dm.Database(), shown.row);
    });
    // The table is read again whether or not a reset happened, so the list shows the engine's
    // current state at once.
    ReadAndShowRows();
}

void TfrmStatAlarm::button1Click()
{
    // The rows the operator sees as the question comes; rows the engine adds meanwhile stay.
    std::vector<TKeyedRow<Tbl::statalrm>> shown;
    for (const TStatusLine &line : m_shown)
        shown.push_back(line.row);
    FormGuard::Run(m_dm, this, [&] {
        // The question comes before the rights check, and refusing either one leaves every row
        // untouched.
        if (!m_prompts.Ask(TextNr::kAskResetAll))
            return;
        if (!m_prompts.HasRight(OperatorRights::kResetStat))
            return;
        TStatusResets::ResetAll(m_dm.Database(), shown);
    });
    ReadAndShowRows();
}

void TfrmStatAlarm::DisableLine(int line)
{
    if (line < 0 || line >= LineCount())
        return;
    const TStatusLine shown = m_shown[size_t(line)];
    const bool ran = FormGuard::Run(m_dm, this, [&] {
        TDatabase &db = m_dm.Database();
        // The operator pointed at this line: when the engine has cleared it since, it is refused.
        if (!shown.row.Reread(db))
            throw ERowGone(Tbl::statalrm::Table);
        const TDisableTarget target =
            TDisableEdits::Target(db, shown.row.Int(Tbl::statalrm::Locatie), shown.row.Int(Tbl::statalrm::Alarm));
        // m_disabling is handed over so CloseForIdleLogout can reject a disabling dialog that is
        // still open.
        AlarmDisabling::Run(m_dm, m_prompts, target, this, m_disabling);
    });
    // Only a failed step, such as a row the engine has cleared, reads the list again at once;
    // otherwise the next tick does.
    if (!ran)
        ReadAndShowRows();
}

bool TfrmStatAlarm::CloseForIdleLogout()
{
    // The timer stops first so no tick reads the table while the open disabling dialog and this
    // form are being rejected.
    tmrRefresh->stop();
    if (m_disabling)
        m_disabling->reject();
    reject();
    return true;
}
