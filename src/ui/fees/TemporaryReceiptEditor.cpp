/*
 * Enters temporary receipts one after another in a dialog. A ten-row line grid sums its amounts
 * into the due box, and the discount turns the due amount into the received amount. Child details
 * are typed for a newcomer or filled from the child finder, and each receipt is stored through
 * TemporaryReceiptStore with an optional print. m_filling marks grid and type changes made by the
 * code itself, so the itemChanged and type handlers ignore them. After each stored receipt the
 * form clears for the next; line sets are saved to and opened from .ls templates under config/,
 * and the last one used is written to the settings on close.
 */
#include "ui/fees/TemporaryReceiptEditor.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/PaymentMethod.h"
#include "core/fees/ReceiptTemplateFile.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/shell/SerialNumbers.h"
#include "core/shell/Settings.h"
#include "ui/children/ClassChoice.h"
#include "ui/fees/ReceiptPrinting.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/MessageService.h"

#include "ui_TemporaryReceiptEditor.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

namespace {

// Column indexes of the line grid; the number column is filled by setLine and cannot be edited.
enum Column { NumberColumn, ItemColumn, AmountColumn };

// The amount cells take decimal numbers only.
class AmountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The validator is attached only when the default editor is a QLineEdit. It allows up to
        // nine integer digits and two decimals: "123.45", "12." and an empty cell pass, but
        // "1.234" does not.
        auto *editor = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (editor)
            editor->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,9}(\\.[0-9]{0,2})?")), editor));
        return editor;
    }
};

Money amountOf(const QTableWidgetItem *item)
{
    // A missing cell or text that Money::parse rejects falls back to a default-constructed Money.
    return item ? Money::parse(item->text()).value_or(Money()) : Money();
}

QString cellText(const QTableWidget &grid, int row, int column)
{
    const QTableWidgetItem *item = grid.item(row, column);
    return item ? item->text() : QString();
}

} // namespace

TemporaryReceiptEditor::TemporaryReceiptEditor(TemporaryReceiptServices services, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TemporaryReceiptEditor>())
    , m_services(std::move(services))
{
    ui->setupUi(this);
    ui->methodChoice->addShortcuts(this);
    // A whole telephone number ("0571-88886666", a mobile number) stays in view.
    ui->phoneEdit->setMinimumWidth(ui->phoneEdit->fontMetrics().horizontalAdvance(QStringLiteral("0571-88886666")) +
                                   20);
    // Enter in a box must not store or save anything by itself.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    QTableWidget *grid = ui->lineGrid;
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费内容"), QStringLiteral("收费金额")});
    grid->setColumnWidth(NumberColumn, 45);
    grid->setColumnWidth(ItemColumn, 300);
    grid->setColumnWidth(AmountColumn, 100);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    // Row height follows the font with 8 pixels of padding.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->setItemDelegateForColumn(AmountColumn, new AmountDelegate(grid));
    // AllEditTriggers lets typing start editing a cell straight away.
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The filter turns Insert and Ctrl+Delete on the grid into row insertion and removal; see
    // eventFilter.
    grid->installEventFilter(this);
    resetLines();

    const QDate today = m_services.clock.today();
    ui->receiptDateBox->setDate(today);
    ui->birthDateBox->setDate(today);

    // Only user edits to an amount cell recompute the due total; setLine raises m_filling while it
    // replaces items.
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item->column() == AmountColumn)
            recomputeDue();
    });
    // Both a new due total and a changed discount recompute the received amount.
    connect(ui->dueBox, &MoneyBox::valueChanged, this, &TemporaryReceiptEditor::applyDiscount);
    connect(ui->discountBox, &QDoubleSpinBox::valueChanged, this, &TemporaryReceiptEditor::applyDiscount);
    connect(ui->childTypeCombo, &QComboBox::currentIndexChanged, this, &TemporaryReceiptEditor::typeChanged);
    connect(ui->addNewcomerCheck, &QCheckBox::toggled, this, &TemporaryReceiptEditor::keepNewcomerBox);
    connect(ui->identityNumberEdit, &QLineEdit::editingFinished, this, &TemporaryReceiptEditor::identityLeft);
    connect(ui->findButton, &QToolButton::clicked, this, &TemporaryReceiptEditor::pickChild);
    connect(ui->saveButton, &QPushButton::clicked, this, [this] { storeReceipt(false); });
    connect(ui->savePrintButton, &QPushButton::clicked, this, [this] { storeReceipt(true); });
    connect(ui->saveTemplateButton, &QPushButton::clicked, this, &TemporaryReceiptEditor::saveTemplate);
    connect(ui->openTemplateButton, &QPushButton::clicked, this, &TemporaryReceiptEditor::openTemplate);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // The template used last time opens again.
    const QString last = m_services.settings.lastReceiptTemplate();
    if (!last.trimmed().isEmpty())
        openTemplateFile(m_services.settings.home().file(QStringLiteral("config/") + QFileInfo(last).fileName()));
    // The class combo is filled with the newcomer class chosen by default.
    fillClasses();
    ui->childNameEdit->setFocus();
}

