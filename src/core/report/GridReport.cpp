/*
 * Turns a GridPrintData into a PreparedReport of framed table pages. GridLayout first fixes the
 * page orientation and each column's x position and width from the on-screen widths. It then walks
 * the rows, opening a new page whenever the next row would reach the footer area; each new page
 * repeats the title lines and the heading row. Once the page total is known, it stamps every page
 * with its page-count line. The report being built, the column geometry and the running position
 * m_y all live in one GridLayout object, so each instance serves a single run().
 */
#include "core/report/GridReport.h"

#include "core/report/ReportText.h"

#include <numeric>

namespace {

constexpr double Margin = 12;    // mm on every side
constexpr double RowSpace = 1.6; // mm of air above and below a row's text
// Millimetres kept free at the foot of every page for the page-count line; rows stop above it.
constexpr double FooterHeight = 8;
// 96 pixels to the inch gives about 0.2646 mm per pixel, so an 80-pixel column is about 21.2 mm
// wide.
constexpr double ScreenMmPerPixel = 25.4 / 96; // a column's width on screen, as printed at its natural size

// Italic and wrap keep the PreparedItem defaults, so every grid text is upright and wraps inside
// its box.
PreparedItem textItem(const QRectF &rect, const QString &text, double fontSize, bool bold, Qt::Alignment align,
                      Qt::Edges frame = {})
{
    PreparedItem item;
    item.kind = PreparedItem::Kind::Text;
    item.rect = rect;
    item.text = text;
    item.fontSize = fontSize;
    item.bold = bold;
    item.align = align;
    item.frame = frame;
    return item;
}

class GridLayout
{
public:
    explicit GridLayout(const GridPrintData &grid)
        : m_grid(grid)
    {}

    PreparedReport run()
    {
        chooseColumns();
        m_report.pageSize = m_landscape ? QSizeF(297, 210) : QSizeF(210, 297);
        // The lowest y a row may reach; on a portrait page this is 297 - 12 - 8 = 277 mm.
        const double bottom = m_report.pageSize.height() - Margin - FooterHeight;

        // The first page can only be opened after pageSize is set, because newPage centres the
        // titles across the page width.
        newPage();
        for (const QStringList &row : m_grid.rows) {
            const double height = rowHeight(row, false);
            // A page that has no rows yet takes the row even when it does not fit. An over-tall
            // row then runs past the footer instead of leaving behind pages that hold nothing but
            // headings.
            if (m_y + height > bottom && m_rowsOnPage > 0)
                newPage();
            putRow(row, false, height);
            ++m_rowsOnPage;
        }

        // The footers go on only after every page exists, since "共 m 页" needs the final count.
        const qsizetype total = m_report.pages.size();
        for (qsizetype i = 0; i < total; ++i) {
            const QRectF footer(Margin, m_report.pageSize.height() - Margin - FooterHeight + 2,
                                m_report.pageSize.width() - 2 * Margin, FooterHeight - 2);
            m_report.pages[i].items.append(textItem(footer, QStringLiteral("第 %1 页 共 %2 页").arg(i + 1).arg(total),
                                                    9, false, Qt::AlignHCenter | Qt::AlignBottom));
        }
        return m_report;
    }

private:
    // A missing width counts as 80 pixels and widths below 1 are raised to 1; only as many columns
    // as there are headings are used. Landscape is chosen when the natural width exceeds 186 mm by
    // more than 15%, that is above 213.9 mm. For example, 800 px (211.7 mm) stays portrait and is
    // scaled by 186 / 211.7 ≈ 0.879. By contrast, 900 px (238.1 mm) turns landscape and fits the
    // 273 mm width unscaled.
    void chooseColumns()
    {
        const qsizetype count = m_grid.headings.size();
        QList<double> natural;
        for (qsizetype i = 0; i < count; ++i)
            natural.append(qMax(1.0, m_grid.columnWidths.value(i, 80)) * ScreenMmPerPixel);
        const double wanted = std::accumulate(natural.cbegin(), natural.cend(), 0.0);
        const double portrait = 210 - 2 * Margin;
        m_landscape = wanted > portrait * 1.15;
        const double available = (m_landscape ? 297 : 210) - 2 * Margin;
        // Narrow lists keep their widths; wide ones shrink to the page.
        const double scale = wanted > available ? available / wanted : 1.0;
        double x = Margin;
        // A narrow list is centred: in the 900 px case the first column starts 12 + 17.4 mm from
        // the left.
        if (wanted < available)
            x += (available - wanted) / 2;
        for (const double width : std::as_const(natural)) {
            m_columnX.append(x);
            m_columnWidth.append(width * scale);
            x += width * scale;
        }
    }

