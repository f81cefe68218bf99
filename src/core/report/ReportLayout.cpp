/*
 * Turns a ReportTemplate and its data sets into a PreparedReport. Layout::run walks the bands in
 * template order, and placeBand lays each one out relative to its own top as a PlacedBand. That
 * layout fills fields, grows text boxes and pushes lower objects down. The flow step then appends
 * the band at m_y and calls startPage when the band would pass m_bottom. startPage lays the page
 * headers and, on fixed pages, the page footers, moving m_bottom above the footers. finishPage
 * closes an endless page by adding its footers after the content. Page-number fields are filled
 * only after all pages exist.
 */
#include "core/report/ReportLayout.h"

#include "core/base/Money.h"
#include "core/report/ReportText.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

using Band = ReportTemplate::Band;
using BandKind = ReportTemplate::BandKind;
using Object = ReportTemplate::Object;

// One band laid out at the top of its own box, ready to be moved to its place on a page.
struct PlacedBand
{
    // The designed band height plus however far its objects grew downwards.
    double height = 0;
    QList<PreparedItem> items;
};

// "%g": the shortest decimal form; "%.Nf": N decimals. Values that are not numbers print as they are.
QString formatValue(const QString &value, const QString &format)
{
    if (format.isEmpty())
        return value;
    const std::optional<Money> number = Money::parse(value);
    if (!number)
        return value;
    // Only one digit of decimals is accepted, and more than 4 are cut to 4. With "%.2f", a rounded
    // text of "12.5" gets one zero to make "12.50", and "12" gets a dot and two zeros to make
    // "12.00".
    static const QRegularExpression fixed(QStringLiteral("^%\\.(\\d)f$"));
    if (const QRegularExpressionMatch m = fixed.match(format); m.hasMatch()) {
        const int decimals = qMin(4, m.captured(1).toInt());
        const QString text = number->rounded(decimals).toString();
        const qsizetype dot = text.indexOf(u'.');
        const qsizetype have = dot < 0 ? 0 : text.size() - dot - 1;
        QString padded = text;
        if (decimals > 0 && dot < 0)
            padded += u'.';
        return padded + QString(decimals - have, u'0');
    }
    // Any other non-empty format, such as "%g", prints the number as Money writes it.
    return number->toString();
}

class Layout
{
public:
    explicit Layout(const ReportTemplate &report)
        : m_report(report)
    {}

    PreparedReport run();

private:
    PlacedBand placeBand(const Band &band, qsizetype row) const;
    QString fillFields(const QString &text, const Band &band, qsizetype row, const QString &format) const;
    void startPage();
    void put(const PlacedBand &band, double y);
    void finishPage();

    const ReportTemplate &m_report;
    PreparedReport m_result;
    // Position on the page being filled.
    double m_y = 0;
    // The lowest y the flow may reach on this page: above the footers on fixed pages, the largest
    // double on endless ones.
    double m_bottom = 0;
    // Whether any flowing band is already on this page; the first band always goes on, however
    // tall, so no page is left without flow.
    bool m_pageHasFlow = false;
};

// Replaces every [Name."field"] whose data set exists and drops the ones naming an unknown data
// set. For a band on data set Orders at row 3, [Orders."Total"] reads row 3 while [Shop."Name"]
// reads row 0 of Shop. [Line#] becomes the one-based row number, but only in data bands; elsewhere
// it stays as written.
QString Layout::fillFields(const QString &text, const Band &band, qsizetype row, const QString &format) const
{
    // Quick return: a text without '[' holds no field.
    if (!text.contains(u'['))
        return text;
    static const QRegularExpression field(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\.\"([^\"]*)\"\\]"));
    QString result;
    qsizetype last = 0;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(text).mid(last, m.capturedStart() - last);
        const QString dataSetName = m.captured(1);
        const ReportDataSet *rows = m_report.dataSet(dataSetName);
        if (rows) {
            // A field of the band's own data set reads the band's row; any other data set its first row.
            const bool own = band.dataSet.compare(dataSetName, Qt::CaseInsensitive) == 0;
            result += formatValue(rows->value(own ? row : 0, m.captured(2)), format);
        }
        last = m.capturedEnd();
    }
    result += QStringView(text).mid(last);
    if (band.kind == BandKind::Data)
        result.replace(QLatin1String("[Line#]"), QString::number(row + 1));
    return result;
}