TemporaryReceiptEditor::~TemporaryReceiptEditor() = default;

void TemporaryReceiptEditor::fillClasses()
{
    QList<SchoolClass> classes;
    try {
        // If the read fails, the combo is filled with an empty list, and selectClass still adds
        // the newcomer class at the top.
        classes = m_services.store.classes();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    ClassChoice::fill(*ui->classCombo, classes);
    selectClass(TemporaryReceiptStore::newcomerClass());
}

void TemporaryReceiptEditor::selectClass(const SchoolClass &klass)
{
    // choose selects the class and returns true when the combo already offers it.
    if (ClassChoice::choose(*ui->classCombo, klass))
        return;
    // A class no longer in the class list (a child's old class): offered all the same, at the top.
    QList<SchoolClass> classes{klass};
    // The current entries are read back before refilling, so the combo ends with klass first and
    // the others in their old order; index 0 then selects it.
    for (int i = 0; i < ui->classCombo->count(); ++i)
        classes << ClassChoice::at(*ui->classCombo, i);
    ClassChoice::fill(*ui->classCombo, classes);
    ui->classCombo->setCurrentIndex(0);
}

void TemporaryReceiptEditor::resetLines()
{
    // Setting the count to 0 first drops every old item, so the EntryLines rows start blank even
    // after rows were inserted. Blocked signals keep itemChanged from reaching recomputeDue.
    const QSignalBlocker blocker(ui->lineGrid);
    ui->lineGrid->setRowCount(0);
    ui->lineGrid->setRowCount(EntryLines);
    for (int row = 0; row < EntryLines; ++row)
        setLine(row, QString(), QString());
}

void TemporaryReceiptEditor::setLine(int row, const QString &item, const QString &amount)
{
    QTableWidget *grid = ui->lineGrid;
    // The old m_filling is restored afterwards rather than reset to false, so a call made while
    // already filling leaves the flag set.
    const bool filling = std::exchange(m_filling, true);
    // Rows past the end are added, as when a template has more lines than the grid.
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    // Each call replaces the row's items with new ones. The number cell shows row+1 and has only
    // ItemIsEnabled, so it can be neither selected nor edited.
    auto *number = new QTableWidgetItem(QString::number(row + 1));
    number->setFlags(Qt::ItemIsEnabled);
    number->setTextAlignment(Qt::AlignCenter);
    grid->setItem(row, NumberColumn, number);
    grid->setItem(row, ItemColumn, new QTableWidgetItem(item));
    auto *amountItem = new QTableWidgetItem(amount);
    amountItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(row, AmountColumn, amountItem);
    m_filling = filling;
}

int TemporaryReceiptEditor::lineCount() const
{
    return ui->lineGrid->rowCount();
}

QList<TemporaryReceiptStore::Line> TemporaryReceiptEditor::lines() const
{
    QList<TemporaryReceiptStore::Line> result;
    // Every row is returned, blank ones included, pairing the item text with the amount from
    // amountOf.
    for (int row = 0; row < ui->lineGrid->rowCount(); ++row)
        result.append({cellText(*ui->lineGrid, row, ItemColumn), amountOf(ui->lineGrid->item(row, AmountColumn))});
    return result;
}

void TemporaryReceiptEditor::recomputeDue()
{
    // The due total is the store's amountDue over all lines, and the discount is then applied to
    // it.
    ui->dueBox->setValue(TemporaryReceiptStore::amountDue(lines()));
    applyDiscount();
}

void TemporaryReceiptEditor::applyDiscount()
{
    // The discount is kept in tenths: 8.5 becomes 85. qRound keeps a product such as 84.9999 from
    // truncating to 84.
    const int tenths = int(qRound(ui->discountBox->value() * 10));
    ui->receivedBox->setValue(TemporaryReceiptStore::amountReceived(ui->dueBox->value(), tenths));
}

void TemporaryReceiptEditor::typeChanged(int index)
{
    // Changes made by pickChild, which sets the type itself, are ignored.
    if (m_filling)
        return;
    // Index 0 is the newcomer type, whose name is typed by hand; any other type makes the name
    // read-only and opens the child finder.
    const bool newcomer = index == 0;
    ui->childNameEdit->setReadOnly(!newcomer);
    keepNewcomerBox();
    // Switching to newcomer drops the picked child's number and details, so the receipt is no
    // longer tied to that child.
    if (newcomer) {
        ui->childNameEdit->clear();
        ui->noteEdit->clear();
        ui->identityNumberEdit->clear();
        ui->birthDateBox->clearDate();
        ui->phoneEdit->clear();
        m_existingChildNumber.clear();
        ui->childNameEdit->setFocus();
    } else {
        // If the finder is closed without a choice, the name stays empty and read-only while the
        // type stays on the chosen non-newcomer entry.
        pickChild();
    }
}

void TemporaryReceiptEditor::keepNewcomerBox()
{
    // Only a newcomer is added to the register; the box follows the type whatever is clicked.
    const QSignalBlocker blocker(ui->addNewcomerCheck);
    ui->addNewcomerCheck->setChecked(ui->childTypeCombo->currentIndex() == 0);
}

void TemporaryReceiptEditor::pickChild()
{
    // The previous child is cleared first, so cancelling the finder leaves no child chosen rather
    // than the old one.
    m_existingChildNumber.clear();
    ui->childNameEdit->clear();
    std::optional<FoundChild> found;
    // findChild may be unset; a notice then says the function is not installed, and the call ends
    // as a cancel.
    if (m_services.findChild)
        found = m_services.findChild(this);
    else
        m_services.messages.notice(this, QStringLiteral("该功能尚未安装。"));
    if (!found) {
        m_existingChildClass.clear();
        return;
    }
    ui->childNameEdit->setText(found->childName);
    m_existingChildNumber = found->childNumber;
    m_existingChildClass = found->klass.name;
    selectClass(found->klass);
    // Any sex other than 女 selects index 0.
    ui->sexCombo->setCurrentIndex(found->sex == u"女" ? 1 : 0);
    {
        // Type index 1 is set with m_filling raised, so typeChanged does not open the finder a
        // second time.
        const bool filling = std::exchange(m_filling, true);
        ui->childTypeCombo->setCurrentIndex(1);
        m_filling = filling;
    }
    ui->childNameEdit->setReadOnly(true);
    keepNewcomerBox();
}

void TemporaryReceiptEditor::identityLeft()
{
    const QString number = ui->identityNumberEdit->text().trimmed();
    // Only an 18-character number is read. Characters 7 to 14 are parsed as the birth date in
    // yyyyMMdd form. An odd 17th digit selects sex index 0 and an even one index 1, the 女 entry
    // used by pickChild: 3 gives index 0, 4 gives index 1.
    if (number.size() != 18)
        return;
    const QDate birth = QDate::fromString(number.mid(6, 8), QStringLiteral("yyyyMMdd"));
    // An unreadable date part leaves the birth date box as it was.
    if (birth.isValid())
        ui->birthDateBox->setDate(birth);
    if (number.at(16).isDigit())
        ui->sexCombo->setCurrentIndex(number.at(16).digitValue() % 2 == 1 ? 0 : 1);
}

bool TemporaryReceiptEditor::storeReceipt(bool print)
{
    TemporaryReceiptStore::Receipt receipt;
    receipt.name = ui->childNameEdit->text().trimmed();
    receipt.sex = ui->sexCombo->currentText();
    // A blank date box gives a null QDate instead of whatever date the box holds.
    receipt.date = ui->receiptDateBox->isBlank() ? QDate() : ui->receiptDateBox->date();
    receipt.type = ui->childTypeCombo->currentText();
    receipt.klass = ClassChoice::chosen(*ui->classCombo);
    receipt.identity = ui->identityNumberEdit->text().trimmed();
    receipt.birth = ui->birthDateBox->isBlank() ? QDate() : ui->birthDateBox->date();
    receipt.phone = ui->phoneEdit->text().trimmed();
    receipt.childNumber = m_existingChildNumber;
    receipt.lines = lines();
    // Tenths again, as in applyDiscount: 8.5 is stored as 85.
    receipt.discountTenths = int(qRound(ui->discountBox->value() * 10));
    receipt.received = ui->receivedBox->value();
    receipt.method = ui->methodChoice->method();
    receipt.reference = ui->methodChoice->reference();
    receipt.note = ui->noteEdit->text();
    receipt.addNewcomer = ui->addNewcomerCheck->isChecked();
    // refusal checks the receipt before any write; a non-empty text is shown as a notice, and
    // nothing is stored.
    if (const QString refused = TemporaryReceiptStore::refusal(receipt); !refused.isEmpty()) {
        m_services.messages.notice(this, refused);
        return false;
    }
    recomputeDue();

    TemporaryReceiptStore::Stored stored;
    // Failures are told apart: the store's refusal is a notice, while a serial-number or database
    // error is an error message. Each returns false and leaves the form untouched for correction.
    try {
        stored = m_services.store.store(receipt);
    } catch (const TemporaryReceiptRefused &refused) {
        m_services.messages.notice(this, refused.text());
        return false;
    } catch (const SerialNumberError &error) {
        m_services.messages.error(this, error.text());
        return false;
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, QStringLiteral("临时收据未能保存，没有记录任何数据。\n") + error.text());
        return false;
    }
    m_services.messages.info(this, QStringLiteral("缴费已成功！"));
    // After a store, the picked child and the payment reference are dropped so the next receipt
    // starts fresh. Printing comes before clearing, and its result does not change the return
    // value.
    m_existingChildNumber.clear();
    ui->methodChoice->clearReference();
    if (print)
        printTemporaryReceipt(stored.receiptNumber);
    clearForNextReceipt();
    return true;
}

