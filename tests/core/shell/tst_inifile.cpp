/*
 * Exercises IniFile, parsed either from bytes or from a file on disk. The tests cover reading
 * booleans, integers and strings with fallbacks, section and key names that match without regard
 * to case, GBK input written back as UTF-8, and edits that leave the rest of the text as it was.
 * Saving is checked to create missing folders, to leave no temporary file behind and to report a
 * folder it cannot make.
 */
#include "core/shell/GbkText.h"
#include "core/shell/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Parses UTF-8 text into an IniFile whose file name is never opened. A parse failure aborts the
// whole run through qFatal instead of failing only one test.
IniFile fromText(const char *utf8)
{
    IniFile ini(QStringLiteral("unused.ini"));
    if (!ini.loadBytes(QByteArray(utf8)))
        qFatal("cannot load");
    return ini;
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void readsBooleansAsNonZeroIntegers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << QByteArray("[print]\nprint_fx=0\n") << false;
        QTest::newRow("1") << QByteArray("[print]\nprint_fx=1\n") << true;
        QTest::newRow("any non-zero") << QByteArray("[print]\nprint_fx=-2\n") << true;
        QTest::newRow("missing key") << QByteArray("[print]\nprint_w=1\n") << true;
        // An empty byte array, as for an absent file, still loads, and readBool then falls back to
        // the default true.
        QTest::newRow("missing file") << QByteArray() << true;
        QTest::newRow("empty value: default") << QByteArray("[print]\nprint_fx=\n") << true;
        QTest::newRow("not a number: default") << QByteArray("[print]\nprint_fx=no\n") << true;
        // Section and key names match regardless of case, and the spaces around key and value are
        // dropped, so " 0 " reads as 0.
        QTest::newRow("names ignore case") << QByteArray("[PRINT]\nPrint_FX = 0 \n") << false;
    }
    void readsBooleansAsNonZeroIntegers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, expected);
        IniFile ini(QStringLiteral("unused.ini"));
        QVERIFY(ini.loadBytes(text));
        QCOMPARE(ini.readBool(QStringLiteral("print"), QStringLiteral("print_fx"), true), expected);
    }

    void emptyIsNotAbsent()
    {
        const IniFile ini = fromText("[Registration]\naddress=\nBindDomain=阳光幼儿园\n");
        const QString section = QStringLiteral("registration");
        // A key that is present with an empty value gives an empty string, not the default "x".
        // readInteger on that same empty value does fall back to 7.
        QCOMPARE(ini.readString(section, QStringLiteral("ADDRESS"), QStringLiteral("x")), QStringLiteral(""));
        QVERIFY(!ini.readString(section, QStringLiteral("address"), QStringLiteral("x")).isNull());
        QCOMPARE(ini.readString(section, QStringLiteral("tel"), QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(ini.readString(section, QStringLiteral("binddomain")), QStringLiteral("阳光幼儿园"));
        QCOMPARE(ini.readInteger(section, QStringLiteral("address"), 7), 7);
        // hasKey is true for a key whose value is empty, and it matches the names without regard
        // to case.
        QVERIFY(ini.hasKey(QStringLiteral("REGISTRATION"), QStringLiteral("Address")));
        QVERIFY(!ini.hasKey(section, QStringLiteral("tel")));
    }

    void readsGbkFilesOfOlderInstallations()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("Config.ini"));
        const QString text = QStringLiteral("[Registration]\r\nBindDomain=阳光幼儿园\r\n[by]\r\nvalues=男\r\n");
        const auto gbk = GbkText::encode(text);
        QVERIFY(gbk);
        // Makes sure the GBK bytes differ from the UTF-8 ones, so the read below really goes
        // through GBK decoding.
        QVERIFY(gbk->toStdString() != text.toUtf8().toStdString());
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*gbk);
        file.close();

        IniFile ini(name);
        QVERIFY(ini.load());
        QCOMPARE(ini.readString(QStringLiteral("Registration"), QStringLiteral("BindDomain")),
                 QStringLiteral("阳光幼儿园"));
        QCOMPARE(ini.readString(QStringLiteral("by"), QStringLiteral("values")), QStringLiteral("男"));
        // Written back as UTF-8.
        QVERIFY(ini.save());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Besides being UTF-8, the rewritten text has its CR LF line ends turned into LF.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[Registration]\nBindDomain=阳光幼儿园\n[by]\nvalues=男\n"));
    }

    void rewriteKeepsOrderCommentsAndUnknownKeys()
    {
        IniFile ini = fromText("; kept comment\n[print]\nprint_xp=POS58\nfuture_key=x\n\n[qqts]\n3=22\n");
        // print_fx is absent, so it is appended as 0 after the section's last key and before the
        // blank line. PRINT matches [print], so no new section is made.
        ini.writeBool(QStringLiteral("PRINT"), QStringLiteral("print_fx"), false);
        // An existing key is replaced in place and keeps its position among the section's keys.
        ini.writeString(QStringLiteral("print"), QStringLiteral("PRINT_XP"), QStringLiteral("XP-80"));
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("4"), 20);
        // The unknown section email is appended at the end of the text.
        ini.writeString(QStringLiteral("email"), QStringLiteral("port"), QStringLiteral("465"));
        // The newline inside the value is written as a space, so the value stays on one line.
        ini.writeString(QStringLiteral("email"), QStringLiteral("pop"), QStringLiteral("two\nlines"));
        QVERIFY(ini.isModified());
        QCOMPARE(QString::fromUtf8(ini.toBytes()),
                 QStringLiteral("; kept comment\n[print]\nprint_xp=XP-80\nfuture_key=x\nprint_fx=0\n\n"
                                "[qqts]\n3=22\n4=20\n[email]\nport=465\npop=two lines\n"));
    }

    void saveIsAtomicAndReportsFailure()
    {
        QTemporaryDir dir;
        IniFile ini(dir.filePath(QStringLiteral("config/Config.ini")));
        QVERIFY(ini.load()); // missing file: all defaults
        ini.writeInteger(QStringLiteral("print"), QStringLiteral("print_zs"), 3);
        QVERIFY(ini.save()); // creates the folder
        IniFile again(ini.fileName());
        QVERIFY(again.load());
        QCOMPARE(again.readInteger(QStringLiteral("print"), QStringLiteral("print_zs"), 1), 3);
        // No file with the ".tmp" suffix is left beside the saved file.
        QVERIFY(!QFile::exists(ini.fileName() + QStringLiteral(".tmp")));

        // A folder that cannot be created: save() says so instead of pretending.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // blocker is a plain file, so it cannot serve as the parent folder of this path.
        IniFile unwritable(dir.filePath(QStringLiteral("blocker/Config.ini")));
        unwritable.writeBool(QStringLiteral("a"), QStringLiteral("b"), true);
        QVERIFY(!unwritable.save());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
