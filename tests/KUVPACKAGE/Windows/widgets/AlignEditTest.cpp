/*
 * Tests a text edit that can act as a one-line or multi-line field. Each test runs on a shown,
 * active form where a label is the edit's buddy and line edits sit before and after it, so focus
 * moves, tab order and the accessible name work as in a real window. Switches interact: word wrap
 * turns multi-line on and exit-on-return off, exit-on-return turns multi-line off, and turning
 * multi-line off joins the lines and drops word wrap. Focus colours, fonts and auto-select apply
 * only while focused, and in one-line mode line breaks from typing or pasting are kept out.
 */
#include "widgets/AlignEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A form with a label for the edit and a control before and after it.
class AlignEditTest : public testing::Test {
protected:
    // The window must be active before any test, or setFocus and hasFocus checks fail.
    AlignEditTest()
    {
        auto *layout = new QVBoxLayout(&form);
        before = new QLineEdit(&form);
        label = new QLabel(QStringLiteral("&Name"), &form);
        edit = new TAlignEdit(&form);
        edit->setObjectName(QStringLiteral("edName"));
        // The buddy gives the edit its accessible name, taken from the label text without the
        // ampersand.
        label->setBuddy(edit);
        after = new QLineEdit(&form);
        layout->addWidget(before);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(after);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // The reason matters: tab focus selects the whole text, mouse focus does not.
    void FocusEdit(Qt::FocusReason reason = Qt::TabFocusReason)
    {
        edit->setFocus(reason);
        EXPECT_TRUE(edit->hasFocus());
    }

    QWidget form;
    QLineEdit *before = nullptr;
    QLabel *label = nullptr;
    TAlignEdit *edit = nullptr;
    QLineEdit *after = nullptr;
};

TEST_F(AlignEditTest, SwitchingMultiLineOffJoinsTheLines)
{
    edit->SetMultiLine(true);
    edit->SetWordWrap(true);
    FocusEdit();
    edit->SetText(QString());
    QTest::keyClicks(edit, QStringLiteral("Early"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("shift"));
    EXPECT_EQ(edit->Text(), QStringLiteral("Early\nshift"));
    // Switching multi-line off drops the newline rather than turning it into a space:
    // "Early\nshift" becomes "Earlyshift".
    edit->SetMultiLine(false);
    EXPECT_EQ(edit->Text(), QStringLiteral("Earlyshift"));
    EXPECT_FALSE(edit->WordWrap());
    EXPECT_EQ(edit->wordWrapMode(), QTextOption::NoWrap);
}

TEST_F(AlignEditTest, ExitOnReturnMovesOnWithoutACharacter)
{
    edit->SetMultiLine(true);
    edit->SetExitOnReturn(true);
    // Exit-on-return wins over the earlier multi-line setting and switches it off.
    EXPECT_FALSE(edit->MultiLine());
    FocusEdit();
    QTest::keyClicks(edit, QStringLiteral("Night"));
    // Return inserts nothing and moves focus to the next control in tab order, the after edit.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->Text(), QStringLiteral("Night"));
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(AlignEditTest, RightAlignedSingleLineRefusesEnterWithABeep)
{
    // A known width makes the right-aligned caret position measurable against the viewport edge.
    edit->resize(300, edit->sizeHint().height());
    edit->SetAlignment(Qt::AlignRight);
    QSignalSpy beeps(edit, &TAlignEdit::Beeped);
    FocusEdit();
    QTest::keyClicks(edit, QStringLiteral("Day"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Return and Enter each give one beep and are refused, so the count is 2 and focus stays.
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(edit->Text(), QStringLiteral("Day"));
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_TRUE(edit->hasFocus());
    // The text ends at the right edge.
    EXPECT_GT(edit->cursorRect().left(), edit->viewport()->width() - 20);
    edit->SetAlignment(Qt::AlignLeft);
    EXPECT_LT(edit->cursorRect().left(), edit->viewport()->width() / 2);
}

TEST_F(AlignEditTest, SingleLineTakesNoBreakFromThePasteAndUpDownMoveSideways)
{
    FocusEdit();
    // Both CRLF and LF breaks are removed from the paste.
    QApplication::clipboard()->setText(QStringLiteral("one\r\ntwo\nthree"));
    edit->paste();
    EXPECT_EQ(edit->Text(), QStringLiteral("onetwothree"));
    QTest::keyClick(edit, Qt::Key_Home);
    // In one line Down acts as Right and Up as Left: from 0, two Downs reach 2 and one Up returns
    // to 1.
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->textCursor().position(), 2);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->textCursor().position(), 1);
}

TEST_F(AlignEditTest, MaxLengthCountsCharacters)
{
    // Typing stops after five characters and SetText cuts its text to five as well.
    edit->SetMaxLength(5);
    FocusEdit();
    QTest::keyClicks(edit, QStringLiteral("abcdefg"));
    EXPECT_EQ(edit->Text(), QStringLiteral("abcde"));
    edit->SetText(QStringLiteral("123456789"));
    EXPECT_EQ(edit->Text(), QStringLiteral("12345"));
}

TEST_F(AlignEditTest, FocusColoursAndFonts)
{
    QFont bold = edit->font();
    bold.setBold(true);
    // The no-focus colour applies at once while unfocused; focus colour and font wait until focus
    // arrives.
    edit->SetColorOnNoFocus(Qt::lightGray);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::lightGray)); // at once
    edit->SetColorOnFocus(Qt::yellow);
    edit->SetFontOnFocus(bold);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::lightGray)); // only while focused
    EXPECT_FALSE(edit->font().bold());

    edit->SetText(QStringLiteral("Late"));
    FocusEdit(Qt::TabFocusReason);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::yellow));
    EXPECT_TRUE(edit->font().bold());
    EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("Late")); // auto-select

    after->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(edit->Focused());
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::lightGray));
    EXPECT_FALSE(edit->font().bold());

    // Focus from a mouse press does not select the whole text.
    edit->moveCursor(QTextCursor::End);
    after->setFocus(Qt::TabFocusReason);
    FocusEdit(Qt::MouseFocusReason);
    EXPECT_TRUE(edit->textCursor().selectedText().isEmpty());
}

TEST_F(AlignEditTest, WordWrapSwitchesMultiLineOn)
{
    edit->SetExitOnReturn(true);
    // Word wrap turns multi-line on and so switches exit-on-return off.
    edit->SetWordWrap(true);
    EXPECT_TRUE(edit->MultiLine());
    EXPECT_FALSE(edit->ExitOnReturn());
    EXPECT_EQ(edit->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST_F(AlignEditTest, IsNamedByItsLabel)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Name"));
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_EQ(edit->objectName(), QStringLiteral("edName"));
}

TEST_F(AlignEditTest, LongSingleLineScrollsToTheCaret)
{
    // A width of 80 is far narrower than the typed text, so the view must scroll to keep the caret
    // visible.
    edit->setFixedWidth(80);
    FocusEdit();
    QTest::keyClicks(edit, QStringLiteral("A schedule name much wider than the edit"));
    EXPECT_GT(edit->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect().center()));
}

} // namespace
