/*
 * Implements a frameless, always-on-top tool window that draws its own half-transparent rounded
 * background behind a red label. A 300 ms timer keeps appending dots to the text, and each time
 * the window is shown it resizes itself and centres over its parent window or the screen.
 */
#include "ui/platform/WaitWindow.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

WaitWindow::WaitWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("WaitWindow"));
    setWindowTitle(QStringLiteral("等待中..."));
    // The background is see-through (alpha 100) while the red text stays fully readable.
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the window does not take focus away from the window that is waiting.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_label->setObjectName(QStringLiteral("messageLabel"));
    m_label->setStyleSheet(QStringLiteral("color: #d00000; font-size: 16pt; font-weight: bold;"));
    m_label->setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(m_label);
    m_timer.setInterval(300);
    connect(&m_timer, &QTimer::timeout, this, &WaitWindow::tick);
    m_timer.start();
}

void WaitWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 100));
    painter.drawRoundedRect(rect(), 8, 8);
}

void WaitWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is resized to its content first, so rect() holds the final size when it is
    // centred.
    adjustSize();
    // Centred over the window that waits, or over the screen.
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry() : screen()->availableGeometry();
    move(area.center() - rect().center());
}

void WaitWindow::setText(const QString &text)
{
    m_text = text;
    m_count = 0;
    m_label->setText(text);
}

void WaitWindow::setMaxDots(int maxDots)
{
    // Clamped to at least one dot. The count is reset so a smaller maximum is never overshot.
    m_maxDots = qMax(1, maxDots);
    m_count = 0;
    m_label->setText(m_text);
}

QString WaitWindow::shownText() const
{
    return m_label->text();
}

void WaitWindow::tick()
{
    // Example with maxDots 3: "x", "x.", "x..", "x...", then back to "x". The bare text takes one
    // tick of its own, so a cycle lasts maxDots + 1 ticks.
    if (m_count >= m_maxDots) {
        m_count = 0;
        m_label->setText(m_text);
        return;
    }
    ++m_count;
    m_label->setText(m_text + QString(m_count, u'.'));
}
