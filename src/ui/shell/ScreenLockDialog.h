#pragma once

#include <QDialog>

class MessageService;
class QLineEdit;
class Session;

// The screen lock: shown while the main window is hidden; only the user's password unlocks.
class ScreenLockDialog : public QDialog
{
    Q_OBJECT

public:
    ScreenLockDialog(Session &session, MessageService &messages, QWidget *parent = nullptr);

    // "解锁".
    void unlock();

signals:
    void unlocked();
    // "关闭": the main window asks its exit question; on No the lock stays up.
    void exitRequested();

protected:
    void reject() override; // Escape does not get past the lock

private:
    Session &m_session;
    MessageService &m_messages;
    QLineEdit *m_password;
};
