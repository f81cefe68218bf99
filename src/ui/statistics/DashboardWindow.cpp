/*
 * Shows one month's dashboard figures. The constructor wires the three buttons and computes the
 * current month at once. showMonth recomputes the figures into m_figures and hands them to the
 * page. print and exportImage both draw from that stored copy without recomputing, so they reflect
 * the last successful showMonth even if the month box has changed since.
 */
#include "ui/statistics/DashboardWindow.h"

#include "ui_DashboardWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/Settings.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"
#include "ui/statistics/DashboardPage.h"

#include <QGuiApplication>

DashboardWindow::DashboardWindow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::DashboardWindow>())
    , m_services(services)
{
    m_ui->setupUi(this);
    // The page widget keeps at least this size however small the window is.
    m_ui->page->setMinimumSize(960, 1100);
    m_ui->monthEdit->setDate(m_services.clock.today());
    connect(m_ui->showButton, &QPushButton::clicked, this, &DashboardWindow::showMonth);
    connect(m_ui->printButton, &QPushButton::clicked, this, &DashboardWindow::print);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &DashboardWindow::exportImage);
    showMonth();
}

DashboardWindow::~DashboardWindow() = default;

void DashboardWindow::showMonth()
{
    // The wait cursor is restored on both paths. A DatabaseError leaves m_figures and the page at
    // the figures they already held.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_figures = MonthDashboard(m_services.db, m_services.settings.feeSettings(), m_services.clock)
                        .compute(m_ui->monthEdit->date());
        QGuiApplication::restoreOverrideCursor();
    } catch (const DatabaseError &error) {
        QGuiApplication::restoreOverrideCursor();
        m_services.messages.error(this, error.text());
        return;
    }
    m_ui->page->setFigures(m_figures);
}

void DashboardWindow::print()
{
    m_services.printer.preview(this, {DashboardPage::printedReport(m_figures)}, QString());
}

void DashboardWindow::exportImage()
{
    // The suggested name carries the stored figures' month as yyyy-MM, not the month box, so it
    // names what is actually exported.
    const QString file = m_services.files.saveFile(this, QStringLiteral("导出图片"), QStringLiteral("PNG图片|*.png"),
                                                   QStringLiteral("园务概览") + m_figures.month.toString(u"yyyy-MM") +
                                                       QStringLiteral(".png"));
    // An empty name means the dialog was cancelled, and nothing is written.
    if (file.isEmpty())
        return;
    if (!DashboardPage::image(m_figures).save(file, "PNG")) {
        m_services.messages.error(this, QStringLiteral("图片无法保存：") + file);
        return;
    }
    m_services.messages.info(this, QStringLiteral("导出成功！"));
}
