#pragma once

#include <QDialog>

#include <memory>

class BatchStore;
class ChildStore;
class MessageService;

namespace Ui {
class BatchChargeItemLinkWindow;
}

// Batch charge-item linking ("批量关联收费项目"): the ticked items become the linked items of every ticked child.
class BatchChargeItemLinkWindow : public QDialog
{
    Q_OBJECT

public:
    enum ItemColumn { ItemTick, ItemCode, ItemName, ItemAmount, ItemCycle, ItemNote };
    enum ChildColumn { ChildTick, ChildNumber, ChildName, ChildGrade, ChildClass };

    BatchChargeItemLinkWindow(ChildStore &children, BatchStore &batch, MessageService &messages,
                              QWidget *parent = nullptr);
    ~BatchChargeItemLinkWindow() override;

    // The grade filter of the items ("全部" or a grade).
    void chooseItemGrade(int index);
    // The child grade and class lists.
    void chooseChildGrade(int index);
    void chooseChildClass(int index);
    // "全部选定" / "全部取消"
    void tickAllChildren(bool tick);
    // "开始关联"
    void link();

private:
    void showChildren(const QString &grade, const QString &klass);
    // "全部" stands for every grade.
    QString gradeChoice(int index) const;

    std::unique_ptr<Ui::BatchChargeItemLinkWindow> m_ui;
    ChildStore &m_children;
    BatchStore &m_batch;
    MessageService &m_messages;
};
