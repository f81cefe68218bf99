#include "core/security/StringCipher.h"

#include <QTest>

#include <stdexcept>

namespace {

const QString Key = QStringLiteral("Tevanu@1");

// Stored values computed once with the command line, e.g. for the first one:
//   printf 'office@example.cn' > p; head -c 15 /dev/zero >> p      (zero fill to 32 bytes)
//   openssl enc -aes-128-ecb -K 54006500760061000000000000000000 -nopad -in p | base64 -w 76
//   then CR LF between lines, every character as two uppercase hex digits.
// The key block is "Teva" in UTF-16LE, zero-filled: eight key characters contribute eight bytes.
// Texts other than ASCII were encoded as GBK with iconv first.
QString hexOf(const char *text)
{
    return QString::fromLatin1(text);
}

} // namespace

class TestStringCipher : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheStoredFormat_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("stored");
        QTest::newRow("ascii, two blocks")
            << QStringLiteral("office@example.cn")
            << hexOf("2B474B48416B31525057466D313470564F6871366971585034664D4A6F6E3447335A397879706C5A6866553D");
        QTest::newRow("GBK") << QStringLiteral("测试abc") << hexOf("44625041664D524C386247694431714C677A5A732F673D3D");
        QTest::newRow("line break after 76 Base64 characters")
            << QStringLiteral("The quick brown fox jumps over the lazy dog; 敏捷的棕色狐狸跳过了懒狗。12345")
            << hexOf("544F6E4F6C65417A47584850353852454E75764F4556632B6C6E4E3063623143566D5A32346C5573514A462B4C566F"
                     "355370756C32703671796179363136654E4C43564B45636A454B5542660D0A48386834544E34794E7A6E5448393352"
                     "57727A363365464E57397144664C383D");
    }
    void matchesTheStoredFormat()
    {
        QFETCH(QString, plain);
        QFETCH(QString, stored);
        QCOMPARE(encipher(plain, Key), stored);
        QCOMPARE(decipher(stored, Key).text, plain);
        QCOMPARE(decipher(stored.toLower(), Key).text, plain);
        // Only the first four characters of an eight-character key count.
        QCOMPARE(encipher(plain, QStringLiteral("TevaXXXX")), stored);
    }

    void roundTripTrims_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("1 byte") << QStringLiteral("a");
        QTest::newRow("15 bytes") << QStringLiteral("abcdefghijklmno");
        QTest::newRow("16 bytes") << QStringLiteral("abcdefghijklmnop");
        QTest::newRow("17 bytes") << QStringLiteral("abcdefghijklmnopq");
        QTest::newRow("16 bytes of GBK") << QStringLiteral("幼儿园收费管理软件");
        QTest::newRow("blanks around") << QStringLiteral("  \tpass word\r\n");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
    }
    void roundTripTrims()
    {
        QFETCH(QString, plain);
        const QString stored = encipher(plain, Key);
        QCOMPARE(stored.isEmpty(), plain.trimmed().isEmpty());
        const DecipherResult result = decipher(stored, Key);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.text, plain.trimmed());
        for (int bits : {192, 256})
            QCOMPARE(decipher(encipher(plain, Key, bits), Key, bits).text, plain.trimmed());
    }

    void malformedValuesGiveAnError_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("odd number of digits") << QStringLiteral("444");
        QTest::newRow("not hexadecimal") << QStringLiteral("4G");
        QTest::newRow("not Base64") << QString::fromLatin1(QByteArray("%%%%").toHex());
        QTest::newRow("15 cipher bytes") << QString::fromLatin1(QByteArray(15, 'x').toBase64().toHex());
        QTest::newRow("wrong key") << encipher(QStringLiteral("测试abc"), QStringLiteral("another"));
    }
    void malformedValuesGiveAnError()
    {
        QFETCH(QString, stored);
        const DecipherResult result = decipher(stored, Key);
        // A wrong key may by chance give valid GBK; it must then not give the text back.
        if (QTest::currentDataTag() == QLatin1String("wrong key")) {
            QVERIFY(result.text != QStringLiteral("测试abc"));
            return;
        }
        QVERIFY(!result.ok());
        QVERIFY(result.text.isEmpty());
    }

    void refusesTextOutsideGbk()
    {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, encipher(QStringLiteral("😀"), Key));
    }
};

QTEST_GUILESS_MAIN(TestStringCipher)
#include "tst_stringcipher.moc"
