#pragma once

#include "core/children/PhotoSelection.h"

#include <QImage>
#include <QWidget>

// The frozen camera picture with the selection frame drawn on it; the frame follows the mouse while dragged.
class FrozenPicture : public QWidget
{
    Q_OBJECT

public:
    explicit FrozenPicture(QSize size, QWidget *parent = nullptr);

    void setFrame(const QImage &frame);
    bool hasFrame() const { return !m_frame.isNull(); }
    void setSizeIndex(int index);
    PhotoSelection &selection() { return m_selection; }
    // The selected area of the frame, exactly the frame size.
    QImage selectedArea() const;

signals:
    // After every mouse move over a frozen picture.
    void moved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_frame;
    PhotoSelection m_selection;
};
