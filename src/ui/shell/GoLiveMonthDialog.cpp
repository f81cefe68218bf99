/*
 * Holds a designer form with a date editor. The month is always stored and returned as the first
 * day of its month, so any day chosen maps to the same value.
 */
#include "ui/shell/GoLiveMonthDialog.h"

#include "ui_GoLiveMonthDialog.h"

GoLiveMonthDialog::GoLiveMonthDialog(QDate today, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::GoLiveMonthDialog>())
{
    m_ui->setupUi(this);
    setMonth(today);
}

GoLiveMonthDialog::~GoLiveMonthDialog() = default;

QDate GoLiveMonthDialog::month() const
{
    const QDate chosen = m_ui->monthEdit->date();
    return QDate(chosen.year(), chosen.month(), 1);
}

void GoLiveMonthDialog::setMonth(QDate month)
{
    m_ui->monthEdit->setDate(QDate(month.year(), month.month(), 1));
}
