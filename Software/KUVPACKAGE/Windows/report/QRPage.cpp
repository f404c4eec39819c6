/*
 * Records a report page as a list of drawing items, so it can be kept, compared, streamed and
 * painted again at any scale. TQRPage is a paint device, and its engine turns each painter call
 * into an item in page coordinates. A text item holds a font index and a pen index into the page's
 * lists; shapes and images hold a TQRPageShape. The data sit in an implicitly shared TQRPageData,
 * so copies share it until one of them writes through d. Paint replays the items on any painter,
 * shaping text through TQRShapedTexts. The stream operators write fonts, pens and items, and read
 * them back with range checks.
 */
#include "QRPage.h"

#include <QDataStream>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTextItem>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Report units are the screen's pixels: 96 to the inch.
constexpr int kUnitsPerInch = 96;
// Large enough for a page either way up; a painter on a page draws unclipped within it.
constexpr int kDeviceSide = 1123;
// More of anything than a page holds; a count above it is a damaged file, not a reason to reserve.
constexpr qint32 kMaxCount = 1000000;

} // namespace

// Here the lists only grow by appends, so an index once handed to an item stays valid.
struct TQRPageData : QSharedData {
    QList<QFont> fonts;
    QList<QPen> pens;
    QList<TQRPageItem> items;
};

bool TQRPageShape::operator==(const TQRPageShape &o) const
{
    return points == o.points && brush == o.brush && windingFill == o.windingFill && image == o.image &&
        target == o.target && source == o.source;
}

bool TQRPageItem::operator==(const TQRPageItem &o) const
{
    // shape is a shared pointer: equal when both point to one shape, or both are non-null with
    // equal contents; one null and one not differ.
    return kind == o.kind && font == o.font && pen == o.pen && at == o.at && text == o.text && clip == o.clip &&
        (shape == o.shape || (shape && o.shape && *shape == *o.shape));
}

// Records what a painter draws on a page, in the page's coordinates.
class TQRPageEngine : public QPaintEngine {
public:
    explicit TQRPageEngine(TQRPage &page)
        // Without PainterPaths the painter hands shapes over as polygons, which a page keeps.
        : QPaintEngine(PaintEngineFeatures(AllFeatures) & ~PaintEngineFeatures(PainterPaths)), m_page(page)
    { }

    // begin, end and updateState do nothing; each draw call reads the pen, brush and clip straight
    // from the painter instead.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &p, const QTextItem &textItem) override
    {
        // The combined transform takes the painter's coordinates to the page's, so a translation
        // or scale set by the report's code ends up in the stored points.
        const QTransform t = painter()->combinedTransform();
        QRectF clip;
        if (ClippedAway(t, clip))
            return;
        // FontIndex and PenIndex reuse an equal entry, so many texts in one style add nothing to
        // the lists.
        m_page.AddText(m_page.FontIndex(textItem.font()), m_page.PenIndex(painter()->pen()), t.map(p), textItem.text(),
                       clip);
    }

    void drawLines(const QLineF *lines, int lineCount) override
    {
        const QTransform t = painter()->combinedTransform();
        auto shape = std::make_shared<TQRPageShape>();
        // Each line becomes two consecutive points; Paint halves the count to draw them back.
        for (int i = 0; i < lineCount; ++i)
            shape->points << t.map(lines[i].p1()) << t.map(lines[i].p2());
        Add(TQRPageItem::Lines, t, std::move(shape));
    }

    void drawPolygon(const QPointF *points, int pointCount, PolygonDrawMode mode) override
    {
        const QTransform t = painter()->combinedTransform();
        auto shape = std::make_shared<TQRPageShape>();
        // A polyline is stored with an empty brush. Convex mode is stored as odd-even, which fills
        // a convex shape just as winding does.
        shape->brush = mode == PolylineMode ? QBrush() : painter()->brush();
        shape->windingFill = mode == WindingMode;
        for (int i = 0; i < pointCount; ++i)
            shape->points << t.map(points[i]);
        Add(mode == PolylineMode ? TQRPageItem::Polyline : TQRPageItem::Polygon, t, std::move(shape));
    }

    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags) override
    {
        const QTransform t = painter()->combinedTransform();
        auto shape = std::make_shared<TQRPageShape>();
        shape->image = image;
        // Only the target is mapped, as its bounding box; the source rectangle stays in image
        // pixels.
        shape->target = t.mapRect(r);
        shape->source = sr;
        Add(TQRPageItem::Image, t, std::move(shape));
    }

    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &sr) override
    {
        // Pixmaps are kept as images, so the page has one kind of picture item.
        drawImage(r, pixmap.toImage(), sr, Qt::AutoColor);
    }

