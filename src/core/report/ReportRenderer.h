#pragma once

#include "core/report/PreparedReport.h"

#include <QImage>

class QPagedPaintDevice;
class QPainter;

// Paints prepared reports: on any paged device (PDF writer, printer) or into an image for a preview.
class ReportRenderer
{
public:
    // Every page of every report in order, each page with its report's own size and no margins (the template's
    // margins are part of the layout). The device must print the full page (QPrinter::setFullPage).
    // False when the device refuses to start painting.
    static bool render(const QList<PreparedReport> &reports, QPagedPaintDevice &device);
    static bool render(const PreparedReport &report, QPagedPaintDevice &device)
    {
        return render(QList{report}, device);
    }

    // One page on a painter whose unit is a hundredth of a millimetre from the page's top-left corner.
    static void paintPage(QPainter &painter, const PreparedPage &page);
    // One page as a white image at `dotsPerInch`.
    static QImage pageImage(const PreparedReport &report, qsizetype page, double dotsPerInch);
};
