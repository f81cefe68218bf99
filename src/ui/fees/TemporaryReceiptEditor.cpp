#include "ui/fees/TemporaryReceiptEditor.h"

#include "core/base/Clock.h"
#include "core/database/Database.h"
#include "core/fees/ReceiptTemplateFile.h"
#include "core/fees/TemporaryReceiptPrinter.h"
#include "core/shell/SerialNumbers.h"
#include "core/shell/Settings.h"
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

enum Column { NumberColumn, ItemColumn, AmountColumn };

// The amount cells take decimal numbers only.
class AmountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        auto *editor = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        if (editor)
            editor->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]{0,9}(\\.[0-9]{0,2})?")), editor));
        return editor;
    }
};

Money amountOf(const QTableWidgetItem *item)
{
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
    // Enter in a box must not store or save anything by itself.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    QTableWidget *grid = ui->lsgrid;
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("收费内容"), QStringLiteral("收费金额")});
    grid->setColumnWidth(NumberColumn, 45);
    grid->setColumnWidth(ItemColumn, 300);
    grid->setColumnWidth(AmountColumn, 100);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->setItemDelegateForColumn(AmountColumn, new AmountDelegate(grid));
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid->installEventFilter(this);
    resetLines();

    const QDate today = m_services.clock.today();
    ui->rq->setDate(today);
    ui->csny->setDate(today);

    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item->column() == AmountColumn)
            recomputeDue();
    });
    connect(ui->sCurrencyEdit1, &MoneyBox::valueChanged, this, &TemporaryReceiptEditor::applyDiscount);
    connect(ui->sCurrencyEdit2, &QDoubleSpinBox::valueChanged, this, &TemporaryReceiptEditor::applyDiscount);
    connect(ui->xslb, &QComboBox::currentIndexChanged, this, &TemporaryReceiptEditor::typeChanged);
    connect(ui->bcxs, &QCheckBox::toggled, this, &TemporaryReceiptEditor::keepNewcomerBox);
    connect(ui->yesfzh, &QLineEdit::editingFinished, this, &TemporaryReceiptEditor::identityLeft);
    connect(ui->findButton, &QToolButton::clicked, this, &TemporaryReceiptEditor::pickChild);
    connect(ui->saveButton, &QPushButton::clicked, this, [this] { savedb(false); });
    connect(ui->savePrintButton, &QPushButton::clicked, this, [this] { savedb(true); });
    connect(ui->saveTemplateButton, &QPushButton::clicked, this, &TemporaryReceiptEditor::saveTemplate);
    connect(ui->openTemplateButton, &QPushButton::clicked, this, &TemporaryReceiptEditor::openTemplate);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // The template used last time opens again.
    const QString last = m_services.settings.lssfmb_value();
    if (!last.trimmed().isEmpty())
        openlsf(m_services.settings.home().file(QStringLiteral("config/") + QFileInfo(last).fileName()));
    fillClasses();
    ui->xm->setFocus();
}

TemporaryReceiptEditor::~TemporaryReceiptEditor() = default;

void TemporaryReceiptEditor::fillClasses()
{
    QStringList classes;
    try {
        classes = m_services.store.classNames();
    } catch (const DatabaseError &error) {
        m_services.messages.error(this, error.text());
    }
    ui->bj->clear();
    ui->bj->addItems(classes);
    selectClass(TemporaryReceiptStore::newcomerClass());
}

void TemporaryReceiptEditor::selectClass(const QString &className)
{
    int index = ui->bj->findText(className);
    if (index < 0) {
        ui->bj->insertItem(0, className);
        index = 0;
    }
    ui->bj->setCurrentIndex(index);
}

void TemporaryReceiptEditor::resetLines()
{
    const QSignalBlocker blocker(ui->lsgrid);
    ui->lsgrid->setRowCount(0);
    ui->lsgrid->setRowCount(EntryLines);
    for (int row = 0; row < EntryLines; ++row)
        setLine(row, QString(), QString());
}

void TemporaryReceiptEditor::setLine(int row, const QString &item, const QString &amount)
{
    QTableWidget *grid = ui->lsgrid;
    const bool filling = std::exchange(m_filling, true);
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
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
    return ui->lsgrid->rowCount();
}

