/*
 * Tests the helpers that turn a child's receipt lines into a payment bill by mail: the body text
 * with its monthly total, the subject, the SMTP server and sender read from Settings, and the
 * recipient list split from a comma-separated address field. PaymentMail::send ties these
 * together. It reports NoAddress without using the Mailer when the child is not found or no
 * address remains; otherwise it hands one message to the Mailer and turns the result into an
 * Outcome of kind, caption and text. The end-to-end cases run a local SmtpPeer so the message can
 * be read back as the server received it.
 */
#include "SmtpPeer.h"

#include "TestHome.h"

#include "core/fees/PaymentMail.h"
#include "core/shell/Settings.h"

#include <QTest>

namespace {

// Whole yuan only; the fractions case uses Money::fromUnits instead, where 125000 units print as
// 12.5元, so 10000 units make one yuan.
Money yuan(qint64 amount)
{
    return Money::fromYuan(amount);
}

// Shared by the body, no-address and SMTP cases. The refund line keeps its minus sign in the body,
// and the three lines sum to 264 − 36 + 800 = 1028元.
const QList<PaymentMail::Line> receiptLines{{QStringLiteral("伙食费"), yuan(264)},
                                            {QStringLiteral("伙食退费"), yuan(-36)},
                                            {QStringLiteral("保育费"), yuan(800)}};

// Points a Mailer at the loopback SmtpPeer on the port it reports; the 20-second timeout bounds
// how long a failing exchange can hold up a test.
MailServer localServer(int port, const QString &password)
{
    MailServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = port;
    server.user = QStringLiteral("office@kg.example");
    server.password = password;
    server.timeoutSeconds = 20;
    return server;
}

// Counts what would be sent, for the paths that must not reach a server.
class CountingMailer : public Mailer
{
public:
    // A default MailServer is enough because send is overridden and no connection is ever opened.
    CountingMailer()
        : Mailer(MailServer{})
    {}
    QString send(const MailMessage &) override
    {
        // Each call only counts and returns an empty string, so the no-address cases can assert
        // that send was never reached.
        ++sent;
        return {};
    }
    int sent = 0;
};

} // namespace

// Each slot builds its own data. The SMTP slots start their own SmtpPeer and stop early through
// QVERIFY2, printing the peer's error, if it could not start.
class TestPaymentMail : public QObject
{
    Q_OBJECT

private slots:
    void bodyLines()
    {
        const QDate today(2024, 5, 9);
        // Expected layout: one "name amount元" line per item in input order, the total line, a
        // blank line, the kindergarten name, another blank line, then the date with a two-digit
        // month and day.
        QCOMPARE(PaymentMail::bodyLines(receiptLines, QStringLiteral("阳光幼儿园"), today),
                 QStringList({QStringLiteral("伙食费 264元"), QStringLiteral("伙食退费 -36元"),
                              QStringLiteral("保育费 800元"), QStringLiteral("本月合计：1028元"), QString(),
                              QStringLiteral("阳光幼儿园"), QString(), QStringLiteral("2024年05月09日")}));
        const QList<PaymentMail::Line> fractions{{QStringLiteral("其它"), Money::fromUnits(125000)},
                                                 {QStringLiteral("伙食费"), Money::fromUnits(2500)}};
        // Fractional yuan print without trailing zeros: 125000 units give 12.5, 2500 give 0.25,
        // and the total is 12.75. Only the first three lines are compared.
        QCOMPARE(PaymentMail::bodyLines(fractions, QStringLiteral("K"), today).mid(0, 3),
                 QStringList({QStringLiteral("其它 12.5元"), QStringLiteral("伙食费 0.25元"),
                              QStringLiteral("本月合计：12.75元")}));
        // No receipt lines give no body at all: no zero total and no signature.
        QVERIFY(PaymentMail::bodyLines({}, QStringLiteral("阳光幼儿园"), today).isEmpty());
    }

    void subjectTakesTheCurrentMonth()
    {
        QCOMPARE(PaymentMail::subject(QStringLiteral("王小明"), QDate(2024, 3, 31)),
                 QStringLiteral("王小明小朋友2024年03月缴费帐单"));
        // The name is trimmed before use, and the month is always two digits (03 above, 12 here).
        QCOMPARE(PaymentMail::subject(QStringLiteral(" 李四"), QDate(2024, 12, 1)),
                 QStringLiteral("李四小朋友2024年12月缴费帐单"));
    }

