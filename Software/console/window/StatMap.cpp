/*
 * Shows the live alarm status on floor plans. An overview picture holds one button per placed
 * screen, and the open screen's picture holds one button per placed alarm. A timer reads the
 * status rows and colours the buttons: an overview button by the lowest status among its screen's
 * alarms, a screen button by its alarm's lowest status, with the alarm's messages as its hint. A
 * click resets an alarm and a right click opens its disabling. In edit mode the timer stops and
 * trees of screens and alarms appear. Dragging a node onto a picture, moving a button, or dragging
 * a button back onto a tree places, moves or unplaces it through m_data, and the picture is
 * rebuilt. A drag carries either a node's value or a button's value together with its press
 * offset, each under its own MIME type.
 */
#include "StatMap.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "DisableEdits.h"
#include "FormGuard.h"
#include "KUV_DM.h"
#include "MenuServices.h"
#include "OperatorAccounts.h"
#include "SideBar.h"
#include "dialogs/Dialogs.h"
#include "frmDisable.h"
#include "widgets/TVXButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kStatMapTextAllFormats = 1158;
constexpr int kStatMapTextJpegFiles = 1159;
constexpr int kStatMapTextNoFolder = 1160;
constexpr int kStatMapTextUnknownFormat = 1161;
constexpr int kStatMapTextNotCopied = 1162;
constexpr int kStatMapTextBack = 582;
constexpr int kStatMapTextLabels = 583;
constexpr int kStatMapTextEdit = 584;
constexpr int kStatMapTextPicture = 585;
constexpr int kStatMapTextRename = 587;
constexpr int kStatMapTextCaption = 590;
constexpr int kStatMapTextNoEditRight = 591;

// The least width of each tree beside its picture in the splitter.
constexpr int kStatMapTreeWidth = 200;

// The first status whose call-out has finished: lower ones cannot be reset.
constexpr int kStatMapFirstFinished = 2;

// Numbers in drag data are written as decimal text, which the drop side reads back with toInt.
QByteArray Number(int n) { return QByteArray::number(n); }

} // namespace

// --- The trees -----------------------------------------------------------------------------------

// A tree whose nodes are dragged onto the pictures and which takes buttons dragged off them.
class TMapTree : public QTreeWidget {
public:
    TMapTree(TfrmStatMap &form, bool screens, QWidget *parent) : QTreeWidget(parent), m_form(form), m_screens(screens)
    {
        // Nodes cannot be edited through the usual triggers; a rename opens the editor explicitly
        // (miEditClick).
        setHeaderHidden(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

protected:
    // The drag carries the first node's UserRole value, under this tree's own MIME type: a
    // screen's position in the tree or an alarm's sysNr.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        if (items.isEmpty())
            return nullptr;
        const QVariant value = items.first()->data(0, Qt::UserRole);
        // A location node of the alarm tree carries nothing to place.
        if (!value.isValid())
            return nullptr;
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(m_screens ? StatMap::kScreenMime : StatMap::kAlarmMime),
                      Number(value.toInt()));
        return mime;
    }
    QStringList mimeTypes() const override
    {
        return {QString::fromLatin1(m_screens ? StatMap::kScreenMime : StatMap::kAlarmMime)};
    }
    // A button coming off a picture is accepted; any other drag gets the tree's default handling.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(QString::fromLatin1(StatMap::kButtonMime)))
            event->acceptProposedAction();
        else
            QTreeWidget::dragEnterEvent(event);
    }
    // Only a button may be dropped: a node dragged within its tree is refused as it moves, so the
    // tree's order never changes.
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (event->mimeData()->hasFormat(QString::fromLatin1(StatMap::kButtonMime)))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        // Only a button comes off a picture here; the trees themselves are never reordered.
        auto *button = qobject_cast<TMapButton *>(event->source());
        if (button && event->mimeData()->hasFormat(QString::fromLatin1(StatMap::kButtonMime))) {
            event->acceptProposedAction();
            // The form unplaces the button's screen or alarm and removes the button.
            m_form.DropButtonOnTree(button);
            return;
        }
        event->ignore();
    }

private:
    TfrmStatMap &m_form;
    bool m_screens;
};

// --- A button on a picture -----------------------------------------------------------------------

TMapButton::TMapButton(TfrmStatMap &form, int value, QWidget *parent)
    : QAbstractButton(parent), m_form(form), m_value(value)
{
    // Strong focus lets Tab reach every button on a picture; at first each button is one grid
    // square.
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(StatMap::kGrid, StatMap::kGrid);
}

void TMapButton::SetPicture(StatMap::TPicture picture)
{
    // The timer sets a picture on every tick, so the button repaints only when the picture
    // actually changes.
    if (picture == m_picture)
        return;
    m_picture = picture;
    update();
}

void TMapButton::SetLabelled(bool labelled)
{
    m_labelled = labelled;
    // A labelled button grows to kLabelWidth to make room for its caption to the right of the
    // picture square.
    setFixedSize(labelled ? StatMap::kLabelWidth : StatMap::kGrid, StatMap::kGrid);
    update();
}

QSize TMapButton::sizeHint() const { return {m_labelled ? StatMap::kLabelWidth : StatMap::kGrid, StatMap::kGrid}; }

void TMapButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, palette().color(QPalette::Button));
    painter.drawPixmap(0, 0, m_form.Picture(m_picture));
    if (m_labelled) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        // The caption starts 2 pixels past the picture square and keeps 2 pixels clear of the
        // right edge.
        painter.drawText(r.adjusted(StatMap::kGrid + 2, 0, -2, 0),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
    // The frame shows the highlight colour while the button has focus, so a keyboard user can see
    // which button that is.
    painter.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Dark));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void TMapButton::mousePressEvent(QMouseEvent *event)
{
    // The press point is kept both to measure the drag distance and as the offset inside the
    // button while it is dragged.
    m_pressAt = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // A right press skips the base class, so it never counts as a click; it reports
        // RightClicked instead.
        emit RightClicked();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void TMapButton::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts only in edit mode, with the left button held and after the platform's start
    // distance; anything else is ordinary button behaviour.
    if (!m_form.EditMode() || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // The button is released first so that it does not show as pressed while it is being dragged.
    setDown(false);
    auto *mime = new QMimeData;
    // The data is "value x y", for example "12 5 7" for value 12 grabbed at (5, 7); the picture
    // subtracts the offset so the button keeps its place under the pointer.
    mime->setData(QString::fromLatin1(StatMap::kButtonMime),
                  Number(m_value) + ' ' + Number(m_pressAt.x()) + ' ' + Number(m_pressAt.y()));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressAt);
    // exec does not return until the drop is over. Handlers that remove a button while it is being
    // dragged therefore free it with deleteLater.
    drag->exec(Qt::MoveAction);
}

void TMapButton::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu key reaches the disabling as a right click does.
    if (event->reason() == QContextMenuEvent::Keyboard)
        emit RightClicked();
}

// --- A picture -----------------------------------------------------------------------------------

TMapPicture::TMapPicture(TfrmStatMap &form, bool overview, QWidget *parent)
    : QWidget(parent), m_form(form), m_overview(overview)
{
    setAcceptDrops(true);
}

void TMapPicture::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    // Only the exposed part is repainted, from the same part of the picture.
    if (!m_picture.isNull())
        painter.drawPixmap(event->rect(), m_picture, event->rect());
}

void TMapPicture::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // Any picture takes a dragged button; the overview also takes screen nodes and a screen's
    // picture takes alarm nodes. Every drop is refused outside edit mode.
    const bool ours = mime->hasFormat(QString::fromLatin1(StatMap::kButtonMime)) ||
        mime->hasFormat(QString::fromLatin1(m_overview ? StatMap::kScreenMime : StatMap::kAlarmMime));
    if (m_form.EditMode() && ours)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMapPicture::dragMoveEvent(QDragMoveEvent *event)
{
    auto *button = qobject_cast<TMapButton *>(event->source());
    const QByteArray data = event->mimeData()->data(QString::fromLatin1(StatMap::kButtonMime));
    // Only a button of this picture moves with the pointer. The offset is the press point from
    // fields 1 and 2 of the data, and the new place is snapped to the grid.
    if (button && button->parentWidget() == this && !data.isEmpty()) {
        // The dragged button follows the pointer, on the grid.
        const QList<QByteArray> parts = data.split(' ');
        const QPoint offset(parts.value(1).toInt(), parts.value(2).toInt());
        button->move(StatMap::Snap(event->position().toPoint() - offset));
    }
    // Every move is accepted once the enter was; dropEvent decides what the drop does.
    event->acceptProposedAction();
}

void TMapPicture::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const QPoint at = event->position().toPoint();
    // A button is placed only on its own picture; one from the other picture falls through and is
    // ignored.
    if (mime->hasFormat(QString::fromLatin1(StatMap::kButtonMime))) {
        auto *button = qobject_cast<TMapButton *>(event->source());
        const QList<QByteArray> parts = mime->data(QString::fromLatin1(StatMap::kButtonMime)).split(' ');
        const QPoint offset(parts.value(1).toInt(), parts.value(2).toInt());
        if (button && button->parentWidget() == this) {
            event->acceptProposedAction();
            m_form.DropButton(button, at - offset);
            return;
        }
    } else if (m_overview && mime->hasFormat(QString::fromLatin1(StatMap::kScreenMime))) {
        event->acceptProposedAction();
        // The node's data is its position in the screen tree; the drop point is where the form
        // places the screen's button.
        m_form.DropScreenNode(mime->data(QString::fromLatin1(StatMap::kScreenMime)).toInt(), at);
        return;
    } else if (!m_overview && mime->hasFormat(QString::fromLatin1(StatMap::kAlarmMime))) {
        event->acceptProposedAction();
        m_form.DropAlarmNode(mime->data(QString::fromLatin1(StatMap::kAlarmMime)).toInt(), at);
        return;
    }
    event->ignore();
}

// --- The form ------------------------------------------------------------------------------------

