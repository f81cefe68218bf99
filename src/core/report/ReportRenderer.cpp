/*
 * Paints prepared reports onto a paged device such as a PDF writer, or into a QImage. Item
 * geometry is in millimetres. preparePainter scales the painter so that Unit painter units span
 * one millimetre, and paintItem multiplies every millimetre value by Unit. render sets each page's
 * layout before beginning or turning the page, so pages of different reports keep their own sizes.
 */
#include "core/report/ReportRenderer.h"

#include "core/report/ReportText.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

constexpr double Unit = ReportText::UnitsPerMm;

QPageLayout pageLayout(const QSizeF &size)
{
    // ExactMatch keeps the custom size instead of snapping to a standard paper size, as needed for
    // endless pages. The margins are zero because item positions count from the paper's corner.
    const QPageSize pageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QPen linePen(double widthMm, ReportTemplate::RuleStyle style)
{
    QPen pen(Qt::black);
    // Widths below 0.05 mm are raised so a rule never vanishes; the width is in painter units.
    pen.setWidthF(qMax(0.05, widthMm) * Unit);
    pen.setCapStyle(Qt::FlatCap);
    switch (style) {
    case ReportTemplate::RuleStyle::Solid:
        break;
    case ReportTemplate::RuleStyle::Dashed: {
        // About 1.5 mm of ink and 1 mm of paper, whatever the pen width.
        const double w = pen.widthF() / Unit;
        // QPen dash lengths are multiples of the pen width, so dividing by the width in mm fixes
        // the real lengths. With a 0.2 mm pen this gives 7.5 and 5 widths, that is 1.5 mm and 1
        // mm.
        pen.setDashPattern({1.5 / w, 1.0 / w});
        break;
    }
    case ReportTemplate::RuleStyle::Dotted: {
        const double w = pen.widthF() / Unit;
        pen.setDashPattern({0.3 / w, 0.6 / w});
        break;
    }
    }
    return pen;
}

QLineF scaled(const QLineF &line)
{
    return QLineF(line.p1() * Unit, line.p2() * Unit);
}

void paintItem(QPainter &painter, const PreparedItem &item)
{
    switch (item.kind) {
    case PreparedItem::Kind::Text: {
        // Each requested edge is drawn on its own as a 0.2 mm solid line.
        if (item.frame) {
            painter.setPen(linePen(0.2, ReportTemplate::RuleStyle::Solid));
            const QRectF r = item.rect;
            if (item.frame & Qt::TopEdge)
                painter.drawLine(scaled(QLineF(r.topLeft(), r.topRight())));
            if (item.frame & Qt::BottomEdge)
                painter.drawLine(scaled(QLineF(r.bottomLeft(), r.bottomRight())));
            if (item.frame & Qt::LeftEdge)
                painter.drawLine(scaled(QLineF(r.topLeft(), r.bottomLeft())));
            if (item.frame & Qt::RightEdge)
                painter.drawLine(scaled(QLineF(r.topRight(), r.bottomRight())));
        }
        // Resets the pen left over from the frame lines, so text is never drawn with the frame
        // pen.
        painter.setPen(Qt::black);
        // A framed cell keeps its text off the lines.
        const QRectF box = item.frame ? item.rect.adjusted(ReportText::FramePaddingX, ReportText::FramePaddingY,
                                                           -ReportText::FramePaddingX, -ReportText::FramePaddingY)
                                      : item.rect;
        ReportText::draw(painter, box, item.text, ReportText::font(item.fontSize, item.bold, item.italic), item.align,
                         item.wrap);
        break;
    }
    case PreparedItem::Kind::Picture: {
        // Scaled to fit, keeping its proportions, centred in its box.
        const QSizeF fitted = QSizeF(item.picture.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
        const QRectF target(item.rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(QRectF(target.topLeft() * Unit, target.size() * Unit), item.picture);
        break;
    }
    case PreparedItem::Kind::Drawing: {
        // A drawing without a function or with an empty canvas is skipped.
        if (!item.draw || item.canvas.isEmpty())
            break;
        const QSizeF fitted = item.canvas.scaled(item.rect.size(), Qt::KeepAspectRatio);
        const QPointF corner = item.rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2);
        // save and restore keep the drawing's translation and scale from reaching the items after
        // it.
        painter.save();
        painter.translate(corner * Unit);
        painter.scale(fitted.width() * Unit / item.canvas.width(), fitted.height() * Unit / item.canvas.height());
        item.draw(painter);
        painter.restore();
        break;
    }
    case PreparedItem::Kind::Rule:
        painter.setPen(linePen(item.lineWidth, item.style));
        painter.drawLine(scaled(item.line));
        break;
    }
}

void preparePainter(QPainter &painter, const QPaintDevice &device)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The device's dots per millimetre, divided by Unit, so that one painter unit is 1/Unit mm on
    // any device.
    painter.scale(device.logicalDpiX() / 25.4 / Unit, device.logicalDpiY() / 25.4 / Unit);
}

} // namespace

void ReportRenderer::paintPage(QPainter &painter, const PreparedPage &page)
{
    for (const PreparedItem &item : page.items)
        paintItem(painter, item);
}

// The painter begins only after the first page's layout is set, so that page gets its report's
// size. A list with no pages returns true without opening the painter; a failed begin or page turn
// returns false.
bool ReportRenderer::render(const QList<PreparedReport> &reports, QPagedPaintDevice &device)
{
    QPainter painter;
    bool first = true;
    for (const PreparedReport &report : reports) {
        for (const PreparedPage &page : report.pages) {
            device.setPageLayout(pageLayout(report.pageSize));
            if (first) {
                if (!painter.begin(&device))
                    return false;
                first = false;
            } else if (!device.newPage()) {
                return false;
            }
            // Saves and restores around each page so that the scale from preparePainter does not
            // pile up from page to page.
            painter.save();
            preparePainter(painter, device);
            paintPage(painter, page);
            painter.restore();
        }
    }
    return first || painter.end();
}

// The image is at least 1×1 pixel and records its resolution, so preparePainter scales it
// correctly. An A4 page at 96 dpi becomes 794×1123 pixels. An out-of-range page index gives a
// blank white page.
QImage ReportRenderer::pageImage(const PreparedReport &report, qsizetype page, double dotsPerInch)
{
    const double dotsPerMm = dotsPerInch / 25.4;
    QImage image(qMax(1, qRound(report.pageSize.width() * dotsPerMm)),
                 qMax(1, qRound(report.pageSize.height() * dotsPerMm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    image.fill(Qt::white);
    if (page < 0 || page >= report.pages.size())
        return image;
    QPainter painter(&image);
    preparePainter(painter, image);
    paintPage(painter, report.pages.at(page));
    return image;
}