private:
    void Add(TQRPageItem::Kind kind, const QTransform &t, std::shared_ptr<TQRPageShape> shape)
    {
        TQRPageItem item;
        // The clip is worked out first, so an item clipped to nothing is dropped before it takes a
        // pen index.
        if (ClippedAway(t, item.clip))
            return;
        item.kind = kind;
        item.pen = m_page.PenIndex(painter()->pen());
        item.shape = std::move(shape);
        m_page.AddItem(std::move(item));
    }

    // The painter's clip as a rectangle on the page (null: none); true when it leaves nothing to
    // draw, which a null clip would turn into drawing everything.
    bool ClippedAway(const QTransform &t, QRectF &clip) const
    {
        clip = QRectF();
        if (!painter()->hasClipping())
            return false;
        // clipBoundingRect is in the painter's logical coordinates, hence the mapping; a clip that
        // is not a rectangle is kept as its bounding box.
        clip = t.mapRect(painter()->clipBoundingRect());
        return clip.isEmpty();
    }

    TQRPage &m_page;
};

const QList<QGlyphRun> &TQRShapedTexts::Runs(const QFont &font, const QString &text, const QPaintDevice *device,
                                             Qt::LayoutDirection direction)
{
    // The device and direction both change shaping, so a change of either drops the whole cache.
    if (device != m_device || direction != m_direction) {
        m_fonts.clear();
        m_device = device;
        m_direction = direction;
    }
    qsizetype f = m_fonts.size() - 1;
    // Fonts match only with the same resolve mask as well, so fonts equal in value but differing
    // in which properties were set explicitly get separate entries; the search starts at the most
    // recently added one.
    while (f >= 0 && !(m_fonts.at(f).font == font && m_fonts.at(f).font.resolveMask() == font.resolveMask()))
        --f;
    if (f < 0) {
        m_fonts.append({font, {}});
        f = m_fonts.size() - 1;
    }
    QHash<QString, QList<QGlyphRun>> &texts = m_fonts[f].texts;
    auto found = texts.constFind(text);
    if (found != texts.cend())
        return *found;
    // One unbroken line, as a painter draws a text from a point.
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal ascent = 0;
    if (line.isValid()) {
        // A width far beyond any page, so the one line is never cut short.
        line.setLineWidth(kDeviceSide * 1000.0);
        line.setPosition(QPointF(0, 0));
        ascent = line.ascent();
    }
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        // Positions come relative to the line's top; subtracting the ascent makes them relative to
        // the baseline, the point AddText stores and drawGlyphRun is given.
        for (QPointF &p : positions)
            p.ry() -= ascent;
        run.setPositions(positions);
    }
    // The reference points into the hash, so the caller must be done with it before Runs adds text
    // again or drops the cache.
    return *texts.insert(text, runs);
}

TQRPage::TQRPage() : d(new TQRPageData) { }

// Only d is shared; the engine refers to its own page, so a copy makes its own on first use.
TQRPage::TQRPage(const TQRPage &other) : QPaintDevice(), d(other.d) { }

TQRPage &TQRPage::operator=(const TQRPage &other)
{
    d = other.d;
    return *this;
}

TQRPage::~TQRPage() = default;

int TQRPage::FontIndex(const QFont &font)
{
    // Searching through a const view keeps d from detaching when the font is already there; only
    // the append copies shared data.
    const QList<QFont> &fonts = std::as_const(*d).fonts;
    for (qsizetype i = fonts.size() - 1; i >= 0; --i)
        if (fonts.at(i) == font && fonts.at(i).resolveMask() == font.resolveMask())
            return int(i);
    d->fonts.append(font);
    return int(d->fonts.size() - 1);
}

// Like FontIndex: a const search first, from the newest entry, and a detaching append only for a
// new pen.
int TQRPage::PenIndex(const QPen &pen)
{
    const QList<QPen> &pens = std::as_const(*d).pens;
    for (qsizetype i = pens.size() - 1; i >= 0; --i)
        if (pens.at(i) == pen)
            return int(i);
    d->pens.append(pen);
    return int(d->pens.size() - 1);
}

void TQRPage::AddText(int font, int pen, QPointF at, const QString &text, const QRectF &clip)
{
    TQRPageItem item;
    item.kind = TQRPageItem::Text;
    item.font = font;
    item.pen = pen;
    item.at = at;
    item.text = text;
    item.clip = clip;
    d->items.append(std::move(item));
}