TfrmStatMap::TfrmStatMap(TdmKuv &dm, TMenuServices &menu, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_menu(menu), m_prompts(dm, menu), m_data(dm)
{
    setObjectName(QStringLiteral("frmStatMap"));
    setWindowTitle(m_dm.Taal().TaalTekst(kStatMapTextCaption));
    // The pictures exist before any button is built and painted. The timer starts last, so the
    // first status shows at the first tick.
    MakePictures();
    Build();
    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    tmrUpdate->setInterval(kUpdateMs);
    connect(tmrUpdate, &QTimer::timeout, this, &TfrmStatMap::tmrUpdateTimer);
    BuildOverview();
    tmrUpdate->start();
}

TfrmStatMap::~TfrmStatMap() { tmrUpdate->stop(); }

void TfrmStatMap::MakePictures()
{
    // Quiet, status 2, status 3, and the two phases of status 1: red and a pale grey.
    const std::array<QColor, StatMap::kPictureCount> colours{QColor(0, 170, 0), QColor(255, 150, 0), QColor(0, 90, 220),
                                                             QColor(220, 0, 0), QColor(230, 230, 230)};
    // Each picture is a filled circle with a black outline, 3 pixels in from each edge of a
    // transparent grid square, stored in the order of the colours.
    for (size_t i = 0; i < colours.size(); ++i) {
        QPixmap picture(StatMap::kGrid, StatMap::kGrid);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(colours[i]);
        painter.drawEllipse(QRectF(3, 3, StatMap::kGrid - 6, StatMap::kGrid - 6));
        m_pictures[i] = picture;
    }
}

QWidget *TfrmStatMap::BuildBar()
{
    TTaal &taal = m_dm.Taal();
    QWidget *bar = SideBar::Make(this);
    // Each button's caption doubles as its tooltip; a null slot leaves the caller to connect the
    // button.
    auto make = [&](tTVXButton *&button, const char *name, int text, void (TfrmStatMap::*slot)()) {
        button = SideBar::MakeButton(bar, QString::fromLatin1(name), taal.TaalTekst(text));
        button->setToolTip(taal.TaalTekst(text));
        if (slot)
            connect(button, &QToolButton::clicked, this, slot);
    };
    make(sbTerug, "sbTerug", kStatMapTextBack, &TfrmStatMap::sbTerugClick);
    // The two switches follow their state however it changes (a click, the keyboard or a screen
    // reader's toggle); the form's own setChecked agrees with its mode and does nothing more.
    make(sbLabels, "sbLabels", kStatMapTextLabels, nullptr);
    sbLabels->setCheckable(true);
    connect(sbLabels, &QToolButton::toggled, this, [this](bool on) {
        if (on != m_labels)
            sbLabelsClick();
    });
    make(sbBewerk, "sbBewerk", kStatMapTextEdit, nullptr);
    sbBewerk->setCheckable(true);
    connect(sbBewerk, &QToolButton::toggled, this, [this](bool on) {
        if (on != m_editMode)
            sbBewerkClick();
    });
    make(sbAfbeelding, "sbAfbeelding", kStatMapTextPicture, &TfrmStatMap::sbAfbeeldingClick);
    make(sbReset, "sbReset", TextNr::kReset, &TfrmStatMap::sbResetClick);
    // Exit closes the form as a cancelled dialog.
    make(sbExit, "sbExit", TextNr::kExit, &TfrmStatMap::reject);
    return bar;
}

void TfrmStatMap::LayoutBar()
{
    // From the top: back, labels 5 below it, then edit and picture, reset all further down; the gap
    // before a group is 12 pixels, within one 5.
    const bool edit = (m_dm.Operator().rights & OperatorRights::kEditPlattegr) != 0;
    sbBewerk->setVisible(edit);
    sbAfbeelding->setVisible(edit);
    // The layout belongs to the bar that every button was created on.
    auto *layout = new QVBoxLayout(sbTerug->parentWidget());
    layout->setContentsMargins(3, 1, 3, 3);
    layout->setSpacing(0);
    layout->addWidget(sbTerug);
    layout->addSpacing(5);
    layout->addWidget(sbLabels);
    if (edit) {
        layout->addSpacing(12);
        layout->addWidget(sbBewerk);
        layout->addSpacing(5);
        layout->addWidget(sbAfbeelding);
    }
    layout->addSpacing(12);
    layout->addWidget(sbReset);
    layout->addStretch();
    layout->addWidget(sbExit);
}

void TfrmStatMap::Build()
{
    TTaal &taal = m_dm.Taal();
    QWidget *bar = BuildBar();
    LayoutBar();

    // Each side is a panel holding a splitter: its tree on the left and a scroll area with its
    // picture on the right. The picture takes any extra width, and the tree stays hidden until
    // edit mode.
    auto makeSide = [&](bool overview, QWidget *&panel, QSplitter *&split, QTreeWidget *&tree, const char *treeName,
                        QScrollArea *&scroll, TMapPicture *&picture) {
        panel = new QWidget(this);
        panel->setObjectName(QString::fromLatin1(overview ? "pnlOverview" : "pnlScreen"));
        split = new QSplitter(panel);
        tree = new TMapTree(*this, overview, split);
        tree->setObjectName(QString::fromLatin1(treeName));
        tree->setMinimumWidth(kStatMapTreeWidth);
        scroll = new QScrollArea(split);
        scroll->setObjectName(QString::fromLatin1(overview ? "sbxOverview" : "sbxScreen"));
        scroll->setWidgetResizable(false);
        picture = new TMapPicture(*this, overview, scroll);
        picture->setObjectName(QString::fromLatin1(overview ? "imgOverview" : "imgScreen"));
        scroll->setWidget(picture);
        split->addWidget(tree);
        split->addWidget(scroll);
        split->setStretchFactor(1, 1);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(split);
        tree->setVisible(false);
    };
    makeSide(true, pnlOverview, m_overviewSplit, tvScherm, "tvScherm", m_overviewScroll, m_overview);
    makeSide(false, pnlScreen, m_screenSplit, tvAlarm, "tvAlarm", m_screenScroll, m_screen);
    tvScherm->setAccessibleName(taal.TaalTekst(kStatMapTextCaption));
    tvAlarm->setAccessibleName(taal.TaalTekst(TextNr::kAlarm));
    m_overview->setAccessibleName(taal.TaalTekst(kStatMapTextCaption));
    // The form opens on the overview; OverviewShown is read from this panel's visibility.
    pnlScreen->setVisible(false);

    pmScherm = new QMenu(tvScherm);
    pmScherm->setObjectName(QStringLiteral("pmScherm"));
    miEdit = pmScherm->addAction(taal.TaalTekst(kStatMapTextRename), this, &TfrmStatMap::miEditClick);
    miEdit->setObjectName(QStringLiteral("miEdit"));
    miDelete = pmScherm->addAction(taal.TaalTekst(TextNr::kDelete), this, &TfrmStatMap::miDeleteClick);
    miDelete->setObjectName(QStringLiteral("miDelete"));
    miAdd = pmScherm->addAction(taal.TaalTekst(TextNr::kAdd), this, &TfrmStatMap::miAddClick);
    miAdd->setObjectName(QStringLiteral("miAdd"));
    tvScherm->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvScherm, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A right click selects the screen under it first.
        if (QTreeWidgetItem *item = tvScherm->itemAt(at))
            tvScherm->setCurrentItem(item);
        UpdateMenu();
        pmScherm->popup(tvScherm->viewport()->mapToGlobal(at));
    });
    // Rename and delete follow the selection, so they stay usable only while a screen is selected.
    connect(tvScherm, &QTreeWidget::currentItemChanged, this, [this] { UpdateMenu(); });
    // A top-level index is a position in m_screenIds, because BuildOverview adds the nodes in that
    // order.
    connect(tvScherm, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { OpenScreen(tvScherm->indexOfTopLevelItem(item)); });
    // itemChanged also fires when items are created and when their flags change; ScreenNameEdited
    // filters those calls out with m_filling and m_renaming.
    connect(tvScherm, &QTreeWidget::itemChanged, this, &TfrmStatMap::ScreenNameEdited);

    // Back is usable only while a screen is open, and Picture only in edit mode.
    sbTerug->setEnabled(false);
    sbAfbeelding->setEnabled(false);

    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(bar);
    top->addWidget(pnlOverview, 1);
    top->addWidget(pnlScreen, 1);
    resize(1000, 700);
}

