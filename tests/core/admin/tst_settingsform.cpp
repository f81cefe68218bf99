#include "core/TestHome.h"

#include "core/admin/SettingsForm.h"
#include "core/security/StringCipher.h"
#include "core/shell/Settings.h"

#include <QFile>
#include <QTest>

namespace {

QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray storedCopy(Database &db)
{
    return db.scalar(QStringLiteral("SELECT fini FROM backconfig")).toByteArray();
}

} // namespace

class TestSettingsForm : public QObject
{
    Q_OBJECT

private slots:
    void absentKeysShowTheProgramsOwnDefaultsAndSavingChangesNothingEffective()
    {
        TestHome t;
        QFile::remove(t.home().configFile());
        Settings settings(t.home());
        const FeeSettings feeBefore = settings.feeSettings();
        const SettingsForm form = SettingsForm::load(settings);
        QCOMPARE(form.bindDomain, QStringLiteral("未注册单位"));
        QCOMPARE(form.qqts.at(2), QStringLiteral("21"));
        QCOMPARE(form.printZs, QStringLiteral("1"));
        QCOMPARE(form.values1, QStringLiteral("0"));
        QCOMPARE(form.emailPort, QStringLiteral("25"));
        QVERIFY(form.rule1 && !form.rule2 && !form.rule3);

        const SettingsApplyResult result = applySettings(form, settings, t.db());
        QVERIFY2(result.ok(), qPrintable(result.error));
        Settings reread(t.home());
        const FeeSettings fee = reread.feeSettings();
        QCOMPARE(fee.qqtsDays, feeBefore.qqtsDays);
        QCOMPARE(fee.byfType, feeBefore.byfType);
        QCOMPARE(fee.byfValues1, feeBefore.byfValues1);
        QCOMPARE(fee.byfValues2, feeBefore.byfValues2);
        QCOMPARE(fee.byfBl, feeBefore.byfBl);
        QCOMPARE(reread.print_zs(), 1);
        QCOMPARE(reread.print_fx(), true);
        QCOMPARE(reread.print_w(), 0);
        QCOMPARE(reread.dwmc(), QStringLiteral("未注册单位"));
        QCOMPARE(reread.yylb(), QStringLiteral("女"));
        QCOMPARE(reread.email_port(), 25);
        QCOMPARE(reread.modeText(), settings.modeText());
        // The database holds exactly the file.
        QCOMPARE(storedCopy(t.db()), fileBytes(t.home().configFile()));
    }

    void ruleBoxesEncodeTheType_data()
    {
        QTest::addColumn<bool>("rule1");
        QTest::addColumn<bool>("rule2");
        QTest::addColumn<bool>("rule3");
        QTest::addColumn<int>("type"); // -1: refused
        QTest::newRow("1") << true << false << false << 1;
        QTest::newRow("2") << false << true << false << 2;
        QTest::newRow("3") << false << false << true << 3;
        QTest::newRow("1+2") << true << true << false << 4;
        QTest::newRow("2+3") << false << true << true << 5;
        QTest::newRow("none") << false << false << false << 0;
        QTest::newRow("1+3") << true << false << true << -1;
    }
    void ruleBoxesEncodeTheType()
    {
        QFETCH(bool, rule1);
        QFETCH(bool, rule2);
        QFETCH(bool, rule3);
        QFETCH(int, type);
        const auto encoded = SettingsForm::byfType(rule1, rule2, rule3);
        QCOMPARE(encoded.value_or(-1), type);
        if (type <= 0)
            return;
        SettingsForm form;
        form.setByfType(type);
        QCOMPARE(form.rule1, rule1);
        QCOMPARE(form.rule2, rule2);
        QCOMPARE(form.rule3, rule3);
    }