// Works in three passes: fill and grow the texts, give growing boxes of one designed row a common
// height, then shift objects down. The band comes back with its items relative to its own top.
PlacedBand Layout::placeBand(const Band &band, qsizetype row) const
{
    struct Placed
    {
        const Object *object;
        QRectF rect; // after growing and shifting
        QString text;
    };
    QList<Placed> placed;
    for (const Object &object : band.objects) {
        Placed p{&object, object.rect, {}};
        if (object.kind == ReportTemplate::ObjectKind::Text) {
            p.text = fillFields(object.text, band, row, object.format);
            if (object.grow) {
                // A font size of 0 or less means the template's default size.
                const double fontSize = object.fontSize > 0 ? object.fontSize : m_report.defaultFontSize();
                // A framed text is laid out inside its padding, as the renderer draws it.
                const double padX = object.frame ? 2 * ReportText::FramePaddingX : 0;
                const double padY = object.frame ? 2 * ReportText::FramePaddingY : 0;
                const double needed = ReportText::height(p.text, ReportText::font(fontSize, object.bold, object.italic),
                                                         object.rect.width() - padX, object.wrap) +
                                      padY;
                // A growing box never shrinks below its designed height.
                p.rect.setHeight(qMax(object.rect.height(), needed));
            }
        }
        placed.append(p);
    }

    // Growing boxes of one row (same top and height in the design) keep one height, so the cells of a framed
    // table row still meet when one of them needs more room.
    constexpr double same = 0.01;
    const auto sameRow = [](const Object *a, const Object *b) {
        return qAbs(a->rect.top() - b->rect.top()) < same && qAbs(a->rect.height() - b->rect.height()) < same;
    };
    // Every growing box takes the tallest height of its row group, whatever order the objects come
    // in.
    for (Placed &p : placed) {
        if (!p.object->grow)
            continue;
        for (const Placed &other : std::as_const(placed))
            if (other.object->grow && sameRow(p.object, other.object))
                p.rect.setHeight(qMax(p.rect.height(), other.rect.height()));
    }

    // An object moves down with every object that starts and ends above it (the lowest such bottom wins).
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.object->rect.top() < b.object->rect.top(); });
    constexpr double touching = 0.01;
    double bandGrowth = 0;
    // Example: A spans 0–10 mm and grew to 16; B starts at 12, so it moves down by 6 to start at
    // 18. An object starting at 5 overlaps A and stays. Shifts use the final rectangle of the
    // object above, so a chain of objects moves down by the growth of everything above it.
    for (qsizetype i = 0; i < placed.size(); ++i) {
        double shift = 0;
        for (qsizetype j = 0; j < i; ++j) {
            const Placed &above = placed.at(j);
            const double top = placed.at(i).object->rect.top();
            if (above.object->rect.top() < top - touching && above.object->rect.bottom() <= top + touching)
                shift = qMax(shift, above.rect.bottom() - above.object->rect.bottom());
        }
        placed[i].rect.translate(0, shift);
        // The band grows by the furthest any object's bottom moved down; it never shrinks below
        // its design height.
        bandGrowth = qMax(bandGrowth, placed.at(i).rect.bottom() - placed.at(i).object->rect.bottom());
    }

    PlacedBand result;
    result.height = band.height + qMax(0.0, bandGrowth);
    const double left = m_report.margins().left();
    for (const Placed &p : std::as_const(placed)) {
        const Object &object = *p.object;
        PreparedItem item;
        item.name = object.name;
        // Design x is relative to the left margin; y stays relative to the band until put places
        // it.
        item.rect = p.rect.translated(left, 0);
        switch (object.kind) {
        case ReportTemplate::ObjectKind::Text:
            item.kind = PreparedItem::Kind::Text;
            item.text = p.text;
            item.fontSize = object.fontSize > 0 ? object.fontSize : m_report.defaultFontSize();
            item.bold = object.bold;
            item.italic = object.italic;
            item.align = object.align;
            item.wrap = object.wrap;
            item.frame = object.frame;
            break;
        case ReportTemplate::ObjectKind::Picture:
            // A picture object without an image produces no item at all.
            if (object.picture.isNull())
                continue;
            item.kind = PreparedItem::Kind::Picture;
            item.picture = object.picture;
            break;
        case ReportTemplate::ObjectKind::Rule:
            item.kind = PreparedItem::Kind::Rule;
            // The line runs along the box's diagonal from its top-left corner, so a box of zero
            // height draws a horizontal rule and one of zero width a vertical rule.
            item.line = QLineF(item.rect.topLeft(), item.rect.topLeft() + QPointF(p.rect.width(), p.rect.height()));
            item.style = object.style;
            item.lineWidth = object.lineWidth;
            break;
        }
        result.items.append(item);
    }
    return result;
}

