/*
 * Shows one of two views in one panel. The first is the kindergarten overview, a list of text
 * lines that is built again for each computation. The second is the payment status window, which
 * is created once and reused. m_shownView records the view in front (1 for the overview, 2 for
 * status), and m_grid points at that view's grid, so print and export act on it. Choosing a month
 * computes the overview again or shows the status for the selected class again. The overview's
 * working table is emptied on back and when the window is destroyed.
 */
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
    // Only the month buttons change the period, so the year stays the year of the day the window
    // was built.
    const QDate today = m_services.clock.today();
    m_year = today.year();
    m_month = today.month();
    connect(m_ui->overviewButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::overview);
    connect(m_ui->paymentStatusButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::showPaymentStatus);
    connect(m_ui->exportButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::exportGrid);
    connect(m_ui->printButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::printGrid);
    connect(m_ui->backButton, &QToolButton::clicked, this, &KindergartenOverviewWindow::back);
    for (int month = 1; month <= 12; ++month) {
        // Buttons monthCheck1 to monthCheck12 from the form; each passes its own number to
        // chooseMonth.
        auto *button = findChild<QRadioButton *>(QStringLiteral("monthCheck%1").arg(month));
        connect(button, &QRadioButton::clicked, this, [this, month] { chooseMonth(month); });
    }
}

KindergartenOverviewWindow::~KindergartenOverviewWindow()
{
    // Errors are swallowed here so that a failing database cannot make the destructor throw.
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
    if (auto *button = findChild<QRadioButton *>(QStringLiteral("monthCheck%1").arg(m_month)))
        button->setChecked(true);
}

void KindergartenOverviewWindow::overview()
{
    m_shownView = 1;
    WaitWindow wait(window());
    if (m_status)
        m_status->hide();
    // The old result view is deleted and replaced; m_grid is set to the new grid just after, so it
    // never points into the deleted view.
    delete m_result;
    m_result = new OverviewResultView(m_ui->panel);
    m_ui->panelLayout->addWidget(m_result);
    m_grid = m_result->grid();
    // Repaints are paused while lines are added and turned on again at the end, also after a
    // database error, because both errors are caught inside this method.
    m_grid->setUpdatesEnabled(false);
    KindergartenOverview overview(m_services.db, m_services.settings.feeSettings());
    try {
        wait.setText(QStringLiteral("正在统计全园人数，请稍后"));
        wait.show();
        // The table is emptied before counting, so rows left by an earlier run are not added to
        // the new totals.
        overview.clear();
        const KindergartenOverview::Result counts = overview.count();
        m_result->addLine(QStringLiteral("在园幼儿%1名").arg(counts.children), true);
        for (const auto &grade : counts.grades)
            m_result->addLine(QStringLiteral("    ") + grade.name + QStringLiteral("%1名").arg(grade.children));
        wait.setText(QStringLiteral("正在计算%1年%2月份应收总金额，请稍后").arg(m_year).arg(m_month));
        // Lets the wait window repaint with its new text while user input is held back, so no
        // click can start this method again during the computation.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QString fillError;
        // This error is caught on its own, so the totals and notes are still listed (as zeros) and
        // the error is shown only after them.
        try {
            overview.fillAmountsDue(QDate(m_year, m_month, 1));
        } catch (const DatabaseError &error) {
            fillError = error.text(); // rolled back: every amount reads "0"
        }
        m_result->addLine(QStringLiteral("本月应收总金额") + overview.totalDue() + QStringLiteral("元"), true);
        for (const auto &grade : counts.grades)
            m_result->addLine(QStringLiteral("    ") + grade.name + overview.totalDue(grade.name) +
                              QStringLiteral("元"));
        for (const QString &line :
             KindergartenOverview::noteLines(overview.broughtForwardDue(), overview.attendanceMissing()))
            m_result->addLine(line, true);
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
    m_shownView = 2;
    // Built on first use only; later calls reuse it and set its month again.
    if (!m_status) {
        m_status = new PaymentStatusWindow(m_services.db, m_services.settings, m_services.clock, m_services.messages,
                                           m_ui->panel);
        m_ui->panelLayout->addWidget(m_status);
    }
    if (m_result)
        m_result->hide();
    m_status->setMonth(QDate(m_year, m_month, 1));
    m_status->show();
    // From here on, print and export act on the status grid.
    m_grid = m_status->grid();
}

void KindergartenOverviewWindow::chooseMonth(int month)
{
    m_month = month;
    // If neither view was shown yet, only the month is stored and nothing is shown.
    if (m_shownView == 1) {
        overview();
    } else if (m_status) {
        m_status->setMonth(QDate(m_year, month, 1));
        m_status->showSelectedClass();
    }
}

QString KindergartenOverviewWindow::printTitle() const
{
    const QString kindergarten = m_services.settings.kindergartenName();
    if (m_shownView == 1)
        return kindergarten + QStringLiteral("(%1年%2月)").arg(m_year).arg(m_month);
    // No class chosen: the title names no class.
    const QString klass = m_status ? m_status->selectedClass() : QString();
    return kindergarten + QStringLiteral("%1年%2月份").arg(m_year).arg(m_month) + klass + QStringLiteral("缴费情况");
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
    // The window is hidden even when emptying the table fails; the error is only reported.
    try {
        KindergartenOverview(m_services.db, m_services.settings.feeSettings()).clear();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    hide();
}
