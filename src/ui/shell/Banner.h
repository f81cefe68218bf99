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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QString m_title;
};
