#pragma once
// tTVXButton: a flat speed button that draws its own label, in one colour when enabled and in
// another when disabled; by default the system's button text colours, so the label reads on the
// button's panel. The glyph (the button's icon) and its layout are honoured. The label is also
// the button's text and accessible name, so a screen reader hears it; the style never draws that
// text, only the label is drawn. The button asks for room enough to show the whole label.

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <QToolButton>

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

struct TTvxButtonGeometry {
    QRect glyph; // empty without a glyph
    QRect text;
};

// Where glyph and label go on a button of the given size. Everything is placed in the client
// rectangle shrunk by 2 pixels, offsets counted from its corner, divisions rounding toward zero:
// - no glyph: the label at ((width - text width) / 2 - 2, (height - text height) / 2 - 2),
//   which centres it on the button;
// - glyph on the left: the glyph in the corner, the label right of it by the glyph's width plus
//   2 and centred on the glyph's height;
// - any other layout: the glyph centred at the top, the label centred horizontally as without a
//   glyph and vertically in the height that the glyph leaves.
TTvxButtonGeometry TvxButtonGeometry(QSize button, QSize text, QSize glyph, TButtonLayout layout);

class tTVXButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString strLabel READ strLabel WRITE SetStrLabel)
    Q_PROPERTY(QColor forecolor READ forecolor WRITE SetForecolor)
    Q_PROPERTY(QColor disabledforecolor READ disabledforecolor WRITE SetDisabledforecolor)

public:
    explicit tTVXButton(QWidget *parent = nullptr);

    QString strLabel() const { return strLabel_; }
    void SetStrLabel(const QString &label);
    QColor forecolor() const { return forecolor_; }
    void SetForecolor(const QColor &color);
    QColor disabledforecolor() const { return disabledforecolor_; }
    void SetDisabledforecolor(const QColor &color);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString strLabel_;
    QSize glyphSize() const;

    QColor forecolor_;
    QColor disabledforecolor_;
    TButtonLayout layout_ = TButtonLayout::blGlyphLeft;
};
