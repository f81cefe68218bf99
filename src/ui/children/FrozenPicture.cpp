/*
 * Paints the frozen frame at the top-left of a fixed-size white widget, with the PhotoSelection's
 * rectangle outlined over it. Mouse press, move and release are passed to the selection, which
 * reports whether a move changed it. selectedArea renders the same picture without the outline and
 * cuts out the selection rectangle. It scales the cut only when its size differs from the
 * selection's frame size.
 */
#include "ui/children/FrozenPicture.h"

#include <QMouseEvent>
#include <QPainter>

FrozenPicture::FrozenPicture(QSize size, QWidget *parent)
    : QWidget(parent)
    , m_selection(size)
{
    setFixedSize(size);
    // Tracking delivers move events without a button held, so moved is emitted while merely
    // hovering too.
    setMouseTracking(true);
}

void FrozenPicture::setFrame(const QImage &frame)
{
    m_frame = frame;
    // Each new frame puts the selection back in the centre.
    m_selection.recentre();
    update();
}

void FrozenPicture::setSizeIndex(int index)
{
    m_selection.setSize(index);
    update();
}

QImage FrozenPicture::selectedArea() const
{
    // The picture box as shown, without the frame line: the frozen frame on a white ground.
    QImage canvas(size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    if (!m_frame.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, m_frame);
    }
    const QSize wanted = m_selection.frameSize();
    QImage area = canvas.copy(m_selection.rect());
    return area.size() == wanted ? area : area.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void FrozenPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_frame.isNull())
        painter.drawImage(0, 0, m_frame);
    painter.setPen(QPen(Qt::blue, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_selection.rect());
}

void FrozenPicture::mousePressEvent(QMouseEvent *event)
{
    m_selection.press(event->position().toPoint());
}

void FrozenPicture::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selection.move(event->position().toPoint()))
        update();
    // Fires on every move while a frame is frozen, whether or not the selection changed; the
    // dialog rebuilds its preview on it.
    if (hasFrame())
        emit moved();
}

void FrozenPicture::mouseReleaseEvent(QMouseEvent *)
{
    m_selection.release();
}
