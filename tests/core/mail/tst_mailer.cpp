/*
 * Drives Mailer against SmtpPeer, a real local SMTP server whose received messages come back as
 * JSON objects, and against unreachable or invalid settings. Successful sends are checked for
 * envelope and header addresses, an encoded UTF-8 subject and body, login, and STARTTLS with a
 * certificate authority supplied or not. Mailer::compose is called directly with a fixed time to
 * check the Date header. Failing sends must return non-empty error text, which Mailer::userMessage
 * turns into a Chinese hint followed by a detail line holding that error text.
 */
#include "SmtpPeer.h"

#include "core/mail/Mailer.h"

#include <QTcpServer>
#include <QTest>

namespace {

// Turns CRLF into LF so the received body can be compared with the LF-only text that was sent.
QString unixLines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Points at the loopback address with a 20-second timeout; an empty user means no login is
// configured.
MailServer localServer(int port, const QString &user = {}, const QString &password = {})
{
    MailServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = port;
    server.user = user;
    server.password = password;
    server.timeoutSeconds = 20;
    return server;
}

} // namespace

// The mailer against a real SMTP server; what arrived is read back through Python's own mail parser.
class TestMailer : public QObject
{
    Q_OBJECT

private slots:
    void deliversUtf8SubjectAndBody()
    {
        SmtpPeer peer;
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        Mailer mailer(localServer(peer.port()));
        // Long enough to need several encoded words; an astral character must not be split.
        const QString subject = QStringLiteral("欧阳娜娜小朋友2024年05月缴费帐单（含伙食费、保育费与其它费用）𠀋");
        // The body has a line starting with a dot and an empty line, and both must arrive
        // unchanged.
        const QString body = QStringLiteral("伙食费 264元\n.leading dot\n\n阳光幼儿园\n2024年05月10日");
        const QString error =
            mailer.send(MailMessage{QStringLiteral("office@kg.example"),
                                    {QStringLiteral("mum@home.example"), QStringLiteral("dad@work.example")},
                                    subject,
                                    body});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QList<QJsonObject> received = peer.messages();
        QCOMPARE(received.size(), 1);
        const QJsonObject mail = received.first();
        // The envelope sender and recipients are checked separately from the From and To headers;
        // To lists both recipients joined with ", ".
        QCOMPARE(mail[u"mail_from"].toString(), QStringLiteral("office@kg.example"));
        QCOMPARE(mail[u"rcpt_tos"].toVariant().toStringList(),
                 QStringList({QStringLiteral("mum@home.example"), QStringLiteral("dad@work.example")}));
        QCOMPARE(mail[u"from"].toString(), QStringLiteral("office@kg.example"));
        QCOMPARE(mail[u"to"].toString(), QStringLiteral("mum@home.example, dad@work.example"));
        QCOMPARE(mail[u"subject"].toString(), subject);
        QCOMPARE(mail[u"charset"].toString(), QStringLiteral("utf-8"));
        QCOMPARE(mail[u"transfer_encoding"].toString(), QStringLiteral("base64"));
        QCOMPARE(unixLines(mail[u"body"].toString()), body);
        // No user was configured, so there is no login, and a plain peer offers no TLS.
        QVERIFY(mail[u"login"].isNull());
        QVERIFY(!mail[u"tls"].toBool());
    }

    void dateHeader_data()
    {
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("China") << 8 * 3600 << QByteArray("Date: Thu, 09 May 2024 07:05:09 +0800\r\n");
        QTest::newRow("UTC") << 0 << QByteArray("Date: Thu, 09 May 2024 07:05:09 +0000\r\n");
        // A west offset of 3 h 30 min is written as -0330: sign, then hours and minutes with two
        // digits each.
        QTest::newRow("west, half hour") << -(3 * 3600 + 1800)
                                         << QByteArray("Date: Thu, 09 May 2024 07:05:09 -0330\r\n");
    }

    void dateHeader()
    {
        QFETCH(int, offsetSeconds);
        QFETCH(QByteArray, header);
        // The time is passed in with a fixed offset, so the composed text is the same on every
        // run.
        const QDateTime now(QDate(2024, 5, 9), QTime(7, 5, 9), Qt::OffsetFromUTC, offsetSeconds);
        const QByteArray mail = Mailer::compose(MailMessage{QStringLiteral("a@b.example"),
                                                            {QStringLiteral("c@d.example")},
                                                            QStringLiteral("s"),
                                                            QStringLiteral("b")},
                                                now);
        // The Date header must be the very first line of the message, ending in CRLF.
        QVERIFY2(mail.startsWith(header), mail.constData());
    }

