#include "RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), m_items(items), m_buttons(new QButtonGroup(this)), m_grid(new QGridLayout(this))
{
    m_grid->setVerticalSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        // Several groups offer the same item ("none"): a reader says which group's it is.
        button->setAccessibleName(caption.isEmpty() ? items.at(i) : caption + QStringLiteral(": ") + items.at(i));
        m_buttons->addButton(button, i);
        m_grid->addWidget(button, i, 0);
    }
    // The choice counts however it was made: a click, the arrow keys or a screen reader's toggle,
    // which changes the state without a click. A choice shown by SetItemIndex is no operator's.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_showing)
            emit chosen(id);
    });
    // The buttons are found by the group's component name and their place in it.
    connect(this, &QObject::objectNameChanged, this, [this](const QString &name) {
        for (QAbstractButton *b : m_buttons->buttons())
            b->setObjectName(name + QString::number(m_buttons->id(b)));
    });
}

void TRadioGroup::SetColumns(int columns)
{
    const int rows = (Count() + std::max(columns, 1) - 1) / std::max(columns, 1);
    for (int i = 0; i < Count(); ++i) {
        QAbstractButton *button = m_buttons->button(i);
        m_grid->removeWidget(button);
        m_grid->addWidget(button, i % rows, i / rows);
    }
}

int TRadioGroup::ItemIndex() const { return m_buttons->checkedId(); }

void TRadioGroup::SetItemIndex(int index)
{
    m_showing = true;
    QAbstractButton *button = m_buttons->button(index);
    if (button) {
        button->setChecked(true);
        m_showing = false;
        return;
    }
    // A group that is exclusive cannot uncheck its last button.
    m_buttons->setExclusive(false);
    for (QAbstractButton *b : m_buttons->buttons())
        b->setChecked(false);
    m_buttons->setExclusive(true);
    m_showing = false;
}

QString TRadioGroup::ItemCaption(int index) const
{
    return index >= 0 && index < Count() ? m_items.at(index) : QString();
}

void TRadioGroup::Click(int index)
{
    if (QAbstractButton *button = m_buttons->button(index))
        button->click();
}
