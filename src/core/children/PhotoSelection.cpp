/*
 * Keeps a selection frame of one of five preset sizes inside a picture box. The frame starts
 * centred and can be dragged by pressing inside it and then moving, with its centre clamped so the
 * frame stays inside the box. Choosing a new size puts the frame back in the centre and ends any
 * drag.
 */
#include "core/children/PhotoSelection.h"

#include <algorithm>

const QList<PhotoSelection::Size> &PhotoSelection::sizes()
{
    static const QList<Size> all{
        {QStringLiteral("160*120"), 120, 160}, {QStringLiteral("176*144"), 144, 176},
        {QStringLiteral("300*225"), 225, 300}, {QStringLiteral("640*480"), 480, 640},
        {QStringLiteral("800*600"), 600, 800},
    };
    return all;
}

PhotoSelection::PhotoSelection(QSize pictureBox)
    : m_box(pictureBox)
{
    recentre();
}

QSize PhotoSelection::frameSize() const
{
    const Size &size = sizes().at(m_sizeIndex);
    return {size.width, size.height};
}

QRect PhotoSelection::rect() const
{
    const int halfWidth = frameSize().width() / 2;
    const int halfHeight = frameSize().height() / 2;
    return QRect(QPoint(m_centre.x() - halfWidth, m_centre.y() - halfHeight), QSize(2 * halfWidth, 2 * halfHeight));
}

void PhotoSelection::setSize(int index)
{
    if (index < 0 || index >= sizes().size())
        return;
    m_sizeIndex = index;
    recentre();
}

void PhotoSelection::recentre()
{
    m_centre = QPoint(m_box.width() / 2, m_box.height() / 2);
    m_dragging = false;
}

bool PhotoSelection::press(QPoint at)
{
    m_dragging = rect().contains(at);
    if (m_dragging) {
        m_pressPoint = at;
        m_pressCentre = m_centre;
    }
    return m_dragging;
}

bool PhotoSelection::move(QPoint to)
{
    if (!m_dragging)
        return false;
    // The pointer's offset from the press point is added to the centre held at press time, so the
    // frame follows the pointer without jumping.
    const QPoint wanted = m_pressCentre + (to - m_pressPoint);
    const QPoint next(limited(wanted.x(), frameSize().width() / 2, m_box.width()),
                      limited(wanted.y(), frameSize().height() / 2, m_box.height()));
    const bool moved = next != m_centre;
    m_centre = next;
    return moved;
}

// Clamps the centre to half..boxSize-half. For example, with half 80 and box 400, 30 gives 80 and
// 350 gives min(350, 320) = 320, so the frame's edges stay within 0..400.
int PhotoSelection::limited(int value, int half, int boxSize)
{
    if (value <= half)
        return half;
    return std::min(value, boxSize - half);
}
