#pragma once

#include "core/mail/Mailer.h"

#include <QString>

#include <memory>

// One SMTP connection for many messages: opened (and logged in) once, each message sent over it, closed
// with QUIT when the session ends. A refused message ends the connection (the mail library closes it after
// any failed transfer); the next message then opens a new one.
// Errors come back as text that never contains the password.
class MailSession
{
public:
    explicit MailSession(MailServer server);
    ~MailSession();
    MailSession(const MailSession &) = delete;
    MailSession &operator=(const MailSession &) = delete;

    // Connects and logs in; empty when the server is ready for messages, otherwise what went wrong.
    QString open();
    // Empty when the server accepted the message, otherwise what went wrong.
    QString send(const MailMessage &message);

private:
    struct Handle;
    QString checkServer() const;
    QString perform(const char *what);

    MailServer m_server;
    std::unique_ptr<Handle> m_handle;
};
