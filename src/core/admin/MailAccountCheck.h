#pragma once

#include <QString>

#include <functional>

// "测试邮箱": sends one test mail from the account to itself with the values as typed, reporting each step as a
// line for the log. Blocking; the settings window runs it on a worker thread. The password never reaches the log.
namespace MailAccountCheck {

inline constexpr int TimeoutSeconds = 20;

// Returns true when the mail was sent. `log` receives each line (called on the calling thread).
// `certificateAuthorities`: a PEM file to trust instead of the system's (tests).
bool run(const QString &host, const QString &portText, const QString &user, const QString &password,
         const std::function<void(const QString &)> &log, const QString &certificateAuthorities = {});

} // namespace MailAccountCheck
