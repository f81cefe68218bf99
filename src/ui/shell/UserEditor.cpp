/*
 * Builds one dialog to add, edit or view a user account: name, role, password, creation time,
 * category, state, and one check box per permission column of the user store. In Add mode each
 * successful save clears the form for the next user. In other modes load() fills the form from the
 * store, and in Edit mode save() updates the record under its original name and closes the dialog.
 * View mode makes every field read-only and turns save() into a no-op. Stored passwords are never
 * shown, and save() passes whatever is typed to the store.
 */
#include "ui/shell/UserEditor.h"

#include "core/security/PasswordHash.h"
#include "core/shell/UserStore.h"
#include "ui/platform/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Check box captions of the permission columns, in table order; "cwgl" has no box.
const char *const flagCaptions[] = {"收费管理", "幼儿管理",     "综合统计",       "基础资料管理", "用户管理",
                                    "系统设置", "数据管理",     nullptr,          "全园信息",     "物品管理",
                                    "固定资产", "删除收费记录", "标记本月不收费", "园务概览",     "操作日志"};
// Index 10 in both flagCaptions and the permission columns; that box is still created and keeps
// its value, but it is hidden like the box without a caption.
const int hiddenFlag = 10; // 固定资产: its navigation entry is not shown either

} // namespace

UserEditor::UserEditor(UserStore &users, MessageService &messages, const Clock &clock, int mode, const QString &name,
                       QWidget *parent)
    : QDialog(parent)
    , m_users(users)
    , m_messages(messages)
    , m_clock(clock)
    , m_mode(mode)
    , m_name(new QLineEdit(this))
    , m_role(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_created(new QLineEdit(this))
    , m_category(new QComboBox(this))
    , m_state(new QComboBox(this))
    , m_permissions(new QGroupBox(QStringLiteral("用户权限："), this))
{
    setObjectName(QStringLiteral("UserEditor"));
    setWindowTitle(QStringLiteral("用户管理"));
    m_name->setObjectName(QStringLiteral("userName"));
    m_role->setObjectName(QStringLiteral("userRole"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_created->setObjectName(QStringLiteral("createdAt"));
    m_created->setReadOnly(true);
    m_category->setObjectName(QStringLiteral("userCategory"));
    m_category->addItems({QStringLiteral("普通管理员"), QStringLiteral("普通用户")});
    m_state->setObjectName(QStringLiteral("state"));
    m_state->addItems({QStringLiteral("启用"), QStringLiteral("禁用")});
    m_permissions->setObjectName(QStringLiteral("permissionsGroup"));

    auto *grid = new QGridLayout(m_permissions);
    int shown = 0;
    const QStringList &columns = UserStore::permissionColumns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Every column gets a box, hidden ones too, so m_flags stays index-aligned with
        // UserStore::permissionColumns() and user.flags. The object name is the column name.
        auto *box = new QCheckBox(flagCaptions[i] ? QString::fromUtf8(flagCaptions[i]) : QString(), m_permissions);
        box->setObjectName(columns.at(i));
        m_flags << box;
        if (!flagCaptions[i] || i == hiddenFlag) {
            box->hide();
            continue;
        }
        // Visible boxes are packed three per row, so the fourth shown box lands at row 1, column
        // 0. Hidden boxes do not advance shown, so they leave no gaps.
        grid->addWidget(box, shown / 3, shown % 3);
        ++shown;
    }

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), m_name);
    form->addRow(QStringLiteral("用户角色："), m_role);
    form->addRow(QStringLiteral("用户密码："), m_password);
    form->addRow(QStringLiteral("用户创建时间："), m_created);
    form->addRow(QStringLiteral("用户类别："), m_category);
    form->addRow(QStringLiteral("用户状态："), m_state);

    auto *saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    auto *cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *buttons = new QDialogButtonBox(this);
    // ActionRole neither accepts nor rejects on its own; save() alone decides whether the dialog
    // closes.
    buttons->addButton(saveButton, QDialogButtonBox::ActionRole);
    buttons->addButton(cancelButton, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addLayout(form);
    layout->addWidget(m_permissions);
    layout->addWidget(buttons);
    setMinimumWidth(460);

    connect(saveButton, &QPushButton::clicked, this, &UserEditor::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Only Add starts an empty form; any other mode number, Edit included, loads the named user.
    if (m_mode == Add) {
        m_password->setPlaceholderText(QStringLiteral("新用户的登录密码"));
        startNewRow();
    } else {
        load(name);
    }
}

void UserEditor::load(const QString &name)
{
    m_originalName = name;
    // An unknown name leaves the form empty but keeps m_originalName, so a later Edit save asks
    // the store to update that name.
    const std::optional<UserRecord> user = m_users.find(name);
    if (!user)
        return;
    m_superUser = user->isSuperUser();
    m_name->setText(user->userName);
    m_role->setText(user->userRole);
    m_created->setText(user->createdAt);
    // A stored category outside the two built-in items is appended, so it can be selected and
    // save() writes it back unchanged.
    if (m_category->findText(user->userCategory) < 0)
        m_category->addItem(user->userCategory);
    m_category->setCurrentText(user->userCategory);
    m_state->setCurrentText(user->state);
    for (qsizetype i = 0; i < m_flags.size(); ++i)
        m_flags.at(i)->setChecked(i < user->flags.size() && user->flags.at(i));
    // Passwords are stored as hashes: the box stays empty and a blank box keeps the password.
    m_password->setPlaceholderText(QStringLiteral("不修改请留空"));

    // For the super user every box is checked and the group is disabled, so save() sends every
    // flag as true for that account.
    if (m_superUser) {
        m_category->setEnabled(false);
        m_state->setEnabled(false);
        m_permissions->setEnabled(false);
        for (QCheckBox *box : std::as_const(m_flags))
            box->setChecked(true);
    }
    if (m_mode == View) {
        // The text fields become read-only rather than disabled, while the combos and the
        // permission group are disabled.
        for (QLineEdit *edit : {m_name, m_role, m_password})
            edit->setReadOnly(true);
        m_category->setEnabled(false);
        m_state->setEnabled(false);
        m_permissions->setEnabled(false);
    }
}

void UserEditor::startNewRow()
{
    m_name->clear();
    m_role->clear();
    m_password->clear();
    m_created->clear();
    m_category->setCurrentIndex(0);
    m_state->setCurrentIndex(0);
    for (QCheckBox *box : std::as_const(m_flags))
        box->setChecked(false);
    m_name->setFocus();
}

void UserEditor::save()
{
    if (m_mode == View)
        return;
    UserRecord user;
    user.userName = m_name->text();
    user.userRole = m_role->text();
    user.userCategory = m_category->currentText();
    user.state = m_state->currentText();
    for (QCheckBox *box : std::as_const(m_flags))
        user.flags << box->isChecked();

    // The password rule is checked on every save, also when the box is blank in Edit mode; a
    // reported problem stops the save before the store is called.
    if (const QString problem = PasswordHash::problem(m_password->text()); !problem.isEmpty()) {
        m_messages.notice(this, problem);
        return;
    }
    // add() takes the clock for the new record, while update() finds the record by m_originalName,
    // so the name can be changed. The empty, duplicate and missing name checks come from the
    // store's outcome.
    const UserStore::SaveOutcome outcome = m_mode == Add ? m_users.add(user, m_password->text(), m_clock)
                                                         : m_users.update(m_originalName, user, m_password->text());
    switch (outcome) {
    case UserStore::SaveOutcome::EmptyName:
        m_messages.notice(this, QStringLiteral("用户名不能为空！"));
        return;
    case UserStore::SaveOutcome::DuplicateName:
        m_messages.notice(this, QStringLiteral("该用户名已存在！"));
        return;
    case UserStore::SaveOutcome::NotFound:
        m_messages.notice(this, QStringLiteral("该用户已不存在！"));
        return;
    case UserStore::SaveOutcome::Saved:
        break;
    }
    // In Add mode the dialog stays open with a cleared form for the next user; in Edit mode it
    // closes as accepted.
    m_messages.inform(this, QString(), QStringLiteral("保存成功！"));
    if (m_mode == Add)
        startNewRow();
    else
        accept();
}