QList<TemporaryReceiptStore::Line> TemporaryReceiptEditor::lines() const
{
    QList<TemporaryReceiptStore::Line> result;
    for (int row = 0; row < ui->lsgrid->rowCount(); ++row)
        result.append({cellText(*ui->lsgrid, row, ItemColumn), amountOf(ui->lsgrid->item(row, AmountColumn))});
    return result;
}

void TemporaryReceiptEditor::recomputeDue()
{
    ui->sCurrencyEdit1->setValue(TemporaryReceiptStore::amountDue(lines()));
    applyDiscount();
}

void TemporaryReceiptEditor::applyDiscount()
{
    const int tenths = int(qRound(ui->sCurrencyEdit2->value() * 10));
    ui->sCurrencyEdit3->setValue(TemporaryReceiptStore::amountReceived(ui->sCurrencyEdit1->value(), tenths));
}

void TemporaryReceiptEditor::typeChanged(int index)
{
    if (m_filling)
        return;
    const bool newcomer = index == 0;
    ui->xm->setReadOnly(!newcomer);
    keepNewcomerBox();
    if (newcomer) {
        ui->xm->clear();
        ui->bz->clear();
        ui->yesfzh->clear();
        ui->csny->clearDate();
        ui->sj->clear();
        m_oldxh.clear();
        ui->xm->setFocus();
    } else {
        pickChild();
    }
}

void TemporaryReceiptEditor::keepNewcomerBox()
{
    // Only a newcomer is added to the register; the box follows the type whatever is clicked.
    const QSignalBlocker blocker(ui->bcxs);
    ui->bcxs->setChecked(ui->xslb->currentIndex() == 0);
}

void TemporaryReceiptEditor::pickChild()
{
    m_oldxh.clear();
    ui->xm->clear();
    std::optional<FoundChild> found;
    if (m_services.findChild)
        found = m_services.findChild(this);
    else
        m_services.messages.notice(this, QStringLiteral("该功能尚未安装。"));
    if (!found) {
        m_oldbj.clear();
        return;
    }
    ui->xm->setText(found->xm);
    m_oldxh = found->xh;
    m_oldbj = found->bj;
    selectClass(found->bj);
    ui->xb->setCurrentIndex(found->xb == u"女" ? 1 : 0);
    {
        const bool filling = std::exchange(m_filling, true);
        ui->xslb->setCurrentIndex(1);
        m_filling = filling;
    }
    ui->xm->setReadOnly(true);
    keepNewcomerBox();
}

void TemporaryReceiptEditor::identityLeft()
{
    const QString number = ui->yesfzh->text().trimmed();
    if (number.size() != 18)
        return;
    const QDate birth = QDate::fromString(number.mid(6, 8), QStringLiteral("yyyyMMdd"));
    if (birth.isValid())
        ui->csny->setDate(birth);
    if (number.at(16).isDigit())
        ui->xb->setCurrentIndex(number.at(16).digitValue() % 2 == 1 ? 0 : 1);
}

bool TemporaryReceiptEditor::savedb(bool print)
{
    TemporaryReceiptStore::Receipt receipt;
    receipt.name = ui->xm->text().trimmed();
    receipt.sex = ui->xb->currentText();
    receipt.date = ui->rq->isBlank() ? QDate() : ui->rq->date();
    receipt.type = ui->xslb->currentText();
    receipt.className = ui->bj->currentText();
    receipt.identity = ui->yesfzh->text().trimmed();
    receipt.birth = ui->csny->isBlank() ? QDate() : ui->csny->date();
    receipt.phone = ui->sj->text().trimmed();
    receipt.xh = m_oldxh;
    receipt.lines = lines();
    receipt.discountTenths = int(qRound(ui->sCurrencyEdit2->value() * 10));
    receipt.received = ui->sCurrencyEdit3->value();
    receipt.cash = !ui->sk->isChecked();
    receipt.note = ui->bz->text();
    receipt.addNewcomer = ui->bcxs->isChecked();
    if (const QString refused = TemporaryReceiptStore::refusal(receipt); !refused.isEmpty()) {
        m_services.messages.notice(this, refused);
        return false;
    }
    recomputeDue();

    TemporaryReceiptStore::Stored stored;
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
    m_oldxh.clear();
    if (print)
        print_lssj(stored.lsh);
    cleardb();
    return true;
}

