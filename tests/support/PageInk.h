#pragma once
// Where a report page has ink, band by band: what the page draws when played onto a plain image,
// and what a window shows of it, compared line by line.

#include "report/QRPage.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <vector>

// For each band of `band` pixel rows of `area`, whether it holds a dark pixel.
inline std::vector<bool> InkBands(const QImage &image, const QRect &area, int band)
{
    std::vector<bool> bands;
    for (int top = area.top(); top + band <= area.bottom() + 1; top += band) {
        bool ink = false;
        for (int y = top; y < top + band && !ink; ++y)
            for (int x = area.left(); x <= area.right() && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 128;
        bands.push_back(ink);
    }
    return bands;
}

// The page as it is laid out, drawn item by item with the painter's own text drawing onto a white
// image of the page's size (a report unit is a pixel of an image of the default resolution): what
// the page holds, apart from the way the preview and the printer paint it.
inline QImage PageImage(const TQRPage &page, const QSize &pageSize)
{
    QImage image(pageSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const TQRPageItem &item : page.Items()) {
        painter.save();
        if (!item.clip.isNull())
            painter.setClipRect(item.clip);
        painter.setPen(page.Pens().at(item.pen));
        if (item.kind == TQRPageItem::Text) {
            painter.setFont(page.Fonts().at(item.font));
            painter.drawText(item.at, item.text);
        } else if (item.kind == TQRPageItem::Lines) {
            painter.drawLines(item.shape->points.constData(), int(item.shape->points.size() / 2));
        }
        painter.restore();
    }
    painter.end();
    return image;
}

inline int InkCount(const std::vector<bool> &bands)
{
    int count = 0;
    for (bool ink : bands)
        count += ink ? 1 : 0;
    return count;
}
