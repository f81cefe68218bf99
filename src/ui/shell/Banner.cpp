/*
 * Paints the banner: the picture stretched over the whole widget, or, when the picture cannot be
 * loaded, a horizontal gradient of the palette's highlight colour with the title in bold white.
 * setTitle and setRightReserve only store the value and schedule a repaint.
 */
#include "ui/shell/Banner.h"

#include "core/base/PhotoFile.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

Banner::Banner(const QString &pictureFile, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_picture(QPixmap::fromImage(PhotoFile::image(pictureFile)))
    , m_title(title)
{
    // Both paint branches cover every pixel of rect(), so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Banner::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void Banner::setRightReserve(int width)
{
    m_rightReserve = width;
    update();
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_picture.isNull()) {
        painter.drawPixmap(rect(), m_picture);
        return;
    }
    const QColor accent = palette().color(QPalette::Highlight);
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, accent.darker(140));
    gradient.setColorAt(0.55, accent);
    gradient.setColorAt(1, accent.darker(115));
    painter.fillRect(rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setBold(true);
    // As large as the height allows, smaller when the title would not fit the width.
    const QRect area = rect().adjusted(24, 0, -24 - m_rightReserve, 0);
    // The size starts at 30% of the height (at least 14 px) and shrinks until the title fits.
    // Example: height 76 starts at 22 px. The loop never goes below 13 px, even when the title
    // still does not fit.
    for (int size = qMax(14, height() * 30 / 100); size > 12; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(m_title) <= area.width())
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, m_title);
}