bool TemporaryReceiptEditor::printTemporaryReceipt(const QString &receiptNumber)
{
    return ReceiptPrinting::send(
        this, [this, &receiptNumber] { return m_services.receipts.printTemporaryReceipt(receiptNumber); },
        m_services.printer, m_services.messages);
}

void TemporaryReceiptEditor::clearForNextReceipt()
{
    // With keepLinesCheck ticked, the line grid, and with it the due total, stays for a run of
    // receipts with the same items. Type, class, sex, birth date and discount are not cleared in
    // either case.
    if (!ui->keepLinesCheck->isChecked())
        resetLines();
    ui->childNameEdit->clear();
    ui->noteEdit->clear();
    ui->identityNumberEdit->clear();
    ui->phoneEdit->clear();
    ui->childNameEdit->setFocus();
}

void TemporaryReceiptEditor::saveTemplate()
{
    QString name;
    // input returns false when the user cancels, and nothing is saved.
    if (!m_services.messages.input(this, QStringLiteral("临时收费"), QStringLiteral("请输入模板文件名:"), name))
        return;
    if (const QString refused = ReceiptTemplateFile::nameRefusal(name); !refused.isEmpty()) {
        m_services.messages.notice(this, refused);
        return;
    }
    // The due and received boxes are brought up to date before they are written to the file.
    recomputeDue();
    ReceiptTemplateFile file;
    // Unlike storeReceipt, the template keeps the amounts as trimmed text, so a blank amount stays
    // blank.
    for (int row = 0; row < ui->lineGrid->rowCount(); ++row)
        file.lines.append(
            {cellText(*ui->lineGrid, row, ItemColumn), cellText(*ui->lineGrid, row, AmountColumn).trimmed()});
    file.due = ui->dueBox->value().toString();
    file.discount = ui->discountBox->plainText();
    file.received = ui->receivedBox->value().toString();
    // Only cash is recorded; any other method is saved as not cash and opens as card.
    file.cash = ui->methodChoice->method() == PaymentMethod::cash();
    file.note = ui->noteEdit->text();
    const QString fileName = ReceiptTemplateFile::fileName(name);
    const QString path = m_services.settings.home().file(QStringLiteral("config/") + fileName);
    if (!file.save(path)) {
        m_services.messages.error(this, QStringLiteral("模板文件保存失败：") + path);
        return;
    }
    // Only a template that saved becomes the one reopened next time.
    m_lastTemplate = fileName;
    m_services.messages.notice(this, QStringLiteral("模板文件保存成功。"));
}

