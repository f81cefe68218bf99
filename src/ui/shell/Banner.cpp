#include "ui/shell/Banner.h"

#include <QLinearGradient>
#include <QPainter>

Banner::Banner(const QString &pictureFile, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_picture(pictureFile)
    , m_title(title)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Banner::setTitle(const QString &title)
{
    m_title = title;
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
    gradient.setColorAt(0, accent.darker(135));
    gradient.setColorAt(1, accent.lighter(125));
    painter.fillRect(rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Soft circles on the right: a light, friendly touch for a kindergarten.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(QColor(255, 255, 255, 28 + 10 * i));
        const int size = height() - 14 * i;
        painter.drawEllipse(QPoint(width() - 60 - 70 * i, height() / 2), size / 2, size / 2);
    }
    QFont font = painter.font();
    font.setPixelSize(qMax(14, height() * 30 / 100));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}
