/*
 * Tests SettingsForm, the editable text of the program's settings, and applySettings, which
 * validates a form and writes it to the config file and to a copy in the backconfig table.
 * Settings reads the config file, and SettingsForm::load turns it into text fields. applySettings
 * then does one of three things: it refuses with the name of the bad field, it fails and puts the
 * file back, or it writes both copies and reloads the Settings. restoreFromDatabase brings the
 * values back from the stored copy when the file is lost. Each test makes its own TestHome.
 */
#include "core/TestHome.h"

#include "core/admin/SettingsForm.h"
#include "core/security/StringCipher.h"
#include "core/shell/Settings.h"

#include <QFile>
#include <QTest>

namespace {

// Gives an empty array when the file cannot be opened, so a file that was never created compares
// equal to an empty one.
QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fini column of backconfig holds the database's copy of the config file.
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
        // With the config file removed, every value falls back to the program's defaults, as the
        // form fields below show.
        QFile::remove(t.home().configFile());
        Settings settings(t.home());
        const FeeSettings feeBefore = settings.feeSettings();
        const SettingsForm form = SettingsForm::load(settings);
        QCOMPARE(form.kindergartenName, QStringLiteral("未注册单位"));
        // fullAttendanceDays is indexed from 0, so at(2) is March, matching fullAttendanceDays(3)
        // in the last test.
        QCOMPARE(form.fullAttendanceDays.at(2), QStringLiteral("21"));
        QCOMPARE(form.printGroups, QStringLiteral("1"));
        QCOMPARE(form.rule1Days, QStringLiteral("0"));
        QCOMPARE(form.emailPort, QStringLiteral("25"));
        QVERIFY(form.rule1 && !form.rule2 && !form.rule3);
        QVERIFY(!form.goLiveMonth.isValid());

