#pragma once

#include <QDate>
#include <QDialog>

#include <memory>

namespace Ui {
class GoLiveMonthDialog;
}

// "启用月份", asked once on the first start of a new office: the first month whose fees are taken with the
// program. No earlier month is ever owed; debts from before are recorded as arrears brought forward.
class GoLiveMonthDialog : public QDialog
{
    Q_OBJECT

public:
    // Offers the month of `today`.
    explicit GoLiveMonthDialog(QDate today, QWidget *parent = nullptr);
    ~GoLiveMonthDialog() override;

    // The first day of the chosen month.
    QDate month() const;
    void setMonth(QDate month);

private:
    std::unique_ptr<Ui::GoLiveMonthDialog> m_ui;
};
