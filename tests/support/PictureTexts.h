#pragma once
// The texts a laid-out page draws, in drawing order (a text the painter broke into runs gives
// each run), or only those in a bold font.

#include "report/QRPage.h"

#include <QStringList>

inline QStringList PictureTexts(const TQRPage &page, bool boldOnly = false)
{
    QStringList texts;
    for (const TQRPageItem &item : page.Items())
        if (item.kind == TQRPageItem::Text && (!boldOnly || page.Fonts().at(item.font).bold()))
            texts.append(item.text);
    return texts;
}
