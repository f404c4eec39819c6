#pragma once
// TAlignEdit: the console's edit control with a text alignment, its own colour and font while it
// has the focus and while it has not, optional multi-line input with word wrap, and Enter as Tab.
//
// It is a text edit underneath in every mode, which is what lets it align its text; a single line
// comes from the key handling: Enter is refused with a beep (or moves on, with ExitOnReturn), Up
// and Down act as Left and Right, and no line break gets in, typed or pasted. MaxLength counts
// characters; 0 is no limit. Its accessible name comes from the label whose buddy it is.

#include <QColor>
#include <QFont>
#include <QTextEdit>

class TAlignEdit : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(QColor ColorOnFocus READ ColorOnFocus WRITE SetColorOnFocus)
    Q_PROPERTY(QColor ColorOnNoFocus READ ColorOnNoFocus WRITE SetColorOnNoFocus)
    Q_PROPERTY(QFont FontOnFocus READ FontOnFocus WRITE SetFontOnFocus)
    Q_PROPERTY(QFont FontOnNoFocus READ FontOnNoFocus WRITE SetFontOnNoFocus)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool ExitOnReturn READ ExitOnReturn WRITE SetExitOnReturn)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString Text READ Text WRITE SetText NOTIFY textChanged)

public:
    explicit TAlignEdit(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return m_alignment; }
    // Left, right or centre (Qt::AlignHCenter); other bits are ignored.
    void SetAlignment(Qt::Alignment alignment);
    QColor ColorOnFocus() const { return m_colorOnFocus; }
    void SetColorOnFocus(const QColor &color);
    QColor ColorOnNoFocus() const { return m_colorOnNoFocus; }
    void SetColorOnNoFocus(const QColor &color);
    QFont FontOnFocus() const { return m_fontOnFocus; }
    void SetFontOnFocus(const QFont &font);
    QFont FontOnNoFocus() const { return m_fontOnNoFocus; }
    void SetFontOnNoFocus(const QFont &font);
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool multiLine);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool wordWrap);
    bool ExitOnReturn() const { return m_exitOnReturn; }
    void SetExitOnReturn(bool exitOnReturn);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool autoSelect) { m_autoSelect = autoSelect; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int maxLength);
    QString Text() const { return toPlainText(); }
    void SetText(const QString &text);
    bool Focused() const { return m_focused; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Enter refused in a single-line edit (the beep is sounded as well).
    void Beeped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void ApplyLook(const QColor &color, const QFont &font);
    void RecreateWindow();
    void KeepWithinLimits();

    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_colorOnFocus;
    QColor m_colorOnNoFocus;
    QFont m_fontOnFocus;
    QFont m_fontOnNoFocus;
    bool m_multiLine = false;
    bool m_wordWrap = false;
    bool m_exitOnReturn = false;
    bool m_autoSelect = true;
    int m_maxLength = 0;
    bool m_focused = false;
    bool m_limiting = false;
};
