/*
 * Builds a modal password re-check with a heading, an explanation, a masked password field and OK
 * and Cancel buttons. OK runs check, which hands the trimmed text to the session's verify. On
 * success the dialog is accepted; on failure the user is informed and can retry, and Cancel
 * rejects.
 */
#include "ui/shell/IdentityCheckDialog.h"

#include "core/shell/Session.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ScaledFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

IdentityCheckDialog::IdentityCheckDialog(Session &session, MessageService &messages, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_session(session)
    , m_messages(messages)
    , m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("IdentityCheckDialog"));
    setWindowTitle(QStringLiteral("身份验证"));
    auto *heading = new QLabel(QStringLiteral("操作员身份验证"), this);
    heading->setFont(scaledFont(heading, 1.4, true));
    auto *explanation = new QLabel(QStringLiteral("相关操作必须通过授权才能继续"), this);
    auto *prompt = new QLabel(QStringLiteral("请输入用户密码"), this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *okButton = new QPushButton(QStringLiteral("确定(&O)"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Enter in the password field triggers the check.
    okButton->setDefault(true);
    auto *cancelButton = new QPushButton(QStringLiteral("取消(&N)"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(explanation);
    layout->addSpacing(8);
    layout->addWidget(prompt);
    layout->addWidget(m_password);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(okButton, &QPushButton::clicked, this, &IdentityCheckDialog::check);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void IdentityCheckDialog::check()
{
    // Blanks typed around the password are forgiven: the trimmed text is what is compared.
    if (!m_session.verify(m_password->text().trimmed())) {
        m_messages.inform(this, QStringLiteral("信息提示"), QStringLiteral("身份验证失败！"));
        // After a failure the field is emptied and refocused, so the next attempt starts blank.
        m_password->clear();
        m_password->setFocus();
        return;
    }
    // The field is cleared on success as well, so the password does not stay in the widget after
    // it is accepted.
    m_password->clear();
    accept();
}
