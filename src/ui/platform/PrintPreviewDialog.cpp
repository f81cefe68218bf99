/*
 * A paging preview window over prepared reports: the constructor flattens every page of every
 * report into one list of (report, page) pairs, builds the buttons and shows the first page.
 * showPage renders one page at a time at screen resolution; printing goes through the printer
 * service and closes the window with Accepted only when it reports success, while saving a PDF
 * only sets the savedPdf flag.
 */
#include "ui/platform/PrintPreviewDialog.h"

#include "core/report/ReportRenderer.h"
#include "ui/platform/ReportPrinter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

PrintPreviewDialog::PrintPreviewDialog(QList<PreparedReport> reports, ReportPrinter &printer, QString printerName,
                                       QWidget *parent)
    : QDialog(parent)
    , m_reports(std::move(reports))
    , m_printer(printer)
    , m_printerName(std::move(printerName))
{
    setWindowTitle(QStringLiteral("打印预览"));
    // For reports of 2 and 3 pages this yields 5 entries, and entry 3 is report 1, page 0.
    for (qsizetype r = 0; r < m_reports.size(); ++r)
        for (qsizetype p = 0; p < m_reports.at(r).pages.size(); ++p)
            m_pages.append({r, p});

    m_previous = new QPushButton(QStringLiteral("上一页"), this);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_next = new QPushButton(QStringLiteral("下一页"), this);
    m_next->setObjectName(QStringLiteral("nextPage"));
    auto *print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("print"));
    auto *savePdf = new QPushButton(QStringLiteral("保存为PDF…"), this);
    savePdf->setObjectName(QStringLiteral("savePdf"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("close"));
    m_pageNumber = new QLabel(this);
    m_pageNumber->setObjectName(QStringLiteral("pageNumber"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_previous);
    buttons->addWidget(m_next);
    buttons->addWidget(print);
    buttons->addWidget(savePdf);
    buttons->addWidget(close);
    buttons->addSpacing(20);
    buttons->addWidget(m_pageNumber);
    buttons->addStretch();

    // The label has no parent until setWidget hands it to the scroll area, which then owns it.
    m_page = new QLabel;
    m_page->setObjectName(QStringLiteral("page"));
    m_page->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_page);
    // Resizable together with the centred alignment keeps a page smaller than the window in the
    // middle of it.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_scroll, 1);

    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(print, &QPushButton::clicked, this, &PrintPreviewDialog::printReports);
    // `|=` keeps the flag set once any save succeeded, even if a later save is cancelled.
    connect(savePdf, &QPushButton::clicked, this, [this] { m_savedPdf |= m_printer.savePdf(this, m_reports); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Without a printer the print dialog could only say so; saving as PDF is offered instead.
    const bool canPrint = m_printer.hasPrinter();
    // Both output buttons stay disabled when there is nothing to print.
    print->setEnabled(!m_pages.isEmpty() && canPrint);
    if (!canPrint)
        print->setToolTip(QStringLiteral("未找到打印机，可保存为PDF"));
    savePdf->setEnabled(!m_pages.isEmpty());
    // Called once here so the page label and navigation buttons are set before the window first
    // shows.
    showPage(0);
}

int PrintPreviewDialog::execMaximized()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void PrintPreviewDialog::showPage(int page)
{
    // Out-of-range requests are clamped: with 5 pages a request for 7 shows page 4, and with none
    // the index stays 0.
    m_current = qBound(0, page, qMax(0, int(m_pages.size()) - 1));
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < m_pages.size());
    if (m_pages.isEmpty()) {
        m_pageNumber->setText(QStringLiteral("没有可打印的页"));
        m_page->clear();
        return;
    }
    m_pageNumber->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(m_current + 1).arg(m_pages.size()));
    const auto [report, pageInReport] = m_pages.at(m_current);
    // A zero logical DPI falls back to 96; the page is rendered at physical pixels and tagged with
    // the ratio so it shows at its logical size without blurring.
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    QImage image = ReportRenderer::pageImage(m_reports.at(report), pageInReport, dpi * devicePixelRatio());
    image.setDevicePixelRatio(devicePixelRatio());
    m_page->setPixmap(QPixmap::fromImage(image));
}

void PrintPreviewDialog::printReports()
{
    // The window stays open when the print dialog is cancelled or fails.
    if (m_printer.printWithDialog(this, m_reports, m_printerName))
        accept();
}
