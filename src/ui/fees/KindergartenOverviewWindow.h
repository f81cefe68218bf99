#pragma once

#include "ui/fees/ListWindowServices.h"
#include "ui/fees/OverviewResultView.h"

#include <QDate>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include <memory>

class PaymentStatusWindow;
namespace Ui {
class KindergartenOverviewWindow;
}

// The whole-kindergarten overview ("全园信息"): children per grade and the month's amount due, in total and
// per grade; or, through the payment status window inside it, who of a class has paid. The month buttons
// recompute whichever is shown; print and export act on its grid.
class KindergartenOverviewWindow : public QWidget
{
    Q_OBJECT

public:
    using Services = ListWindowServices;

    explicit KindergartenOverviewWindow(Services services, QWidget *parent = nullptr);
    ~KindergartenOverviewWindow() override;

    // "查看全园信息"
    void showOverview() { overview(); }
    void overview();
    // "查看收费情况"
    void showPaymentStatus();
    // Month button N.
    void chooseMonth(int month);
    void printGrid();
    void exportGrid();
    // "返回": the work table is emptied and the window hidden.
    void back();

    int shownView() const { return m_shownView; }
    int month() const { return m_month; }
    QTableWidget *grid() const { return m_grid; }
    PaymentStatusWindow *paymentStatus() const { return m_status; }
    OverviewResultView *result() const { return m_result; }
    // The print title of what is shown.
    QString printTitle() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::KindergartenOverviewWindow> m_ui;
    Services m_services;
    int m_shownView = 1;
    int m_year = 0;
    int m_month = 0;
    QPointer<QTableWidget> m_grid;
    QPointer<OverviewResultView> m_result;
    PaymentStatusWindow *m_status = nullptr;
};
