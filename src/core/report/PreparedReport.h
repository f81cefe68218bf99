#pragma once

#include "core/report/ReportTemplate.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

// A report laid out into pages: every object placed, every field filled. Geometry in millimetres from the
// page's top-left corner. Rendering it needs nothing else.
struct PreparedItem
{
    enum class Kind { Text, Picture, Rule, Drawing };

    Kind kind = Kind::Text;
    QString name; // the template object it came from
    QRectF rect;
    // Text
    QString text;
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    Qt::Edges frame;
    // Picture
    QImage picture;
    // Drawing: painted by `draw` onto a canvas of `canvas` units (text stays text in a PDF), scaled like a
    // picture to fit its box
    std::function<void(QPainter &)> draw;
    QSizeF canvas;
    // Rule (and frame lines)
    QLineF line;
    ReportTemplate::RuleStyle style = ReportTemplate::RuleStyle::Solid;
    double lineWidth = 0.2;
};

struct PreparedPage
{
    QList<PreparedItem> items;
};

struct PreparedReport
{
    QSizeF pageSize; // millimetres
    QList<PreparedPage> pages;

    // Every text on every page, in order; lines joined by '\n' (for checks and logs).
    QString plainText() const
    {
        QString result;
        for (const PreparedPage &page : pages)
            for (const PreparedItem &item : page.items)
                if (item.kind == PreparedItem::Kind::Text && !item.text.isEmpty())
                    result += item.text + u'\n';
        return result;
    }
};
