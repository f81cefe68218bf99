// Many messages over one SMTP connection, against a real server (aiosmtpd).
#include "SmtpPeer.h"

#include "core/mail/MailSession.h"

#include <QTest>

// Sends several messages through one MailSession, which logs in once with open and then sends over
// the same connection until a send fails.
class TestMailSession : public QObject
{
    Q_OBJECT

private slots:
    // A refused message ends the connection (the mail library closes it after any failed transfer); the next
    // message opens one new connection and the rest follow over it.
    void oneConnectionUntilAFailure()
    {
        SmtpPeer peer(SmtpPeer::Login::Required, u"office"_qs, u"secret"_qs, false, {u"gone@example.cn"_qs});
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        MailSession session(MailServer{u"127.0.0.1"_qs, peer.port(), u"office"_qs, u"secret"_qs});
        // open returns an empty string on success.
        QCOMPARE(session.open(), QString());
        const QStringList to{u"a@example.cn"_qs, u"gone@example.cn"_qs, u"b@example.cn"_qs, u"c@example.cn"_qs};
        QStringList errors;
        for (const QString &address : to)
            errors << session.send({u"office@example.cn"_qs, {address}, u"6月份欠费通知"_qs, u"正文"_qs});
        QCOMPARE(errors.at(0), QString());
        QVERIFY(!errors.at(1).isEmpty());
        QVERIFY(!errors.at(1).contains(u"secret"_qs));
        QCOMPARE(errors.at(2), QString());
        QCOMPARE(errors.at(3), QString());
        const QList<QJsonObject> received = peer.messages();
        QCOMPARE(received.size(), 3);
        // The first message comes over connection 1. After the failure, b and c share the new
        // connection 2, and each connection logs in as office.
        const QList<int> connections{1, 2, 2};
        for (int i = 0; i < received.size(); ++i) {
            const QJsonObject &message = received.at(i);
            QCOMPARE(message.value(u"connection"_qs).toInt(), connections.at(i));
            QCOMPARE(message.value(u"login"_qs).toString(), QStringLiteral("office"));
            QCOMPARE(message.value(u"subject"_qs).toString(), QStringLiteral("6月份欠费通知"));
        }
    }

    void refusedLoginFailsTheOpening()
    {
        SmtpPeer peer(SmtpPeer::Login::Refused);
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        MailSession session(MailServer{u"127.0.0.1"_qs, peer.port(), u"office"_qs, u"wrong-pw"_qs});
        // A refused login makes open fail, and the error does not echo the wrong password.
        const QString error = session.open();
        QVERIFY(!error.isEmpty());
        QVERIFY(!error.contains(u"wrong-pw"_qs));
    }
};

QTEST_GUILESS_MAIN(TestMailSession)
#include "tst_mailsession.moc"
