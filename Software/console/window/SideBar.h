#pragma once
// The dark blue bar down the left side of the live views (the status list, the floor plans, the
// switching of outputs) and its large flat buttons with white captions.

#include <QString>

class QWidget;
class tTVXButton;

namespace SideBar {

inline constexpr int kWidth = 100;
inline constexpr int kButtonHeight = 40;

// The bar ("pnlLeft"), of fixed width; its buttons draw their panel under the pointer and when
// pressed in a blue on which the white captions still read, and a grey caption when disabled.
QWidget *Make(QWidget *parent);

// A button of the bar, reached by Tab: its caption is also what a reader says.
tTVXButton *MakeButton(QWidget *bar, const QString &name, const QString &caption);

} // namespace SideBar