void TemporaryReceiptEditor::openTemplate()
{
    const QString file =
        m_services.files.openFile(this, QStringLiteral("打开收据模板"), QStringLiteral("临时收费模板|*.ls"));
    if (!file.isEmpty())
        openTemplateFile(file);
}

void TemporaryReceiptEditor::openTemplateFile(const QString &file)
{
    QString problem;
    const std::optional<ReceiptTemplateFile> read = ReceiptTemplateFile::load(file, &problem);
    if (!read) {
        // A missing file opens nothing; a damaged one is told, and what the editor holds stays.
        if (!problem.isEmpty())
            m_services.messages.warning(this, problem);
        return;
    }
    // Only the file name is kept, since the constructor looks it up under config/.
    m_lastTemplate = QFileInfo(file).fileName();
    // The discount text is read in tenths and divided back, so 85 shows as 8.5; unreadable text
    // gives 0.
    ui->discountBox->setValue(TemporaryReceiptStore::parseDiscount(read->discount).value_or(0) / 10.0);
    // A template with more lines than the grid adds rows; lines after its last one keep their content.
    for (qsizetype i = 0; i < read->lines.size(); ++i)
        setLine(int(i), read->lines.at(i).item, read->lines.at(i).amount);
    ui->methodChoice->setMethod(read->cash ? PaymentMethod::cash() : PaymentMethod::card());
    ui->noteEdit->setText(read->note);
    // The due and received boxes follow the loaded lines and discount.
    recomputeDue();
}

void TemporaryReceiptEditor::done(int result)
{
    // The same template opens next time.
    m_services.settings.ini().writeString(QStringLiteral("lssfmb"), QStringLiteral("value"), m_lastTemplate);
    // done is reached on accept, reject and closing alike, so the setting is written however the
    // dialog ends, with an empty name if no template was saved or opened.
    m_services.settings.save();
    QDialog::done(result);
}

bool TemporaryReceiptEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lineGrid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QTableWidget *grid = ui->lineGrid;
        // With no current row, row 0 is used.
        const int row = qMax(grid->currentRow(), 0);
        if (key->key() == Qt::Key_Insert) {
            // Insert adds a blank row above the current one. Ctrl+Delete removes the current row,
            // but only while more than one row is left.
            grid->insertRow(row);
        } else if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier) &&
                   grid->rowCount() > 1) {
            grid->removeRow(row);
        } else {
            // Other keys take the default handling.
            return QDialog::eventFilter(watched, event);
        }
        // Number the lines again, keeping their texts.
        for (int r = 0; r < grid->rowCount(); ++r)
            setLine(r, cellText(*grid, r, ItemColumn), cellText(*grid, r, AmountColumn));
        recomputeDue();
        // The key is consumed so the grid does not also act on it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
