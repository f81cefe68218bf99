#pragma once

#include "core/fees/TemporaryReceiptStore.h"
#include "ui/fees/TemporaryReceiptServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TemporaryReceiptEditor;
}

// The temporary-receipt editor ("临时收据编辑"): enters and stores receipts one after another, for a newcomer
// or a child picked in the finder, prints them, and saves and opens reusable line sets (.ls templates).
class TemporaryReceiptEditor : public QDialog
{
    Q_OBJECT

public:
    static constexpr int EntryLines = 10;

    explicit TemporaryReceiptEditor(TemporaryReceiptServices services, QWidget *parent = nullptr);
    ~TemporaryReceiptEditor() override;

    // Stores the receipt ("确认收费" / "确认收费并打印"); true when it was stored.
    bool storeReceipt(bool print);
    // Prints a stored receipt on the receipt printer.
    bool printTemporaryReceipt(const QString &receiptNumber);
    // "保存收据模板" and "打开收据模板".
    void saveTemplate();
    void openTemplate();
    // Opens a template file; nothing when it does not exist, a message when it is damaged (the editor keeps
    // what it holds).
    void openTemplateFile(const QString &file);
    // The name box's button: the child finder.
    void pickChild();

    // Line `row` (from 0) of the grid: item text and amount text.
    void setLine(int row, const QString &item, const QString &amount);
    int lineCount() const;
    QString existingChildNumber() const { return m_existingChildNumber; }
    QString lastTemplate() const { return m_lastTemplate; }

    void done(int result) override;

private:
    void resetLines();
    void recomputeDue();
    void applyDiscount();
    void typeChanged(int index);
    void keepNewcomerBox();
    void identityLeft();
    void clearForNextReceipt();
    void fillClasses();
    void selectClass(const QString &className);
    QList<TemporaryReceiptStore::Line> lines() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<Ui::TemporaryReceiptEditor> ui;
    TemporaryReceiptServices m_services;
    QString m_existingChildNumber;
    QString m_existingChildClass;
    QString m_lastTemplate;
    bool m_filling = false;
};
