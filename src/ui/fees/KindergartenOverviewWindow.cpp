#include "ui/fees/KindergartenOverviewWindow.h"

#include "ui_KindergartenOverviewWindow.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/KindergartenOverview.h"
#include "core/shell/Settings.h"
#include "ui/fees/OverviewResultView.h"
#include "ui/fees/PaymentStatusWindow.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/GridPrintPreview.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/WaitWindow.h"

#include <QApplication>
#include <QRadioButton>
#include <QTableWidget>

KindergartenOverviewWindow::KindergartenOverviewWindow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::KindergartenOverviewWindow>())
    , m_services(services)
{
    m_ui->setupUi(this);
    const QDate today = m_services.clock.today();
    m_y = today.year();
    m_m = today.month();
    connect(m_ui->sSpeedButton27, &QToolButton::clicked, this, &KindergartenOverviewWindow::overview);
    connect(m_ui->jfqkButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::showPaymentStatus);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::exportGrid);
    connect(m_ui->printButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::printGrid);
    connect(m_ui->backButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::back);
    for (int month = 1; month <= 12; ++month) {
        auto *button = findChild<QRadioButton *>(QStringLiteral("monthcheck%1").arg(month));
        connect(button, &QRadioButton::clicked, this, [this, month] { chooseMonth(month); });
    }
}

KindergartenOverviewWindow::~KindergartenOverviewWindow()
{
    try {
        KindergartenOverview(m_services.db, m_services.settings.feeSettings()).clear();
    } catch (const DatabaseError &) {
        // Closing is always allowed; the table is emptied again before the next computation.
    }
}

void KindergartenOverviewWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Selecting the month's button starts no computation.
    if (auto *button = findChild<QRadioButton *>(QStringLiteral("monthcheck%1").arg(m_m)))
        button->setChecked(true);
}

void KindergartenOverviewWindow::overview()
{
    m_flb = 1;
    WaitWindow wait(window());
    if (m_status)
        m_status->hide();
    delete m_result;
    m_result = new OverviewResultView(m_ui->panel);
    m_ui->panelLayout->addWidget(m_result);
    m_grid = m_result->grid();
    m_grid->setUpdatesEnabled(false);
    KindergartenOverview overview(m_services.db, m_services.settings.feeSettings());
    try {
        wait.setText(QStringLiteral("正在统计全园人数，请稍后"));
        wait.show();
        overview.clear();
        const KindergartenOverview::Result counts = overview.count();
        m_result->addLine(QStringLiteral("在园幼儿%1名").arg(counts.children), true);
        for (const auto &grade : counts.grades)
            m_result->addLine(QStringLiteral("    ") + grade.name + QStringLiteral("%1名").arg(grade.children));
        wait.setText(QStringLiteral("正在计算%1年%2月份应收总金额，请稍后").arg(m_y).arg(m_m));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QString fillError;
        try {
            overview.jssfje(QDate(m_y, m_m, 1));
        } catch (const DatabaseError &error) {
            fillError = error.text(); // rolled back: every amount reads "0"
        }
        m_result->addLine(QStringLiteral("本月应收总金额") + overview.get_sfje() + QStringLiteral("元"), true);
        for (const auto &grade : counts.grades)
            m_result->addLine(QStringLiteral("    ") + grade.name + overview.get_sfje(grade.name) +
                              QStringLiteral("元"));
        if (!fillError.isEmpty())
            m_services.messages.error(this, fillError);
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    m_result->show();
    m_grid->setUpdatesEnabled(true);
}

void KindergartenOverviewWindow::showPaymentStatus()
{
    m_flb = 2;
    if (!m_status) {
        m_status = new PaymentStatusWindow(m_services.db, m_services.settings, m_services.clock, m_services.messages,
                                           m_ui->panel);
        m_ui->panelLayout->addWidget(m_status);
    }
    if (m_result)
        m_result->hide();
    m_status->setTjyf(QDate(m_y, m_m, 1));
    m_status->show();
    m_grid = m_status->grid();
}

void KindergartenOverviewWindow::chooseMonth(int month)
{
    m_m = month;
    if (m_flb == 1) {
        overview();
    } else if (m_status) {
        m_status->setTjyf(QDate(m_y, month, 1));
        m_status->callye_treeClick();
    }
}

QString KindergartenOverviewWindow::printTitle() const
{
    const QString kindergarten = m_services.settings.dwmc();
    if (m_flb == 1)
        return kindergarten + QStringLiteral("(%1年%2月)").arg(m_y).arg(m_m);
    // No class chosen: the title names no class.
    const QString klass = m_status ? m_status->selectedClass() : QString();
    return kindergarten + QStringLiteral("%1年%2月份").arg(m_y).arg(m_m) + klass + QStringLiteral("缴费情况");
}

void KindergartenOverviewWindow::printGrid()
{
    if (!m_grid)
        return;
    GridPrintPreview(m_services.printer).preview(this, *m_grid, {printTitle()}, 18);
}

void KindergartenOverviewWindow::exportGrid()
{
    if (!m_grid)
        return;
    GridExport(m_services.files, m_services.messages).exportView(this, *m_grid);
}

void KindergartenOverviewWindow::back()
{
    try {
        KindergartenOverview(m_services.db, m_services.settings.feeSettings()).clear();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    hide();
}