        // Saving the untouched form must write values that read back the same as the defaults did
        // before.
        const SettingsApplyResult result = applySettings(form, settings, t.db());
        QVERIFY2(result.ok(), qPrintable(result.error));
        Settings reread(t.home());
        const FeeSettings fee = reread.feeSettings();
        QCOMPARE(fee.fullDaysByMonth, feeBefore.fullDaysByMonth);
        QCOMPARE(fee.childcareRule, feeBefore.childcareRule);
        QCOMPARE(fee.rule1Days, feeBefore.rule1Days);
        QCOMPARE(fee.rule2Days, feeBefore.rule2Days);
        QCOMPARE(fee.rule2Percent, feeBefore.rule2Percent);
        QCOMPARE(reread.printGroups(), 1);
        QCOMPARE(reread.portraitPaper(), true);
        QCOMPARE(reread.paperSizeIndex(), 0);
        QCOMPARE(reread.kindergartenName(), QStringLiteral("未注册单位"));
        QCOMPARE(reread.loadedVoice(), QStringLiteral("女"));
        QCOMPARE(reread.emailPort(), 25);
        QCOMPARE(reread.modeText(), settings.modeText());
        // No go-live month is written for an office that has none: every month counts, as before.
        QVERIFY(!fileBytes(t.home().configFile()).contains("golive"));
        QVERIFY(!fee.goLiveMonth.isValid());
        // The database holds exactly the file, but for this desk's note of the copy it stored.
        IniFile file(t.home().configFile());
        QVERIFY(file.load());
        // The taken value is 64 characters long; once its section is removed, the file's bytes
        // must equal fini exactly.
        QCOMPARE(file.readString(QStringLiteral("backconfig"), QStringLiteral("taken")).size(), 64);
        file.removeSection(QStringLiteral("backconfig"));
        QCOMPARE(storedCopy(t.db()), file.toBytes());
    }

    // Each combination of the three boxes maps to one type: a single box gives 1 to 3, rules 1 and
    // 2 give 4, rules 2 and 3 give 5, and no box gives 0. Rules 1 and 3 together are refused.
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
        const auto encoded = SettingsForm::childcareRule(rule1, rule2, rule3);
        // childcareRule returns an empty optional for a refused combination, and value_or turns
        // that into -1.
        QCOMPARE(encoded.value_or(-1), type);
        // Type 0 and the refused case have no round trip to check; for types 1 to 5,
        // setChildcareRule must tick back the same boxes.
        if (type <= 0)
            return;
        SettingsForm form;
        form.setChildcareRule(type);
        QCOMPARE(form.rule1, rule1);
        QCOMPARE(form.rule2, rule2);
        QCOMPARE(form.rule3, rule3);
    }

    // Each row spoils one field, and named is the label the refusal must give. Text and the ports
    // 0 and 65536 are refused, as are 11 groups, a percent of 120, a day amount of 2.5, a March
    // value that is not digits and a password with an emoji.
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
        // kindergartenName is read from BindDomain in Registration, as the final check shows;
        // storing and reloading first makes the file, the database copy and memory agree before
        // the form is applied.
        settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                   QStringLiteral("旧名"));
        settings.storeInDatabase(t.db());
        settings.loadSettings();
        const QByteArray fileBefore = fileBytes(t.home().configFile());
        const QByteArray copyBefore = storedCopy(t.db());

        SettingsForm form = SettingsForm::load(settings);
        // Valid changes to the name and notice go along with the bad field, so any partial write
        // would show in the checks below.
        form.kindergartenName = QStringLiteral("新名");
        form.notice = QStringLiteral("新通知");
        if (field == u"port")
            form.emailPort = value;
        else if (field == u"zs")
            form.printGroups = value;
        else if (field == u"qqts3")
            form.fullAttendanceDays.at(2) = value;
        else if (field == u"je1")
            form.rule3DailyAmount = value;
        else if (field == u"byfbl")
            form.rule2Percent = value;
        else if (field == u"password")
            form.emailPassword = value;

        const SettingsApplyResult result = applySettings(form, settings, t.db());
        QVERIFY(result.refused);
        QCOMPARE(result.refused->field, named);
        QVERIFY(result.refused->message.contains(named));
        QCOMPARE(fileBytes(t.home().configFile()), fileBefore);
        QCOMPARE(storedCopy(t.db()), copyBefore);
        // msg.dat, where an applied notice goes, must not be created.
        QVERIFY(!QFile::exists(t.home().file(QStringLiteral("msg.dat"))));
        QCOMPARE(settings.kindergartenName(), QStringLiteral("旧名"));
    }

    // Only a year-month such as 2024-12 reads as a month, on its first day. An absent key gives no
    // month and no complaint, while any other text gives no month and a problem naming 启用月份.
    void goLiveMonthAsTheFileHoldsIt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<bool>("reported");
        QTest::newRow("a month") << "2024-12" << QDate(2024, 12, 1) << false;
        QTest::newRow("absent") << "" << QDate() << false;
        QTest::newRow("no such month") << "2024-13" << QDate() << true;
        QTest::newRow("another form") << "2024/12" << QDate() << true;
        QTest::newRow("a day") << "2024-12-01" << QDate() << true;
    }
    void goLiveMonthAsTheFileHoldsIt()
    {
        QFETCH(QString, stored);
        QFETCH(QDate, month);
        QFETCH(bool, reported);
        TestHome t;
        {
            // This Settings is saved and destroyed before the second one reads the file back.
            Settings settings(t.home());
            if (!stored.isEmpty())
                settings.ini().writeString(QStringLiteral("golive"), QStringLiteral("month"), stored);
            QVERIFY(settings.save());
        }
        Settings settings(t.home());
        QCOMPARE(settings.goLiveMonth(), month);
        QCOMPARE(settings.feeSettings().goLiveMonth, month);
        QCOMPARE(settings.valueProblems().join(QString()).contains(QStringLiteral("启用月份")), reported);
        // A month the form cannot offer is refused by name.
        SettingsForm form = SettingsForm::load(settings);
        // 1999-12 is outside what the form can offer, so validate names the go-live field even
        // when the stored month was fine.
        form.goLiveMonth = QDate(1999, 12, 1);
        QCOMPARE(form.validate()->field, QStringLiteral("启用月份"));
    }

    void failedDatabaseCopyPutsTheFileBack()
    {
        TestHome t;
        Settings settings(t.home());
        const QByteArray before = fileBytes(t.home().configFile());
        // Without backconfig the database copy cannot be stored, so applySettings must report an
        // error, restore the file's bytes and leave the loaded name unchanged.
        t.db().execute(QStringLiteral("DROP TABLE backconfig"));
        SettingsForm form = SettingsForm::load(settings);
        form.kindergartenName = QStringLiteral("新名");
        const SettingsApplyResult result = applySettings(form, settings, t.db());
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(fileBytes(t.home().configFile()), before);
        QCOMPARE(settings.kindergartenName(), QStringLiteral("未注册单位"));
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
            // A password is stored enciphered with the settings' key before the form is loaded, so
            // the empty box below must keep it.
            settings.ini().writeString(QStringLiteral("email"), QStringLiteral("userpaw"),
                                       encipher(QStringLiteral("keep-me"), settings.emailCipherKey()));
            settings.save();
            settings.loadSettings();
            SettingsForm form = SettingsForm::load(settings);
            form.kindergartenName = QStringLiteral("阳光幼儿园");
            form.emailUser = QStringLiteral("office@example.org");
            form.emailPassword.clear(); // an empty box keeps the stored password
            form.fullAttendanceDays.at(2) = QStringLiteral("22");
            form.portraitPaper = false;
            form.paperSizeIndex = 4;
            form.printGroups = QStringLiteral("3");
            // Type 5 is rules 2 and 3, which the reloaded form checks at the end.
            form.setChildcareRule(5);
            form.voice = QStringLiteral("男");
            form.notice = QStringLiteral("请妥善保管收据");
            form.goLiveMonth = QDate(2024, 12, 1);
            // newLogo names a file to copy; applySettings puts its bytes at image/logo.jpg in the
            // home.
            form.newLogo = logo.fileName();
            const SettingsApplyResult result = applySettings(form, settings, t.db());
            QVERIFY2(result.ok(), qPrintable(result.error));
            QCOMPARE(settings.kindergartenName(), QStringLiteral("阳光幼儿园")); // reloaded at once
        }
        QCOMPARE(fileBytes(t.home().file(QStringLiteral("image/logo.jpg"))), QByteArray("JPEGBYTES"));
        QCOMPARE(QString::fromUtf8(fileBytes(t.home().file(QStringLiteral("msg.dat")))),
                 QStringLiteral("请妥善保管收据"));

        // With the config file gone, every value below can only come from the copy that
        // applySettings stored in backconfig.
        QVERIFY(QFile::remove(t.home().configFile()));
        Settings restarted(t.home());
        QVERIFY(restarted.restoreFromDatabase(t.db()));
        restarted.loadSettings();
        QCOMPARE(restarted.kindergartenName(), QStringLiteral("阳光幼儿园"));
        QCOMPARE(restarted.emailUser(), QStringLiteral("office@example.org"));
        QCOMPARE(restarted.emailPassword(), QStringLiteral("keep-me"));
        QCOMPARE(restarted.fullAttendanceDays(3), 22);
        QCOMPARE(restarted.feeSettings().goLiveMonth, QDate(2024, 12, 1));
        QCOMPARE(restarted.portraitPaper(), false);
        QCOMPARE(restarted.paperSizeIndex(), 4);
        QCOMPARE(restarted.printGroups(), 3);
        QCOMPARE(restarted.childcareRule(), 5);
        QCOMPARE(restarted.loadedVoice(), QStringLiteral("男"));
        const SettingsForm again = SettingsForm::load(restarted);
        QVERIFY(!again.rule1 && again.rule2 && again.rule3);
        QCOMPARE(again.notice, QStringLiteral("请妥善保管收据"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsForm)
#include "tst_settingsform.moc"
