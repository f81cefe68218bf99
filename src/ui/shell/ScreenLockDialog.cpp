/*
 * A lock window that only the current user's password can end. Unlocking empties the box, emits
 * unlocked() and accepts. The window's own exits are closed off: Escape goes to an empty reject(),
 * and "关闭" only emits exitRequested(), leaving the decision to whoever listens.
 */
#include "ui/shell/ScreenLockDialog.h"

#include "core/shell/Session.h"
#include "ui/platform/MessageService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ScreenLockDialog::ScreenLockDialog(Session &session, MessageService &messages, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_session(session)
    , m_messages(messages)
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("ScreenLockDialog"));
    setWindowTitle(QStringLiteral("Tevanu幼儿收费管理软件 界面解锁"));
    auto *label = new QLabel(QStringLiteral("请你输入当前用户登录密码解锁"), this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *unlockButton = new QPushButton(QStringLiteral("解锁"), this);
    unlockButton->setObjectName(QStringLiteral("unlockButton"));
    // As the default button, pressing Enter in the password box unlocks.
    unlockButton->setDefault(true);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(unlockButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 20);
    layout->setSpacing(14);
    layout->addWidget(label);
    layout->addWidget(m_password);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(unlockButton, &QPushButton::clicked, this, &ScreenLockDialog::unlock);
    connect(closeButton, &QPushButton::clicked, this, &ScreenLockDialog::exitRequested);
}

void ScreenLockDialog::unlock()
{
    // Compared exactly as typed (no trimming), unlike the identity re-check.
    if (!m_session.verify(m_password->text())) {
        m_messages.inform(this, QStringLiteral("信息提示"), QStringLiteral("密码验证错误，界面解锁失败。"));
        return;
    }
    // Cleared before accepting, so the password is not still there when the lock is shown again.
    m_password->clear();
    emit unlocked();
    accept();
}

void ScreenLockDialog::reject() {}
