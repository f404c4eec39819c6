/*
 * Paints a checkable button: a shaded panel, a fill colour, a centred caption and a round LED in
 * one corner. The LED's colour follows State(). LedRect does the corner arithmetic. The setters
 * share Change, which repaints only when a value differs. The caption follows the object name
 * until SetCaption is called.
 */
#include "Tbuttonled.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

// Any position other than the right or bottom ones counts from the top or left edge. A 100 by 30
// client with poBottonRight, fromBorder 4 and ledRadius 8 gives (88, 18, 8, 8).
QRect LedRect(QSize client, TLocation position, int fromBorder, int ledRadius)
{
    const bool right = position == poTopRight || position == poBottonRight;
    const bool bottom = position == poBottonRight || position == poBottomLeft;
    const int x = right ? client.width() - fromBorder - ledRadius : fromBorder;
    const int y = bottom ? client.height() - fromBorder - ledRadius : fromBorder;
    return QRect(x, y, ledRadius, ledRadius);
}

TmButton::TmButton(QWidget *parent) : QAbstractButton(parent), m_color(palette().color(QPalette::Button))
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    // Renaming the object changes the text until SetCaption has been called once.
    connect(this, &QObject::objectNameChanged, this, [this](const QString &name) {
        if (!m_captionSet)
            setText(name);
    });
}

// T must support == and assignment. The update call means every setter built on it repaints.
template <typename T>
void TmButton::Change(T &member, const T &value)
{
    if (member == value)
        return;
    member = value;
    update();
}

void TmButton::SetTrueColor(const QColor &color) { Change(m_trueColor, color); }
void TmButton::SetFalseColor(const QColor &color) { Change(m_falseColor, color); }
void TmButton::SetColor(const QColor &color) { Change(m_color, color); }
void TmButton::SetPosition(TLocation position) { Change(m_position, position); }
void TmButton::SetFromBorder(int pixels) { Change(m_fromBorder, pixels); }
void TmButton::SetLedRadius(int pixels) { Change(m_ledRadius, pixels); }

void TmButton::SetCaption(const QString &caption)
{
    m_captionSet = true;
    setText(caption);
}

QSize TmButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, Caption());
    const int led = m_ledRadius + 2 * m_fromBorder;
    // A 40 by 14 caption with ledRadius 8 and fromBorder 4 gives led 16, width max(75, 72) = 75
    // and height max(25, 22) = 25.
    return QSize(qMax(75, text.width() + 2 * led), qMax(25, qMax(text.height() + 8, led)));
}

void TmButton::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A disabled button never looks pressed.
    qDrawShadePanel(&painter, rect(), palette(), LooksPressed(), 2);
    // The fill stops 2 pixels in, leaving the shaded panel border visible.
    painter.fillRect(rect().adjusted(2, 2, -2, -2), m_color);
    if (!Caption().isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, Caption());
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The LED is drawn after the caption, so it covers any text beneath it.
    painter.setBrush(State() ? m_trueColor : m_falseColor);
    painter.drawEllipse(LedRect(size(), m_position, m_fromBorder, m_ledRadius));
}

void TmButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click toggles at once and is not also taken as a click.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        // Right-button double clicks, and any double click while disabled, go on to the parent.
        event->ignore();
        return;
    }
    toggle();
    emit DblClicked();
    event->accept();
}

void TmButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Font and enabled state change how the caption is drawn, so either one repaints.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange)
        update();
}
