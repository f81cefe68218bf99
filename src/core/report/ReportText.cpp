#include "core/report/ReportText.h"

#include <QPainter>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace {

using Layouts = std::vector<std::unique_ptr<QTextLayout>>;

// Lays the paragraphs of `text` out in lines `width` units wide; returns the total height in units.
double layOut(const QString &text, const QFont &font, double width, bool wrap, Qt::Alignment align, Layouts &layouts)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    while (normalized.endsWith(u'\n')) // a closing line break adds no visible line
        normalized.chop(1);
    if (normalized.isEmpty())
        return 0;

    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(align & Qt::AlignHorizontal_Mask);

    double y = 0;
    for (const QString &paragraph : normalized.split(u'\n')) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    return y;
}

} // namespace

QFont ReportText::font(double pointSize, bool bold, bool italic)
{
    QFont result(fontFamily());
    result.setPixelSize(qMax(1, qRound(pointSize * 25.4 / 72.0 * UnitsPerMm)));
    result.setBold(bold);
    result.setItalic(italic);
    result.setHintingPreference(QFont::PreferNoHinting);
    // The report font swaps the digits of a Latin run ("YJ2026", "A·12345") for alternate glyphs that no character
    // maps to, and PDF text layers name glyphs by the characters mapping to them: copied text would lose those
    // digits. Neither Latin nor Han needs shaping, so every glyph is the character's own.
    result.setStyleStrategy(QFont::PreferNoShaping);
    return result;
}

double ReportText::height(const QString &text, const QFont &font, double width, bool wrap)
{
    Layouts layouts;
    return layOut(text, font, width * UnitsPerMm, wrap, Qt::AlignLeft, layouts) / UnitsPerMm;
}

void ReportText::draw(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                      Qt::Alignment align, bool wrap)
{
    Layouts layouts;
    const QRectF box(rect.x() * UnitsPerMm, rect.y() * UnitsPerMm, rect.width() * UnitsPerMm,
                     rect.height() * UnitsPerMm);
    const double textHeight = layOut(text, font, box.width(), wrap, align, layouts);
    double top = box.top();
    if (align & Qt::AlignBottom)
        top = box.bottom() - textHeight;
    else if (align & Qt::AlignVCenter)
        top = box.top() + (box.height() - textHeight) / 2;
    for (const auto &layout : layouts)
        layout->draw(&painter, QPointF(box.left(), top));
}
