/*
 * The gateway's main window: a multi-document area for port windows, a row of buttons, a tray icon
 * and a version component. It follows the program object through its PortOpened, PortClosing and
 * Exiting signals and keeps at most one TRS232View per port number in m_ports; opening a port
 * replaces any window already kept for it. Visibility is tracked in m_windowShown. A double-click
 * on the tray icon shows the window. The Close button, the close box, Exiting and the start-up
 * timer hide it.
 */
#include "frmport.h"

#include "KuvPoort.h"
#include "frmRS232.h"
#include "tray/TTrayIcon.h"
#include "widgets/TVXButton.h"
#include "widgets/VersInfo.h"
#include "widgets/Versie.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

// m_ports is indexed by port number 1..PortCount, so both classes must agree on the count.
static_assert(TKuvPoortView::PortCount == TKuvPoort::PortCount);

TKuvPoortView::TKuvPoortView(TKuvPoort &program, const QString &version, QWidget *parent)
    : QMainWindow(parent), m_program(program)
{
    BuildWindow();
    setWindowTitle(QStringLiteral("KUVpoort - interface link report (") + version + QLatin1Char(')'));
    TrayX1->SetToolTip(QStringLiteral("KUVpoort (") + version + QLatin1Char(')'));
    TrayX1->SetVisible(true);
    connect(&program, &TKuvPoort::PortOpened, this, &TKuvPoortView::PortOpened);
    connect(&program, &TKuvPoort::PortClosing, this, &TKuvPoortView::PortClosing);
    connect(&program, &TKuvPoort::Exiting, this, &TKuvPoortView::HideAll);
    // Ports the program opened before this window existed get their windows now.
    for (int n = 1; n <= PortCount; ++n)
        if (program.Port(n))
            PortOpened(n);
    // The window starts hidden, even with port windows already in it.
    HideAll();
}

TKuvPoortView::~TKuvPoortView() = default;

void TKuvPoortView::BuildWindow()
{
    setWindowTitle(QStringLiteral("KUVport - interface link report"));
    setMinimumSize(422, 200);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    MdiArea = new QMdiArea(central);
    layout->addWidget(MdiArea, 1);
    Panel1 = new QWidget(central);
    auto *buttons = new QHBoxLayout(Panel1);
    // Every button gets the same look and sends its click straight to the given handler; the
    // lambda returns the button so it can be stored in its member.
    auto button = [&](const QString &caption, void (TKuvPoortView::*handler)()) {
        auto *b = new tTVXButton(Panel1);
        b->setText(caption);
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("color: white"));
        connect(b, &QToolButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    sbAfsl = button(QStringLiteral("Close"), &TKuvPoortView::sbAfslClick);
    sbClear = button(QStringLiteral("Clear"), &TKuvPoortView::sbClearClick);
    sbTile = button(QStringLiteral("Tile"), &TKuvPoortView::sbTileClick);
    sbCascade = button(QStringLiteral("Cascade"), &TKuvPoortView::sbCascadeClick);
    buttons->addStretch(1);
    layout->addWidget(Panel1);
    setCentralWidget(central);

    TrayX1 = new TTrayIcon(this);
    connect(TrayX1, &TTrayIcon::doubleClicked, this, &TKuvPoortView::TrayX1DblClick);
    VersionInfo1 = new TVersionInfo(this);
    // 200 ms after construction, CloseTimer hides the window again through sbAfslClick, even if it
    // was shown from the tray in the meantime.
    CloseTimer.setInterval(200);
    CloseTimer.setSingleShot(true);
    connect(&CloseTimer, &QTimer::timeout, this, &TKuvPoortView::sbAfslClick);
    CloseTimer.start();
}

// Index 0 of m_ports is unused; a number outside 1..PortCount gives nullptr.
TRS232View *TKuvPoortView::PortWindow(int n) const { return n >= 1 && n <= PortCount ? m_ports[n].data() : nullptr; }

// ---------------------------------------------------------------------------------------------
// The program's ports

void TKuvPoortView::PortOpened(int n)
{
    // Any window still kept for n is removed first, so a reopened port has exactly one window.
    PortClosing(n);
    auto *w = new TRS232View(*m_program.Port(n), this);
    m_ports[n] = w;
    QMdiSubWindow *sub = MdiArea->addSubWindow(w);
    sub->show();
    ArrangePorts();
    // Adding a port window leaves a hidden main window hidden.
    if (!m_windowShown)
        HideAll();
}

void TKuvPoortView::PortClosing(int n)
{
    TRS232View *w = m_ports[n].data();
    if (!w)
        return;
    // The slot is cleared before the window is deleted.
    m_ports[n] = nullptr;
    // The sub-window owns the port window.
    if (QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        delete sub;
    else
        delete w;
}

void TKuvPoortView::ArrangePorts()
{
    // The chosen arrangement is applied again to all port windows, including a new one.
    if (m_tile)
        MdiArea->tileSubWindows();
    else
        MdiArea->cascadeSubWindows();
}

// ---------------------------------------------------------------------------------------------
// The window

void TKuvPoortView::HideAll()
{
    hide();
    m_windowShown = false;
}

void TKuvPoortView::sbAfslClick() { HideAll(); }

void TKuvPoortView::sbClearClick() { m_program.ClearPortLines(); }

void TKuvPoortView::sbTileClick()
{
    m_tile = true;
    ArrangePorts();
}

void TKuvPoortView::sbCascadeClick()
{
    m_tile = false;
    ArrangePorts();
}

void TKuvPoortView::TrayX1DblClick()
{
    showNormal();
    m_windowShown = true;
}

void TKuvPoortView::closeEvent(QCloseEvent *event)
{
    // Closing the window only hides it; the gateway keeps serving.
    event->ignore();
    HideAll();
}

QString LoadPoortVersion()
{
    const QString version = LoadVersionText();
    // The caller gets the full version text, while VersionText() holds the form produced by
    // WithoutFirstZeroPair.
    SetVersionText(WithoutFirstZeroPair(version));
    return version;
}