    void logsIn()
    {
        // The password has a colon, a space and non-ASCII characters, which the login must carry
        // intact.
        SmtpPeer peer(SmtpPeer::Login::Required, QStringLiteral("office@kg.example"), QStringLiteral("pa:ss 密码"));
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        Mailer mailer(localServer(peer.port(), QStringLiteral("office@kg.example"), QStringLiteral("pa:ss 密码")));
        const QString error = mailer.send(MailMessage{QStringLiteral("office@kg.example"),
                                                      {QStringLiteral("mum@home.example")},
                                                      QStringLiteral("hi"),
                                                      QStringLiteral("x")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(peer.messages().size(), 1);
        QCOMPARE(peer.messages().first()[u"login"].toString(), QStringLiteral("office@kg.example"));
    }

    // A server that offers STARTTLS gets the login and the message only inside TLS.
    void upgradesToTlsWhenOffered()
    {
        // The last argument makes the peer offer STARTTLS.
        SmtpPeer peer(SmtpPeer::Login::Required, QStringLiteral("office@kg.example"), QStringLiteral("pw"), true);
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        MailServer server = localServer(peer.port(), QStringLiteral("office@kg.example"), QStringLiteral("pw"));
        const MailMessage message{QStringLiteral("office@kg.example"),
                                  {QStringLiteral("mum@home.example")},
                                  QStringLiteral("hi"),
                                  QStringLiteral("x")};
        // An untrusted certificate is an error, not a fallback to plain text.
        QVERIFY(!Mailer(server).send(message).isEmpty());
        // The refused attempt delivered nothing.
        QVERIFY(peer.messages().isEmpty());

        // With the peer's own certificate file as authority, the TLS handshake can succeed.
        server.certificateAuthorities = peer.certificateFile();
        const QString error = Mailer(server).send(message);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(peer.messages().size(), 1);
        QVERIFY(peer.messages().first()[u"tls"].toBool());
        QCOMPARE(peer.messages().first()[u"login"].toString(), QStringLiteral("office@kg.example"));
    }

    void refusedLoginIsAnErrorWithoutThePassword()
    {
        SmtpPeer peer(SmtpPeer::Login::Refused);
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        const QString password = QStringLiteral("Secret-7788");
        Mailer mailer(localServer(peer.port(), QStringLiteral("office@kg.example"), password));
        const QString error = mailer.send(MailMessage{QStringLiteral("office@kg.example"),
                                                      {QStringLiteral("mum@home.example")},
                                                      QStringLiteral("hi"),
                                                      QStringLiteral("x")});
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(password), qPrintable(error));
        // The error names host and port so the clerk can tell which server failed.
        QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(peer.port())), qPrintable(error));
        QVERIFY(peer.messages().isEmpty());
    }

    void unreachableServerIsAnError()
    {
        // Listening on port 0 and then closing gives a loopback port that nothing listens on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int closedPort = probe.serverPort();
        probe.close();
        Mailer mailer(localServer(closedPort));
        const QString error = mailer.send(MailMessage{QStringLiteral("office@kg.example"),
                                                      {QStringLiteral("mum@home.example")},
                                                      QStringLiteral("hi"),
                                                      QStringLiteral("x")});
        QVERIFY(!error.isEmpty());
        // The clerk is told in Chinese what to check; the technical text follows as a detail line.
        QCOMPARE(Mailer::userMessage(error),
                 QStringLiteral("无法连接发信邮件服务器，请检查网络连接、服务器地址和端口。\n详细信息：") + error);
    }

    // Values that would let a stored address inject headers or commands are refused before connecting.
    void refusesBadInput_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QString>("told"); // the first line the clerk reads
        const QString ok = QStringLiteral("a@b.example");
        QTest::newRow("no host") << QString() << 25 << ok << QStringList{ok}
                                 << QStringLiteral("尚未设置发信邮件服务器，请在“系统设置”中填写。");
        QTest::newRow("host with a path") << QStringLiteral("h/x") << 25 << ok << QStringList{ok}
                                          << QStringLiteral("发信邮件服务器的地址不正确，请在“系统设置”中检查。");
        QTest::newRow("port") << QStringLiteral("127.0.0.1") << 0 << ok << QStringList{ok}
                              << QStringLiteral("发信邮件服务器的端口不正确，请在“系统设置”中检查。");
        QTest::newRow("no recipient") << QStringLiteral("127.0.0.1") << 25 << ok << QStringList{}
                                      << QStringLiteral("没有收件人的邮箱地址。");
        // The CR LF inside the recipient would start a new Bcc header if it were passed through.
        QTest::newRow("header injection")
            << QStringLiteral("127.0.0.1") << 25 << ok << QStringList{QStringLiteral("a@b.example\r\nBcc: x@y")}
            << QStringLiteral("收件人邮箱地址不正确，请检查幼儿档案中的电子邮箱。");
        // A > in the sender would close the angle brackets early in an SMTP address.
        QTest::newRow("sender with a bracket")
            << QStringLiteral("127.0.0.1") << 25 << QStringLiteral("a>@b") << QStringList{ok}
            << QStringLiteral("发件人邮箱地址不正确，请在“系统设置”中检查。");
    }

    void refusesBadInput()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, from);
        QFETCH(QStringList, to);
        QFETCH(QString, told);
        MailServer server;
        server.host = host;
        server.port = port;
        // A short timeout, since every row is refused before any connection is tried.
        server.timeoutSeconds = 5;
        Mailer mailer(server);
        const QString error = mailer.send(MailMessage{from, to, QStringLiteral("s"), QStringLiteral("b")});
        QVERIFY(!error.isEmpty());
        // Each row's first line is the hint for that case, and the raw error follows as the detail
        // line.
        QCOMPARE(Mailer::userMessage(error), told + QStringLiteral("\n详细信息：") + error);
    }
};

QTEST_GUILESS_MAIN(TestMailer)
#include "tst_mailer.moc"
