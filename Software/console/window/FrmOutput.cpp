/*
 * Shows one line per output from TOutputEdits::SwitchLines and lets the operator switch it by
 * mouse or keyboard. TfrmmOutputs reads the lines and keeps one TPanel per line in a scroll area.
 * Each panel gets a picture index from TOutputEdits::SwitchPicture and paints it from four pixmaps
 * the form draws once. A press on a panel calls GridMouseDown, which switches the chosen output,
 * rereads and redraws; a release, or the release timer 250 ms later, calls GridMouseUp to drop the
 * pressed look. A refresh timer, started by FormShow, rereads every second after a first tick at 1
 * ms.
 */
#include "FrmOutput.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "SideBar.h"
#include "TextNumbers.h"
#include "widgets/TVXButton.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Column widths in pixels, shared by the header cells and each panel's cells so the columns line
// up; kPictureColumn is the left margin a panel keeps free for its picture.
constexpr int kIdWidth = 31;
constexpr int kNameWidth = 200;
constexpr int kAddressWidth = 75;
constexpr int kDescriptionWidth = 200;
constexpr int kPictureColumn = 84;
// Where the picture sits inside that margin: a 63 by 18 pixmap at (10, 2) ends at x 73 and y 20,
// inside the 84-wide column and the 21-high panel.
constexpr int kPictureLeft = 10;
constexpr int kPictureTop = 2;

QLabel *Cell(QWidget *parent, const char *name, int width)
{
    auto *cell = new QLabel(parent);
    cell->setObjectName(QString::fromLatin1(name));
    cell->setFixedSize(width, TfrmmOutputs::kPanelHeight);
    cell->setTextInteractionFlags(Qt::NoTextInteraction);
    return cell;
}

// What a screen reader says of a switch, by its picture, in the program's language.
QString PictureWords(TTaal &taal, int picture)
{
    // Picture 2, the pulse switch at rest, and any other value fall to the default words.
    switch (picture) {
    case 0: return taal.TaalTekst(TextNr::kOutputOff);
    case 1: return taal.TaalTekst(TextNr::kOutputOn);
    case 3: return taal.TaalTekst(TextNr::kOutputPulsePressed);
    default: return taal.TaalTekst(TextNr::kOutputPulse);
    }
}

} // namespace