void TQRPage::AddLine(int pen, const QLineF &line)
{
    TQRPageItem item;
    item.kind = TQRPageItem::Lines;
    item.pen = pen;
    auto shape = std::make_shared<TQRPageShape>();
    shape->points << line.p1() << line.p2();
    item.shape = std::move(shape);
    d->items.append(std::move(item));
}

void TQRPage::AddItem(TQRPageItem item) { d->items.append(std::move(item)); }

const QList<TQRPageItem> &TQRPage::Items() const { return d->items; }
const QList<QFont> &TQRPage::Fonts() const { return d->fonts; }
const QList<QPen> &TQRPage::Pens() const { return d->pens; }

void TQRPage::Paint(QPainter &painter, qreal scaleX, qreal scaleY, TQRShapedTexts *shaped) const
{
    // A caller's cache keeps shaped text across pages or repaints; without one, each call shapes
    // afresh.
    TQRShapedTexts own;
    TQRShapedTexts &shapes = shaped ? *shaped : own;
    // A font in points grows with the device's resolution; in report units it keeps the size it
    // had on the page.
    const qreal dpi = painter.device() ? painter.device()->logicalDpiY() : kUnitsPerInch;
    QList<QFont> fonts = d->fonts;
    for (QFont &f : fonts)
        if (f.pixelSize() <= 0 && dpi > 0)
            f.setPointSizeF(f.pointSizeF() * kUnitsPerInch / dpi);

    // Everything the items could read is reset first, so a page looks the same whatever the
    // painter held; the closing restore hands the painter back as it was.
    painter.save();
    painter.scale(scaleX, scaleY);
    painter.setPen(QPen());
    painter.setBrush(Qt::NoBrush);
    painter.setBackground(Qt::white);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(QFont());
    painter.setOpacity(1.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // -1 makes the first item set its pen and font; after that they change only when an item's
    // index differs.
    int font = -1;
    int pen = -1;
    // Without a clip of the painter's own, a clipped item replaces the clip of the one before and
    // the next unclipped item lifts it: a PDF writes its whole drawing state again at every change
    // of clip, and a row of clipped words in a list would otherwise change it twice for each.
    const bool ownClip = painter.hasClipping();
    bool clipSet = false;
    for (const TQRPageItem &item : d->items) {
        const bool clipped = !item.clip.isNull();
        // With a clip of the painter's own, an item's clip is intersected inside save and restore,
        // so the outer clip survives.
        if (ownClip && clipped) {
            painter.save();
            painter.setClipRect(item.clip, Qt::IntersectClip);
        } else if (clipped) {
            painter.setClipRect(item.clip, Qt::ReplaceClip);
            clipSet = true;
        } else if (clipSet) {
            painter.setClipping(false);
            clipSet = false;
        }
        if (item.pen != pen) {
            painter.setPen(d->pens.at(item.pen));
            pen = item.pen;
        }
        switch (item.kind) {
        case TQRPageItem::Text:
            if (item.font != font) {
                // The painter's font too, for whatever reads it while the text is drawn.
                painter.setFont(fonts.at(item.font));
                font = item.font;
            }
            for (const QGlyphRun &run :
                 shapes.Runs(fonts.at(item.font), item.text, painter.device(), painter.layoutDirection()))
                painter.drawGlyphRun(item.at, run);
            break;
        case TQRPageItem::Lines:
            // Points were stored in pairs, and reading refuses an odd count, so halving drops no
            // point.
            painter.drawLines(item.shape->points.constData(), int(item.shape->points.size() / 2));
            break;
        case TQRPageItem::Polygon:
            painter.setBrush(item.shape->brush);
            painter.drawPolygon(item.shape->points, item.shape->windingFill ? Qt::WindingFill : Qt::OddEvenFill);
            // Back to NoBrush, as set at the start, so nothing after a polygon picks up its fill.
            painter.setBrush(Qt::NoBrush);
            break;
        case TQRPageItem::Polyline: painter.drawPolyline(item.shape->points); break;
        case TQRPageItem::Image: painter.drawImage(item.shape->target, item.shape->image, item.shape->source); break;
        }
        if (ownClip && clipped) {
            // The saved state comes back with the clip: the pen and font are set again when needed.
            painter.restore();
            font = -1;
            pen = -1;
        }
    }
    painter.restore();
}

bool TQRPage::operator==(const TQRPage &other) const
{
    // Pages sharing d are equal without looking further; otherwise the lists are compared in
    // order, so the same drawing recorded with fonts in another order differs.
    return d == other.d || (d->items == other.d->items && d->fonts == other.d->fonts && d->pens == other.d->pens);
}

QPaintEngine *TQRPage::paintEngine() const
{
    // Made on first request and kept, so every painter on this page uses the same engine;
    // paintEngine is const in QPaintDevice, hence the cast.
    if (!m_engine)
        m_engine = std::make_unique<TQRPageEngine>(const_cast<TQRPage &>(*this));
    return m_engine.get();
}

int TQRPage::metric(PaintDeviceMetric m) const
{
    switch (m) {
    case PdmWidth:
    case PdmHeight: return kDeviceSide;
    case PdmWidthMM:
    // Millimetres from units: 1123 × 254 / 960 = 297 by integer division.
    case PdmHeightMM: return kDeviceSide * 254 / (10 * kUnitsPerInch);
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return kUnitsPerInch;
    case PdmDepth: return 32;
    case PdmNumColors: return 0x7fffffff;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}

QDataStream &operator<<(QDataStream &out, const TQRPage &page)
{
    // Each list is preceded by its count as a qint32, as operator>> reads it.
    out << qint32(page.Fonts().size());
    for (const QFont &f : page.Fonts())
        out << f;
    out << qint32(page.Pens().size());
    for (const QPen &p : page.Pens())
        out << p;
    out << qint32(page.Items().size());
    for (const TQRPageItem &item : page.Items()) {
        // Kind, pen and clip come first for every item; what follows depends on the kind.
        out << quint8(item.kind) << qint32(item.pen) << item.clip;
        // An item without a shape writes the fields of an empty one, so the stream stays in step.
        const TQRPageShape &shape = item.shape ? *item.shape : TQRPageShape();
        switch (item.kind) {
        case TQRPageItem::Text: out << qint32(item.font) << item.at << item.text; break;
        case TQRPageItem::Polygon: out << shape.brush << shape.windingFill << shape.points; break;
        case TQRPageItem::Lines:
        case TQRPageItem::Polyline: out << shape.points; break;
        case TQRPageItem::Image: out << shape.image << shape.target << shape.source; break;
        }
    }
    return out;
}

QDataStream &operator>>(QDataStream &in, TQRPage &page)
{
    // Marks the stream as corrupt and returns it, ending the read without touching page.
    auto corrupt = [&in]() -> QDataStream & {
        in.setStatus(QDataStream::ReadCorruptData);
        return in;
    };
    // A count that fails to read, is negative or exceeds kMaxCount ends the read as corrupt.
    auto count = [&in](qint32 &n) { return (in >> n).status() == QDataStream::Ok && n >= 0 && n <= kMaxCount; };
    // Everything is read into a separate page and assigned only at the end, so a failed read
    // leaves page as it was.
    TQRPage read;
    qint32 n = 0;
    if (!count(n))
        return corrupt();
    // The loops also stop at the first failed read; the status check at the end then rejects the
    // page.
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        QFont f;
        in >> f;
        read.d->fonts.append(f);
    }
    if (!count(n))
        return corrupt();
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        QPen p;
        in >> p;
        read.d->pens.append(p);
    }
    if (!count(n))
        return corrupt();
    for (qint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        TQRPageItem item;
        quint8 kind = 0;
        qint32 pen = 0;
        in >> kind >> pen >> item.clip;
        // kind must name a known Kind and pen an index already read, since Paint looks pens up by
        // index.
        if (kind > TQRPageItem::Image || pen < 0 || pen >= read.d->pens.size())
            return corrupt();
        item.kind = TQRPageItem::Kind(kind);
        item.pen = pen;
        // Text items carry no shape; every other kind gets a fresh one to read into.
        auto shape = item.kind == TQRPageItem::Text ? nullptr : std::make_shared<TQRPageShape>();
        switch (item.kind) {
        case TQRPageItem::Text: {
            qint32 font = 0;
            in >> font >> item.at >> item.text;
            if (font < 0 || font >= read.d->fonts.size())
                return corrupt();
            item.font = font;
            break;
        }
        case TQRPageItem::Polygon: in >> shape->brush >> shape->windingFill >> shape->points; break;
        case TQRPageItem::Lines:
            in >> shape->points;
            // operator<< writes lines as point pairs; an odd count would leave Paint a point
            // without its partner.
            if (shape->points.size() % 2 != 0)
                return corrupt();
            break;
        case TQRPageItem::Polyline: in >> shape->points; break;
        case TQRPageItem::Image: in >> shape->image >> shape->target >> shape->source; break;
        }
        item.shape = std::move(shape);
        read.d->items.append(std::move(item));
    }
    if (in.status() == QDataStream::Ok)
        page = read;
    return in;
}
