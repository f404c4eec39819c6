#pragma once
// The page file ("QRP"): a saved report. Our own layout: the magic "KUVQRP", a format number, the
// page count, the page size and the title, then each page (its fonts, pens and items), in order.

#include "QRPage.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

struct TQRPageFile {
    QString title;
    QSize pageSize;
    QList<TQRPage> pages;

    // nullopt when the file is missing or is no page file (or a damaged one).
    static std::optional<TQRPageFile> Read(const QString &fileName);
    // Written whole or not at all (through a temporary file beside it).
    bool Write(const QString &fileName) const;
    // The page count the header of a file holds; -1 when it is no page file.
    static int HeaderPageCount(const QString &fileName);
};
