#include "SmtpPeer.h"

#include "core/admin/MailAccountCheck.h"
#include "core/admin/RemovableVolumes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the lines in the order the callback received them; sent, when given, receives the result
// of run.
QStringList runCheck(const QString &host, const QString &port, const QString &user, const QString &password,
                     bool *sent = nullptr)
{
    QStringList log;
    const bool ok = MailAccountCheck::run(host, port, user, password, [&](const QString &line) { log << line; });
    if (sent)
        *sent = ok;
    return log;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    // Parent folders are made first because the faked device tree nests files several levels deep;
    // a failed open makes QVERIFY record a failure and return from writeFile.
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestMailAndVolumes : public QObject
{
    Q_OBJECT

private slots:
    void testMailReachesTheSenderItself()
    {
        // This peer requires a login with this address and password, so a successful send shows
        // that the check logged in with them.
        SmtpPeer peer(SmtpPeer::Login::Required, QStringLiteral("office@kg.example"), QStringLiteral("pw 1"));
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        bool sent = false;
        const QStringList log = runCheck(QStringLiteral("127.0.0.1"), QString::number(peer.port()),
                                         QStringLiteral("office@kg.example"), QStringLiteral("pw 1"), &sent);
        QVERIFY(sent);
        QCOMPARE(log, (QStringList{QStringLiteral("开始测试邮箱帐户..."), QStringLiteral("成功连接服务器。"),
                                   QStringLiteral("邮件发送成功,邮箱帐户可用。")}));
        // Exactly one mail arrives, sent from the account to itself.
        QCOMPARE(peer.messages().size(), 1);
        const QJsonObject mail = peer.messages().constFirst();
        QCOMPARE(mail[u"mail_from"].toString(), QStringLiteral("office@kg.example"));
        QCOMPARE(mail[u"rcpt_tos"].toArray().toVariantList(), QVariantList{QStringLiteral("office@kg.example")});
        QCOMPARE(mail[u"subject"].toString(), QStringLiteral("Tevanu幼教收费管理软件测试邮箱发送功能，请未回复。"));
    }

    void failuresAreToldApartAndThePasswordStaysOut()
    {
        SmtpPeer peer(SmtpPeer::Login::Refused);
        QVERIFY2(peer.error().isEmpty(), qPrintable(peer.error()));
        const QStringList refused = runCheck(QStringLiteral("127.0.0.1"), QString::number(peer.port()),
                                             QStringLiteral("office@kg.example"), QStringLiteral("hunter2-secret"));
        // The last line reports the refused login, and no line of the log contains the password.
        QCOMPARE(refused.constLast(), QStringLiteral("登录服务器失败，帐户与密码不匹配。"));
        QVERIFY(!refused.join(u'\n').contains(QStringLiteral("hunter2-secret")));

        // A port that is not a number gives only the opening line and the failure line, with no
        // line saying the server was reached.
        QCOMPARE(runCheck(QStringLiteral("127.0.0.1"), QStringLiteral("smtp"), QStringLiteral("a@b.c"), {}),
                 (QStringList{QStringLiteral("开始测试邮箱帐户..."), QStringLiteral("测试失败！")}));
        // Nobody listens on port 1.
        QCOMPARE(runCheck(QStringLiteral("127.0.0.1"), QStringLiteral("1"), QStringLiteral("a@b.c"), {}).constLast(),
                 QStringLiteral("测试失败！"));
    }

    void removableVolumesFromAFakedSystem()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        // There are four mount lines: the root disk, proc, a partition of a removable stick, and a
        // whole removable stick whose mount point has an escaped space.
        writeFile(root + QStringLiteral("/mounts"), "/dev/sda2 / ext4 rw 0 0\n"
                                                    "proc /proc proc rw 0 0\n"
                                                    "/dev/sdb1 /media/clerk/BACKUP vfat rw 0 0\n"
                                                    "/dev/sdc /run/media/clerk/My\\040Stick exfat rw 0 0\n");
        // sda is a fixed disk, sdb a stick with a partition, sdc a stick without partitions.
        writeFile(root + QStringLiteral("/devices/sda/removable"), "0\n");
        QDir().mkpath(root + QStringLiteral("/devices/sda/sda2"));
        writeFile(root + QStringLiteral("/devices/sdb/removable"), "1\n");
        QDir().mkpath(root + QStringLiteral("/devices/sdb/sdb1"));
        writeFile(root + QStringLiteral("/devices/sdc/removable"), "1\n");
        QDir().mkpath(root + QStringLiteral("/block"));
        // block holds a link named after each mounted device that points at its folder under
        // devices; for sdb1 the removable flag sits in the parent sdb folder.
        for (const char *link : {"sda/sda2", "sdb/sdb1", "sdc"}) {
            const QString target = root + QStringLiteral("/devices/") + QLatin1String(link);
            QVERIFY(QFile::link(target, root + QStringLiteral("/block/") + QFileInfo(target).fileName()));
        }
        QDir().mkpath(root + QStringLiteral("/by-label"));
        // The targets keep the relative text of real by-label links and point outside root from
        // here, so the labels can only be matched by the target's file name.
        QVERIFY(QFile::link(QStringLiteral("../../sdb1"), root + QStringLiteral("/by-label/BACKUP")));
        QVERIFY(QFile::link(QStringLiteral("../../sda2"), root + QStringLiteral("/by-label/system")));

        const QList<RemovableVolume> volumes = removableVolumes(
            {root + QStringLiteral("/mounts"), root + QStringLiteral("/block"), root + QStringLiteral("/by-label")});
        QStringList shown;
        for (const RemovableVolume &volume : volumes)
            shown << volume.display();
        // sda2 is left out as a fixed disk and proc as no device. sdb1 shows its label in
        // parentheses, and the \040 in sdc's mount point reads as a space; sdc has no label link,
        // so no label is shown.
        QCOMPARE(shown, (QStringList{QStringLiteral("/media/clerk/BACKUP(BACKUP)"),
                                     QStringLiteral("/run/media/clerk/My Stick")}));
    }
};

QTEST_GUILESS_MAIN(TestMailAndVolumes)
#include "tst_mailandvolumes.moc"
