#pragma once

#include <QDialog>

class MessageService;
class QLineEdit;
class Session;

// Identity re-check before sensitive actions: accepted (OK) only with the user's password.
class IdentityCheckDialog : public QDialog
{
    Q_OBJECT

public:
    IdentityCheckDialog(Session &session, MessageService &messages, QWidget *parent = nullptr);

    // "确定(&O)".
    void check();

private:
    Session &m_session;
    MessageService &m_messages;
    QLineEdit *m_password;
};
