/*
 * Makes a QTextEdit act as an aligned edit field that can hold a single line. Setters change
 * member flags and then call RecreateWindow, which applies wrap, scroll bars and alignment to the
 * document and every block. Three paths keep single-line text free of breaks: key handling refuses
 * Enter, pasting strips breaks, and KeepWithinLimits, run on every textChanged, strips breaks and
 * truncates to MaxLength. Focus events switch between the focus and no-focus colour and font.
 */
#include "AlignEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// Unicode paragraph and line separators count as breaks too; for example "ab\r\ncd\ne" becomes
// "abcde".
QString WithoutLineBreaks(QString text)
{
    // A break is a carriage return with the character after it, or a lone line feed, however the
    // text came in.
    text.replace(QStringLiteral("\r\n"), QString());
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text.remove(QChar::ParagraphSeparator);
    text.remove(QChar::LineSeparator);
    return text;
}

} // namespace

// Both colours start as the palette base and both fonts as the widget font, so a focus change
// before any setter leaves the look unchanged.
TAlignEdit::TAlignEdit(QWidget *parent)
    : QTextEdit(parent), m_colorOnFocus(palette().color(QPalette::Base)),
      m_colorOnNoFocus(palette().color(QPalette::Base)), m_fontOnFocus(font()), m_fontOnNoFocus(font())
{
    setAcceptRichText(false);
    // Tab moves the focus instead of inserting a tab character, as in a one-line field.
    setTabChangesFocus(true);
    // Typing, pasting and setPlainText all end up here, so text added by any route is trimmed
    // afterwards.
    connect(this, &QTextEdit::textChanged, this, &TAlignEdit::KeepWithinLimits);
    RecreateWindow();
}

void TAlignEdit::SetAlignment(Qt::Alignment alignment)
{
    // Only the horizontal bits are kept: AlignRight | AlignVCenter becomes AlignRight. An
    // unchanged value returns without laying the text out again.
    alignment &= Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter;
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    RecreateWindow();
}

void TAlignEdit::SetColorOnFocus(const QColor &color)
{
    m_colorOnFocus = color;
    if (m_focused)
        ApplyLook(m_colorOnFocus, m_fontOnFocus);
}

