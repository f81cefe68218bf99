#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// The wait window shown during long computations: a red text with a growing row of dots.
// Every 300 ms one more "." is appended; after `maxDots` dots the text starts again bare.
class WaitWindow : public QWidget
{
    Q_OBJECT

public:
    explicit WaitWindow(QWidget *parent = nullptr);

    void setText(const QString &text);
    void setMaxDots(int maxDots);
    QString shownText() const;

    // One timer step (the timer calls it; tests may call it directly).
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_label;
    QTimer m_timer;
    QString m_text;
    int m_maxDots = 3;
    int m_count = 0;
};