void TfrmStatMap::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setWindowState(windowState() | Qt::WindowMaximized);
}

// isVisibleTo gives the right answer even before the form itself is shown.
bool TfrmStatMap::OverviewShown() const { return !pnlScreen->isVisibleTo(this); }

int TfrmStatMap::CurrentScreenId() const
{
    // -1 when no screen is open or the position lies outside the list of screens.
    return m_current >= 0 && m_current < int(m_screenIds.size()) ? m_screenIds[size_t(m_current)] : -1;
}

void TfrmStatMap::LoadPicture(TMapPicture *picture, QScrollArea *scroll, const QString &base)
{
    // An empty file name means no picture. A file that fails to load is logged and then handled as
    // if there were no picture.
    const QString file = m_data.PictureFile(base);
    QPixmap pixmap;
    if (!file.isEmpty() && !pixmap.load(file))
        m_dm.WriteConsoleLog(QStringLiteral("Floor plan picture cannot be read: ") + file);
    picture->SetPicture(pixmap);
    if (pixmap.isNull()) {
        // Without a picture the area is its scroll box, whatever size that gets once the form is
        // shown and maximised: the box sizes it then and at every later resize.
        picture->setMinimumSize(0, 0);
        picture->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        scroll->setWidgetResizable(true);
    } else {
        // With a picture, the area takes exactly the picture's size and the scroll box scrolls
        // over it.
        scroll->setWidgetResizable(false);
        picture->setFixedSize(pixmap.size());
    }
    picture->update();
}

TMapButton *TfrmStatMap::AddButton(TMapPicture *picture, int value, QPoint pos, const QString &caption,
                                   const QString &hint)
{
    // An overview button's value is its screen's position in the tree; a screen button's value is
    // its alarm's sysNr. The object name carries the value.
    auto *button = new TMapButton(*this, value, picture);
    button->setObjectName(QStringLiteral("btn%1").arg(value));
    button->setText(caption);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    // The label state applies to every new button, which is why turning labels on or off rebuilds
    // the pictures.
    button->SetLabelled(m_labels);
    button->move(pos);
    return button;
}

void TfrmStatMap::ClearButtons(TMapPicture *picture)
{
    for (TMapButton *b : picture->findChildren<TMapButton *>(Qt::FindDirectChildrenOnly)) {
        // A button being dragged goes when its drag is over.
        b->hide();
        // Without a parent the button drops out of findChildren at once, so a rebuild straight
        // after this does not see it.
        b->setParent(nullptr);
        b->deleteLater();
    }
}

