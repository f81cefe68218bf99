#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The portrait-shaped frame placed on a frozen camera picture to choose the photo area.
// Pure geometry: the window feeds it mouse positions and draws what it reports.
class PhotoSelection
{
public:
    // A size choice; its label reads height*width.
    struct Size
    {
        QString label;
        int width;
        int height;
    };
    static const QList<Size> &sizes();
    static constexpr int DefaultSize = 2; // "300*225"

    explicit PhotoSelection(QSize pictureBox);

    QSize pictureBox() const { return m_box; }
    int sizeIndex() const { return m_sizeIndex; }
    QSize frameSize() const;
    QPoint centre() const { return m_centre; }
    // Centre ± half the frame size, halves rounded towards zero.
    QRect rect() const;

    // Chooses a size and puts the frame back into the middle of the picture box.
    void setSize(int index);
    void recentre();

    // A press inside the frame starts a drag; true when it did.
    bool press(QPoint at);
    // While dragging, moves the centre with the mouse, kept within the limits; true when it moved.
    bool move(QPoint to);
    void release() { m_dragging = false; }
    bool isDragging() const { return m_dragging; }

    // A centre coordinate at or below half the frame becomes that half; a larger one is at most
    // the box size minus that half (so a frame larger than the box ends on the far side).
    static int limited(int value, int half, int boxSize);

private:
    QSize m_box;
    int m_sizeIndex = DefaultSize;
    QPoint m_centre;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QPoint m_pressCentre;
};
