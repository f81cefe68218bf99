#pragma once

#include <QDialog>

class MessageService;
class QComboBox;
class QLineEdit;
class Session;
class UserStore;

// The login window. Accepted after a successful login, with the session filled in.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    LoginDialog(UserStore &users, Session &session, MessageService &messages, const QString &title,
                const QString &lastUser, const QString &bannerFile, QWidget *parent = nullptr);

    // "登陆(&L)".
    void login();

private:
    UserStore &m_users;
    Session &m_session;
    MessageService &m_messages;
    QComboBox *m_name;
    QLineEdit *m_password;
};
