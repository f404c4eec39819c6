#include "FormFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Longer texts scroll in their edit; the edit is not made wider than this many characters.
constexpr int kLongestFittedEdit = 40;
// The blank an edit keeps on each side of its text.
constexpr int kEditTextMargin = 2;
constexpr int kLeastEditFrame = 2;

QScreen *ScreenOf(const QWidget *window)
{
    if (const QWidget *parent = window->parentWidget())
        if (QScreen *screen = parent->window()->screen())
            return screen;
    if (QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

// The room a window manager's frame takes around a window: its own frame once the platform knows
// it, else as the parent's frame shows it; none before anything is shown or without a window manager.
QMargins FrameOf(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!parent || !parent->isVisible())
        return {};
    const QRect frame = parent->frameGeometry();
    const QRect inner = parent->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

void FitEditToWidth(QLineEdit *edit, int textWidth)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    // The frame as the edit draws it; a style that adds no room for it in its size still draws it.
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.lineWidth = frame;
    const QSize text(textWidth, edit->fontMetrics().height());
    const QSize needed = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit);
    // Some styles count a thinner frame than the edit keeps around its text: at least two pixels.
    const int width = std::max(needed.width(), textWidth + 2 * std::max(frame, kLeastEditFrame)) + 2 * kEditTextMargin;
    edit->setMinimumWidth(std::max(edit->minimumWidth(), width));
}

double Luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

QRect AvailableArea(const QWidget *window)
{
    QScreen *screen = ScreenOf(window);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void FitOnScreen(QWidget *window)
{
    window->ensurePolished();
    window->winId(); // the platform window, which knows its frame
    QSize minimum = window->minimumSize();
    QSize hint = window->sizeHint();
    if (QLayout *layout = window->layout()) {
        layout->activate();
        // A minimum set by hand (a size the form must have at least) must not let the layout be
        // squeezed below what its content needs.
        minimum = minimum.expandedTo(layout->totalMinimumSize());
        hint = hint.expandedTo(layout->totalSizeHint());
    }
    const QMargins frame = FrameOf(window);
    const QRect area = AvailableArea(window).marginsRemoved(frame);
    window->setMinimumSize(minimum.boundedTo(area.size()));
    QSize size = hint.expandedTo(minimum);
    if (window->testAttribute(Qt::WA_Resized))
        size = size.expandedTo(window->size());
    size = size.boundedTo(area.size());
    window->resize(size);
    CentreOnScreen(window);
}

void CentreOnScreen(QWidget *window)
{
    const QMargins frame = FrameOf(window);
    const QRect area = AvailableArea(window).marginsRemoved(frame);
    const QSize size = window->size();
    QRect over = area;
    if (const QWidget *parent = window->parentWidget(); parent && parent->window()->isVisible())
        over = parent->window()->geometry();
    QRect placed(QPoint(), size);
    placed.moveCenter(over.center());
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    window->move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void FitEditToLength(QLineEdit *edit)
{
    // A name's letters are wider than the font's average character: count each as the mean of a
    // capital and a small letter.
    const int length = std::min(edit->maxLength(), kLongestFittedEdit);
    const QFontMetrics metrics = edit->fontMetrics();
    FitEditToWidth(edit, metrics.horizontalAdvance(QStringLiteral("Nn")) * length / 2);
}

void FitEditToText(QLineEdit *edit, const QString &longest)
{
    FitEditToWidth(edit, edit->fontMetrics().horizontalAdvance(longest));
}

void FillScreen(QWidget *window)
{
    // The platform window tells its frame once it exists; the frame goes inside the area too.
    window->winId();
    const QRect area = AvailableArea(window).marginsRemoved(FrameOf(window));
    window->setGeometry(area);
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextOn(const QColor &background)
{
    return ContrastRatio(background, Qt::black) >= ContrastRatio(background, Qt::white) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}
