#include "core/TestHome.h"

#include "core/shell/ServerEndpoint.h"
#include "core/shell/Settings.h"

#include <QFile>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void missingFileGivesEveryDefault()
    {
        TestHome t;
        QFile::remove(t.home().configFile());
        const Settings settings(t.home());
        QCOMPARE(settings.dwmc(), QStringLiteral("未注册单位"));
        QCOMPARE(settings.dwdz(), QString());
        QCOMPARE(settings.yylb(), QStringLiteral("女"));
        QCOMPARE(settings.kqlb(), true);
        QCOMPARE(settings.emailzf(), QString());
        QCOMPARE(settings.print_zs(), 1);
        QCOMPARE(settings.print_zs(SettingsDefaults::print_zsSettingsWindow), 10);
        QCOMPARE(settings.print_fx(), true);
        QCOMPARE(settings.email_port(), 25);
        QCOMPARE(settings.skin_name(), QStringLiteral("AlterMetro (internal)"));
        QCOMPARE(settings.bakdb_bakpath(), t.home().defaultBackupFolder());
        const FeeSettings fee = settings.feeSettings();
        QCOMPARE(fee.qqts(3), 21);
        QCOMPARE(settings.qqts(3, SettingsDefaults::qqtsSettingsWindow), 24);
        QCOMPARE(fee.byfType, 1);
        QCOMPARE(fee.byfValues1, 0);
        QCOMPARE(settings.modeText(), QStringLiteral("收费模式【正常收费】  考勤模式【全勤】"));
    }

    void loadcsAndModeTextFollowTheFile()
    {
        TestHome t;
        Settings settings(t.home());
        IniFile &ini = settings.ini();
        ini.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("阳光幼儿园"));
        ini.writeString(QStringLiteral("by"), QStringLiteral("values"), QStringLiteral("男"));
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false);
        ini.writeBool(QStringLiteral("sfms"), QStringLiteral("values"), false);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 22);
        ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values2"), 15);
        QCOMPARE(settings.modeText(), QStringLiteral("收费模式【开学收费】  考勤模式【缺勤】"));
        QVERIFY(settings.loadcs());
        QCOMPARE(settings.dwmc(), QStringLiteral("阳光幼儿园"));
        QCOMPARE(settings.yylb(), QStringLiteral("男"));
        QCOMPARE(settings.kqlb(), false);
        const FeeSettings fee = settings.feeSettings();
        QCOMPARE(fee.sfms, false);
        QCOMPARE(fee.qqts(3), 22);
        QCOMPARE(fee.qqts(2), 21);
        QCOMPARE(fee.byfValues2, 15);
    }

    void emailAccountIsStoredEnciphered()
    {
        TestHome t;
        {
            Settings settings(t.home());
            settings.setEmailAccount(QStringLiteral(" office@example.cn "), QStringLiteral("s3cret密码"));
            QVERIFY(settings.save());
        }
        QFile file(t.home().configFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains("office"));
        QVERIFY(!text.contains("s3cret"));

        const Settings again(t.home());
        QCOMPARE(again.emailzf(), QStringLiteral("office@example.cn"));
        QCOMPARE(again.emailzfpaw(), QStringLiteral("s3cret密码"));
    }

    void undecipherableEmailValueIsReported()
    {
        TestHome t;
        Settings settings(t.home());
        settings.setEmailAccount(QStringLiteral("office@example.cn"), QString());
        QVERIFY(settings.loadcs());
        QCOMPARE(settings.emailzfpaw(), QString()); // empty stays empty
        settings.ini().writeString(QStringLiteral("email"), QStringLiteral("userpaw"), QStringLiteral("4G"));
        QVERIFY(!settings.loadcs());
        QVERIFY(!settings.cipherError().isEmpty());
        QCOMPARE(settings.emailzfpaw(), QString());
        QCOMPARE(settings.emailzf(), QStringLiteral("office@example.cn"));
    }

    void storedCopyBringsTheSettingsBack()
    {
        TestHome t;
        {
            Settings settings(t.home());
            QVERIFY(!settings.readconfig(t.db())); // nothing stored yet: the file is left alone
            settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                       QStringLiteral("阳光幼儿园"));
            settings.ini().writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), false);
            settings.backconfig(t.db());
            settings.ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_zs"), 4);
            settings.backconfig(t.db()); // replaces the copy
        }
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM backconfig")).toInt(), 1);
        QVERIFY(QFile::remove(t.home().configFile()));

        Settings restarted(t.home());
        QCOMPARE(restarted.dwmc(), QStringLiteral("未注册单位"));
        QVERIFY(restarted.readconfig(t.db()));
        QVERIFY(restarted.loadcs());
        QCOMPARE(restarted.dwmc(), QStringLiteral("阳光幼儿园"));
        QCOMPARE(restarted.print_fx(), false);
        QCOMPARE(restarted.print_zs(), 4);
        QVERIFY(QFile::exists(t.home().configFile()));
    }

    void upgradeEndpointIsStoredEnciphered()
    {
        TestHome t;
        const Settings settings(t.home());
        const QString key = settings.serverCipherKey();
        QVERIFY(!ServerEndpoint::loadserverini(t.home(), key)); // no file: no endpoint

        ServerEndpoint written{QStringLiteral("upgrade.example.cn"), 6001, 6002, QStringLiteral("node-7")};
        QVERIFY(written.save(t.home(), key));
        QFile file(ServerEndpoint::fileName(t.home()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("upgrade"));
        const auto read = ServerEndpoint::loadserverini(t.home(), key);
        QVERIFY(read);
        QCOMPARE(read->server_name, written.server_name);
        QCOMPARE(read->MsgPort, 6001);
        QCOMPARE(read->TaskPort, 6002);
        QCOMPARE(read->nodeid, written.nodeid);

        // Absent keys take the defaults; a value that cannot be deciphered is an error.
        IniFile ini(ServerEndpoint::fileName(t.home()));
        QVERIFY(ini.load());
        ini.removeKey(QStringLiteral("server"), QStringLiteral("MsgPort"));
        ini.removeKey(QStringLiteral("server"), QStringLiteral("TaskPort"));
        QVERIFY(ini.save());
        QCOMPARE(ServerEndpoint::loadserverini(t.home(), key)->MsgPort, ServerEndpoint::DefaultMsgPort);
        QCOMPARE(ServerEndpoint::loadserverini(t.home(), key)->TaskPort, ServerEndpoint::DefaultTaskPort);
        ini.writeString(QStringLiteral("server"), QStringLiteral("nodeid"), QStringLiteral("XYZ"));
        QVERIFY(ini.save());
        QString error;
        QVERIFY(!ServerEndpoint::loadserverini(t.home(), key, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