std::vector<TMapButton *> TfrmStatMap::OverviewButtons() const
{
    const QList<TMapButton *> list = m_overview->findChildren<TMapButton *>(Qt::FindDirectChildrenOnly);
    return {list.begin(), list.end()};
}

std::vector<TMapButton *> TfrmStatMap::ScreenButtons() const
{
    const QList<TMapButton *> list = m_screen->findChildren<TMapButton *>(Qt::FindDirectChildrenOnly);
    return {list.begin(), list.end()};
}

// An overview button is matched through its tree position in m_screenIds; the result is nullptr
// when the screen has no button.
TMapButton *TfrmStatMap::ScreenButton(int screenId) const
{
    for (TMapButton *b : OverviewButtons())
        if (b->Value() >= 0 && b->Value() < int(m_screenIds.size()) && m_screenIds[size_t(b->Value())] == screenId)
            return b;
    return nullptr;
}

TMapButton *TfrmStatMap::AlarmButton(int sysNr) const
{
    // Only the open screen's buttons are searched.
    for (TMapButton *b : ScreenButtons())
        if (b->Value() == sysNr)
            return b;
    return nullptr;
}

void TfrmStatMap::BuildOverview()
{
    // Every call rebuilds the overview from the store: its picture, the screen tree and every
    // screen button.
    ClearButtons(m_overview);
    LoadPicture(m_overview, m_overviewScroll, StatMap::OverviewBase());
    std::vector<TMapScreen> screens;
    // The list of screens stays empty when the guarded read does not finish, and then the overview
    // gets no buttons.
    FormGuard::Run(m_dm, this, [&] {
        screens = m_data.Screens();
        m_alarmScreens = m_data.AlarmScreens();
    });
    // Set while nodes are created, so that itemChanged is not taken as a rename.
    m_filling = true;
    tvScherm->clear();
    m_screenIds.clear();
    m_screenNames.clear();
    for (const TMapScreen &s : screens) {
        // The position is the node's UserRole value, the button's value and the number a node drag
        // carries.
        const int pos = int(m_screenIds.size());
        m_screenIds.push_back(s.id);
        m_screenNames.push_back(s.naam);
        auto *item = new QTreeWidgetItem(tvScherm, {s.naam});
        item->setData(0, Qt::UserRole, pos);
        // Every screen gets a node, but only a placed screen gets a button.
        if (s.Placed()) {
            TMapButton *b = AddButton(m_overview, pos, s.pos, s.naam, s.naam);
            connect(b, &QAbstractButton::clicked, this, [this, pos] {
                // In edit mode a click does not open the screen, so pressing a button to drag it
                // leaves the overview in place.
                if (!m_editMode)
                    OpenScreen(pos);
            });
            b->show();
        }
    }
    m_filling = false;
    // The alarm tree is filled once for the life of the form, on the first build of the overview.
    if (!m_alarmTreeFilled)
        FillAlarmTree();
    UpdateMenu();
}

void TfrmStatMap::FillAlarmTree()
{
    m_alarmTreeFilled = true;
    tvAlarm->clear();
    m_alarmSysNrs.clear();
    std::vector<TMapTreeLocation> tree;
    FormGuard::Run(m_dm, this, [&] { tree = m_data.AlarmTree(); });
    for (const TMapTreeLocation &location : tree) {
        auto *node = new QTreeWidgetItem(tvAlarm, {location.naam});
        // Location nodes cannot be dragged; only their alarm leaves carry a sysNr to place.
        node->setFlags(node->flags() & ~Qt::ItemIsDragEnabled);
        for (const TMapTreeAlarm &alarm : location.alarms) {
            auto *leaf = new QTreeWidgetItem(node, {alarm.text});
            leaf->setData(0, Qt::UserRole, alarm.sysNr);
            m_alarmSysNrs.push_back(alarm.sysNr);
        }
    }
    tvAlarm->expandAll();
}

void TfrmStatMap::BuildScreen()
{
    // Both the picture and the alarms are read for the screen that m_current points to.
    LoadPicture(m_screen, m_screenScroll, StatMap::ScreenBase(CurrentScreenId()));
    ClearButtons(m_screen);
    std::vector<TMapAlarm> alarms;
    FormGuard::Run(m_dm, this, [&] { alarms = m_data.AlarmsOn(CurrentScreenId()); });
    for (const TMapAlarm &a : alarms) {
        TMapButton *b = AddButton(m_screen, a.sysNr, a.pos, a.naam, a.hint);
        const int sysNr = a.sysNr;
        connect(b, &QAbstractButton::clicked, this, [this, sysNr] {
            if (!m_editMode)
                ScreenButtonClick(sysNr);
        });
        connect(b, &TMapButton::RightClicked, this, [this, sysNr] {
            if (!m_editMode)
                ScreenButtonRightClick(sysNr);
        });
        // Outside edit mode a button shows with its status, at the next tick.
        b->setVisible(m_editMode);
    }
}

void TfrmStatMap::OpenScreen(int treePos)
{
    if (treePos < 0 || treePos >= int(m_screenIds.size()))
        return;
    // Set before BuildScreen, which reads it through CurrentScreenId.
    m_current = treePos;
    BuildScreen();
    pnlOverview->setVisible(false);
    pnlScreen->setVisible(true);
    sbTerug->setEnabled(true);
}