// Appends to the last page, so a page must already have been started; the rectangle and the line
// both move down by y.
void Layout::put(const PlacedBand &band, double y)
{
    PreparedPage &page = m_result.pages.last();
    for (PreparedItem item : band.items) {
        item.rect.translate(0, y);
        item.line.translate(0, y);
        page.items.append(item);
    }
}

// Page headers go at the top with data row 0. Footers are placed once and stacked upward from the
// bottom. For example, with a 297 mm page, a 10 mm bottom margin and footers of 8 and 6 mm,
// m_bottom becomes 273. The footers then fill 273–281 and 281–287.
void Layout::startPage()
{
    m_result.pages.append(PreparedPage{});
    m_pageHasFlow = false;
    m_y = m_report.margins().top();
    m_bottom =
        m_report.isEndless() ? std::numeric_limits<double>::max() : m_report.pageHeight() - m_report.margins().bottom();
    for (const Band &band : m_report.bands()) {
        if (band.kind == BandKind::PageHeader) {
            const PlacedBand placed = placeBand(band, 0);
            put(placed, m_y);
            m_y += placed.height;
        }
    }
    if (!m_report.isEndless()) {
        // Page footers sit at the foot of a fixed page; the flow stops above them.
        double footerHeight = 0;
        QList<PlacedBand> footers;
        for (const Band &band : m_report.bands()) {
            if (band.kind == BandKind::PageFooter) {
                footers.append(placeBand(band, 0));
                footerHeight += footers.last().height;
            }
        }
        m_bottom -= footerHeight;
        double y = m_bottom;
        for (const PlacedBand &footer : std::as_const(footers)) {
            put(footer, y);
            y += footer.height;
        }
    }
}

// Only endless pages do anything here; m_bottom was the largest double, so the flow stayed on one
// page, whose height becomes the content plus the bottom margin.
void Layout::finishPage()
{
    if (!m_report.isEndless())
        return;
    // An endless page carries its page footer right after the content and ends there.
    for (const Band &band : m_report.bands()) {
        if (band.kind == BandKind::PageFooter) {
            const PlacedBand placed = placeBand(band, 0);
            put(placed, m_y);
            m_y += placed.height;
        }
    }
    m_result.pageSize.setHeight(m_y + m_report.margins().bottom());
}

PreparedReport Layout::run()
{
    // The page size must be set before startPage; an endless page's height is replaced later by
    // finishPage.
    m_result.pageSize = QSizeF(m_report.pageWidth(), m_report.pageHeight());
    startPage();

    auto flow = [this](const PlacedBand &placed) {
        // The 0.001 mm slack keeps a band that fits exactly, up to rounding, on the current page.
        if (m_pageHasFlow && m_y + placed.height > m_bottom + 0.001)
            startPage();
        put(placed, m_y);
        m_y += placed.height;
        m_pageHasFlow = true;
    };

    for (const Band &band : m_report.bands()) {
        switch (band.kind) {
        case BandKind::Title:
        case BandKind::Footer:
            flow(placeBand(band, 0));
            break;
        // A data band prints once per row of its data set, and not at all when the data set is
        // unknown or empty.
        case BandKind::Data:
            if (const ReportDataSet *rows = m_report.dataSet(band.dataSet))
                for (qsizetype row = 0; row < rows->rowCount(); ++row)
                    flow(placeBand(band, row));
            break;
        // Page bands are laid by startPage and finishPage, never in the flow.
        case BandKind::PageHeader:
        case BandKind::PageFooter:
            break;
        }
    }
    finishPage();

    // Page numbers are known only now.
    const QString total = QString::number(m_result.pages.size());
    for (qsizetype i = 0; i < m_result.pages.size(); ++i) {
        const QString number = QString::number(i + 1);
        for (PreparedItem &item : m_result.pages[i].items) {
            if (item.kind == PreparedItem::Kind::Text && item.text.contains(u'#')) {
                item.text.replace(QLatin1String("[Page#]"), number);
                item.text.replace(QLatin1String("[TotalPages#]"), total);
            }
        }
    }
    return m_result;
}

} // namespace

PreparedReport ReportLayout::prepare(const ReportTemplate &report)
{
    return Layout(report).run();
}