void TAlignEdit::SetColorOnNoFocus(const QColor &color)
{
    m_colorOnNoFocus = color;
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void TAlignEdit::SetFontOnFocus(const QFont &font)
{
    m_fontOnFocus = font;
    if (m_focused)
        ApplyLook(m_colorOnFocus, m_fontOnFocus);
}

void TAlignEdit::SetFontOnNoFocus(const QFont &font)
{
    m_fontOnNoFocus = font;
    setFont(font);
}

// Two rules hold among the flags: word wrap implies multi-line, and ExitOnReturn implies single
// line. Turning multi-line on therefore clears ExitOnReturn. Turning it off strips breaks from the
// current text and clears word wrap.
void TAlignEdit::SetMultiLine(bool multiLine)
{
    if (multiLine == m_multiLine)
        return;
    m_multiLine = multiLine;
    if (multiLine) {
        m_exitOnReturn = false;
    } else {
        const QString text = toPlainText();
        const QString single = WithoutLineBreaks(text);
        if (single != text)
            setPlainText(single);
        m_wordWrap = false;
    }
    RecreateWindow();
}

void TAlignEdit::SetWordWrap(bool wordWrap)
{
    if (wordWrap == m_wordWrap)
        return;
    m_wordWrap = wordWrap;
    // Wrapped lines are lines of a multi-line text; turning the wrap off leaves the lines as they are.
    if (wordWrap && !m_multiLine) {
        m_multiLine = true;
        m_exitOnReturn = false;
    }
    RecreateWindow();
}

void TAlignEdit::SetExitOnReturn(bool exitOnReturn)
{
    if (exitOnReturn == m_exitOnReturn)
        return;
    m_exitOnReturn = exitOnReturn;
    // SetMultiLine(false) also clears word wrap, which keeps the rule that wrap implies
    // multi-line.
    if (exitOnReturn)
        SetMultiLine(false);
    RecreateWindow();
}

void TAlignEdit::SetMaxLength(int maxLength)
{
    // A negative limit becomes 0, meaning no limit. Text that is already too long is cut at once.
    m_maxLength = qMax(0, maxLength);
    KeepWithinLimits();
}

void TAlignEdit::SetText(const QString &text)
{
    setPlainText(m_multiLine ? text : WithoutLineBreaks(text));
    KeepWithinLimits();
}

void TAlignEdit::RecreateWindow()
{
    // The text is laid out over the width of the edit in every mode, so that an alignment has an
    // edge to keep to; only WordWrap breaks lines there.
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(m_wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(m_alignment);
    document()->setDefaultTextOption(option);
    setVerticalScrollBarPolicy(m_multiLine ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Blocks carry the alignment they were made with; give them the new one.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(m_alignment);
    all.mergeBlockFormat(format);
    updateGeometry();
    viewport()->update();
}

void TAlignEdit::KeepWithinLimits()
{
    // setPlainText below emits textChanged, which would re-enter here. The flag makes that nested
    // call return at once.
    if (m_limiting)
        return;
    const QString text = toPlainText();
    QString kept = m_multiLine ? text : WithoutLineBreaks(text);
    if (m_maxLength > 0 && kept.size() > m_maxLength)
        kept.truncate(m_maxLength);
    // Unchanged text returns here, leaving cursor and layout alone.
    if (kept == text)
        return;
    m_limiting = true;
    // The cursor is clamped to the new length: with "abcdef", MaxLength 4 and the cursor at 6, it
    // lands at 4.
    const int position = qMin(textCursor().position(), int(kept.size()));
    setPlainText(kept);
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
    // setPlainText made new blocks, so the alignment is given to them again.
    RecreateWindow();
    m_limiting = false;
}

void TAlignEdit::ApplyLook(const QColor &color, const QFont &font)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
    setFont(font);
}

void TAlignEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tested before the beep branch so that Enter moves on. Because ExitOnReturn implies single
    // line, the beep is only reached without it.
    if (m_exitOnReturn && enter) {
        focusNextChild();
        event->accept();
        return;
    }
    if (!m_multiLine && enter) {
        QApplication::beep();
        emit Beeped();
        event->accept();
        return;
    }
    if (!m_multiLine && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // The modifiers are kept, so Shift+Up extends the selection one character to the left.
        QKeyEvent sideways(event->type(), event->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right, event->modifiers(),
                           event->text(), event->isAutoRepeat(), event->count());
        QTextEdit::keyPressEvent(&sideways);
        event->setAccepted(sideways.isAccepted());
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TAlignEdit::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    m_focused = true;
    // Focus gained by Tab or by code selects everything. A mouse click keeps the cursor where it
    // was clicked.
    if (m_autoSelect && event->reason() != Qt::MouseFocusReason)
        selectAll();
    ApplyLook(m_colorOnFocus, m_fontOnFocus);
}

void TAlignEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    m_focused = false;
    ApplyLook(m_colorOnNoFocus, m_fontOnNoFocus);
}

void TAlignEdit::insertFromMimeData(const QMimeData *source)
{
    if (m_multiLine || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasting "12\n34" into a single-line edit inserts "1234". MaxLength is then enforced through
    // textChanged.
    insertPlainText(WithoutLineBreaks(source->text()));
}

QSize TAlignEdit::sizeHint() const
{
    if (m_multiLine)
        return QTextEdit::sizeHint();
    const QFontMetrics fm(font());
    const int frame = 2 * frameWidth() + 2 * int(document()->documentMargin());
    // The width is 17 average characters and the height one line, each plus frame and document
    // margin on both sides.
    return QSize(fm.averageCharWidth() * 17 + frame, fm.height() + frame);
}

QSize TAlignEdit::minimumSizeHint() const
{
    if (m_multiLine)
        return QTextEdit::minimumSizeHint();
    // Width may shrink to a quarter, never below one line's height.
    return QSize(sizeHint().width() / 4, sizeHint().height());
}
