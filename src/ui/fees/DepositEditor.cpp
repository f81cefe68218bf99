#include "ui/fees/DepositEditor.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/shell/SerialNumbers.h"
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
    // Enter in a box must not store or save anything by itself.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    NumberedGrid::setUp(*ui->yegrid);
    ui->yjsj->setDate(m_services.clock.today());
    setKind(false);

    const QList<std::pair<QRadioButton *, QString>> reasons{{ui->by, QStringLiteral("毕业")},
                                                            {ui->ztly, QStringLiteral("中途离园")},
                                                            {ui->qtyy, QStringLiteral("其他原因")}};
    for (const auto &[button, reason] : reasons)
        connect(button, &QRadioButton::toggled, this, [this, reason](bool on) {
            if (on)
                m_yjyy = reason;
        });
    connect(ui->xzbj, &QComboBox::currentIndexChanged, this, &DepositEditor::listClass);
    connect(ui->cxtj, &QLineEdit::textChanged, this, &DepositEditor::listClass);
    connect(ui->yegrid, &QTableWidget::cellClicked, this, [this](int row) { chooseChild(row); });
    connect(ui->okButton, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(ui->okPrintButton, &QPushButton::clicked, this, [this] { confirm(true); });
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    try {
        const QSignalBlocker blocker(ui->xzbj);
        ui->xzbj->addItems(m_services.store.classNames());
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    listClass();
}

DepositEditor::~DepositEditor() = default;

void DepositEditor::listClass()
{
    try {
        m_children = m_services.store.classChildren(ui->xzbj->currentText(), ui->cxtj->text().trimmed());
    } catch (const DatabaseError &error) {
        m_children.clear();
        m_services.messages.error(this, error.text());
    }
    QList<QStringList> rows;
    for (const DepositStore::ClassChild &child : std::as_const(m_children))
        rows.append({child.xh, child.xm, child.bj});
    NumberedGrid::fill(*ui->yegrid, {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")}, rows);
}

void DepositEditor::setKind(bool refund)
{
    (refund ? ui->tybtn : ui->rybtn)->setChecked(true);
    ui->tybtn->setEnabled(refund);
    ui->rybtn->setEnabled(!refund);
    ui->yjsj->setEnabled(!refund);
    ui->je->setEnabled(!refund);
}

void DepositEditor::chooseChild(int row)
{
    if (row < 0 || row >= m_children.size())
        return;
    const DepositStore::ClassChild &child = m_children.at(row);
    std::optional<DepositStore::Deposit> held;
    if (child.paid) {
        try {
            held = m_services.store.heldDeposit(child.xh);
        } catch (const DatabaseError &error) {
            m_services.messages.error(this, error.text());
        }
    }
    if (held) {
        // The refund returns the whole amount held.
        ui->xh->setText(held->xh);
        ui->xm->setText(held->xm);
        ui->bj->setText(held->bj);
        ui->yjsj->setDateText(held->yjsj);
        ui->je->setValue(int(held->je.wholeYuan()));
        ui->bz->setPlainText(held->bz);
        m_depositId = held->id;
        setKind(true);
        return;
    }
    ui->xh->setText(child.xh);
    ui->xm->setText(child.xm);
    ui->bj->setText(child.bj);
    ui->bz->clear();
    ui->yjsj->setDate(m_services.clock.today());
    ui->je->setValue(0);
    m_depositId = 0;
    setKind(false);
}

void DepositEditor::confirm(bool print)
{
    const QString xh = ui->xh->text();
    try {
        if (ui->rybtn->isChecked()) {
            const QString lsh =
                m_services.store.registerDeposit(xh, ui->yjsj->isBlank() ? QDate() : ui->yjsj->date(),
                                                 Money::fromYuan(ui->je->value()), ui->bz->toPlainText());
            m_services.messages.notice(this, QStringLiteral("登记押金成功！"));
            if (print)
                printDepositReceipt(this, m_services, lsh, true);
        } else {
            m_services.store.refund(m_depositId, m_yjyy, ui->bz->toPlainText(), ui->autoDelete->isChecked());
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
    for (int row = 0; row < m_children.size(); ++row) {
        if (m_children.at(row).xh == xh) {
            ui->yegrid->selectRow(row);
            chooseChild(row);
            return;
        }
    }
    ui->xh->clear();
    ui->xm->clear();
    ui->bj->clear();
    ui->bz->clear();
    ui->je->setValue(0);
    m_depositId = 0;
    setKind(false);
}
