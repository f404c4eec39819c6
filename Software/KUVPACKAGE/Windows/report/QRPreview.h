#pragma once
// The preview hook of the report layer: every report preview opens through the registered preview
// class; until one is registered, the layer's standard preview (a plain window: pages, page
// buttons, print through the print dialog, close) is used. The registration lasts until the program
// ends (or a test unregisters it).

#include <QDialog>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class TQRPrinter;

class TQRPreviewInterface {
public:
    virtual ~TQRPreviewInterface() = default;
    // Shows a window for the printer without waiting and returns it; the window owns the printer
    // from then on and frees itself when closed.
    virtual QWidget *Show(std::unique_ptr<TQRPrinter> printer) = 0;
    // The same, modally: returns when the window is closed.
    virtual void ShowModal(std::unique_ptr<TQRPrinter> printer) = 0;
};

void RegisterPreviewClass(std::unique_ptr<TQRPreviewInterface> preview);
void UnregisterPreviewClass();
// The registered preview, or the standard one.
TQRPreviewInterface &CurrentPreview();
bool PreviewRegistered();

// The painted page of a preview: one page of the printer at a zoom in per cent.
class TQRPageView : public QWidget {
    Q_OBJECT
public:
    explicit TQRPageView(QWidget *parent = nullptr);
    void SetPrinter(TQRPrinter *printer);
    void SetPage(int page); // 1-based; kept within the page count
    int Page() const { return m_page; }
    void SetZoom(int percent);
    int Zoom() const { return m_zoom; }
    // The zoom at which a whole page fits the given area.
    int FitZoom(QSize area) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Resize();
    TQRPrinter *m_printer = nullptr;
    int m_page = 1;
    int m_zoom = 100;
};

// The layer's standard preview window.
class TQRStandardPreview : public QDialog {
    Q_OBJECT
public:
    explicit TQRStandardPreview(std::unique_ptr<TQRPrinter> printer, QWidget *parent = nullptr);
    ~TQRStandardPreview() override;
    TQRPrinter &Printer() { return *m_printer; }
    TQRPageView *PageView() const { return m_view; }
    QPushButton *btnPrevious = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;

private:
    void Update();
    std::unique_ptr<TQRPrinter> m_printer;
    TQRPageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageLabel = nullptr;
};
