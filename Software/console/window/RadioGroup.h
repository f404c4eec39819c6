#pragma once
// A captioned group of radio buttons whose chosen item is a number: the item index from 0, -1
// when none is chosen. The stored value of item i is i + 1 in the forms that use it.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int ItemIndex() const;
    // -1 (or an index outside the items) chooses none. Shows a choice: chosen is not emitted.
    void SetItemIndex(int index);
    QString ItemCaption(int index) const;
    int Count() const { return int(m_items.size()); }
    // Chooses an item as the operator does with the mouse.
    void Click(int index);
    // The items in this many columns, filled top to bottom and then left to right (1 at first).
    void SetColumns(int columns);

signals:
    // The operator chose another item.
    void chosen(int index);

private:
    QStringList m_items;
    QButtonGroup *m_buttons;
    QGridLayout *m_grid;
    bool m_showing = false;
};
