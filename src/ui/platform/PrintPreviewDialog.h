#pragma once

#include "core/report/PreparedReport.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class ReportPrinter;

// The print preview window: caption "打印预览", buttons "上一页", "下一页", "打印", "保存为PDF…", "关闭"; shown
// maximised; "打印" prints through the printer's dialog and closes the window (accepted) when something was printed;
// "保存为PDF…" writes the pages into a PDF file chosen in the save dialog. Without any printer "打印" is not
// offered (its hint says "未找到打印机，可保存为PDF") and "保存为PDF…" is the way out.
class PrintPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    PrintPreviewDialog(QList<PreparedReport> reports, ReportPrinter &printer, QString printerName,
                       QWidget *parent = nullptr);

    int execMaximized();
    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; } // from 0
    // A PDF file was written from this preview.
    bool savedPdf() const { return m_savedPdf; }

    void showPage(int page);

private:
    void printReports();

    QList<PreparedReport> m_reports;
    ReportPrinter &m_printer;
    QString m_printerName;
    QList<std::pair<qsizetype, qsizetype>> m_pages; // report, page within it
    int m_current = 0;
    bool m_savedPdf = false;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_pageNumber = nullptr;
    QLabel *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
};
