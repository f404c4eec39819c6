#pragma once
// What makes a window usable where it opens, also where no window manager places it (a kiosk, a
// plain X session): a size that its layouts ask for, bounded by the screen, a place on the screen,
// and text colours that read on the backgrounds a form paints.

#include <QColor>
#include <QRect>
#include <QString>

class QLineEdit;
class QWidget;

// The screen area a window of the given parent may use (the parent's screen, else the primary).
QRect AvailableArea(const QWidget *window);

// Sizes a window before it is shown: its layouts' size hint, never below its minimum (the layout's
// minimum included) and never above the screen; then places it centred over its parent window
// (or the screen), moved inside the screen where that would leave part of it off.
void FitOnScreen(QWidget *window);

// Places a window of its present size centred over its parent window (or the screen), moved inside
// the screen where that would leave part of it off.
void CentreOnScreen(QWidget *window);

// An edit as wide as its longest allowed text needs (its maximum length in letters of a name).
void FitEditToLength(QLineEdit *edit);
// An edit as wide as the longest text it shows needs.
void FitEditToText(QLineEdit *edit, const QString &longest);

// A main window that has the whole screen: placed and sized so, before a window manager (when
// there is one) maximises it.
void FillScreen(QWidget *window);

// The contrast of two colours (1 to 21) as the usual readability rule counts it: 4.5 reads as body
// text.
double ContrastRatio(const QColor &a, const QColor &b);
inline constexpr double kReadableContrast = 4.5;

// Black or white, whichever reads better on the background.
QColor ReadableTextOn(const QColor &background);