    void serverFromTheSettings_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expected");
        // With no port key the default is 25, and a value that does not parse as a number ("x25")
        // falls back to 25 as well.
        QTest::newRow("absent") << QString() << 25;
        QTest::newRow("submission") << QStringLiteral("587") << 587;
        QTest::newRow("implicit TLS") << QStringLiteral("465") << 465;
        QTest::newRow("not a number") << QStringLiteral("x25") << 25;
    }

    void serverFromTheSettings()
    {
        QFETCH(QString, port);
        QFETCH(int, expected);
        TestHome home(false);
        Settings settings(home.home());
        // The host is stored under the key pop with a leading space, which mailServer must trim to
        // give smtp.kg.example.
        settings.ini().writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral(" smtp.kg.example"));
        if (!port.isNull())
            settings.ini().writeString(QStringLiteral("email"), QStringLiteral("port"), port);
        settings.setEmailAccount(QStringLiteral("office@kg.example"), QStringLiteral("pw 1"));
        // The values written through ini() and setEmailAccount are read only once loadSettings has
        // run, so it must succeed before mailServer and sender are called.
        QVERIFY(settings.loadSettings());
        const MailServer server = PaymentMail::mailServer(settings);
        QCOMPARE(server.host, QStringLiteral("smtp.kg.example"));
        QCOMPARE(server.port, expected);
        QCOMPARE(server.user, QStringLiteral("office@kg.example"));
        QCOMPARE(server.password, QStringLiteral("pw 1"));
        // The sender is the account user set by setEmailAccount.
        QCOMPARE(PaymentMail::sender(settings), QStringLiteral("office@kg.example"));
    }

    void recipients()
    {
        // Split at commas, each part trimmed, empty parts dropped, order kept.
        QCOMPARE(PaymentMail::recipients(QStringLiteral(" a@x.example , b@y.example,, ")),
                 QStringList({QStringLiteral("a@x.example"), QStringLiteral("b@y.example")}));
        QVERIFY(PaymentMail::recipients(QStringLiteral("  ")).isEmpty());
    }

    void noAddressCancelsTheMail_data()
    {
        QTest::addColumn<bool>("childFound");
        QTest::addColumn<QString>("email");
        QTest::newRow("empty") << true << QString();
        QTest::newRow("blank") << true << QStringLiteral("  ");
        QTest::newRow("only commas") << true << QStringLiteral(" , ");
        // A child that is not found cancels the mail even when the address itself is valid.
        QTest::newRow("no such child") << false << QStringLiteral("a@x.example");
    }

    void noAddressCancelsTheMail()
    {
        QFETCH(bool, childFound);
        QFETCH(QString, email);
        CountingMailer mailer;
        const PaymentMail::Outcome outcome =
            PaymentMail::send(mailer, childFound, QStringLiteral("office@kg.example"), QStringLiteral("王小明"), email,
                              receiptLines, QStringLiteral("阳光幼儿园"), QDate(2024, 5, 9));
        QCOMPARE(outcome.kind, PaymentMail::Outcome::Kind::NoAddress);
        QCOMPARE(outcome.caption, QStringLiteral("信息提示"));
        QCOMPARE(outcome.text, QStringLiteral("幼儿家长的电子邮件地址未登记，电邮收费帐单已取消。"));
        // NoAddress is decided before the Mailer is used, so nothing is counted.
        QCOMPARE(mailer.sent, 0);
    }

    // The bill as the parents' mail server receives it.
    void parentsReceiveTheBill()
    {
        SmtpPeer peer(SmtpPeer::Login::Required, QStringLiteral("office@kg.example"), QStringLiteral("pw 1"));
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        Mailer mailer(localServer(peer.port(), QStringLiteral("pw 1")));
        const QString email = QStringLiteral(" mum@home.example,dad@work.example ");
        const PaymentMail::Outcome outcome =
            PaymentMail::send(mailer, true, QStringLiteral(" office@kg.example "), QStringLiteral("王小明"), email,
                              receiptLines, QStringLiteral("阳光幼儿园"), QDate(2024, 5, 9));
        QCOMPARE(outcome.kind, PaymentMail::Outcome::Kind::Sent);
        QCOMPARE(outcome.caption, QStringLiteral("发送完毕"));
        QCOMPARE(outcome.text, QStringLiteral("邮件已发送至：mum@home.example,dad@work.example"));

        QCOMPARE(peer.messages().size(), 1);
        const QJsonObject mail = peer.messages().first();
        QCOMPARE(mail[u"mail_from"].toString(), QStringLiteral("office@kg.example"));
        QCOMPARE(mail[u"rcpt_tos"].toVariant().toStringList(),
                 QStringList({QStringLiteral("mum@home.example"), QStringLiteral("dad@work.example")}));
        QCOMPARE(mail[u"subject"].toString(), QStringLiteral("王小明小朋友2024年05月缴费帐单"));
        // The body travels with its lines joined by CRLF, so splitting on CRLF gives back exactly
        // what bodyLines returned.
        QCOMPARE(mail[u"body"].toString().split(QStringLiteral("\r\n")),
                 QStringList({QStringLiteral("伙食费 264元"), QStringLiteral("伙食退费 -36元"),
                              QStringLiteral("保育费 800元"), QStringLiteral("本月合计：1028元"), QString(),
                              QStringLiteral("阳光幼儿园"), QString(), QStringLiteral("2024年05月09日")}));
    }

    void refusedLoginIsReported()
    {
        // This peer refuses every login, so the send must fail before any message is accepted.
        SmtpPeer peer(SmtpPeer::Login::Refused);
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        Mailer mailer(localServer(peer.port(), QStringLiteral("hunter2-secret")));
        const PaymentMail::Outcome outcome = PaymentMail::send(
            mailer, true, QStringLiteral("office@kg.example"), QStringLiteral("王小明"),
            QStringLiteral("mum@home.example"), receiptLines, QStringLiteral("阳光幼儿园"), QDate(2024, 5, 9));
        QCOMPARE(outcome.kind, PaymentMail::Outcome::Kind::Failed);
        // The failure text starts with a fixed explanation and appends the server's details after
        // a newline and "详细信息：".
        QVERIFY2(outcome.text.startsWith(QStringLiteral("发信邮件服务器拒绝登录")), qPrintable(outcome.text));
        QVERIFY(outcome.text.contains(QStringLiteral("\n详细信息：")));
        // The password given to localServer must not be copied into the report.
        QVERIFY(!outcome.text.contains(QStringLiteral("hunter2-secret")));
        QVERIFY(peer.messages().isEmpty());
    }
};

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestPaymentMail)
#include "tst_paymentmail.moc"
