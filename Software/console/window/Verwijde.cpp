/*
 * Builds a fixed-size dialog holding one gauge from 0 to 100, captioned from the language table.
 * Its title-bar flags leave out the close button. Callers step it with Advance while they work and
 * read it back with Position.
 */
#include "Verwijde.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "KUV_DM.h"

#include <QKeyEvent>
#include <QProgressBar>
#include <QVBoxLayout>

namespace { }

TfrmVerwijder::TfrmVerwijder(TdmKuv &dm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmVerwijder"));
    setWindowTitle(dm.Taal().TaalTekst(TextNr::kDeleting));
    ProgressBalk = new QProgressBar(this);
    ProgressBalk->setObjectName(QStringLiteral("ProgressBalk"));
    ProgressBalk->setRange(0, 100);
    ProgressBalk->setValue(0);
    ProgressBalk->setTextVisible(false);
    ProgressBalk->setAccessibleName(dm.Taal().TaalTekst(TextNr::kDeleting));
    ProgressBalk->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: navy; }"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBalk);
    setFixedSize(320, 60);
}

void TfrmVerwijder::Advance()
{
    // Clamped at the maximum: QProgressBar ignores a value outside its range, so without the clamp
    // a caller that advances more than 100 times would simply stall the gauge.
    ProgressBalk->setValue(qMin(ProgressBalk->maximum(), ProgressBalk->value() + 1));
    // repaint draws at once; update would wait for an event loop that does not run while the
    // caller works.
    if (isVisible())
        ProgressBalk->repaint();
}

int TfrmVerwijder::Position() const { return ProgressBalk->value(); }

void TfrmVerwijder::keyPressEvent(QKeyEvent *event)
{
    // Escape would close the window while the deletion goes on.
    if (event->key() == Qt::Key_Escape) {
        // Accepting Escape here keeps QDialog from turning it into reject(), which would hide the
        // window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
