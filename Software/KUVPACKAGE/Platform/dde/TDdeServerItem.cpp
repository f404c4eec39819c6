/*
 * Holds a server item's text as lines and tells its conversation about every change, so advised
 * clients get an Update. DdeTextLines is the splitter both client and server items use. A poke
 * goes through SetText, so Change comes before PokeData.
 */
#include "TDdeServerItem.h"

#include "TDdeServerConv.h"

#include <QRegularExpression>

QStringList DdeTextLines(const QString &text)
{
    // CR LF is tried first, so it counts as one break: "a\r\n\r\nb" gives "a", "", "b".
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(kBreak);
    // Only one trailing empty line is removed: "a\n\n" gives "a", "", and an empty text gives an
    // empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TDdeServerItem::TDdeServerItem(TDdeServerConv *conv, const QString &name, QObject *parent)
    : QObject(parent ? parent : conv), m_conv(conv), m_name(name)
{
    if (m_conv)
        m_conv->AddItem(this);
}

TDdeServerItem::~TDdeServerItem()
{
    // If the conversation is already gone, the guarded pointer is null and nothing is
    // unregistered.
    if (m_conv)
        m_conv->RemoveItem(this);
}

void TDdeServerItem::SetText(const QString &text) { SetLines(DdeTextLines(text)); }

void TDdeServerItem::SetLines(const QStringList &lines)
{
    m_lines = lines;
    // Advised clients are updated before local Change handlers run.
    if (m_conv)
        m_conv->ItemChanged(this);
    emit Change();
}

void TDdeServerItem::Poked(const QString &text)
{
    SetText(text);
    emit PokeData();
}