void TfrmStatMap::sbTerugClick()
{
    // Back only switches panels; the screen's buttons stay until the next BuildScreen.
    pnlScreen->setVisible(false);
    pnlOverview->setVisible(true);
    sbTerug->setEnabled(false);
}

void TfrmStatMap::sbLabelsClick()
{
    m_labels = !m_labels;
    // The toggled handler compares the new state with m_labels, so this setChecked does not call
    // back into here.
    sbLabels->setChecked(m_labels);
    BuildOverview();
    if (!OverviewShown())
        BuildScreen();
    // The rebuilt buttons start quiet or hidden, so outside edit mode the status is shown again at
    // once instead of at the next tick.
    if (!m_editMode)
        tmrUpdateTimer();
}

void TfrmStatMap::sbBewerkClick()
{
    // An operator without the right is offered a login. If the right is still missing, the switch
    // is set back to the current mode and a message is shown.
    if ((m_dm.Operator().rights & OperatorRights::kEditPlattegr) == 0) {
        m_menu.ShowLogin();
        if ((m_dm.Operator().rights & OperatorRights::kEditPlattegr) == 0) {
            sbBewerk->setChecked(m_editMode);
            m_prompts.Say(kStatMapTextNoEditRight);
            return;
        }
    }
    m_editMode = !m_editMode;
    sbBewerk->setChecked(m_editMode);
    // In edit mode the status stays still: the timer stops, and tmrUpdateTimer returns early as
    // well.
    if (m_editMode)
        tmrUpdate->stop();
    tvScherm->setVisible(m_editMode);
    tvAlarm->setVisible(m_editMode);
    sbAfbeelding->setEnabled(m_editMode);
    // Resetting all alarms is not offered while editing.
    sbReset->setEnabled(!m_editMode);
    // In edit mode every button shows quiet and can be dragged.
    BuildOverview();
    if (!OverviewShown())
        BuildScreen();
    // Leaving edit mode shows the status at once and starts the timer again.
    if (!m_editMode) {
        tmrUpdateTimer();
        tmrUpdate->start();
    }
}

void TfrmStatMap::UpdateMenu()
{
    // Adding a screen needs no selection; renaming and deleting do.
    const bool selected = tvScherm->currentItem() != nullptr;
    miEdit->setEnabled(selected);
    miDelete->setEnabled(selected);
}

// --- The live status -----------------------------------------------------------------------------

void TfrmStatMap::tmrUpdateTimer()
{
    if (m_editMode)
        return;
    // A store failure of the read is logged by the read itself (once), and the next tick reads again.
    m_tick.Run(m_dm, this, [&] {
        const std::optional<std::vector<TMapStatus>> rows = m_data.ReadStatus();
        if (!rows)
            return;
        // The blinking phase flips only on ticks that have status rows, so with no rows it stays
        // as it was.
        if (!rows->empty())
            m_phase = !m_phase;
        ShowStatus(*rows);
    });
}

void TfrmStatMap::ShowStatus(const std::vector<TMapStatus> &rows)
{
    if (OverviewShown()) {
        // Alarms that are on no screen are skipped. A screen whose alarms have statuses 3 and 1
        // shows the picture for 1.
        std::map<int, int> lowest; // screen -> lowest status
        for (const TMapStatus &r : rows) {
            const auto screen = m_alarmScreens.find(r.sysNr);
            if (screen == m_alarmScreens.end())
                continue;
            auto [at, added] = lowest.emplace(screen->second, r.statMeld);
            if (!added)
                at->second = std::min(at->second, r.statMeld);
        }
        for (TMapButton *b : OverviewButtons()) {
            // A value outside the list gives -1, which matches no screen, so the button shows
            // quiet.
            const int id = b->Value() < int(m_screenIds.size()) ? m_screenIds[size_t(b->Value())] : -1;
            const auto found = lowest.find(id);
            b->SetPicture(found == lowest.end() ? StatMap::kQuiet : StatMap::PictureFor(found->second, m_phase));
        }
        return;
    }
    struct TAlarmRows {
        int lowest = 0;
        QStringList berichten;
    };
    std::map<int, TAlarmRows> byAlarm;
    for (const TMapStatus &r : rows) {
        // The first row of an alarm sets its starting lowest status; every row adds its message,
        // in row order.
        auto [at, added] = byAlarm.try_emplace(r.sysNr, TAlarmRows{r.statMeld, {}});
        if (!added)
            at->second.lowest = std::min(at->second.lowest, r.statMeld);
        at->second.berichten << r.bericht;
    }
    for (TMapButton *b : ScreenButtons()) {
        const auto found = byAlarm.find(b->Value());
        // An alarm without rows is disabled and shows quiet, and its hint goes back to its
        // caption.
        if (found == byAlarm.end()) {
            b->setEnabled(false);
            b->SetPicture(StatMap::kQuiet);
            b->setToolTip(b->text());
        } else {
            b->setEnabled(true);
            b->SetPicture(StatMap::PictureFor(found->second.lowest, m_phase));
            const QString hint = found->second.berichten.join(QStringLiteral("\r\n"));
            // The hint and the reader's name change only when the messages change, so they are not
            // reset on every tick.
            if (b->toolTip() != hint) {
                b->setToolTip(hint);
                b->setAccessibleName(hint);
            }
        }
        // This also shows the buttons that BuildScreen left hidden.
        b->setVisible(true);
    }
}