    void badFieldIsNamedAndNothingIsWritten_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("port text") << "port"
                                   << "smtp"
                                   << "发件箱端口号";
        QTest::newRow("port 0") << "port"
                                << "0"
                                << "发件箱端口号";
        QTest::newRow("port 65536") << "port"
                                    << "65536"
                                    << "发件箱端口号";
        QTest::newRow("groups") << "zs"
                                << "11"
                                << "分组打印";
        QTest::newRow("march days") << "qqts3"
                                    << "二十"
                                    << "全勤天数（3月）";
        QTest::newRow("day amount") << "je1"
                                    << "2.5"
                                    << "规则3每天金额";
        QTest::newRow("percent") << "byfbl"
                                 << "120"
                                 << "规则2收取比例";
        QTest::newRow("password") << "password"
                                  << "pass😀"
                                  << "发件箱密码";
    }
    void badFieldIsNamedAndNothingIsWritten()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, named);
        TestHome t;
        Settings settings(t.home());
        settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                   QStringLiteral("旧名"));
        settings.backconfig(t.db());
        settings.loadcs();
        const QByteArray fileBefore = fileBytes(t.home().configFile());
        const QByteArray copyBefore = storedCopy(t.db());

        SettingsForm form = SettingsForm::load(settings);
        form.bindDomain = QStringLiteral("新名");
        form.notice = QStringLiteral("新通知");
        if (field == u"port")
            form.emailPort = value;
        else if (field == u"zs")
            form.printZs = value;
        else if (field == u"qqts3")
            form.qqts.at(2) = value;
        else if (field == u"je1")
            form.je1 = value;
        else if (field == u"byfbl")
            form.byfbl = value;
        else if (field == u"password")
            form.emailPassword = value;

        const SettingsApplyResult result = applySettings(form, settings, t.db());
        QVERIFY(result.refused);
        QCOMPARE(result.refused->field, named);
        QVERIFY(result.refused->message.contains(named));
        QCOMPARE(fileBytes(t.home().configFile()), fileBefore);
        QCOMPARE(storedCopy(t.db()), copyBefore);
        QVERIFY(!QFile::exists(t.home().file(QStringLiteral("msg.dat"))));
        QCOMPARE(settings.dwmc(), QStringLiteral("旧名"));
    }

    void failedDatabaseCopyPutsTheFileBack()
    {
        TestHome t;
        Settings settings(t.home());
        const QByteArray before = fileBytes(t.home().configFile());
        t.db().executesql(QStringLiteral("DROP TABLE backconfig"));
        SettingsForm form = SettingsForm::load(settings);
        form.bindDomain = QStringLiteral("新名");
        const SettingsApplyResult result = applySettings(form, settings, t.db());
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(fileBytes(t.home().configFile()), before);
        QCOMPARE(settings.dwmc(), QStringLiteral("未注册单位"));
    }

    void savedValuesComeBackFromTheDatabaseAfterTheFileIsLost()
    {
        TestHome t;
        QFile logo(t.folder() + QStringLiteral("/chosen.jpg"));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write("JPEGBYTES");
        logo.close();
        {
            Settings settings(t.home());
            settings.ini().writeString(QStringLiteral("email"), QStringLiteral("userpaw"),
                                       Elah(QStringLiteral("keep-me"), settings.emailCipherKey()));
            settings.save();
            settings.loadcs();
            SettingsForm form = SettingsForm::load(settings);
            form.bindDomain = QStringLiteral("阳光幼儿园");
            form.emailUser = QStringLiteral("office@example.org");
            form.emailPassword.clear(); // an empty box keeps the stored password
            form.qqts.at(2) = QStringLiteral("22");
            form.printFx = false;
            form.printW = 4;
            form.printZs = QStringLiteral("3");
            form.setByfType(5);
            form.voice = QStringLiteral("男");
            form.notice = QStringLiteral("请妥善保管收据");
            form.newLogo = logo.fileName();
            const SettingsApplyResult result = applySettings(form, settings, t.db());
            QVERIFY2(result.ok(), qPrintable(result.error));
            QCOMPARE(settings.dwmc(), QStringLiteral("阳光幼儿园")); // reloaded at once
        }
        QCOMPARE(fileBytes(t.home().file(QStringLiteral("image/logo.jpg"))), QByteArray("JPEGBYTES"));
        QCOMPARE(QString::fromUtf8(fileBytes(t.home().file(QStringLiteral("msg.dat")))),
                 QStringLiteral("请妥善保管收据"));

        QVERIFY(QFile::remove(t.home().configFile()));
        Settings restarted(t.home());
        QVERIFY(restarted.readconfig(t.db()));
        restarted.loadcs();
        QCOMPARE(restarted.dwmc(), QStringLiteral("阳光幼儿园"));
        QCOMPARE(restarted.emailzf(), QStringLiteral("office@example.org"));
        QCOMPARE(restarted.emailzfpaw(), QStringLiteral("keep-me"));
        QCOMPARE(restarted.qqts(3), 22);
        QCOMPARE(restarted.print_fx(), false);
        QCOMPARE(restarted.print_w(), 4);
        QCOMPARE(restarted.print_zs(), 3);
        QCOMPARE(restarted.byf_type(), 5);
        QCOMPARE(restarted.yylb(), QStringLiteral("男"));
        const SettingsForm again = SettingsForm::load(restarted);
        QVERIFY(!again.rule1 && again.rule2 && again.rule3);
        QCOMPARE(again.notice, QStringLiteral("请妥善保管收据"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsForm)
#include "tst_settingsform.moc"
