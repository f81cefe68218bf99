#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Text measurement and drawing shared by layout and rendering, so both wrap lines the same way.
// Work happens in hundredths of a millimetre with pixel-sized fonts, which makes the result independent of the
// resolution of the device that finally prints it.
class ReportText
{
public:
    static constexpr double UnitsPerMm = 100.0;
    // A framed text keeps this far (mm) from its frame lines.
    static constexpr double FramePaddingX = 0.8;
    static constexpr double FramePaddingY = 0.3;
    static QString fontFamily() { return QStringLiteral("Noto Sans CJK SC"); }

    static QFont font(double pointSize, bool bold, bool italic);
    // Height in millimetres that `text` needs in a box `width` millimetres wide.
    static double height(const QString &text, const QFont &font, double width, bool wrap);
    // Draws `text` into `rect` (millimetres) on a painter whose unit is a hundredth of a millimetre.
    static void draw(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, Qt::Alignment align,
                     bool wrap);
};
