/*
 * Adds a goods category or renames one in a dialog. In Edit mode the given code is shown fixed and
 * only the name can change; after a successful rename the dialog closes. Otherwise the dialog
 * stays open after each success and clears both boxes for the next category. confirm checks that
 * code and name are filled before store writes through GoodsCatalogue. A DatabaseError is shown
 * with the failure message of the current mode.
 */
#include "ui/goods/GoodsCategoryEditor.h"

#include "core/database/Database.h"
#include "ui/platform/MessageService.h"

#include "ui_GoodsCategoryEditor.h"

#include <QRegularExpressionValidator>

GoodsCategoryEditor::GoodsCategoryEditor(GoodsServices services, Mode mode, const GoodsCategory &category,
                                         QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_catalogue(services.db)
    , m_mode(mode)
    , m_ui(std::make_unique<Ui::GoodsCategoryEditor>())
{
    m_ui->setupUi(this);
    // Codes are up to four digits; an empty code passes the validator and is caught in confirm.
    m_ui->codeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), m_ui->codeEdit));
    if (mode == Mode::Edit) {
        m_ui->codeEdit->setText(category.code);
        m_ui->codeEdit->setReadOnly(true);
        m_ui->nameEdit->setText(category.name);
        m_ui->nameEdit->setFocus();
    }
    connect(m_ui->okButton, &QPushButton::clicked, this, &GoodsCategoryEditor::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

GoodsCategoryEditor::~GoodsCategoryEditor() = default;

void GoodsCategoryEditor::confirm()
{
    const QString code = m_ui->codeEdit->text().trimmed();
    const QString name = m_ui->nameEdit->text().trimmed();
    if (code.isEmpty()) {
        m_services.messages.notice(this, QStringLiteral("商品类别编码不能为空！"));
        m_ui->codeEdit->setFocus();
        return;
    }
    if (name.isEmpty()) {
        m_services.messages.notice(this, QStringLiteral("商品类别名称不能为空！"));
        m_ui->nameEdit->setFocus();
        return;
    }
    try {
        store(code, name);
    } catch (const DatabaseError &error) {
        m_services.messages.warning(
            this, (m_mode == Mode::Edit ? QStringLiteral("物品类别修改失败！") : QStringLiteral("物品类别新增失败！")) +
                      u'\n' + error.text());
    }
}

void GoodsCategoryEditor::store(const QString &code, const QString &name)
{
    if (m_mode == Mode::Edit) {
        // Any result other than Done counts as a failure, and the dialog stays open.
        if (m_catalogue.renameCategory(code, name) == GoodsCatalogue::CategoryResult::Done) {
            m_services.messages.notice(this, QStringLiteral("物品类别修改成功！"));
            accept();
        } else {
            m_services.messages.warning(this, QStringLiteral("物品类别修改失败！"));
        }
        return;
    }
    // Only CodeExists is treated as a failure here; any other result is reported as success.
    if (m_catalogue.addCategory(code, name) == GoodsCatalogue::CategoryResult::CodeExists) {
        m_services.messages.warning(this, QStringLiteral("物品类别编号已存在！"));
        m_ui->codeEdit->setFocus();
        return;
    }
    m_services.messages.notice(this, QStringLiteral("物品类别新增成功！"));
    m_ui->codeEdit->clear();
    m_ui->nameEdit->clear();
    m_ui->codeEdit->setFocus();
}
