#pragma once
// One bar of a chart row: a span of time in a colour, with a caption, on a draw layer (a higher
// layer is drawn over a lower one and wins a hit test), and the caller's references that come
// back in events.

#include "GanttTime.h"

#include <QColor>
#include <QString>
#include <QVariant>

// The bar shapes: a full-height block, or a pipe (a thinner bar in the middle of the row).
enum class TGanttBarStyle { Block = 0, Pipe = 8 };

struct TGanttBar {
    TGanttTime start = 0;
    TGanttTime stop = 0;
    QColor color = Qt::blue;
    TGanttBarStyle style = TGanttBarStyle::Block;
    int layer = 0;
    QString caption;
    int userInteger = 0;
    QVariant userVariant;
};
