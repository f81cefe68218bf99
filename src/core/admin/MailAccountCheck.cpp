/*
 * Checks the typed port and host, then sends one test mail through Mailer and turns its error text
 * into log lines and a true or false verdict.
 */
#include "core/admin/MailAccountCheck.h"

#include "core/mail/Mailer.h"

namespace MailAccountCheck {

bool run(const QString &host, const QString &portText, const QString &user, const QString &password,
         const std::function<void(const QString &)> &log, const QString &certificateAuthorities)
{
    log(QStringLiteral("开始测试邮箱帐户..."));
    bool portOk = false;
    // The port text is trimmed, so "25 " passes; 0, 70000 or a non-number fails with only the bare
    // failure line in the log.
    const int port = portText.trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535 || host.trimmed().isEmpty()) {
        log(QStringLiteral("测试失败！"));
        return false;
    }
    MailServer server;
    server.host = host.trimmed();
    server.port = port;
    server.user = user.trimmed();
    // The password is passed exactly as typed, while host and user are trimmed.
    server.password = password;
    server.timeoutSeconds = TimeoutSeconds;
    server.certificateAuthorities = certificateAuthorities;
    const QString text = QStringLiteral("Tevanu幼教收费管理软件测试邮箱发送功能，请未回复。");
    // send returns an empty string on success; the user is both sender and only recipient, and the
    // same text fills both remaining fields.
    const QString error = Mailer(server).send({server.user, {server.user}, text, text});
    if (error.isEmpty()) {
        log(QStringLiteral("成功连接服务器。"));
        log(QStringLiteral("邮件发送成功,邮箱帐户可用。"));
        return true;
    }
    // The mail client's own report (it never contains the password), then the verdict.
    log(error);
    // Matching is by substring: a login denial is checked first, then connection, lookup and
    // timeout failures; any other error is taken as reaching the server but failing to send.
    if (error.contains(QLatin1String("Login denied"), Qt::CaseInsensitive)) {
        log(QStringLiteral("登录服务器失败，帐户与密码不匹配。"));
    } else if (error.contains(QLatin1String("connect"), Qt::CaseInsensitive) ||
               error.contains(QLatin1String("resolve"), Qt::CaseInsensitive) ||
               error.contains(QLatin1String("Timeout"), Qt::CaseInsensitive) ||
               error.startsWith(QLatin1String("invalid mail server")) ||
               error.startsWith(QLatin1String("no mail server"))) {
        log(QStringLiteral("测试失败！"));
    } else {
        log(QStringLiteral("成功连接服务器。"));
        log(QStringLiteral("邮件发送失败，邮箱帐户不可用，请检查相关参数是否设置正确。"));
    }
    return false;
}

} // namespace MailAccountCheck