bool TemporaryReceiptEditor::print_lssj(const QString &lsh)
{
    return ReceiptPrinting::send(
        this, [this, &lsh] { return m_services.receipts.print_lssj(lsh); }, m_services.printer, m_services.messages);
}

void TemporaryReceiptEditor::cleardb()
{
    if (!ui->fzsj->isChecked())
        resetLines();
    ui->xm->clear();
    ui->bz->clear();
    ui->yesfzh->clear();
    ui->sj->clear();
    ui->xm->setFocus();
}

void TemporaryReceiptEditor::saveTemplate()
{
    QString name;
    if (!m_services.messages.input(this, QStringLiteral("临时收费"), QStringLiteral("请输入模板文件名:"), name))
        return;
    if (const QString refused = ReceiptTemplateFile::nameRefusal(name); !refused.isEmpty()) {
        m_services.messages.notice(this, refused);
        return;
    }
    recomputeDue();
    ReceiptTemplateFile file;
    for (int row = 0; row < ui->lsgrid->rowCount(); ++row)
        file.lines.append({cellText(*ui->lsgrid, row, ItemColumn), cellText(*ui->lsgrid, row, AmountColumn).trimmed()});
    file.due = ui->sCurrencyEdit1->value().toString();
    file.discount = ui->sCurrencyEdit2->plainText();
    file.received = ui->sCurrencyEdit3->value().toString();
    file.cash = !ui->sk->isChecked();
    file.note = ui->bz->text();
    const QString fileName = ReceiptTemplateFile::fileName(name);
    const QString path = m_services.settings.home().file(QStringLiteral("config/") + fileName);
    if (!file.save(path)) {
        m_services.messages.error(this, QStringLiteral("模板文件保存失败：") + path);
        return;
    }
    m_defaultf = fileName;
    m_services.messages.notice(this, QStringLiteral("模板文件保存成功。"));
}

void TemporaryReceiptEditor::openTemplate()
{
    const QString file =
        m_services.files.openFile(this, QStringLiteral("打开收据模板"), QStringLiteral("临时收费模板|*.ls"));
    if (!file.isEmpty())
        openlsf(file);
}

void TemporaryReceiptEditor::openlsf(const QString &file)
{
    const std::optional<ReceiptTemplateFile> read = ReceiptTemplateFile::load(file);
    if (!read)
        return;
    m_defaultf = QFileInfo(file).fileName();
    ui->sCurrencyEdit2->setValue(read->discount.toDouble());
    // A template with more lines than the grid adds rows; lines after its last one keep their content.
    for (qsizetype i = 0; i < read->lines.size(); ++i)
        setLine(int(i), read->lines.at(i).item, read->lines.at(i).amount);
    (read->cash ? ui->xj : ui->sk)->setChecked(true);
    ui->bz->setText(read->note);
    recomputeDue();
}

void TemporaryReceiptEditor::done(int result)
{
    // The same template opens next time.
    m_services.settings.ini().writeString(QStringLiteral("lssfmb"), QStringLiteral("value"), m_defaultf);
    m_services.settings.save();
    QDialog::done(result);
}

bool TemporaryReceiptEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->lsgrid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QTableWidget *grid = ui->lsgrid;
        const int row = qMax(grid->currentRow(), 0);
        if (key->key() == Qt::Key_Insert) {
            grid->insertRow(row);
        } else if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier) &&
                   grid->rowCount() > 1) {
            grid->removeRow(row);
        } else {
            return QDialog::eventFilter(watched, event);
        }
        // Number the lines again, keeping their texts.
        for (int r = 0; r < grid->rowCount(); ++r)
            setLine(r, cellText(*grid, r, ItemColumn), cellText(*grid, r, AmountColumn));
        recomputeDue();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
