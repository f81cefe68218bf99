/*
 * Builds the first-run dialog that asks for a super user name and a password typed twice, and
 * creates that account in the user store on "创建". create() checks the input in a fixed order: a
 * non-blank trimmed name, a non-empty password, the rule from PasswordHash::problem, equal
 * entries, and a name not yet taken. The first failed check shows a message and leaves the dialog
 * open. Only after every check passes does it call createSuperUser with the clock, clear both
 * password boxes and accept the dialog.
 */
#include "ui/shell/SuperUserDialog.h"

#include "core/security/PasswordHash.h"
#include "core/shell/UserStore.h"
#include "ui/platform/MessageService.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SuperUserDialog::SuperUserDialog(UserStore &users, MessageService &messages, const Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_users(users)
    , m_messages(messages)
    , m_clock(clock)
    , m_name(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_repeat(new QLineEdit(this))
{
    setObjectName(QStringLiteral("SuperUserDialog"));
    setWindowTitle(QStringLiteral("创建超级管理员"));
    auto *intro = new QLabel(QStringLiteral("这是第一次启动。请设定超级管理员的用户名和密码，\n"
                                            "超级管理员拥有全部权限，请牢记密码。"),
                             this);
    m_name->setObjectName(QStringLiteral("userName"));
    // The name box starts as "admin", so a user who only types the passwords gets that name.
    m_name->setText(QStringLiteral("admin"));
    m_password->setFocus();
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_repeat->setObjectName(QStringLiteral("repeatPasswordEdit"));
    m_repeat->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), m_name);
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QStringLiteral("再次输入密码："), m_repeat);

    auto *createButton = new QPushButton(QStringLiteral("创建"), this);
    createButton->setObjectName(QStringLiteral("createButton"));
    createButton->setDefault(true);
    auto *cancelButton = new QPushButton(QStringLiteral("退出"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(createButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancelButton, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 18);
    layout->setSpacing(14);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(createButton, &QPushButton::clicked, this, &SuperUserDialog::create);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SuperUserDialog::create()
{
    // Surrounding spaces are dropped, so " admin " is checked and stored as "admin"; the passwords
    // are used untrimmed.
    const QString name = m_name->text().trimmed();
    const QString caption = QStringLiteral("信息提示");
    if (name.isEmpty()) {
        m_messages.inform(this, caption, QStringLiteral("请输入用户名。"));
        return;
    }
    if (m_password->text().isEmpty()) {
        m_messages.inform(this, caption, QStringLiteral("请输入密码。"));
        return;
    }
    if (const QString problem = PasswordHash::problem(m_password->text()); !problem.isEmpty()) {
        m_messages.inform(this, caption, problem);
        return;
    }
    if (m_password->text() != m_repeat->text()) {
        m_messages.inform(this, caption, QStringLiteral("两次输入的密码不一致。"));
        // On a mismatch only the repeat box is cleared and focused; the first password stays in
        // place for the next try.
        m_repeat->clear();
        m_repeat->setFocus();
        return;
    }
    // This store lookup runs only after every input check has passed, and a taken name leaves both
    // password boxes filled.
    if (m_users.exists(name)) {
        m_messages.inform(this, caption, QStringLiteral("该用户名已存在。"));
        return;
    }
    m_users.createSuperUser(name, m_password->text(), m_clock);
    // Both boxes are emptied before accept(), so the plain password does not remain in the
    // dialog's widgets.
    m_password->clear();
    m_repeat->clear();
    accept();
}
