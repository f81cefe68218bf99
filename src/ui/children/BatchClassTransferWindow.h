#pragma once

#include <QDialog>

#include <memory>

class BatchStore;
class ChildStore;
class MessageService;

namespace Ui {
class BatchClassTransferWindow;
}

// Batch class transfer ("批量调班"): the ticked children of one class move to another grade and class.
class BatchClassTransferWindow : public QDialog
{
    Q_OBJECT

public:
    // Columns of the child grid `childGrid`.
    enum Column { Number, Class, ChildNumber, Name, Tick };

    BatchClassTransferWindow(ChildStore &children, BatchStore &batch, MessageService &messages,
                             QWidget *parent = nullptr);
    ~BatchClassTransferWindow() override;

    void chooseSourceGrade(int index);
    void chooseTargetGrade(int index);
    void chooseSourceClass(int index);
    // "全选" / "取消全选择"
    void toggleAll();
    // "调班"
    void transfer();

private:
    std::unique_ptr<Ui::BatchClassTransferWindow> m_ui;
    ChildStore &m_children;
    BatchStore &m_batch;
    MessageService &m_messages;
};
