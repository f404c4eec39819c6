#pragma once
// TGanttChart: our own Gantt chart widget. On the left a tree of rows with grid columns beside
// it, on the right a painted time area with a two-band time scale (hours to weeks) and coloured,
// captioned bars per row. Rows are selected with the mouse (Ctrl toggles, Shift extends) and from
// the keyboard (arrows, Page, Home and End move, Shift extends, Ctrl+Space toggles, Left and
// Right collapse and expand, Ctrl+Left and Ctrl+Right move the time, Ctrl+Plus and Ctrl+Minus
// zoom, the menu key or Shift+F10 asks for the context menu of the current row).
//
// Content goes through the node operations (AddNode, bars, cells, flags); the layout is
// TGanttGeometry and the content TGanttModel, both plain code. Only the rows in view are drawn.
// A screen reader reads the rows in view and their bars in view as accessible children
// (TGanttAccessible).
// Between BeginUpdate and EndUpdate changes are collected and shown once.

#include "TGanttGeometry.h"
#include "TGanttModel.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QDateTime>
#include <QPainter>

// What a mouse event hit.
struct TGanttHit {
    TGanttArea area = TGanttArea::None;
    int row = -1;
    TGanttNodeId node = kNoGanttNode;
    int column = -1;
    int bar = -1; // index into the node's bars
    QDateTime time; // under the pointer in the scale and the chart area
    QPoint position;
};
Q_DECLARE_METATYPE(TGanttHit)

class TGanttChart : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TGanttChart(QWidget *parent = nullptr);

    // The tree.
    void ClearTree();
    TGanttNodeId AddNode(TGanttNodeId parent, const QString &text);
    const TGanttModel &Model() const { return m_model; }
    TGanttNodeId FindChild(TGanttNodeId parent, int userInteger, const QVariant &userVariant = {}) const;
    void SetNodeText(TGanttNodeId node, const QString &text);
    void SetNodeReferences(TGanttNodeId node, int userInteger, const QVariant &userVariant = {});
    void SetNodeFont(TGanttNodeId node, bool bold, bool italic);
    void SetCell(TGanttNodeId node, int column, const QString &text);
    void SetExpanded(TGanttNodeId node, bool expanded);
    void FullExpand();
    void SetShowButtons(bool show);
    void SetShowLines(bool show);

    // Bars.
    int AddBar(TGanttNodeId node, const TGanttBar &bar);
    void ClearBars(TGanttNodeId node);

    // Selection and the current row (the keyboard's position).
    void SetSelected(TGanttNodeId node, bool selected);
    bool IsSelected(TGanttNodeId node) const;
    void ClearSelection();
    std::vector<TGanttNodeId> SelectedNodes() const { return m_model.SelectedNodes(); }
    TGanttNodeId CurrentNode() const { return m_current; }
    void SetCurrentNode(TGanttNodeId node);
    void MakeVisible(TGanttNodeId node);

    // Rows as shown.
    int RowCount() const { return m_model.RowCount(); }
    TGanttNodeId NodeAtRow(int row) const;
    int RowFromY(int y) const { return m_geometry.RowFromY(y); }
    TGanttHit HitTest(QPoint viewportPosition) const;

    // Grid columns; column 0 is the tree.
    void SetGridColumnCount(int count);
    int GridColumnCount() const { return int(m_columnTitles.size()); }
    void SetGridColumn(int column, int width, const QString &title);
    int GridColumnWidth(int column) const;
    QString GridColumnTitle(int column) const;
    void SetGridHasHeader(bool has);

    // The scale.
    void SetScaleAndTree(const QDateTime &start, const QDateTime &stop, int treeWidth);
    void SetScale(const QDateTime &start, const QDateTime &stop);
    QDateTime ScaleStart() const { return GanttDateTime(m_geometry.ScaleStart()); }
    QDateTime ScaleStop() const { return GanttDateTime(m_geometry.ScaleStop()); }
    int TreeWidth() const { return m_geometry.TreeWidth(); }
    int DateToPixel(const QDateTime &time) const { return m_geometry.TimeToX(GanttTime(time)); }
    QDateTime PixelToDate(int x) const { return GanttDateTime(m_geometry.XToTime(x)); }
    QDateTime MouseDownDateTime() const { return m_mouseDownTime; }
    void SetScalerWeekNumbers(bool on);
    bool ScalerWeekNumbers() const { return m_weekNumbers; }
    void SetRescaleWithCtrl(bool on) { m_rescaleWithCtrl = on; }
    const TGanttGeometry &Geometry() const { return m_geometry; }

    void SetGantBackColor(const QColor &color);
    void SetGantPyjamasColor(const QColor &color);

    void BeginUpdate();
    void EndUpdate();

    // Rows drawn by the last paint (for the tests that only the rows in view are drawn).
    int LastPaintedRowCount() const { return m_lastPaintedRows; }

    QSize sizeHint() const override;

signals:
    void SelectionChangedTree();
    void CurrentChanged(TGanttNodeId node);
    void MouseUp(const TGanttHit &hit, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void RightClickTree(TGanttNodeId node);
    void RightClickGrid(TGanttNodeId node, int column);
    void ClickScaler(const QDateTime &time);
    void DblClickScaler(const QDateTime &time);
    // Painted over the chart background and under the bars; rect is the chart area below the scale.
    void GantAreaDrawBackground(QPainter *painter, const QRect &rect);
    void ScaleChanged();
    // Rows were added, removed, or shown or hidden under their parent.
    void RowsChanged();
    // Other rows or another time span came into view (scroll, scale, size).
    void ViewMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void Changed(bool rowsChanged = false);
    void SyncGeometry();
    void SyncScrollBars();
    void OnHorizontalScroll(int value);
    void PaintHeader(QPainter &painter) const;
    void PaintScaler(QPainter &painter) const;
    void PaintRowsLeft(QPainter &painter, int first, int last) const;
    void PaintRowsChart(QPainter &painter, int first, int last);
    void PaintGridLines(QPainter &painter) const;
    QString TickLabel(TGanttTickUnit unit, TGanttTime tick) const;
    void SelectByClick(TGanttNodeId node, Qt::KeyboardModifiers modifiers);
    void SelectRange(int fromRow, int toRow);
    void MoveCurrent(int row, Qt::KeyboardModifiers modifiers);
    bool HandleTreeKey(int key);
    bool HandleScaleKey(int key);
    void NotifyAccessible(int what);

    TGanttModel m_model;
    TGanttGeometry m_geometry;
    std::vector<QString> m_columnTitles{QString()};
    std::vector<int> m_columnWidths{200};
    bool m_gridHasHeader = false;
    bool m_showButtons = true;
    bool m_showLines = true;
    bool m_weekNumbers = false;
    bool m_rescaleWithCtrl = true;
    QColor m_backColor{0xFE, 0xFF, 0xF4};
    QColor m_pyjamasColor{0xF7, 0xF9, 0xCC};
    TGanttNodeId m_current = kNoGanttNode;
    int m_anchorRow = -1;
    QDateTime m_mouseDownTime;
    TGanttTime m_dataStart = 0;
    TGanttTime m_dataStop = 0;
    bool m_hasData = false;
    TGanttTime m_scrollOrigin = 0;
    int m_updateDepth = 0;
    bool m_pendingRows = false;
    bool m_syncingScroll = false;
    int m_lastPaintedRows = 0;
};