    // Every row is at least one line tall, measured on a single ideograph without wrapping.
    // Otherwise the height is the tallest cell wrapped to its column width minus padding, plus
    // RowSpace and the top and bottom frame padding.
    double rowHeight(const QStringList &cells, bool heading) const
    {
        const QFont font = ReportText::font(m_grid.bodyFontSize, heading, false);
        double height = ReportText::height(QStringLiteral("国"), font, 100, false);
        if (spansAll(cells))
            return qMax(height, ReportText::height(cells.constFirst(), font,
                                                   fullWidth() - 2 * ReportText::FramePaddingX, true)) +
                   RowSpace + 2 * ReportText::FramePaddingY;
        // value(c) gives an empty text for missing cells, so short rows still fill every column;
        // cells beyond the column count are ignored.
        for (qsizetype c = 0; c < m_columnWidth.size(); ++c)
            height = qMax(height, ReportText::height(cells.value(c), font,
                                                     m_columnWidth.at(c) - 2 * ReportText::FramePaddingX, true));
        return height + RowSpace + 2 * ReportText::FramePaddingY;
    }

    // Draws at m_y on the last page and advances m_y by the row height, which the caller must have
    // measured with the same heading flag.
    void putRow(const QStringList &cells, bool heading, double height)
    {
        PreparedPage &page = m_report.pages.last();
        // Every cell is framed on all four edges, so neighbouring cells share their lines.
        const Qt::Edges all = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
        if (!heading && spansAll(cells)) {
            page.items.append(textItem(QRectF(m_columnX.constFirst(), m_y, fullWidth(), height), cells.constFirst(),
                                       m_grid.bodyFontSize, false, Qt::AlignLeft | Qt::AlignVCenter, all));
            m_y += height;
            return;
        }
        for (qsizetype c = 0; c < m_columnWidth.size(); ++c) {
            // Headings are centred and bold; body cells take only the horizontal part of their
            // column alignment, and all cells are centred vertically.
            const Qt::Alignment horizontal =
                heading ? Qt::AlignHCenter : m_grid.columnAlignments.value(c, Qt::AlignLeft) & Qt::AlignHorizontal_Mask;
            page.items.append(textItem(QRectF(m_columnX.at(c), m_y, m_columnWidth.at(c), height), cells.value(c),
                                       m_grid.bodyFontSize, heading, horizontal | Qt::AlignVCenter, all));
        }
        m_y += height;
    }

    // With a single column, a one-cell row is just an ordinary cell.
    bool spansAll(const QStringList &cells) const { return cells.size() == 1 && m_columnWidth.size() > 1; }
    // Measures from the first column's left edge to the last column's right edge; it is only
    // reached when at least two columns exist.
    double fullWidth() const { return m_columnX.constLast() + m_columnWidth.constLast() - m_columnX.constFirst(); }

    // Resets the row count and m_y to the top margin. It then lays out the title lines at full
    // width: the first in titleFontSize and bold, the rest one point above the body size. Each
    // title line gets 1 mm extra height. After the titles comes a 2 mm gap, then the heading row.
    void newPage()
    {
        m_report.pages.append(PreparedPage{});
        m_rowsOnPage = 0;
        m_y = Margin;
        const double width = m_report.pageSize.width() - 2 * Margin;
        for (qsizetype i = 0; i < m_grid.titleLines.size(); ++i) {
            const double size = i == 0 ? m_grid.titleFontSize : m_grid.bodyFontSize + 1;
            const QString &line = m_grid.titleLines.at(i);
            const double height = ReportText::height(line, ReportText::font(size, i == 0, false), width, true) + 1;
            m_report.pages.last().items.append(
                textItem(QRectF(Margin, m_y, width, height), line, size, i == 0, Qt::AlignHCenter | Qt::AlignVCenter));
            m_y += height;
        }
        if (!m_grid.titleLines.isEmpty())
            m_y += 2;
        putRow(m_grid.headings, true, rowHeight(m_grid.headings, true));
    }

    // A reference: GridLayout must not outlive the data it was given.
    const GridPrintData &m_grid;
    PreparedReport m_report;
    bool m_landscape = false;
    QList<double> m_columnX;
    QList<double> m_columnWidth;
    double m_y = 0;
    int m_rowsOnPage = 0;
};

} // namespace

PreparedReport GridReport::prepare(const GridPrintData &grid)
{
    return GridLayout(grid).run();
}
