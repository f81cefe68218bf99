/*
 * Checks Settings, which reads the settings file through IniFile, fills in defaults and validates
 * numbers. It can also store a copy of its settings in backconfig and take it back, keep an
 * unreadable file aside, and encipher the e-mail account. Values written through settings.ini()
 * are read by the typed getters after loadSettings. A copy taken from the database replaces the
 * keys it holds and leaves the other keys alone. ServerEndpoint is checked last, with its own
 * enciphered file and a key taken from Settings.
 */
#include "core/TestHome.h"

#include "core/shell/GbkText.h"
#include "core/shell/ServerEndpoint.h"
#include "core/shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void missingFileGivesEveryDefault()
    {
        TestHome t;
        // The file is removed before construction, so every getter falls back on its default.
        QFile::remove(t.home().configFile());
        const Settings settings(t.home());
        QCOMPARE(settings.kindergartenName(), QStringLiteral("未注册单位"));
        QCOMPARE(settings.address(), QString());
        QCOMPARE(settings.loadedVoice(), QStringLiteral("女"));
        QCOMPARE(settings.loadedCountsPresentDays(), true);
        QCOMPARE(settings.emailUser(), QString());
        QCOMPARE(settings.printGroups(), 1);
        // The argument picks another default: 10 print groups instead of 1.
        QCOMPARE(settings.printGroups(SettingsDefaults::printGroupsSettingsWindow), 10);
        QCOMPARE(settings.portraitPaper(), true);
        QCOMPARE(settings.emailPort(), 25);
        QCOMPARE(settings.skinName(), QStringLiteral("AlterMetro (internal)"));
        QCOMPARE(settings.backupFolder(), t.home().defaultBackupFolder());
        const FeeSettings fee = settings.feeSettings();
        // Key 3 of qqts is absent, so 21 comes back; the settings-window default below gives 24
        // instead.
        QCOMPARE(fee.fullAttendanceDays(3), 21);
        QCOMPARE(settings.fullAttendanceDays(3, SettingsDefaults::fullAttendanceDaysSettingsWindow), 24);
        QCOMPARE(fee.childcareRule, 1);
        QCOMPARE(fee.rule1Days, 0);
        // modeText is built from the sfms values and qqts kqfs booleans, both true by default.
        QCOMPARE(settings.modeText(), QStringLiteral("收费模式【正常收费】  考勤模式【全勤】"));
    }

    void loadAndModeTextFollowTheFile()
    {
        TestHome t;
        Settings settings(t.home());
        // ini() hands out the IniFile itself, so writes through it change what Settings reads.
        IniFile &ini = settings.ini();
        ini.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("阳光幼儿园"));
        ini.writeString(QStringLiteral("by"), QStringLiteral("values"), QStringLiteral("男"));
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false);
        ini.writeBool(QStringLiteral("sfms"), QStringLiteral("values"), false);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 22);
        ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values2"), 15);
        // modeText already follows the edits before loadSettings is called.
        QCOMPARE(settings.modeText(), QStringLiteral("收费模式【开学收费】  考勤模式【缺勤】"));
        QVERIFY(settings.loadSettings());
        QCOMPARE(settings.kindergartenName(), QStringLiteral("阳光幼儿园"));
        QCOMPARE(settings.loadedVoice(), QStringLiteral("男"));
        QCOMPARE(settings.loadedCountsPresentDays(), false);
        const FeeSettings fee = settings.feeSettings();
        QCOMPARE(fee.normalCharging, false);
        QCOMPARE(fee.fullAttendanceDays(3), 22);
        // Key 2 was not written, so it keeps the default 21 while key 3 reads 22.
        QCOMPARE(fee.fullAttendanceDays(2), 21);
        // rule2Days comes from values2 in byf.
        QCOMPARE(fee.rule2Days, 15);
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
        // Neither the user name nor the password appears as plain text in the saved file.
        QVERIFY(!text.contains("office"));
        QVERIFY(!text.contains("s3cret"));

        const Settings again(t.home());
        // The spaces around the user name were trimmed when it was set.
        QCOMPARE(again.emailUser(), QStringLiteral("office@example.cn"));
        QCOMPARE(again.emailPassword(), QStringLiteral("s3cret密码"));
    }

    void undecipherableEmailValueIsReported()
    {
        TestHome t;
        Settings settings(t.home());
        settings.setEmailAccount(QStringLiteral("office@example.cn"), QString());
        QVERIFY(settings.loadSettings());
        QCOMPARE(settings.emailPassword(), QString()); // empty stays empty
        // The raw text "4G" is written into userpaw, and it cannot be deciphered.
        settings.ini().writeString(QStringLiteral("email"), QStringLiteral("userpaw"), QStringLiteral("4G"));
        // loadSettings returns false and cipherError describes the problem; the password reads
        // empty while the user name still loads.
        QVERIFY(!settings.loadSettings());
        QVERIFY(!settings.cipherError().isEmpty());
        QCOMPARE(settings.emailPassword(), QString());
        QCOMPARE(settings.emailUser(), QStringLiteral("office@example.cn"));
    }

    void storedCopyBringsTheSettingsBack()
    {
        TestHome t;
        {
            Settings settings(t.home());
            QVERIFY(!settings.restoreFromDatabase(t.db())); // nothing stored yet: the file is left alone
            settings.ini().writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"),
                                       QStringLiteral("阳光幼儿园"));
            settings.ini().writeBool(QStringLiteral("print"), QStringLiteral("print_fx"), false);
            settings.storeInDatabase(t.db());
            settings.ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_zs"), 4);
            settings.storeInDatabase(t.db()); // replaces the copy
        }
        // Both stores leave a single row in backconfig.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM backconfig")).toInt(), 1);
        QVERIFY(QFile::remove(t.home().configFile()));

        Settings restarted(t.home());
        // A new Settings without the file shows the default name until the stored copy is restored
        // and loaded.
        QCOMPARE(restarted.kindergartenName(), QStringLiteral("未注册单位"));
        QVERIFY(restarted.restoreFromDatabase(t.db()));
        QVERIFY(restarted.loadSettings());
        QCOMPARE(restarted.kindergartenName(), QStringLiteral("阳光幼儿园"));
        QCOMPARE(restarted.portraitPaper(), false);
        QCOMPARE(restarted.printGroups(), 4);
        // Restoring writes the settings file again.
        QVERIFY(QFile::exists(t.home().configFile()));
    }

    // What a window remembers after the settings were saved (a column width, the last receipt template) is
    // still there after a restart; a copy another desk stored later is taken, keys it does not hold stay.
    void keysWrittenAfterTheStoredCopySurviveARestart()
    {
        TestHome t;
        const QString widths = QStringLiteral("grid_sftj_list");
        {
            Settings settings(t.home());
            settings.ini().writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 22);
            // Column 2 gets width 90 before the copy is stored and 177 after it, so only the file
            // holds 177.
            settings.setGridColumnWidth(widths, 2, 90);
            settings.storeInDatabase(t.db()); // the settings window saved
            settings.setGridColumnWidth(widths, 2, 177);
            settings.ini().writeString(QStringLiteral("lssfmb"), QStringLiteral("value"), QStringLiteral("开学.ls"));
            QVERIFY(settings.save());
        }
        bool taken = false;
        // restart builds a Settings, tries the stored copy, records in taken whether it was used,
        // then loads and returns the Settings.
        const auto restart = [&t, &taken] {
            auto settings = std::make_unique<Settings>(t.home());
            taken = settings->restoreFromDatabase(t.db());
            settings->loadSettings();
            return settings;
        };
        {
            const auto settings = restart();
            QVERIFY(!taken); // the copy this desk stored: nothing to take back
            // The 177 written after the copy stays, and the stored 90 does not replace it.
            QCOMPARE(settings->gridColumnWidth(widths, 2, 100), 177);
            QCOMPARE(settings->lastReceiptTemplate(), QStringLiteral("开学.ls"));
            QCOMPARE(settings->fullAttendanceDays(3), 22);
        }
        // Another desk saves its settings: its values are taken, this desk's width and template stay.
        t.db().execute(QStringLiteral("UPDATE backconfig SET fini=?"),
                       {QVariant(QStringLiteral("[qqts]\r\n3=20\r\n").toUtf8())});
        // The first restart takes the other desk's copy. The second returns false for a copy it
        // has already taken. The values are the same either way.
        for (const bool takenNow : {true, false}) {
            const auto settings = restart();
            QCOMPARE(taken, takenNow);
            // 20 from the copy replaces 22, while the width and template, which the copy lacks,
            // keep this desk's values.
            QCOMPARE(settings->fullAttendanceDays(3), 20);
            QCOMPARE(settings->gridColumnWidth(widths, 2, 100), 177);
            QCOMPARE(settings->lastReceiptTemplate(), QStringLiteral("开学.ls"));
        }
    }

    // Settings files as editors save them: every encoding is read with its values; a file that cannot be read
    // is kept aside byte for byte and never replaced.
    void settingsFileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable"); // the office's values come through
        // keptAside means the original bytes are moved to a separate file and fileProblem is set.
        QTest::addColumn<bool>("keptAside");
        const QString text =
            QStringLiteral("; 本园设置\r\n[Registration]\r\nBindDomain=阳光幼儿园\r\n[qqts]\r\n3=22\r\n"
                           "[print]\r\nprint_zs=2\r\n");
        // utf16 writes each QChar as two bytes after a byte-order mark, low byte first for
        // little-endian. Every character in text fits in one unit.
        const auto utf16 = [&text](bool littleEndian) {
            QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            for (const QChar c : text) {
                const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
                bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
            }
            return bytes;
        };
        QByteArray stray = text.toUtf8();
        // 0xB7 goes before the first CR LF, inside the comment line, so the values still read but
        // the file is kept aside.
        stray.insert(stray.indexOf("\r\n"), '\xB7'); // in the comment
        QTest::newRow("UTF-8, CR LF") << text.toUtf8() << true << false;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF" + text.toUtf8()) << true << false;
        QTest::newRow("UTF-16 LE (Notepad)") << utf16(true) << true << false;
        QTest::newRow("UTF-16 BE") << utf16(false) << true << false;
        // mid(2) drops the two-byte mark, so the byte order has to be found from the text itself.
        QTest::newRow("UTF-16 LE without a byte-order mark") << utf16(true).mid(2) << true << false;
        QTest::newRow("UTF-16 BE without a byte-order mark") << utf16(false).mid(2) << true << false;
        // A NUL at byte 3 makes the file unreadable, although the rest is valid UTF-8.
        QTest::newRow("NUL bytes in UTF-8") << QByteArray(text.toUtf8()).insert(3, '\0') << false << true;
        QTest::newRow("GBK") << *GbkText::encode(text) << true << false;
        QTest::newRow("CR only") << QString(text).remove(u'\n').toUtf8() << true << false;
        QTest::newRow("LF only") << QString(text).remove(u'\r').toUtf8() << true << false;
        QTest::newRow("UTF-8 with one stray byte") << stray << true << true;
        QByteArray binary(3000, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char(0x80 + (i * 37) % 0x7F);
        QTest::newRow("binary") << binary << false << true;
        // After the valid text comes the UTF-16 LE unit 0xDC00 with no high surrogate before it,
        // followed by 'A'.
        QTest::newRow("UTF-16 with a lone surrogate") << utf16(true).append("\x00\xDC\x41\x00", 4) << false << true;
    }
    void settingsFileEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QFETCH(bool, keptAside);
        TestHome t;
        const QString file = t.home().configFile();
        {
            // The scope closes the file before Settings reads it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
        }
        Settings settings(t.home());
        // Construction alone reads the file, and fileProblem is set exactly when the bytes were
        // kept aside.
        QCOMPARE(settings.fileProblem().isEmpty(), !keptAside);
        QCOMPARE(!settings.keptAsideFile().isEmpty(), keptAside);
        // Rows that cannot be read get the defaults: the default name, 21 days and 1 print group.
        QCOMPARE(settings.kindergartenName(), readable ? QStringLiteral("阳光幼儿园") : QStringLiteral("未注册单位"));
        QCOMPARE(settings.fullAttendanceDays(3), readable ? 22 : 21);
        QCOMPARE(settings.printGroups(), readable ? 2 : 1);
        // A decoding problem is not a value problem, so valueProblems stays empty in every row.
        QVERIFY(settings.valueProblems().isEmpty());

        settings.ini().writeString(QStringLiteral("user"), QStringLiteral("username"), QStringLiteral("园长"));
        QVERIFY(settings.save());
        if (keptAside) {
            QFile aside(settings.keptAsideFile());
            // The aside file's name starts with "Config.ini.unreadable-", and it holds exactly the
            // bytes that were written.
            QVERIFY(QFileInfo(aside).fileName().startsWith(QLatin1String("Config.ini.unreadable-")));
            QVERIFY(aside.open(QIODevice::ReadOnly));
            QCOMPARE(aside.readAll(), bytes);
        }
        const Settings again(t.home());
        // A new Settings reads what was saved, and readable rows keep their 22 in the rewritten
        // file.
        QCOMPARE(again.lastUserName(), QStringLiteral("园长"));
        QCOMPARE(again.fullAttendanceDays(3), readable ? 22 : 21);
    }

    // An unreadable file with a copy stored in the database: the stored settings are used, the file kept aside.
    void unreadableFileGivesWayToTheStoredCopy()
    {
        TestHome t;
        {
            Settings settings(t.home());
            settings.ini().writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 22);
            // The copy in backconfig holds 3=22 under qqts before the file is spoiled.
            settings.storeInDatabase(t.db());
        }
        {
            QFile out(t.home().configFile());
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray(2000, '\xFF'));
        }
        Settings settings(t.home());
        QVERIFY(!settings.fileProblem().isEmpty());
        // restoreFromDatabase puts the stored copy in place of the unreadable file, while the bad
        // bytes stay in the aside file.
        QVERIFY(settings.restoreFromDatabase(t.db()));
        QCOMPARE(settings.fullAttendanceDays(3), 22);
        QFile aside(settings.keptAsideFile());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray(2000, '\xFF'));
    }

    // A file that could not be read and could not be moved aside is never written over.
    void unreadableFileIsNeverOverwritten()
    {
        // The process id in the name keeps runs that happen at the same time from sharing one temp
        // file.
        IniFile ini(
            QDir::temp().filePath(QStringLiteral("tevanu-unreadable-%1.ini").arg(QCoreApplication::applicationPid())));
        {
            QFile out(ini.fileName());
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray(100, '\xFF'));
        }
        // load reports the unreadable file, and save then refuses to write, so the 100 bytes stay
        // as they were.
        QVERIFY(!ini.load());
        ini.writeString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        QVERIFY(!ini.save());
        QFile in(ini.fileName());
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), QByteArray(100, '\xFF'));
        in.remove();
    }

    void absurdNumbersFallBackToTheDefault_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        // Full attendance days must lie from 0 to 31; -5, 32 and a value too large for int are
        // problems.
        QTest::newRow("full days -5") << "qqts"
                                      << "3"
                                      << "-5" << false;
        QTest::newRow("full days 32") << "qqts"
                                      << "3"
                                      << "32" << false;
        QTest::newRow("full days 99999999999") << "qqts"
                                               << "3"
                                               << "99999999999" << false;
        QTest::newRow("full days 0") << "qqts"
                                     << "3"
                                     << "0" << true;
        QTest::newRow("full days 31") << "qqts"
                                      << "3"
                                      << "31" << true;
        // A desk that keeps no paper prints nothing: 0 or less is a choice, not a slip.
        QTest::newRow("print groups 0") << "print"
                                        << "print_zs"
                                        << "0" << true;
        QTest::newRow("print groups -2") << "print"
                                         << "print_zs"
                                         << "-2" << true;
        // Text and 11 are problems for print groups; values up to 10 pass.
        QTest::newRow("print groups text") << "print"
                                           << "print_zs"
                                           << "两组" << false;
        QTest::newRow("print groups 11") << "print"
                                         << "print_zs"
                                         << "11" << false;
        QTest::newRow("print groups 10") << "print"
                                         << "print_zs"
                                         << "10" << true;
    }
    void absurdNumbersFallBackToTheDefault()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, valid);
        TestHome t;
        Settings settings(t.home());
        settings.ini().writeString(section, key, value);
        // loadSettings validates the value. A rejected value is listed in valueProblems and the
        // getter falls back to its default.
        settings.loadSettings();
        QCOMPARE(settings.valueProblems().isEmpty(), valid);
        const int read = section == QLatin1String("qqts") ? settings.fullAttendanceDays(3) : settings.printGroups();
        const int fallback = section == QLatin1String("qqts") ? 21 : 1;
        // A valid value reads as written, except that a negative one is raised to 0: -2 gives
        // qMax(0, -2) = 0. An invalid value gives 21 days or 1 group.
        QCOMPARE(read, valid ? qMax(0, value.toInt()) : fallback);
        if (!valid)
            QVERIFY2(settings.valueProblems().constFirst().contains(value),
                     qPrintable(settings.valueProblems().constFirst()));
    }

    void upgradeEndpointIsStoredEnciphered()
    {
        TestHome t;
        const Settings settings(t.home());
        // The cipher key comes from Settings, and save and load here both use it.
        const QString key = settings.serverCipherKey();
        // Without the endpoint file, load gives an empty result.
        QVERIFY(!ServerEndpoint::load(t.home(), key)); // no file: no endpoint

        ServerEndpoint written{QStringLiteral("upgrade.example.cn"), 6001, 6002, QStringLiteral("node-7")};
        QVERIFY(written.save(t.home(), key));
        QFile file(ServerEndpoint::fileName(t.home()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The host does not appear as plain text in the file.
        QVERIFY(!file.readAll().contains("upgrade"));
        const auto read = ServerEndpoint::load(t.home(), key);
        QVERIFY(read);
        QCOMPARE(read->host, written.host);
        QCOMPARE(read->messagePort, 6001);
        QCOMPARE(read->taskPort, 6002);
        QCOMPARE(read->nodeId, written.nodeId);

        // Absent keys take the defaults; a value that cannot be deciphered is an error.
        IniFile ini(ServerEndpoint::fileName(t.home()));
        // The endpoint file is opened as a plain IniFile so that keys under server can be edited
        // directly.
        QVERIFY(ini.load());
        ini.removeKey(QStringLiteral("server"), QStringLiteral("MsgPort"));
        ini.removeKey(QStringLiteral("server"), QStringLiteral("TaskPort"));
        QVERIFY(ini.save());
        // With MsgPort and TaskPort removed, load fills in DefaultMessagePort and DefaultTaskPort.
        QCOMPARE(ServerEndpoint::load(t.home(), key)->messagePort, ServerEndpoint::DefaultMessagePort);
        QCOMPARE(ServerEndpoint::load(t.home(), key)->taskPort, ServerEndpoint::DefaultTaskPort);
        // nodeid now holds raw text, so load returns nothing and fills error through the pointer.
        ini.writeString(QStringLiteral("server"), QStringLiteral("nodeid"), QStringLiteral("XYZ"));
        QVERIFY(ini.save());
        QString error;
        QVERIFY(!ServerEndpoint::load(t.home(), key, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
