#pragma once

#include "core/admin/BasicDataStore.h"

#include <QWidget>

#include <functional>

class MessageService;
class PickListDelegate;
class QListWidget;
class QPushButton;
class QTableWidget;

// Basic data ("基础将资料维护"): grades, classes, charge cycles and charge items, each edited in one sheet
// and saved as a whole. Docked in the main window.
class BasicDataWindow : public QWidget
{
    Q_OBJECT

public:
    // Writes a text into a status panel of the main window.
    using StatusWriter = std::function<void(const QString &text, int panel)>;

    BasicDataWindow(BasicDataStore &store, MessageService &messages, StatusWriter status, QWidget *parent = nullptr);

    // "返回": the main window shows the fee collection window again (refreshed, so changed items count).
    void setBackAction(std::function<void()> action) { m_back = std::move(action); }

    // Selecting an entry of the list view; false when it was refused.
    bool showList(BasicDataStore::List list);
    void addRow();
    void save();
    void deleteRow();
    // "全年": the current charge item is charged in every month.
    void chargeWholeYear();
    void goBack();

    BasicDataStore::List currentList() const { return m_list; }
    QTableWidget *grid() const { return m_grid; }
    // The sheet as texts, one list per row.
    QList<QStringList> sheet() const;

private:
    void fill(const QList<QStringList> &rows);

    BasicDataStore &m_store;
    MessageService &m_messages;
    StatusWriter m_status;
    std::function<void()> m_back;
    BasicDataStore::List m_list = BasicDataStore::List::Grades;
    bool m_hasList = false;
    QListWidget *m_lists;
    QTableWidget *m_grid;
    PickListDelegate *m_delegate;
    QPushButton *m_wholeYearButton = nullptr;
};
