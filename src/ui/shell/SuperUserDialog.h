#pragma once

#include <QDialog>

class Clock;
class MessageService;
class QLineEdit;
class UserStore;

// First start on a database without a super user: the account is created here (name and the
// password typed twice), so the program never ships with a built-in password.
class SuperUserDialog : public QDialog
{
    Q_OBJECT

public:
    SuperUserDialog(UserStore &users, MessageService &messages, const Clock &clock, QWidget *parent = nullptr);

    // "创建".
    void create();

private:
    UserStore &m_users;
    MessageService &m_messages;
    const Clock &m_clock;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_repeat;
};