// --- Resets and disabling ------------------------------------------------------------------------

void TfrmStatMap::ScreenButtonClick(int sysNr)
{
    // The rows the operator is asked about are the ones taken: the engine's later rows stay.
    const std::optional<std::vector<TMapStatus>> rows = m_data.ReadStatus();
    if (!rows)
        return;
    // 0 means the alarm has no rows. For rows with statuses 3 and 2, lowest becomes 2.
    int lowest = 0;
    for (const TMapStatus &r : *rows)
        if (r.sysNr == sysNr && (lowest == 0 || r.statMeld < lowest))
            lowest = r.statMeld;
    if (lowest == 0)
        return; // its rows went meanwhile: nothing to reset
    FormGuard::Run(m_dm, this, [&] {
        // MayReset is told whether the call-out has finished, which holds when the lowest status
        // is 2 or higher. Only the rows just read are passed to the reset.
        if (m_prompts.MayReset(lowest >= kStatMapFirstFinished))
            m_data.ResetAlarm(sysNr, *rows);
    });
    // The status is shown again at once, whatever the operator answered.
    tmrUpdateTimer();
}

void TfrmStatMap::sbResetClick()
{
    // The walk over the rows is not interleaved with a refresh.
    tmrUpdate->stop();
    const std::optional<std::vector<TMapStatus>> rows = m_data.ReadStatus();
    if (rows) {
        FormGuard::Run(m_dm, this, [&] {
            // The operator is asked first and the right is checked after; only when both hold is
            // every row just read reset.
            if (m_prompts.Ask(TextNr::kAskResetAll) && m_prompts.HasRight(OperatorRights::kResetStat))
                m_data.ResetAll(*rows);
        });
    }
    // In edit mode the timer stays stopped.
    if (!m_editMode) {
        tmrUpdateTimer();
        tmrUpdate->start();
    }
}

void TfrmStatMap::ScreenButtonRightClick(int sysNr)
{
    // The alarm of the button, by its key: when another program deleted it or its location, that is
    // said and nothing opens.
    const bool ran = FormGuard::Run(m_dm, this, [&] {
        AlarmDisabling::Run(m_dm, m_prompts, TDisableEdits::Target(m_dm.Database(), sysNr), this, m_disabling);
    });
    // When the guarded run reports failure, the status is read and shown again at once.
    if (!ran)
        tmrUpdateTimer();
}

// --- Editing -------------------------------------------------------------------------------------

std::vector<QPoint> TfrmStatMap::Taken(TMapPicture *picture, const TMapButton *except) const
{
    // The places of every other button on the picture; the button being moved is left out so that
    // it can land on its own place again.
    std::vector<QPoint> taken;
    for (TMapButton *b : picture->findChildren<TMapButton *>(Qt::FindDirectChildrenOnly))
        if (b != except && b->parent() == picture)
            taken.push_back(b->pos());
    return taken;
}

void TfrmStatMap::DropScreenNode(int treePos, QPoint at)
{
    // A drop is ignored outside edit mode and for a position outside the list of screens.
    if (!m_editMode || treePos < 0 || treePos >= int(m_screenIds.size()))
        return;
    const int id = m_screenIds[size_t(treePos)];
    TMapButton *own = ScreenButton(id);
    // The drop point is snapped to the grid, then moved to a free spot if another button already
    // stands there.
    const QPoint spot = StatMap::FreeSpot(StatMap::Snap(at), Taken(m_overview, own));
    FormGuard::Run(m_dm, this, [&] { m_data.PlaceScreen(id, spot); });
    // The overview is rebuilt so that the newly placed screen's button appears.
    BuildOverview();
}

void TfrmStatMap::DropAlarmNode(int sysNr, QPoint at)
{
    // An alarm node can be dropped only on an open screen, never on the overview.
    if (!m_editMode || OverviewShown())
        return;
    TMapButton *own = AlarmButton(sysNr);
    const QPoint spot = StatMap::FreeSpot(StatMap::Snap(at), Taken(m_screen, own));
    FormGuard::Run(m_dm, this, [&] {
        m_data.PlaceAlarm(sysNr, CurrentScreenId(), spot);
        // The map is updated so the overview counts this alarm for the open screen without reading
        // it again.
        m_alarmScreens[sysNr] = CurrentScreenId();
    });
    BuildScreen();
}

void TfrmStatMap::DropButton(TMapButton *button, QPoint at)
{
    if (!m_editMode || !button)
        return;
    auto *picture = qobject_cast<TMapPicture *>(button->parentWidget());
    if (!picture)
        return;
    const QPoint spot = StatMap::FreeSpot(StatMap::Snap(at), Taken(picture, button));
    // The button moves at once and only its new place is stored; nothing is rebuilt.
    button->move(spot);
    FormGuard::Run(m_dm, this, [&] {
        if (picture->IsOverview()) {
            // An overview button's value is a position in m_screenIds; a screen button's value is
            // a sysNr.
            if (button->Value() < int(m_screenIds.size()))
                m_data.PlaceScreen(m_screenIds[size_t(button->Value())], spot);
        } else {
            m_data.PlaceAlarm(button->Value(), CurrentScreenId(), spot);
        }
    });
}

