/*
 * Shows the start-up splash: a frameless window centred on the primary screen, with a large title
 * over the version line. The version line joins a language text and VersionText(). A single-shot
 * timer closes the window. SchermWeg starts that timer, so the splash stays until the main window
 * asks it to go and then lingers kStopMs longer. StartFolder reports the current folder as it was
 * when the splash was built.
 */
#include "Opstart.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "widgets/Versie.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kStopMs = 700;
} // namespace

TfrmOpstart::TfrmOpstart(TdmKuv &dm, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_startFolder(QDir::currentPath())
{
    setObjectName(QStringLiteral("frmOpstart"));
    auto *box = new QVBoxLayout(this);
    auto *picture = new QLabel(QStringLiteral("KUV"), this);
    picture->setObjectName(QStringLiteral("imgOpstart"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("font-size: 48pt; font-weight: bold; color: #1f4e79;"));
    lbVersie = new QLabel(dm.Taal().TaalTekst(TextNr::kProgramVersion) + QLatin1Char(' ') + VersionText(), this);
    lbVersie->setObjectName(QStringLiteral("lbVersie"));
    lbVersie->setAlignment(Qt::AlignCenter);
    box->addWidget(picture);
    box->addWidget(lbVersie);
    resize(420, 240);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    tStop = new QTimer(this);
    tStop->setSingleShot(true);
    tStop->setInterval(kStopMs);
    connect(tStop, &QTimer::timeout, this, &QWidget::close);
}

void TfrmOpstart::SchermWeg()
{
    // A timer already running is not restarted, so repeated activations cannot push the close
    // back. A splash that is no longer visible starts no timer at all.
    if (!tStop->isActive() && isVisible())
        tStop->start();
}
