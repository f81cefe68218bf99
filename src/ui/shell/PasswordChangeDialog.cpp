/*
 * A dialog in which the logged-in user changes their own password: three masked boxes, "修改" wired
 * to change() and "取消" to reject(). change() checks in a fixed order: the old password against the
 * session, then that both new entries match, then the password rules. Only after all three pass
 * does it write through the user store. On success it hands the returned verifier to the session
 * and empties the boxes. Each failure shows a message and returns, leaving the dialog open with
 * the typed text in place.
 */
#include "ui/shell/PasswordChangeDialog.h"

#include "core/security/PasswordHash.h"
#include "core/shell/Session.h"
#include "core/shell/UserStore.h"
#include "ui/platform/MessageService.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every box masks its input; the object name lets each box be found by name among the dialog's
// children.
QLineEdit *passwordBox(const char *name, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setEchoMode(QLineEdit::Password);
    return box;
}

} // namespace

PasswordChangeDialog::PasswordChangeDialog(UserStore &users, Session &session, MessageService &messages,
                                           QWidget *parent)
    : QDialog(parent)
    , m_users(users)
    , m_session(session)
    , m_messages(messages)
    , m_old(passwordBox("oldPassword", this))
    , m_new(passwordBox("newPassword", this))
    , m_repeat(passwordBox("repeatPassword", this))
{
    setObjectName(QStringLiteral("PasswordChangeDialog"));
    setWindowTitle(QStringLiteral("用户密码修改"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("旧密码："), m_old);
    form->addRow(QStringLiteral("新密码："), m_new);
    form->addRow(QStringLiteral("再次输入密码："), m_repeat);

    auto *changeButton = new QPushButton(QStringLiteral("修改"), this);
    changeButton->setObjectName(QStringLiteral("changeButton"));
    auto *cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(changeButton, QDialogButtonBox::ActionRole);
    buttons->addButton(cancelButton, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 18);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    connect(changeButton, &QPushButton::clicked, this, &PasswordChangeDialog::change);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordChangeDialog::change()
{
    const QString caption = QStringLiteral("信息提示");
    if (!m_session.verify(m_old->text())) {
        m_messages.inform(this, caption, QStringLiteral("旧密码验证错误。"));
        return;
    }
    if (m_new->text() != m_repeat->text()) {
        m_messages.inform(this, caption, QStringLiteral("两次输入的新密码不一致。"));
        return;
    }
    // PasswordHash::problem gives empty text for an acceptable password; any other text is shown
    // to the user unchanged.
    if (const QString problem = PasswordHash::problem(m_new->text()); !problem.isEmpty()) {
        m_messages.inform(this, caption, problem);
        return;
    }
    // An empty optional means the store did not take the new password, so the session and the
    // boxes are left as they were.
    const std::optional<QString> verifier = m_users.changePassword(m_session.userName, m_new->text());
    if (!verifier) {
        m_messages.notice(this, QStringLiteral("密码修改失败！"));
        return;
    }
    // Keeps the session's verifier in step with the stored one, so later checks through the
    // session use the new password.
    m_session.setVerifier(*verifier);
    m_old->clear();
    m_new->clear();
    m_repeat->clear();
    m_messages.notice(this, QStringLiteral("密码修改成功！"));
}
