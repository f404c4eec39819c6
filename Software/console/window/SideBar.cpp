#include "SideBar.h"

#include "widgets/TVXButton.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace {

const QColor kBarColour(0x1f, 0x4e, 0x79);
const QColor kButtonColour(0x2a, 0x5f, 0x92);
const QColor kDisabledText(0xc8, 0xd0, 0xd8);
// The room between the bar's edge and its buttons.
constexpr int kButtonMargin = 6;

} // namespace

namespace SideBar {

QWidget *Make(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("pnlLeft"));
    bar->setFixedWidth(kWidth);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, kBarColour);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Button, kButtonColour);
        palette.setColor(group, QPalette::Light, kButtonColour.lighter(130));
        palette.setColor(group, QPalette::Midlight, kButtonColour.lighter(115));
        palette.setColor(group, QPalette::Mid, kBarColour);
        palette.setColor(group, QPalette::Dark, kBarColour.darker(130));
    }
    bar->setPalette(palette);
    return bar;
}

tTVXButton *MakeButton(QWidget *bar, const QString &name, const QString &caption)
{
    auto *button = new tTVXButton(bar);
    button->setObjectName(name);
    button->SetForecolor(Qt::white);
    button->SetDisabledforecolor(kDisabledText);
    button->SetStrLabel(caption);
    button->setFixedSize(kWidth - kButtonMargin, kButtonHeight);
    // A flat button takes no focus of its own; these are the form's commands, so Tab reaches them
    // and the space bar presses them.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace SideBar
