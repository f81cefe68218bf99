#pragma once

#include "core/report/PreparedReport.h"

#include <QList>
#include <QStringList>

// What a printed list shows: title lines, the visible columns with their headings and relative widths, rows.
struct GridPrintData
{
    QStringList titleLines;    // centred at the top of every page; the first in titleFontSize
    double titleFontSize = 18; // points
    double bodyFontSize = 10;  // headings, cells and further title lines
    QStringList headings;
    QList<double> columnWidths;            // relative (the grid's widths on screen); empty: equal widths
    QList<Qt::Alignment> columnAlignments; // per column; missing entries align left
    QList<QStringList> rows;               // a row of one cell spans every column (a summary line under a list)
};

// Lays a grid out as a printed list on A4: title and column headings at the top of every page, rows framed
// and as tall as their wrapped text, long lists flowing over pages, "第 n 页 共 m 页" at the foot. The page
// turns to landscape when the columns would be squeezed on a portrait page.
class GridReport
{
public:
    static PreparedReport prepare(const GridPrintData &grid);
};