// One line of the grid: the switch picture and the output's interface, address and name. A mouse
// button pressed on it switches the output; so do the space bar and Enter, for the keyboard.
class TfrmmOutputs::TPanel : public QFrame {
public:
    TPanel(TfrmmOutputs &form, int index, QWidget *parent) : QFrame(parent), m_form(form), m_index(index)
    {
        setObjectName(QStringLiteral("panel%1").arg(index));
        setFixedHeight(kPanelHeight);
        setFocusPolicy(Qt::StrongFocus);
        setAutoFillBackground(true);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kPictureColumn, 0, 0, 0);
        row->setSpacing(0);
        LocID = Cell(this, "LocID", kIdWidth);
        LocName = Cell(this, "LocName", kNameWidth);
        OutAddress = Cell(this, "OutAddress", kAddressWidth);
        OutDescription = Cell(this, "OutDescription", kDescriptionWidth);
        for (QLabel *cell : {LocID, LocName, OutAddress, OutDescription})
            row->addWidget(cell);
        row->addStretch();
    }

    // Stores the picture for paintEvent and ShownPicture, and builds the accessible name from the
    // cells followed by the picture's words, so a reader hears the name, address and description
    // and then the switch's state.
    void Show(const TSwitchLine &line, int picture)
    {
        m_picture = picture;
        LocID->setText(QString::number(line.localId));
        LocName->setText(line.localName);
        OutAddress->setText(line.address);
        OutDescription->setText(line.description);
        setAccessibleName(
            QStringLiteral("%1 %2 %3, %4")
                .arg(line.localName, line.address, line.description, PictureWords(m_form.Taal(), picture)));
        update();
    }
    int ShownPicture() const { return m_picture; }

    QLabel *LocID, *LocName, *OutAddress, *OutDescription;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event);
        if (m_picture < 0)
            return;
        QPainter painter(this);
        painter.drawPixmap(kPictureLeft, kPictureTop, m_form.Picture(m_picture));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button switches; a release of any button ends the pressed look.
        if (event->button() == Qt::LeftButton)
            m_form.GridMouseDown(m_index);
    }
    // The line with the keyboard's focus stands out, so a keyboard user sees which one a key switches.
    void focusInEvent(QFocusEvent *event) override
    {
        QFrame::focusInEvent(event);
        Highlight(true);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QFrame::focusOutEvent(event);
        Highlight(false);
    }
    void mouseReleaseEvent(QMouseEvent * /*event*/) override { m_form.GridMouseUp(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Auto-repeat is skipped so that holding a key switches once. Space ends the pressed look
        // on its key-up; Return and Enter have no release handling and rely on the release timer.
        // Returning without the base call keeps these keys from reaching the dialog.
        if (!event->isAutoRepeat() &&
            (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            m_form.GridMouseDown(m_index);
            return;
        }
        // Up gives -1 and Down 1; at the first or last line LineWidget gives null and the focus
        // stays where it is.
        const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
        if (step != 0) {
            if (QWidget *next = m_form.LineWidget(m_index + step))
                next->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Other keys, such as Escape, go to the base class, which passes them on to the dialog.
        QFrame::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!event->isAutoRepeat() && event->key() == Qt::Key_Space)
            m_form.GridMouseUp();
        else
            QFrame::keyReleaseEvent(event);
    }

private:
    void Highlight(bool on)
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, on ? palette().color(QPalette::Highlight) : QColor(Qt::white));
        p.setColor(QPalette::WindowText, on ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
        setPalette(p);
    }

    TfrmmOutputs &m_form;
    int m_index;
    int m_picture = -1;
};

namespace {

// The area under the lines: a click there switches nothing.
class TEmptyArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The empty body keeps the press accepted, where the base class would ignore it and pass it on
    // to the parents.
    void mousePressEvent(QMouseEvent * /*event*/) override { }
};

} // namespace

TfrmmOutputs::TfrmmOutputs(TdmKuv &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmmOutputs"));
    MakePictures();
    Build();
    tmrBtnRelease = new QTimer(this);
    tmrBtnRelease->setObjectName(QStringLiteral("tmrBtnRelease"));
    tmrBtnRelease->setInterval(kReleaseMs);
    connect(tmrBtnRelease, &QTimer::timeout, this, &TfrmmOutputs::tmrBtnReleaseTimer);
    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    tmrRefresh->setInterval(kFirstTickMs);
    connect(tmrRefresh, &QTimer::timeout, this, &TfrmmOutputs::tmrRefreshTimer);
}

TfrmmOutputs::~TfrmmOutputs() = default;

TTaal &TfrmmOutputs::Taal() const { return m_dm.Taal(); }

void TfrmmOutputs::MakePictures()
{
    // Off, on, a pulse switch, a pulse switch held down.
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        QPixmap picture(kPictureWidth, kPictureHeight);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1));
        // The half-pixel offset puts the 1-pixel pen on whole pixels, and the width and height
        // less 1 keep the outline inside the 63 by 18 pixmap.
        const QRectF track(0.5, 0.5, kPictureWidth - 1, kPictureHeight - 1);
        // The knob is 14 pixels: drawn at y 2 it ends at 16, leaving 2 pixels to the track's
        // bottom.
        const qreal knob = kPictureHeight - 4;
        switch (i) {
        case 0:
        case 1: {
            const bool on = i == 1;
            painter.setBrush(on ? QColor(0, 150, 0) : QColor(150, 150, 150));
            painter.drawRoundedRect(track, kPictureHeight / 2.0, kPictureHeight / 2.0);
            painter.setBrush(Qt::white);
            // On, the knob sits at 63 - 14 - 2 = 47, 2 pixels from the right edge; off, at 2 from
            // the left.
            const qreal x = on ? kPictureWidth - knob - 2 : 2;
            painter.drawEllipse(QRectF(x, 2, knob, knob));
            break;
        }
        default: {
            const bool pressed = i == 3;
            painter.setBrush(pressed ? QColor(0, 60, 140) : QColor(60, 130, 220));
            painter.drawRoundedRect(track, 3, 3);
            painter.setPen(pressed ? QColor(0, 30, 80) : Qt::white);
            const qreal inset = pressed ? 3.5 : 2.5;
            painter.drawLine(QPointF(inset, kPictureHeight - inset),
                             QPointF(kPictureWidth - inset, kPictureHeight - inset));
            break;
        }
        }
        m_pictures[i] = picture;
    }
}

