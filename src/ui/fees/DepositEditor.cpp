/*
 * Dialog that registers a child's deposit or refunds one. The class combo and the search box run
 * listClass, which keeps m_children and the grid rows in the same order. A cell click runs
 * chooseChild, which fills the form from the held deposit if there is one (refund) or blanks it
 * for a new deposit. confirm then stores through DepositStore and relists. setKind locks the form
 * to one kind, so only chooseChild chooses between registering and refunding.
 */
#include "ui/fees/DepositEditor.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/shell/SerialNumbers.h"
#include "ui/children/ClassChoice.h"
#include "ui/fees/NumberedGrid.h"
#include "ui/platform/MessageService.h"

#include "ui_DepositEditor.h"

#include <QHeaderView>

DepositEditor::DepositEditor(DepositServices services, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DepositEditor>())
    , m_services(std::move(services))
{
    ui->setupUi(this);
    ui->methodChoice->addShortcuts(this);
    // Enter in a box must not store or save anything by itself.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    NumberedGrid::setUp(*ui->childGrid);
    ui->depositDateBox->setDate(m_services.clock.today());
    setKind(false);

    const QList<std::pair<QRadioButton *, QString>> reasons{{ui->graduatedRadio, QStringLiteral("毕业")},
                                                            {ui->leftEarlyRadio, QStringLiteral("中途离园")},
                                                            {ui->otherReasonRadio, QStringLiteral("其他原因")}};
    // m_refundReason keeps the reason of whichever radio was turned on last; turning a radio off
    // is ignored.
    for (const auto &[button, reason] : reasons)
        connect(button, &QRadioButton::toggled, this, [this, reason](bool on) {
            if (on)
                m_refundReason = reason;
        });
    connect(ui->classCombo, &QComboBox::currentIndexChanged, this, &DepositEditor::listClass);
    connect(ui->searchEdit, &QLineEdit::textChanged, this, &DepositEditor::listClass);
    connect(ui->childGrid, &QTableWidget::cellClicked, this, [this](int row) { chooseChild(row); });
    connect(ui->okButton, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(ui->okPrintButton, &QPushButton::clicked, this, [this] { confirm(true); });
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    try {
        // Signals are blocked so that filling the combo does not run listClass once per entry. The
        // single call below lists the chosen class, even after an error.
        const QSignalBlocker blocker(ui->classCombo);
        ClassChoice::fill(*ui->classCombo, m_services.store.classes());
        ui->classCombo->setCurrentIndex(0);
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    listClass();
}

DepositEditor::~DepositEditor() = default;

void DepositEditor::listClass()
{
    try {
        m_children =
            m_services.store.classChildren(ClassChoice::chosen(*ui->classCombo), ui->searchEdit->text().trimmed());
    } catch (const DatabaseError &error) {
        // The list is cleared on error so the grid and m_children keep the same length;
        // chooseChild indexes m_children by grid row.
        m_children.clear();
        m_services.messages.error(this, error.text());
    }
    QList<QStringList> rows;
    for (const DepositStore::ClassChild &child : std::as_const(m_children))
        rows.append({child.childNumber, child.childName, child.className});
    NumberedGrid::fill(*ui->childGrid, {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")}, rows);
}

void DepositEditor::setKind(bool refund)
{
    (refund ? ui->refundRadio : ui->depositRadio)->setChecked(true);
    // Only the radio of the current kind is enabled, so the clerk cannot switch kinds by hand. A
    // refund takes its date, amount and method from the held deposit, so those fields are locked.
    ui->refundRadio->setEnabled(refund);
    ui->depositRadio->setEnabled(!refund);
    ui->depositDateBox->setEnabled(!refund);
    ui->amountSpin->setEnabled(!refund);
    ui->methodChoice->setEnabled(!refund);
}

void DepositEditor::chooseChild(int row)
{
    if (row < 0 || row >= m_children.size())
        return;
    const DepositStore::ClassChild &child = m_children.at(row);
    std::optional<DepositStore::Deposit> held;
    // Only a child marked as paid is looked up. If that read fails, the form falls back to a new
    // deposit.
    if (child.paid) {
        try {
            held = m_services.store.heldDeposit(child.childNumber);
        } catch (const DatabaseError &error) {
            m_services.messages.error(this, error.text());
        }
    }
    if (held) {
        // The refund returns the whole amount held.
        ui->childNumberEdit->setText(held->childNumber);
        ui->childNameEdit->setText(held->childName);
        ui->classNameEdit->setText(held->className);
        ui->depositDateBox->setDateText(held->date);
        // The spin box holds whole yuan only.
        ui->amountSpin->setValue(int(held->amount.wholeYuan()));
        ui->noteEdit->setPlainText(held->note);
        // A deposit stored without a method is shown as cash.
        ui->methodChoice->setMethod(held->method.isEmpty() ? PaymentMethod::cash() : held->method);
        m_depositId = held->id;
        setKind(true);
        return;
    }
    ui->childNumberEdit->setText(child.childNumber);
    ui->childNameEdit->setText(child.childName);
    ui->classNameEdit->setText(child.className);
    ui->noteEdit->clear();
    ui->depositDateBox->setDate(m_services.clock.today());
    ui->amountSpin->setValue(0);
    m_depositId = 0;
    setKind(false);
}

void DepositEditor::confirm(bool print)
{
    const QString childNumber = ui->childNumberEdit->text();
    try {
        if (ui->depositRadio->isChecked()) {
            const QString receiptNumber = m_services.store.registerDeposit(
                childNumber, ui->depositDateBox->isBlank() ? QDate() : ui->depositDateBox->date(),
                Money::fromYuan(ui->amountSpin->value()), ui->noteEdit->toPlainText(),
                {ui->methodChoice->method(), ui->methodChoice->reference()});
            ui->methodChoice->clearReference();
            m_services.messages.notice(this, QStringLiteral("登记押金成功！"));
            if (print)
                printDepositReceipt(this, m_services, receiptNumber, true);
        } else {
            // The refund acts on the deposit whose id chooseChild stored.
            m_services.store.refund(m_depositId, m_refundReason, ui->noteEdit->toPlainText(),
                                    ui->autoDelete->isChecked());
            m_services.messages.notice(this, QStringLiteral("退押金成功！"));
        }
    } catch (const DepositRefused &refused) {
        m_services.messages.notice(this, refused.text());
        return;
    } catch (const SerialNumberError &error) {
        m_services.messages.error(this, error.text());
        return;
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, QStringLiteral("押金登记失败！\n") + error.text());
        return;
    }
    // The child now shows as it is stored: with its deposit, or without one.
    listClass();
    // The child is looked up again by number so that its row and form show the stored state.
    for (int row = 0; row < m_children.size(); ++row) {
        if (m_children.at(row).childNumber == childNumber) {
            ui->childGrid->selectRow(row);
            chooseChild(row);
            return;
        }
    }
    // The child is no longer in the list shown, so the form is emptied and set back to a new
    // deposit.
    ui->childNumberEdit->clear();
    ui->childNameEdit->clear();
    ui->classNameEdit->clear();
    ui->noteEdit->clear();
    ui->amountSpin->setValue(0);
    m_depositId = 0;
    setKind(false);
}
