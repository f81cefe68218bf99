#pragma once

#include "core/report/GridReport.h"

class QTableView;
class QWidget;
class ReportPrinter;

// The shared grid print preview (object name `gridPrintPreview`): a grid's visible columns, headings and rows printed
// as a list with title lines centred at the top, through the preview window.
class GridPrintPreview
{
public:
    explicit GridPrintPreview(ReportPrinter &printer);

    // The visible columns and rows of `view` as its model displays them, with their on-screen widths.
    static GridPrintData collect(const QTableView &view);

    // Opens the preview (maximised, caption "打印预览"); true when printed from it, which closes it.
    bool preview(QWidget *parent, const QTableView &view, const QStringList &titleLines, double titleFontSize = 18,
                 double bodyFontSize = 10);

private:
    ReportPrinter &m_printer;
};
