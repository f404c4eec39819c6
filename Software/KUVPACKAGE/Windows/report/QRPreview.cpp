/*
 * Keeps the program's one preview registration and supplies the standard preview window used when
 * none is registered. The registry is a function-local static holding the standard interface and
 * an optional registered one, and CurrentPreview returns the registered one when set, else the
 * standard. TQRPageView paints one page of a printer at a zoom and sizes itself to that page plus
 * a shadow margin. TQRStandardPreview owns the printer, places the view in a scroll area, and
 * keeps its page buttons and label in step with the printer's PageAvailable signal. When
 * destroyed, it tells the printer that the preview has closed.
 */
#include "QRPreview.h"

#include "QRPrinter.h"
#include "dialogs/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The layer's own preview: shown while no preview class is registered.
class TQRStandardPreviewInterface : public TQRPreviewInterface {
public:
    // Returns at once; WA_DeleteOnClose makes the window, and with it the printer it owns, free
    // itself when closed.
    QWidget *Show(std::unique_ptr<TQRPrinter> printer) override
    {
        auto *window = new TQRStandardPreview(std::move(printer));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    }
    void ShowModal(std::unique_ptr<TQRPrinter> printer) override
    {
        // The window lives on this stack frame, so its destructor (and with it the printer's
        // ClosePreview) runs as soon as Exec returns.
        TQRStandardPreview window(std::move(printer));
        Dialogs::Instance().Exec(&window);
    }
};

struct TPreviewRegistry {
    TQRStandardPreviewInterface standard;
    std::unique_ptr<TQRPreviewInterface> registered;
};

// The one registration of the program, as the report library keeps its preview class.
TPreviewRegistry &Registry()
{
    // Made on the first call and kept until the program ends.
    static TPreviewRegistry registry;
    return registry;
}

// Pixels left around the paper on each side; the black shadow is drawn 2 px down and right of the
// paper, inside this margin.
constexpr int kPaperShadow = 4;

} // namespace

// Registering again replaces, and so destroys, the previous registration.
void RegisterPreviewClass(std::unique_ptr<TQRPreviewInterface> preview) { Registry().registered = std::move(preview); }

void UnregisterPreviewClass() { Registry().registered.reset(); }

bool PreviewRegistered() { return Registry().registered != nullptr; }

TQRPreviewInterface &CurrentPreview()
{
    TPreviewRegistry &r = Registry();
    if (r.registered)
        return *r.registered;
    return r.standard;
}

TQRPageView::TQRPageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QRPreview"));
    setAccessibleName(QStringLiteral("Page"));
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
}

void TQRPageView::SetPrinter(TQRPrinter *printer)
{
    m_printer = printer;
    SizeToPage();
}

void TQRPageView::SetPage(int page)
{
    const int count = m_printer ? m_printer->PageCount() : 0;
    // The upper bound is at least 1, so a printer with no pages still leaves page 1; with 3 pages,
    // 5 becomes 3 and 0 becomes 1.
    m_page = std::clamp(page, 1, std::max(1, count));
    setAccessibleDescription(QString::number(m_page));
    update();
}

void TQRPageView::SetZoom(int percent)
{
    m_zoom = std::max(1, percent);
    SizeToPage();
}

int TQRPageView::FitZoom(QSize area) const
{
    // Falls back to 794 x 1123 without a usable page size. For an area of 900 x 700 with that
    // page, by width (892 * 100 / 794) is 112 and by height (692 * 100 / 1123) is 61, so 61 is
    // returned; integer division rounds down, so the page never overflows.
    const QSize page = m_printer && m_printer->PageSize().isValid() ? m_printer->PageSize() : QSize(794, 1123);
    const int byWidth = (area.width() - 2 * kPaperShadow) * 100 / page.width();
    const int byHeight = (area.height() - 2 * kPaperShadow) * 100 / page.height();
    return std::max(1, std::min(byWidth, byHeight));
}

void TQRPageView::SizeToPage()
{
    const QSize page = m_printer && m_printer->PageSize().isValid() ? m_printer->PageSize() : QSize(794, 1123);
    // The widget takes the scaled page plus the margin on both sides, which lets the scroll area
    // scroll over it.
    resize(page.width() * m_zoom / 100 + 2 * kPaperShadow, page.height() * m_zoom / 100 + 2 * kPaperShadow);
    update();
}

void TQRPageView::paintEvent(QPaintEvent *)
{
    if (!m_printer || m_printer->PageCount() == 0)
        return;
    QPainter painter(this);
    const QSize page = m_printer->PageSize();
    const QRect paper(kPaperShadow, kPaperShadow, page.width() * m_zoom / 100, page.height() * m_zoom / 100);
    painter.fillRect(paper.translated(2, 2), Qt::black);
    painter.fillRect(paper, Qt::white);
    painter.translate(paper.topLeft());
    // The min guards a page number left above the count; the translation puts the page's origin at
    // the paper's corner, and no shaped-text cache is passed because one page is painted per
    // event.
    m_printer->Pages().at(std::min(m_page, m_printer->PageCount()) - 1).Paint(painter, m_zoom / 100.0, m_zoom / 100.0);
}

TQRStandardPreview::TQRStandardPreview(std::unique_ptr<TQRPrinter> printer, QWidget *parent)
    : QDialog(parent), m_printer(std::move(printer))
{
    setObjectName(QStringLiteral("QRStandardPreview"));
    setWindowTitle(m_printer->Title().isEmpty() ? QStringLiteral("Preview") : m_printer->Title());
    // Created without a parent; setWidget below makes the scroll area its owner.
    m_view = new TQRPageView;
    m_view->SetPrinter(m_printer.get());
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    btnPrevious = new QPushButton(QStringLiteral("&Previous"), this);
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnPrint = new QPushButton(QStringLiteral("P&rint..."), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    m_pageLabel = new QLabel(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPrevious);
    buttons->addWidget(btnNext);
    buttons->addWidget(m_pageLabel);
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_scroll, 1);
    resize(900, 700);

    connect(btnPrevious, &QPushButton::clicked, this, [this] {
        m_view->SetPage(m_view->Page() - 1);
        UpdatePageControls();
    });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        m_view->SetPage(m_view->Page() + 1);
        UpdatePageControls();
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        QPrinter target;
        QPrintDialog dialog(&target, this);
        // Prints onto a fresh QPrinter set up in the dialog, not on the device chosen in the
        // printer object.
        if (Dialogs::Instance().Exec(&dialog) == QDialog::Accepted)
            PaintPages(target, m_printer->Pages(), m_printer->PageSize(), m_printer->Title());
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Pages may still be arriving while the window is open, so the label and buttons follow each
    // new page.
    connect(m_printer.get(), &TQRPrinter::PageAvailable, this, [this] { UpdatePageControls(); });
    UpdatePageControls();
}

TQRStandardPreview::~TQRStandardPreview() { m_printer->ClosePreview(); }

void TQRStandardPreview::UpdatePageControls()
{
    const int count = m_printer->PageCount();
    // Setting the current page again clamps it to the present count before the label and buttons
    // read it; with no pages, Next stays disabled because page 1 is not below 0.
    m_view->SetPage(m_view->Page());
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_view->Page()).arg(count));
    btnPrevious->setEnabled(m_view->Page() > 1);
    btnNext->setEnabled(m_view->Page() < count);
}
