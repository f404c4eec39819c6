#pragma once
// What a screen reader does to a form through the accessibility bus, for the forms' tests: it ticks a
// check box, chooses a radio button or switches a checkable button by the control's accessible toggle
// action, which changes the state without a click (no clicked signal), so a form that reacts only to
// clicks does nothing. A form must react to the state alone, as it does to the mouse.
//
//     ASSERT_TRUE(ReaderActions::Toggle(form->cbInbellen));
//     EXPECT_EQ(ReaderActions::Shown(form), shownAfterAClick);

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace ReaderActions {

// Toggles the control by its accessible toggle action, as a screen reader does. False when the control
// offers the bus no toggle action (then a reader could not toggle it at all).
inline bool Toggle(QWidget *control)
{
    QAccessibleInterface *face = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    QAccessibleActionInterface *actions = face ? face->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}

// What the form shows a person, one line per named control: whether it is shown and enabled, its
// state (checked, value, text, choice). Two of them compare the outcome of two ways to act.
inline QString Shown(const QWidget *form)
{
    QStringList lines;
    for (const QWidget *w : form->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString line = w->objectName() + (w->isVisibleTo(form) ? QStringLiteral(" shown") : QStringLiteral(" hidden")) +
            (w->isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled"));
        if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && b->isCheckable())
            line += b->isChecked() ? QStringLiteral(" checked") : QStringLiteral(" unchecked");
        else if (const auto *e = qobject_cast<const QLineEdit *>(w))
            line += QStringLiteral(" \"") + e->text() + u'"';
        else if (const auto *s = qobject_cast<const QSpinBox *>(w))
            line += QStringLiteral(" %1").arg(s->value());
        else if (const auto *c = qobject_cast<const QComboBox *>(w))
            line += QStringLiteral(" [") + c->currentText() + u']';
        lines << line;
    }
    lines.sort();
    return lines.join(u'\n');
}

} // namespace ReaderActions
