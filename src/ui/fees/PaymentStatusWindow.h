#pragma once

#include "core/children/ChildStore.h"

#include <QDate>
#include <QWidget>

#include <memory>

class Clock;
class Database;
class MessageService;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class Settings;
namespace Ui {
class PaymentStatusWindow;
}

// The payment status window ("收费情况"): for the class chosen in the tree, who has paid for the month and
// with what receipt, who has not and what they owe (in red), and a summary line. Docked inside the
// whole-kindergarten overview, which sets the month and prints or exports the grid.
class PaymentStatusWindow : public QWidget
{
    Q_OBJECT

public:
    PaymentStatusWindow(Database &db, const Settings &settings, const Clock &clock, MessageService &messages,
                        QWidget *parent = nullptr);
    ~PaymentStatusWindow() override;

    // The month shown (its first day).
    void setMonth(QDate month) { m_month = month; }
    QDate month() const { return m_month; }

    void loadClassTree();
    // Recomputes the selected class, or the first class of the tree when nothing is selected.
    void showSelectedClass();
    // Fills the grid for one class.
    void lookUpClass(const QString &className);

    QTreeWidget *tree() const;
    QTableWidget *grid() const;
    // The class shown, empty when none.
    QString selectedClass() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void treeItemClicked(QTreeWidgetItem *item);
    void fitRows();

    std::unique_ptr<Ui::PaymentStatusWindow> m_ui;
    Database &m_db;
    const Settings &m_settings;
    const Clock &m_clock;
    MessageService &m_messages;
    ChildStore m_children;
    QDate m_month;
};
