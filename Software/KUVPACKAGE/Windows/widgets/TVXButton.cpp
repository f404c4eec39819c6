/*
 * Draws a flat tool button whose frame comes from the style and whose glyph and label are placed
 * by TvxButtonGeometry, a pure function of sizes. sizeHint reserves room by its own arithmetic.
 * Each setter compares first and repaints only on a change. The label setter also sets text and
 * accessible name and updates geometry, because the size hint depends on it.
 */
#include "TVXButton.h"

#include <QIcon>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

constexpr int kInset = 2;
// Room beside the label (each side) and above and below it, inside the inset, so that the frame
// the style draws under the pointer does not touch the text.
constexpr int kPaddingX = 6;
constexpr int kPaddingY = 3;

} // namespace

TTvxButtonGeometry TvxButtonGeometry(QSize button, QSize text, QSize glyph, TButtonLayout layout)
{
    const int w = button.width();
    const int h = button.height();
    const int tw = text.width();
    const int th = text.height();
    const int gw = glyph.width();
    const int gh = glyph.height();
    // The inset is subtracted here because each placement adds it back. With width 80 and text
    // width 40, centredX is 18 and the label starts at x 20, spanning 20 to 60.
    const int centredX = (w - tw) / 2 - kInset;

    TTvxButtonGeometry g;
    if (glyph.isEmpty()) {
        // The insets cancel, leaving (h - th) / 2: height 24 and text height 14 give y 5.
        g.text = QRect(kInset + centredX, kInset + (h - th) / 2 - kInset, tw, th);
    } else if (layout == TButtonLayout::blGlyphLeft) {
        g.glyph = QRect(kInset, kInset, gw, gh);
        // With a 16 by 16 glyph and text height 14, the label goes to x 20 and y 3. It is centred
        // on the glyph, not on the button.
        g.text = QRect(kInset + gw + 2, kInset + (gh - th) / 2, tw, th);
    } else {
        // Glyph right, top and bottom all take this branch. With w 60, h 50, a 16 by 16 glyph and
        // text height 14, the glyph sits at (22, 2) and the label at y 2 + 16 + (46 - 16 - 14) / 2
        // = 26.
        const int innerHeight = h - 2 * kInset;
        g.glyph = QRect(kInset + (w - gw) / 2 - kInset, kInset, gw, gh);
        g.text = QRect(kInset + centredX, kInset + gh + (innerHeight - gh - th) / 2, tw, th);
    }
    return g;
}

tTVXButton::tTVXButton(QWidget *parent)
    : QToolButton(parent), forecolor_(palette().color(QPalette::Active, QPalette::ButtonText)),
      disabledforecolor_(palette().color(QPalette::Disabled, QPalette::ButtonText))
{
    // Flat until the pointer is over it; the button also never takes the keyboard focus.
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

void tTVXButton::SetStrLabel(const QString &label)
{
    if (label == strLabel_)
        return;
    strLabel_ = label;
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize tTVXButton::glyphSize() const
{
    const QIcon glyph = icon();
    // An empty size without an icon. Otherwise the icon's actual size, which may be smaller than
    // iconSize.
    return glyph.isNull() ? QSize() : glyph.actualSize(iconSize());
}

QSize tTVXButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const QSize text(fm.horizontalAdvance(strLabel_), fm.height());
    const QSize glyph = glyphSize();
    int width = text.width();
    int height = text.height();
    if (glyph.isEmpty()) {
        // The label is centred, as the geometry places it.
    } else if (layout_ == TButtonLayout::blGlyphLeft) {
        // The 2 pixels match the gap TvxButtonGeometry leaves between glyph and label.
        width += glyph.width() + 2;
        height = qMax(height, glyph.height());
    } else {
        width = qMax(width, glyph.width());
        height += glyph.height();
    }
    // A 40 by 14 label without a glyph asks for 56 by 24.
    return QSize(width + 2 * (kInset + kPaddingX), height + 2 * (kInset + kPaddingY));
}

// Layouts may not shrink the button below room for the whole label.
QSize tTVXButton::minimumSizeHint() const { return sizeHint(); }

void tTVXButton::SetForecolor(const QColor &color)
{
    if (color == forecolor_)
        return;
    forecolor_ = color;
    update();
}

void tTVXButton::SetDisabledforecolor(const QColor &color)
{
    if (color == disabledforecolor_)
        return;
    disabledforecolor_ = color;
    update();
}

void tTVXButton::SetLayout(TButtonLayout layout)
{
    if (layout == layout_)
        return;
    layout_ = layout;
    update();
}

void tTVXButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    // The frame (flat, raised under the pointer, sunken when pressed) without glyph or caption:
    // both are placed here, by our own arithmetic.
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    option.toolButtonStyle = Qt::ToolButtonIconOnly;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const QIcon glyph = icon();
    const QSize textSize(fontMetrics().horizontalAdvance(strLabel_), fontMetrics().height());
    const TTvxButtonGeometry g = TvxButtonGeometry(size(), textSize, glyphSize(), layout_);

    if (!glyph.isNull())
        glyph.paint(&painter, g.glyph, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // A label wider than the button is cut off 2 pixels inside its edge.
    painter.setClipRect(rect().adjusted(kInset, kInset, -kInset, -kInset));
    painter.setFont(font());
    painter.setPen(isEnabled() ? forecolor_ : disabledforecolor_);
    painter.drawText(g.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, strLabel_);
}
