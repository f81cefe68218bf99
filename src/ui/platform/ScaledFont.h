#pragma once

#include <QFont>

class QWidget;

// The font of `widget`, `factor` times as large, bold when asked. Themes size fonts in pixels, where pointSize()
// is -1, so a size is never computed from points alone.
QFont scaledFont(const QWidget *widget, qreal factor, bool bold = false);
