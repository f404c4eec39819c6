/*
 * A key filter that moves a date-time picker to its first section before the picker handles a
 * printable key typed over its whole selected text.
 */
#include "DateTyping.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class TTypeOverWholeText : public QObject {
public:
    explicit TTypeOverWholeText(QDateTimeEdit *picker) : QObject(picker), m_picker(picker) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_picker && event->type() == QEvent::KeyPress)
            StartAtFirstField(*static_cast<QKeyEvent *>(event));
        // The key is never consumed: the picker still handles it, now in the first section.
        return QObject::eventFilter(watched, event);
    }

private:
    void StartAtFirstField(const QKeyEvent &key)
    {
        const QString typed = key.text();
        if (typed.isEmpty() || !typed.at(0).isPrint() || (key.modifiers() & Qt::ControlModifier))
            return;
        const QLineEdit *edit = m_picker->findChild<QLineEdit *>();
        // Acts only when all the text is selected and the picker has two or more sections.
        if (!edit || !edit->hasSelectedText() || edit->selectedText() != edit->text() || m_picker->sectionCount() < 2)
            return;
        m_picker->setCurrentSectionIndex(0);
        m_picker->setSelectedSection(m_picker->sectionAt(0));
    }

    QDateTimeEdit *m_picker;
};

} // namespace

void DateTyping::TypeOverWholeText(QDateTimeEdit *picker)
{
    picker->installEventFilter(new TTypeOverWholeText(picker));
}