void TfrmmOutputs::Build()
{
    QWidget *bar = SideBar::Make(this);
    sbExit = SideBar::MakeButton(bar, QStringLiteral("sbExit"), m_dm.Taal().TaalTekst(TextNr::kExit));
    connect(sbExit, &QToolButton::clicked, this, &QDialog::reject);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(3, 3, 3, 3);
    barLayout->addStretch();
    barLayout->addWidget(sbExit);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    // An empty header cell as wide as the panels' left margin, so the captions stand over their
    // columns.
    headerRow->addWidget(Cell(header, "hdrPicture", kPictureColumn));
    TTaal &taal = m_dm.Taal();
    const std::pair<QString, int> columns[] = {{QStringLiteral("#"), kIdWidth},
                                               {taal.TaalTekst(TextNr::kLocation), kNameWidth},
                                               {taal.TaalTekst(TextNr::kAddress), kAddressWidth},
                                               {taal.TaalTekst(TextNr::kName), kDescriptionWidth}};
    for (const auto &[caption, width] : columns) {
        QLabel *cell = Cell(header, "hdr", width);
        cell->setText(caption);
        cell->setStyleSheet(QStringLiteral("font-weight: bold;"));
        headerRow->addWidget(cell);
    }
    headerRow->addStretch();

    DBCtrlGridOutputs = new QScrollArea(this);
    DBCtrlGridOutputs->setObjectName(QStringLiteral("DBCtrlGridOutputs"));
    // The lines widget is resized to the viewport, so the empty area under the lines fills
    // whatever room they leave.
    DBCtrlGridOutputs->setWidgetResizable(true);
    DBCtrlGridOutputs->setAccessibleName(m_dm.Taal().TaalTekst(TextNr::kLocalInterfacesOutputs));
    auto *lines = new QWidget(DBCtrlGridOutputs);
    lines->setObjectName(QStringLiteral("pnlLines"));
    lines->setAutoFillBackground(true);
    QPalette white = lines->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    lines->setPalette(white);
    m_panelLayout = new QVBoxLayout(lines);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(0);
    m_empty = new TEmptyArea(lines);
    m_empty->setObjectName(QStringLiteral("pnlEmpty"));
    // The empty area is the last item and takes all the stretch; ShowLines inserts panels before
    // it, so the lines stack from the top.
    m_panelLayout->addWidget(m_empty, 1);
    DBCtrlGridOutputs->setWidget(lines);

    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(header);
    right->addWidget(DBCtrlGridOutputs, 1);
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(bar);
    top->addLayout(right, 1);
    constexpr int kShownRows = 18;
    // The size before the first tick maximizes the window: the side bar plus 630 pixels of columns
    // plus 40 wide, and 18 lines of 21 pixels plus 60, which is 438, high.
    resize(SideBar::kWidth + kPictureColumn + kIdWidth + kNameWidth + kAddressWidth + kDescriptionWidth + 40,
           kShownRows * kPanelHeight + 60);
}

