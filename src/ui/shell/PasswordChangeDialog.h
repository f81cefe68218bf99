#pragma once

#include <QDialog>

class MessageService;
class QLineEdit;
class Session;
class UserStore;

// Change of one's own password ("用户密码修改").
class PasswordChangeDialog : public QDialog
{
    Q_OBJECT

public:
    PasswordChangeDialog(UserStore &users, Session &session, MessageService &messages, QWidget *parent = nullptr);

    // "修改"; the window stays open either way.
    void change();

private:
    UserStore &m_users;
    Session &m_session;
    MessageService &m_messages;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_repeat;
};
