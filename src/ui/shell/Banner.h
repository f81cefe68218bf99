#pragma once

#include <QPixmap>
#include <QWidget>

// The banner picture (image/top.jpg, stretched); when the file is missing a drawn banner with the title.
class Banner : public QWidget
{
    Q_OBJECT

public:
    Banner(const QString &pictureFile, const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    // Width kept free of the title on the right (for the toolbar drawn over the banner).
    void setRightReserve(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QString m_title;
    int m_rightReserve = 0;
};