void TfrmmOutputs::FormShow()
{
    setWindowTitle(m_dm.Taal().TaalTekst(TextNr::kLocalInterfacesOutputs));
    m_pressed = -1;
    m_firstTick = true;
    // When reading throws, m_lines keeps what it held, and ShowLines shows that.
    FormGuard::Run(m_dm, this, [this] { ReadLines(); });
    ShowLines();
    tmrRefresh->setInterval(kFirstTickMs);
    // A 1 ms first tick lets the dialog appear before tmrRefreshTimer maximizes it and reads
    // again.
    tmrRefresh->start();
}

void TfrmmOutputs::ReadLines()
{
    m_dm.Database().checkForChanges();
    m_lines = TOutputEdits::SwitchLines(m_dm.Database());
}

void TfrmmOutputs::ShowLines()
{
    auto *container = m_empty->parentWidget();
    // Panels are reused and only their count is matched to the lines. New panels go at the end,
    // each chained after the last in the tab order, and extra ones are deleted from the end.
    while (m_panels.size() < m_lines.size()) {
        auto *panel = new TPanel(*this, int(m_panels.size()), container);
        // Position m_panels.size() is just before the empty area, which stays last.
        m_panelLayout->insertWidget(int(m_panels.size()), panel);
        if (!m_panels.empty())
            setTabOrder(m_panels.back(), panel);
        m_panels.push_back(panel);
    }
    while (m_panels.size() > m_lines.size()) {
        delete m_panels.back();
        m_panels.pop_back();
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TSwitchLine &line = m_lines[i];
        m_panels[i]->Show(line, TOutputEdits::SwitchPicture(line.type, line.state, int(i) == m_pressed));
    }
    // A pressed line that vanished on a reread is forgotten, so it does not show pressed when
    // lines come back.
    if (m_pressed >= int(m_lines.size()))
        m_pressed = -1;
}

int TfrmmOutputs::ShownPicture(int line) const
{
    return line >= 0 && line < int(m_panels.size()) ? m_panels[size_t(line)]->ShownPicture() : -1;
}

QWidget *TfrmmOutputs::LineWidget(int line) const
{
    return line >= 0 && line < int(m_panels.size()) ? m_panels[size_t(line)] : nullptr;
}

void TfrmmOutputs::GridMouseDown(int line)
{
    // Out-of-range lines, including -1 for the empty area, do nothing and start no timer.
    if (line < 0 || line >= int(m_lines.size()))
        return;
    // Starting the timer again on each press gives every press its own 250 ms before the pressed
    // look ends.
    tmrBtnRelease->start();
    m_pressed = line;
    const TSwitchLine chosen = m_lines[size_t(line)];
    // Only the output of the line the operator saw, as it showed it, is switched; else nothing is,
    // the operator is told, and the lines show what is there now.
    FormGuard::Run(m_dm, this, [&] { TOutputEdits::Switch(m_dm.Database(), chosen); });
    // Rereading after the switch, also when it failed, shows the stored state at once rather than
    // on the next tick.
    FormGuard::Run(m_dm, this, [this] { ReadLines(); });
    ShowLines();
}

void TfrmmOutputs::GridMouseUp()
{
    m_pressed = -1;
    ShowLines();
}

void TfrmmOutputs::tmrBtnReleaseTimer()
{
    tmrBtnRelease->stop();
    GridMouseUp();
}

void TfrmmOutputs::tmrRefreshTimer()
{
    tmrRefresh->stop();
    if (m_firstTick) {
        m_firstTick = false;
        setWindowState(windowState() | Qt::WindowMaximized);
        tmrRefresh->setInterval(kTickMs);
    }
    // The timer waits while a failure is told, so it is told once, not every second.
    FormGuard::Run(m_dm, this, [this] { ReadLines(); });
    ShowLines();
    tmrRefresh->start();
}

bool TfrmmOutputs::CloseForIdleLogout()
{
    // Both timers stop so that neither reads nor redraws after the form is closed for the logout;
    // the form always agrees to close.
    tmrRefresh->stop();
    tmrBtnRelease->stop();
    reject();
    return true;
}
