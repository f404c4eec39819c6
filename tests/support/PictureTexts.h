#pragma once
// The texts a recorded page draws, in drawing order: the page is played onto a device whose
// engine notes each text instead of drawing it.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QStringList>
#include <QTextItem>

class TTextNotingEngine : public QPaintEngine {
public:
    TTextNotingEngine() : QPaintEngine(QPaintEngine::AllFeatures) { }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // The painter's font as set, not as the font system found it.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyFont)
            m_bold = state.font().bold();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawTextItem(const QPointF &, const QTextItem &textItem) override
    {
        texts.append(textItem.text());
        if (m_bold)
            boldTexts.append(textItem.text());
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
    QStringList boldTexts;

private:
    bool m_bold = false;
};

class TTextNotingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList Texts() const { return m_engine.texts; }
    QStringList BoldTexts() const { return m_engine.boldTexts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 794;
        case PdmHeight: return 1123;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    mutable TTextNotingEngine m_engine;
};

inline QStringList PictureTexts(const QPicture &page, bool boldOnly = false)
{
    TTextNotingDevice device;
    QPainter painter(&device);
    painter.drawPicture(0, 0, page);
    painter.end();
    return boldOnly ? device.BoldTexts() : device.Texts();
}
