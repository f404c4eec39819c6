#pragma once
// One laid-out page of a report: what it draws, in report units, as positioned text runs, lines,
// shapes and images, each with its font and pen. A report lays its text out once into runs; the
// preview, the printer and a PDF file all paint the page from those runs, scaled onto their device,
// so what the preview shows is what prints and nothing is laid out a second time.
//
// A page is also a paint device: a QPainter on it records what it draws, a text box broken into
// the runs QPainter lays it out into (with the box as their clip when the text overflows it). The
// painter's translation is taken into the positions; a page is recorded unscaled, and a clip is
// kept as its bounding rectangle (what is drawn under an empty clip is left out).

#include <QBrush>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSharedDataPointer>
#include <QString>

#include <memory>

class QDataStream;
class QPainter;
class TQRPageEngine;
struct TQRPageData;

// What a line, shape or image item draws; text items, by far the most, carry none.
struct TQRPageShape {
    QPolygonF points; // lines: start and end of each line in turn; shapes: the corners
    QBrush brush; // polygons
    bool windingFill = false; // polygons: winding rather than odd-even fill
    QImage image;
    QRectF target; // images: where on the page
    QRectF source; // images: which part of the image

    bool operator==(const TQRPageShape &other) const;
};

struct TQRPageItem {
    enum Kind : quint8 { Text, Lines, Polygon, Polyline, Image };
    Kind kind = Text;
    int font = 0; // text: an index in Fonts()
    int pen = 0; // an index in Pens()
    QPointF at; // text: the start of its base line
    QString text;
    QRectF clip; // null: not clipped
    std::shared_ptr<const TQRPageShape> shape; // every kind but text

    bool operator==(const TQRPageItem &other) const;
};

// Texts as one device shapes them, kept while a job paints its pages: a list repeats the same
// words on every page, and shaping them again for each one was most of the cost of painting it.
class TQRShapedTexts {
public:
    // The glyphs of a text in a font on the device, placed from the start of its base line.
    const QList<QGlyphRun> &Runs(const QFont &font, const QString &text, const QPaintDevice *device,
                                 Qt::LayoutDirection direction);

private:
    struct TFontTexts {
        QFont font;
        QHash<QString, QList<QGlyphRun>> texts;
    };
    QList<TFontTexts> m_fonts;
    const QPaintDevice *m_device = nullptr;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
};

class TQRPage : public QPaintDevice {
public:
    TQRPage();
    TQRPage(const TQRPage &other);
    TQRPage &operator=(const TQRPage &other);
    ~TQRPage() override;

    // Building a page straight, without a painter: the index of a font or pen in the page's
    // tables (added when new), then the items.
    int FontIndex(const QFont &font);
    int PenIndex(const QPen &pen);
    void AddText(int font, int pen, QPointF at, const QString &text, const QRectF &clip = QRectF());
    void AddLine(int pen, const QLineF &line);
    void AddItem(TQRPageItem item);

    const QList<TQRPageItem> &Items() const;
    const QList<QFont> &Fonts() const;
    const QList<QPen> &Pens() const;
    bool IsEmpty() const { return Items().isEmpty(); }

    // Paints the page with its report units scaled by `scaleX`/`scaleY` onto the painter's device,
    // from a fresh painter's pen, brush and font whatever the painter held (a widget's painter holds
    // its colours). A font sized in points keeps its size in report units on any resolution.
    // `shaped` keeps the shaped texts for the next pages of the same job on the same device.
    void Paint(QPainter &painter, qreal scaleX, qreal scaleY, TQRShapedTexts *shaped = nullptr) const;

    bool operator==(const TQRPage &other) const;
    bool operator!=(const TQRPage &other) const { return !(*this == other); }

    QPaintEngine *paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class TQRPageEngine;
    friend QDataStream &operator>>(QDataStream &in, TQRPage &page);
    QSharedDataPointer<TQRPageData> d;
    mutable std::unique_ptr<TQRPageEngine> m_engine;
};

// A page as bytes, for page files; reading a damaged page leaves the stream failed
// (QDataStream::ReadCorruptData) rather than a page pointing past its tables.
QDataStream &operator<<(QDataStream &out, const TQRPage &page);
QDataStream &operator>>(QDataStream &in, TQRPage &page);
