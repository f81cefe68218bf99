#pragma once

#include "core/report/PreparedReport.h"
#include "core/statistics/MonthDashboard.h"

#include <QImage>
#include <QWidget>

class QGridLayout;
class QLabel;

// The head's one page of a month: the figures in tiles and four charts (Qt Charts) — owed by grade, goods bought
// by category, the year's takings by payment method and the attendance rate per class. A chart without anything
// to show gives its place to a sentence saying so.
class DashboardPage : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardPage(QWidget *parent = nullptr);

    void setFigures(const DashboardFigures &figures);

    // The page as printed and exported, drawn off screen at a fixed size in the program's font: one A4 page for
    // the print preview (text stays text in a PDF), and an image for PNG files.
    static PreparedReport printedReport(const DashboardFigures &figures);
    static QImage image(const DashboardFigures &figures);

private:
    void clearPanels();
    void addTile(int column, const QString &name, const QString &caption, const QString &value,
                 const QString &note = {});
    void addPanel(int row, int column, int span, const QString &name, const QString &caption, QWidget *content);
    QLabel *note(const QString &name, const QString &text);

    QLabel *m_title = nullptr;
    QGridLayout *m_tiles = nullptr;
    QGridLayout *m_panels = nullptr;
};
