#pragma once
// TmButton: a small button with a light (LED) in one of its corners, red or green or whatever
// TrueColor and FalseColor say, for State true and false. A click or a double click toggles State
// and then fires its signal. It is a checkable button underneath, so a screen reader hears its
// caption and whether it is on (checked), and Space toggles it when it has the focus; the forms
// that show LEDs only as lights leave it without focus (the default).
//
// The caption follows the object's name until a caption is set, as a newly placed component's
// does.

#include <QAbstractButton>
#include <QColor>

enum TLocation { poTopLeft, poTopRight, poBottonRight, poBottomLeft };

// The square the LED is drawn in: side ledRadius, fromBorder pixels from the corner position
// names, in a client area of the given size.
QRect LedRect(QSize client, TLocation position, int fromBorder, int ledRadius);

class TmButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(bool State READ State WRITE SetState)
    Q_PROPERTY(QColor TrueColor READ TrueColor WRITE SetTrueColor)
    Q_PROPERTY(QColor FalseColor READ FalseColor WRITE SetFalseColor)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int FromBorder READ FromBorder WRITE SetFromBorder)
    Q_PROPERTY(int LedRadius READ LedRadius WRITE SetLedRadius)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TmButton(QWidget *parent = nullptr);

    bool State() const { return isChecked(); }
    void SetState(bool state) { setChecked(state); }
    QColor TrueColor() const { return m_trueColor; }
    void SetTrueColor(const QColor &color);
    QColor FalseColor() const { return m_falseColor; }
    void SetFalseColor(const QColor &color);
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    TLocation Position() const { return m_position; }
    void SetPosition(TLocation position);
    int FromBorder() const { return m_fromBorder; }
    void SetFromBorder(int pixels);
    int LedRadius() const { return m_ledRadius; }
    void SetLedRadius(int pixels);
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);
    // Whether the pressed (sunken) look is drawn.
    bool LooksPressed() const { return isDown() && isEnabled(); }

    QSize sizeHint() const override;

signals:
    void DblClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    template <typename T>
    void Change(T &member, const T &value);

    QColor m_trueColor = Qt::red;
    QColor m_falseColor = Qt::black;
    QColor m_color;
    TLocation m_position = poTopLeft;
    int m_fromBorder = 5;
    int m_ledRadius = 10;
    bool m_captionSet = false;
};
