#pragma once

#include "core/children/ChildGroup.h"
#include "core/children/ChildStore.h"
#include "core/fees/ArrearsList.h"
#include "ui/fees/ListWindowServices.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QTableWidget;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;
namespace Ui {
class ArrearsQueryWindow;
}

// The arrears query ("欠费查询"): every current child of the chosen grade or class who still owes for this
// month, with the amount and what it is made of, printed, exported, and reminded by e-mail. The reminders go
// out over one SMTP session on a worker thread; each row's outcome appears in its row as it arrives.
class ArrearsQueryWindow : public QWidget
{
    Q_OBJECT

public:
    using Services = ListWindowServices;

    explicit ArrearsQueryWindow(Services services, QWidget *parent = nullptr);
    // Stops the reminders after the message being sent and waits for it.
    ~ArrearsQueryWindow() override;

    void loadClassTree();
    void printGrid();
    void exportGrid();
    // "发送催费邮件"
    void sendReminders();
    // "返回": hides the window; reminders being sent go on.
    void back() { hide(); }

    bool isSending() const { return m_thread != nullptr; }
    // For tests: processes events until the reminders are done; false on timeout.
    bool waitForReminders(int timeoutMs);

    QTreeWidget *tree() const;
    QTableWidget *grid() const;
    QString printTitle() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void treeItemClicked(QTreeWidgetItem *item);
    void fill(const ChildGroup &group);
    void applyColumnWidths();
    void columnResized(int column, int width);
    void setResult(int row, const QString &text, bool failed);
    void remindersDone(bool loginFailed, const QString &loginError);
    void setSending(bool sending);

    std::unique_ptr<Ui::ArrearsQueryWindow> m_ui;
    Services m_services;
    ChildStore m_children;
    bool m_applyingWidths = false;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QStringList m_failures;
    ReminderOutcome m_outcome;
};