void TfrmStatMap::DropButtonOnTree(TMapButton *button)
{
    if (!m_editMode || !button)
        return;
    auto *picture = qobject_cast<TMapPicture *>(button->parentWidget());
    if (!picture)
        return;
    const int value = button->Value();
    FormGuard::Run(m_dm, this, [&] {
        if (picture->IsOverview()) {
            if (value < int(m_screenIds.size()))
                m_data.PlaceScreen(m_screenIds[size_t(value)], QPoint(-1, -1));
        } else {
            m_data.UnplaceAlarm(value);
            // Removed from the map so the overview no longer counts this alarm for its screen.
            m_alarmScreens.erase(value);
        }
    });
    // The button disappears; it is freed once the drag that carries it is over.
    button->hide();
    button->setParent(nullptr);
    button->deleteLater();
}

void TfrmStatMap::miAddClick()
{
    int id = -1;
    // Nothing more happens when the guarded add does not finish.
    if (!FormGuard::Run(m_dm, this, [&] { id = m_data.AddScreen(); }))
        return;
    BuildOverview();
    // After the rebuild the new screen is found by its id, selected and opened for renaming.
    for (size_t i = 0; i < m_screenIds.size(); ++i)
        if (m_screenIds[i] == id) {
            tvScherm->setCurrentItem(tvScherm->topLevelItem(int(i)));
            miEditClick();
        }
}

void TfrmStatMap::miEditClick()
{
    QTreeWidgetItem *item = tvScherm->currentItem();
    if (!item)
        return;
    // A name is editable only when the rename starts it.
    m_filling = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_filling = false;
    // The next itemChanged that is not filtered is taken as the operator's edited name.
    m_renaming = true;
    tvScherm->editItem(item);
}

void TfrmStatMap::ScreenNameEdited(QTreeWidgetItem *item)
{
    // Ignored while nodes are created or flags change, and whenever no rename was started.
    if (m_filling || !m_renaming || !item)
        return;
    // Cleared first, and the node is made read-only again under m_filling, so only the rename just
    // ended is stored.
    m_renaming = false;
    const int pos = tvScherm->indexOfTopLevelItem(item);
    m_filling = true;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    m_filling = false;
    if (pos < 0 || pos >= int(m_screenIds.size()))
        return;
    FormGuard::Run(m_dm, this, [&] {
        m_data.RenameScreen(m_screenIds[size_t(pos)], item->text(0));
        m_screenNames[size_t(pos)] = item->text(0);
    });
    // A placed screen's button takes the new name in place, without a rebuild of the overview.
    if (TMapButton *b = ScreenButton(m_screenIds[size_t(pos)])) {
        b->setText(item->text(0));
        b->setToolTip(item->text(0));
        b->setAccessibleName(item->text(0));
        b->update();
    }
}

void TfrmStatMap::miDeleteClick()
{
    QTreeWidgetItem *item = tvScherm->currentItem();
    const int pos = item ? tvScherm->indexOfTopLevelItem(item) : -1;
    if (pos < 0 || pos >= int(m_screenIds.size()))
        return;
    FormGuard::Run(m_dm, this, [&] { m_data.DeleteScreen(m_screenIds[size_t(pos)]); });
    // Deleting the open screen returns to the overview.
    if (!OverviewShown() && m_current == pos)
        sbTerugClick();
    // Positions change once the overview is rebuilt, so no screen counts as open any more.
    m_current = -1;
    BuildOverview();
}

void TfrmStatMap::sbAfbeeldingClick()
{
    if (!m_editMode)
        return;
    // The filter lists .bmp and .jpg files in both upper and lower case.
    const QString file = Dialogs::Instance().OpenFileName(
        this, m_dm.Taal().TaalTekst(kStatMapTextPicture), QString(),
        m_dm.Taal().TaalTekst(kStatMapTextAllFormats) +
            QStringLiteral(" (*.bmp *.jpg *.BMP *.JPG);;Bitmaps (*.bmp *.BMP);;") +
            m_dm.Taal().TaalTekst(kStatMapTextJpegFiles) + QStringLiteral(" (*.jpg *.JPG)"));
    if (file.isEmpty())
        return;
    // The picture is imported for whichever side is shown: the overview or the open screen.
    const bool overview = OverviewShown();
    const QString base = overview ? StatMap::OverviewBase() : StatMap::ScreenBase(CurrentScreenId());
    const TStatMapData::TImportResult done = m_data.ImportPicture(file, base);
    // Each failure shows its message and leaves the shown picture unchanged; only a finished
    // import loads the new picture.
    switch (done.result) {
    case TStatMapData::TImport::Done: break;
    case TStatMapData::TImport::FolderFailed:
        ShowMessage(m_dm.Taal().TaalTekst(kStatMapTextNoFolder).arg(QDir::toNativeSeparators(m_dm.ImgFolder())));
        return;
    case TStatMapData::TImport::UnknownFormat: ShowMessage(m_dm.Taal().TaalTekst(kStatMapTextUnknownFormat)); return;
    case TStatMapData::TImport::CopyFailed:
        // The file system's own reason is in the console's log.
        ShowMessage(m_dm.Taal()
                        .TaalTekst(kStatMapTextNotCopied)
                        .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(m_dm.ImgFolder())));
        return;
    }
    if (overview)
        LoadPicture(m_overview, m_overviewScroll, base);
    else
        LoadPicture(m_screen, m_screenScroll, base);
}
