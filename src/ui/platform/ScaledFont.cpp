#include "ui/platform/ScaledFont.h"

#include <QWidget>

// Scales the font by the point size when it has one, else by the pixel size, rounded and never
// below 1 px (e.g. 12 px × 1.4 gives 17 px).
QFont scaledFont(const QWidget *widget, qreal factor, bool bold)
{
    QFont font = widget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    font.setBold(bold);
    return font;
}
