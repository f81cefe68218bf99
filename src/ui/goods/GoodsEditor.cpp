/*
 * Edits the fields of one goods item, or adds goods, against the goods catalogue. The constructor
 * fills the category box from the catalogue. In edit mode it also preselects the item's category
 * by the first four characters of its code and copies the item's fields in. save runs checkFields,
 * derives the category code from the box text, and then either adds the goods or updates the item,
 * keeping m_goodsCode current when an update gives it another code.
 */
#include "ui/goods/GoodsEditor.h"

#include "core/database/Database.h"
#include "core/shell/SerialNumbers.h"
#include "ui/goods/GoodsManagementWindow.h"
#include "ui/platform/MessageService.h"

#include "ui_GoodsEditor.h"

#include <QRegularExpressionValidator>

GoodsEditor::GoodsEditor(GoodsServices services, Mode mode, const GoodsItem &goods, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_catalogue(services.db)
    , m_mode(mode)
    , m_goodsCode(goods.code)
    , m_ui(std::make_unique<Ui::GoodsEditor>())
{
    m_ui->setupUi(this);
    // Digits and one decimal point only: the price is an exact amount with up to four decimals.
    m_ui->priceEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,10}(\\.\\d{0,4})?")), m_ui->priceEdit));
    // Each entry is the category's itemText. selectCategoryOf compares the first four characters
    // of these entries with goods codes, and save hands the chosen text to
    // GoodsManagementWindow::categoryCode.
    for (const GoodsCategory &category : m_catalogue.categories())
        m_ui->categoryBox->addItem(category.itemText());
    if (mode == Mode::Edit) {
        selectCategoryOf(m_goodsCode);
        m_ui->nameEdit->setText(goods.fields.name);
        m_ui->specEdit->setText(goods.fields.specification);
        m_ui->unitEdit->setText(goods.fields.unit);
        m_ui->priceEdit->setText(goods.fields.purchasePrice.toString());
        m_ui->descriptionEdit->setText(goods.fields.description);
    }
    connect(m_ui->saveButton, &QPushButton::clicked, this, &GoodsEditor::save);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    m_ui->nameEdit->setFocus();
}

GoodsEditor::~GoodsEditor() = default;

void GoodsEditor::selectCategoryOf(const QString &code)
{
    // The first entry whose text starts with the same four characters as the code wins.
    const QString prefix = code.left(4);
    for (int i = 0; i < m_ui->categoryBox->count(); ++i)
        if (m_ui->categoryBox->itemText(i).left(4) == prefix) {
            m_ui->categoryBox->setCurrentIndex(i);
            return;
        }
    // Goods whose category was deleted stay where they are unless the clerk picks a category: their own
    // prefix is offered first, so saving a new price does not move them.
    m_ui->categoryBox->insertItem(0, prefix + QStringLiteral("-（类别已不存在）"));
    m_ui->categoryBox->setCurrentIndex(0);
}

bool GoodsEditor::checkFields(GoodsFields &fields)
{
    // Shows the message, puts the focus on the offending field and returns false, so each check
    // below is a one-line return.
    const auto refuse = [this](QWidget *field, const QString &text) {
        m_services.messages.info(this, text);
        field->setFocus();
        return false;
    };
    // The checks run in field order, so only the first empty or bad field is reported and focused.
    if (m_ui->categoryBox->currentText().trimmed().isEmpty())
        return refuse(m_ui->categoryBox, QStringLiteral("请选择物品所属类别。"));
    if (m_ui->nameEdit->text().trimmed().isEmpty())
        return refuse(m_ui->nameEdit, QStringLiteral("物品名称不能为空。"));
    if (m_ui->unitEdit->text().trimmed().isEmpty())
        return refuse(m_ui->unitEdit, QStringLiteral("物品计量单位不能为空。"));
    if (m_ui->priceEdit->text().trimmed().isEmpty())
        return refuse(m_ui->priceEdit, QStringLiteral("物品采购价不能为空。"));
    const std::optional<Money> price = Money::parse(m_ui->priceEdit->text());
    // A price that parses is still refused when it is negative or contains a comma.
    if (!price || price->isNegative() || m_ui->priceEdit->text().contains(u','))
        return refuse(m_ui->priceEdit, QStringLiteral("物品采购价只能是金额，例如 12.5。"));
    fields = {m_ui->nameEdit->text(), m_ui->specEdit->text(), m_ui->unitEdit->text(), *price,
              m_ui->descriptionEdit->text()};
    return true;
}

void GoodsEditor::save()
{
    GoodsFields fields;
    if (!checkFields(fields))
        return;
    const QString category = GoodsManagementWindow::categoryCode(m_ui->categoryBox->currentText());
    // Add mode keeps the dialog open for the next item. Both failure kinds show the error and
    // leave the fields as typed. Success clears every text field but leaves the category box as it
    // is.
    if (m_mode == Mode::Add) {
        try {
            m_catalogue.addGoods(category, fields);
        } catch (const SerialNumberError &error) {
            m_services.messages.info(this, QStringLiteral("新增物品失败！") + u'\n' + error.text());
            return;
        } catch (const DatabaseError &error) {
            m_services.messages.info(this, QStringLiteral("新增物品失败！") + u'\n' + error.text());
            return;
        }
        m_services.messages.info(this, QStringLiteral("新增物品成功！"));
        for (QLineEdit *edit : {m_ui->nameEdit, m_ui->specEdit, m_ui->unitEdit, m_ui->priceEdit, m_ui->descriptionEdit})
            edit->clear();
        m_ui->nameEdit->setFocus();
        return;
    }
    GoodsCatalogue::Update update;
    try {
        update = m_catalogue.updateGoods(m_goodsCode, category, fields);
    } catch (const DatabaseError &error) {
        m_services.messages.notice(this, QStringLiteral("物品信息更新失败！") + u'\n' + error.text());
        return;
    }
    // Updated records the item's new code, which can differ when the category changed, and closes
    // with accept. CodeTaken and NotFound leave the dialog open; CodeTaken also puts the focus on
    // the category box so another category can be chosen.
    switch (update.result) {
    case GoodsCatalogue::UpdateResult::Updated:
        m_goodsCode = update.code;
        m_services.messages.notice(this, QStringLiteral("物品信息更新成功！"));
        accept();
        break;
    case GoodsCatalogue::UpdateResult::CodeTaken:
        m_services.messages.notice(this,
                                   QStringLiteral("该类别下已有编码为") + update.code + QStringLiteral("的物品。"));
        m_ui->categoryBox->setFocus();
        break;
    case GoodsCatalogue::UpdateResult::NotFound:
        m_services.messages.notice(this, QStringLiteral("物品信息更新失败！"));
        break;
    }
}
