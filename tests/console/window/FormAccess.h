#pragma once
// What a person with the keyboard alone and a screen reader meet on a console form: the inputs and
// lists it shows, the walk of the Tab key through them, and the names a reader says for them.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace FormAccess {

inline bool IsInput(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
        qobject_cast<const QComboBox *>(w) || qobject_cast<const QTextEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QCheckBox *>(w) ||
        qobject_cast<const QRadioButton *>(w) || qobject_cast<const QAbstractItemView *>(w) ||
        qobject_cast<const QSlider *>(w) || w->inherits("TGanttChart");
}

// A radio button counts as reached when one of its group was: Tab enters a group at its checked
// button and the arrows choose within it.
inline bool Reached(const std::vector<QWidget *> &visited, QWidget *w)
{
    if (std::find(visited.begin(), visited.end(), w) != visited.end())
        return true;
    if (!qobject_cast<QRadioButton *>(w))
        return false;
    return std::any_of(visited.begin(), visited.end(), [w](QWidget *v) {
        return qobject_cast<QRadioButton *>(v) && v->parentWidget() == w->parentWidget();
    });
}

// The input a widget belongs to: itself, or the input it is part of (a spin box's edit, a memo's
// viewport); nullptr when it is in no input.
inline QWidget *InputOf(QWidget *w, const QWidget *form)
{
    QWidget *input = nullptr;
    for (; w && w != form; w = w->parentWidget())
        if (IsInput(w))
            input = w;
    return input;
}

// Every input and list the form shows (not those inside another input, such as a combo box's edit).
inline std::vector<QWidget *> Inputs(const QWidget *form)
{
    std::vector<QWidget *> inputs;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(form) || InputOf(w, form) != w)
            continue;
        inputs.push_back(w);
    }
    return inputs;
}

// Those a person can reach: shown, enabled, taking the focus from the Tab key.
inline std::vector<QWidget *> ReachableInputs(const QWidget *form)
{
    std::vector<QWidget *> reachable;
    for (QWidget *w : Inputs(form))
        if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0)
            reachable.push_back(w);
    return reachable;
}

// The text a label gives as the buddy of a widget.
inline QString BuddyText(const QWidget *w)
{
    for (const QLabel *label : w->window()->findChildren<QLabel *>())
        if (label->buddy() == w)
            return label->text().remove(QLatin1Char('&'));
    return {};
}

inline QString NameOf(QWidget *w)
{
    // On Linux Qt gives a combo box its current value as the name and its label as a relation,
    // which the reader says with it: the label is what names the box.
    if (qobject_cast<QComboBox *>(w))
        return w->accessibleName().isEmpty() ? BuddyText(w) : w->accessibleName();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The names a reader says for the form's inputs and lists, by component name.
inline std::map<QString, QString> NameTable(const QWidget *form)
{
    std::map<QString, QString> names;
    for (QWidget *w : Inputs(form))
        names[w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()] =
            NameOf(w);
    return names;
}

// A name told twice, or no name: "objectName: what is wrong", one line each; empty when all is well.
inline QStringList NameFaults(const QWidget *form)
{
    QStringList faults;
    std::map<QString, QStringList> byName;
    for (QWidget *w : Inputs(form)) {
        const QString name = NameOf(w).trimmed();
        if (w->objectName().isEmpty())
            faults
                << QStringLiteral("a %1 has no component name").arg(QString::fromLatin1(w->metaObject()->className()));
        if (name.isEmpty())
            faults << w->objectName() + QStringLiteral(": no accessible name");
        else
            byName[name] << w->objectName();
    }
    for (const auto &[name, owners] : byName)
        if (owners.size() > 1)
            faults << owners.join(QStringLiteral(", ")) + QStringLiteral(": all named \"") + name + QLatin1Char('"');
    return faults;
}

// The buttons and progress bars the form shows that a reader cannot name (an icon or a drawn
// glyph and no name), and the enabled buttons the Tab key never stops at:
// "objectName: what is wrong", one line each.
inline QStringList ButtonFaults(const QWidget *form)
{
    QStringList faults;
    const auto name = [](const QWidget *w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    for (QWidget *w : form->findChildren<QWidget *>()) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        if (!(button || qobject_cast<QProgressBar *>(w)) || w->isWindow() || !w->isVisibleTo(form) ||
            InputOf(w, form) != nullptr || qobject_cast<QTabBar *>(w->parentWidget()))
            continue;
        // A check box or radio button is an input: NameFaults speaks of it.
        const QString said = NameOf(w).trimmed();
        if (said.isEmpty() || said.count(QLatin1Char('.')) == said.size())
            faults << name(w) + QStringLiteral(": no accessible name");
        if (button && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == 0)
            faults << name(w) + QStringLiteral(": the keyboard never reaches it");
    }
    return faults;
}

// Tab moves through a date edit's sections before it leaves it.
constexpr int kSectionsAtMost = 6;

struct TTabWalk {
    std::vector<QWidget *> visited; // inputs in the order the Tab key reached them
    QStringList stuck; // inputs the Tab key did not leave
    QStringList missed; // reachable inputs the walk never came to
};

// Shows the form, puts the focus on its first input and presses Tab until the focus comes back
// there (or twice as many presses as the form has focusable widgets).
inline TTabWalk WalkTab(QWidget *form)
{
    TTabWalk walk;
    form->show();
    form->activateWindow();
    QApplication::setActiveWindow(form);
    if (!QTest::qWaitForWindowActive(form))
        return walk;
    const std::vector<QWidget *> reachable = ReachableInputs(form);
    if (reachable.empty())
        return walk;
    reachable.front()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const int limit = 2 * int(form->findChildren<QWidget *>().size()) + 2;
    QWidget *first = QApplication::focusWidget();
    int presses = 0; // Tab presses on the widget that has the focus; a date edit takes one per section
    for (int i = 0; i < limit && first; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QWidget *input = InputOf(focus, form);
        if (input && (walk.visited.empty() || walk.visited.back() != input))
            walk.visited.push_back(input);
        QTest::keyClick(focus, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        if (next != focus) {
            presses = 0;
        } else if (++presses >= kSectionsAtMost) {
            walk.stuck << (input ? input->objectName() : focus->objectName());
            break;
        }
        if (next == first)
            break;
    }
    for (QWidget *w : reachable)
        if (!Reached(walk.visited, w))
            walk.missed << w->objectName();
    // Closed again, as the forms are before they go.
    form->hide();
    return walk;
}

} // namespace FormAccess

#include <gtest/gtest.h>

namespace FormAccess {

inline std::string Table(const QWidget *form)
{
    QString text;
    for (const auto &[component, name] : NameTable(form))
        text += QStringLiteral("  %1 | %2\n").arg(component, name);
    return text.toStdString();
}

// The keyboard walk of a form (every input reached going forward, none keeping the Tab key) and
// its names as a reader says them (every input and list named, no two alike).
inline void ExpectKeyboardAndNames(QWidget *form)
{
    const TTabWalk walk = WalkTab(form);
    EXPECT_EQ(walk.visited.empty(), ReachableInputs(form).empty()) << form->objectName().toStdString();
    EXPECT_TRUE(walk.stuck.isEmpty()) << "Tab does not leave: " << walk.stuck.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(walk.missed.isEmpty()) << "Tab never reaches: " << walk.missed.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(NameFaults(form).isEmpty()) << NameFaults(form).join(QLatin1Char('\n')).toStdString() << "\nnames:\n"
                                            << Table(form);
}

} // namespace FormAccess
