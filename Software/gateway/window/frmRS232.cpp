#include "frmRS232.h"

#include "RS232Port.h"

#include <QFont>
#include <QListWidget>
#include <QResizeEvent>

TRS232View::TRS232View(TRS232Port &port, QWidget *parent)
    : QWidget(parent), m_port(&port), m_portNumber(port.PortNumber())
{
    setWindowTitle(QStringLiteral("Compoort") + QString::number(m_portNumber));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    Memo1 = new QListWidget(this);
    Memo1->setFont(QFont(QStringLiteral("Courier New")));
    // One line of text per item: laying out each of 250 lines on every addition would cost more
    // than the traffic itself.
    Memo1->setUniformItemSizes(true);
    Memo1->addItems(port.Lines());
    connect(&port, &TRS232Port::LineShown, this, &TRS232View::LineShown);
    connect(&port, &TRS232Port::LinesCleared, Memo1, &QListWidget::clear);
}

TRS232View::~TRS232View() = default;

void TRS232View::LineShown(const QString &line)
{
    Memo1->addItem(line);
    while (Memo1->count() > TRS232Port::ShownLines)
        delete Memo1->takeItem(0);
    if (Memo1->isVisible()) // nobody looks at a hidden list
        Memo1->scrollToItem(Memo1->item(qMax(0, Memo1->count() - 5)), QAbstractItemView::PositionAtTop);
}

void TRS232View::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Memo1->setGeometry(0, 0, width(), qMax(0, height() - 37));
}
