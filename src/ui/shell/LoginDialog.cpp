/*
 * Builds the login dialog: a banner with the title, an editable user-name box filled from the user
 * store, a masked password field and Login and Quit buttons. login asks the store to check the
 * name and password. Each failure outcome shows its own message and keeps the dialog open. Only
 * LoggedIn copies the user's name, category, role, permissions and verifier into the shared
 * Session and accepts. Quit rejects, leaving the session untouched.
 */
#include "ui/shell/LoginDialog.h"

#include "core/shell/Session.h"
#include "core/shell/UserStore.h"
#include "ui/platform/MessageService.h"
#include "ui/shell/Banner.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(UserStore &users, Session &session, MessageService &messages, const QString &title,
                         const QString &lastUser, const QString &bannerFile, QWidget *parent)
    : QDialog(parent)
    , m_users(users)
    , m_session(session)
    , m_messages(messages)
    , m_name(new QComboBox(this))
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(title);

    auto *banner = new Banner(bannerFile, title, this);
    banner->setObjectName(QStringLiteral("bannerImage"));
    // The banner has a fixed height; when its picture is missing it draws the title itself.
    banner->setFixedHeight(96);

    m_name->setObjectName(QStringLiteral("userName"));
    // The box is editable, so a name that is not in the list can still be typed; it is passed on
    // exactly as entered.
    m_name->setEditable(true);
    m_name->addItems(m_users.userNames());
    // The last user is preselected, or typed in when that name is no longer in the list.
    m_name->setCurrentText(lastUser);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setToolTip(QStringLiteral("请输入登录密码。超级管理员的密码在首次启动时设定，请妥善保管。"));

    auto *form = new QFormLayout;
    form->setContentsMargins(48, 20, 48, 8);
    form->setVerticalSpacing(12);
    form->addRow(QStringLiteral("用户名"), m_name);
    form->addRow(QStringLiteral("密码"), m_password);

    auto *loginButton = new QPushButton(QStringLiteral("登陆(&L)"), this);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    auto *quitButton = new QPushButton(QStringLiteral("退出(&Q)"), this);
    quitButton->setObjectName(QStringLiteral("quitButton"));
    loginButton->setDefault(true); // Enter in the password box logs in
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(loginButton);
    buttons->addWidget(quitButton);
    buttons->setContentsMargins(48, 4, 48, 20);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setFixedWidth(460);

    connect(loginButton, &QPushButton::clicked, this, &LoginDialog::login);
    connect(quitButton, &QPushButton::clicked, this, &QDialog::reject);
    // With a name already filled in, the cursor starts in the password field. Otherwise focus
    // stays at its default.
    if (!lastUser.isEmpty())
        m_password->setFocus();
}

void LoginDialog::login()
{
    const QString caption = QStringLiteral("信息提示！");
    // Unlike the identity check, the password goes to the store untrimmed, so leading or trailing
    // blanks count.
    const UserStore::LoginResult result = m_users.login(m_name->currentText(), m_password->text());
    switch (result.outcome) {
    // Unknown user and disabled user leave the typed password in place; only a wrong password
    // clears it.
    case UserStore::LoginOutcome::UnknownUser:
        m_messages.inform(this, caption, QStringLiteral("查无此用户！"));
        return;
    case UserStore::LoginOutcome::Disabled:
        m_messages.inform(this, caption, QStringLiteral("用户已被禁用！"));
        return;
    case UserStore::LoginOutcome::WrongPassword:
        m_messages.inform(this, caption, QStringLiteral("密码不正确！"));
        m_password->clear();
        m_password->setFocus();
        return;
    case UserStore::LoginOutcome::LoggedIn:
        break;
    }
    // The session is filled only after a successful login, so a rejected or failed dialog never
    // leaves partial user data in it.
    m_session.userName = result.user.userName;
    m_session.userCategory = result.user.userCategory;
    m_session.userRole = result.user.userRole;
    m_session.permissions = result.permissions;
    m_session.setVerifier(result.verifier);
    // The typed password is not kept anywhere once the login is done.
    m_password->clear();
    accept();
}
