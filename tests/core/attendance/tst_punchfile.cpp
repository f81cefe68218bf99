#include "core/attendance/AttendanceRules.h"
#include "core/attendance/PunchFile.h"
#include "core/shell/GbkText.h"

#include <QTemporaryDir>
#include <QTest>

using PunchFile::CardDays;

namespace {

// The export of one small card clock: names in Chinese, so the encoding matters.
const QStringList punches{
    u"2024-06-03 07:58:12 张小明 10000001"_qs,
    u"2024-06-03 12:01:40 张小明 10000001"_qs,
    u"2024-06-03 17:30:05 张小明 10000001"_qs, // three punches, one date
    u"2024-06-03 08:10:00 王芳 10000002"_qs,
    u"2024-06-04 08:02:00 王芳 10000002"_qs,   // two dates
    u""_qs,                                    // an empty line: an empty date of the empty card
    u"2024-06-04 08:05:00 李丽 10000003  "_qs, // trailing blanks belong to the card
};

QByteArray encoded(const QString &text, const QByteArray &encoding)
{
    if (encoding == "gbk")
        return *GbkText::encode(text);
    if (encoding == "utf8-bom")
        return "\xEF\xBB\xBF" + text.toUtf8();
    return text.toUtf8();
}

} // namespace

class TestPunchFile : public QObject
{
    Q_OBJECT

private slots:
    void countsDistinctDaysPerCard_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("GBK, CRLF") << QByteArray("gbk") << QStringLiteral("\r\n");
        QTest::newRow("GBK, LF") << QByteArray("gbk") << QStringLiteral("\n");
        QTest::newRow("UTF-8, LF") << QByteArray("utf8") << QStringLiteral("\n");
        QTest::newRow("UTF-8 with mark, CRLF") << QByteArray("utf8-bom") << QStringLiteral("\r\n");
    }
    void countsDistinctDaysPerCard()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, lineEnd);
        // The machine ends its file with a line break and sometimes a blank line.
        const QByteArray bytes = encoded(punches.join(lineEnd) + lineEnd + lineEnd, encoding);

        const auto lines = PunchFile::decode(bytes);
        QVERIFY(lines);
        QCOMPARE(lines->lines, punches);
        QCOMPARE(lines->damagedLines, 0);

        const PunchFile::Counts counts = PunchFile::count(lines->lines);
        QCOMPARE(counts.lines, 7);
        const QList<std::pair<QString, QString>> pairs{{u"2024-06-03"_qs, u"10000001"_qs},
                                                       {u"2024-06-03"_qs, u"10000002"_qs},
                                                       {u"2024-06-04"_qs, u"10000002"_qs},
                                                       {QString(), QString()},
                                                       {u"2024-06-04"_qs, u"000003  "_qs}};
        QCOMPARE(counts.pairs, pairs);
        QCOMPARE(counts.cards.size(), 4);
        const QList<std::pair<QString, int>> days{
            {u"10000001"_qs, 1}, {u"10000002"_qs, 2}, {QString(), 1}, {u"000003  "_qs, 1}};
        for (int i = 0; i < days.size(); ++i) {
            QCOMPARE(counts.cards.at(i).card, days.at(i).first);
            QCOMPARE(counts.cards.at(i).days, days.at(i).second);
        }
    }

    void shortLinesGiveTheWholeLine()
    {
        QCOMPARE(PunchFile::dateOf(u"0603"_qs), u"0603"_qs);
        QCOMPARE(PunchFile::cardOf(u"0603"_qs), u"0603"_qs);
        QCOMPARE(PunchFile::cardOf(u"123456789"_qs), u"23456789"_qs);
    }

    void damagedAndForeignFiles()
    {
        // One GBK line with a broken double-byte character: the other lines and the line's own ASCII survive.
        QByteArray gbk = *GbkText::encode(u"2024-06-03 08:00 张三 10000001\r\n"_qs);
        gbk += QByteArray("2024-06-03 08:01 \xD5\x20 10000002\r\n");
        gbk += *GbkText::encode(u"2024-06-04 08:00 李四 10000003\r\n"_qs);
        const auto damaged = PunchFile::decode(gbk);
        QVERIFY(damaged);
        QCOMPARE(damaged->damagedLines, 1);
        QCOMPARE(damaged->lines.size(), 3);
        QCOMPARE(damaged->lines.at(0), u"2024-06-03 08:00 张三 10000001"_qs);
        QCOMPARE(PunchFile::cardOf(damaged->lines.at(1)), u"10000002"_qs);
        QCOMPARE(damaged->lines.at(2), u"2024-06-04 08:00 李四 10000003"_qs);

        // UTF-16 with its byte-order mark.
        const QString text = u"2024-06-03 08:00 张三 10000001\r\n"_qs;
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QCOMPARE(PunchFile::decode(utf16)->lines, QStringList{u"2024-06-03 08:00 张三 10000001"_qs});

        // Bytes that are no text (a spreadsheet chosen by mistake) are refused; an empty file has no punches.
        QVERIFY(!PunchFile::decode(QByteArray("\xD0\xCF\x11\xE0\x00\x00\x3E\x00", 8)));
        QCOMPARE(PunchFile::decode({})->lines.size(), 0);
        QCOMPARE(PunchFile::decode("\r\n  \r\n")->lines.size(), 0);
    }

    void readingAFile()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!PunchFile::read(dir.filePath(u"missing.txt"_qs), error));
        QVERIFY(error.startsWith(u"无法读取考勤数据文件："_qs));

        QFile file(dir.filePath(u"kq.txt"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*GbkText::encode(punches.join(u"\r\n"_qs)));
        file.close();
        const auto counts = PunchFile::read(file.fileName(), error);
        QVERIFY(counts);
        QCOMPARE(counts->cards.size(), 4);
        QCOMPARE(counts->pairs.size(), 5);
    }

    void figures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("figure"); // -1: refused
        QTest::newRow("zero") << u"0"_qs << 0;
        QTest::newRow("highest") << u"31"_qs << 31;
        QTest::newRow("blanks around") << u" 7 "_qs << 7;
        QTest::newRow("leading zero") << u"05"_qs << 5;
        QTest::newRow("too many days") << u"32"_qs << -1;
        QTest::newRow("negative") << u"-1"_qs << -1;
        QTest::newRow("decimal") << u"1.5"_qs << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("letters") << u"abc"_qs << -1;
        QTest::newRow("huge") << u"99999999999"_qs << -1;
    }
    void figures()
    {
        QFETCH(QString, typed);
        QFETCH(int, figure);
        QCOMPARE(AttendanceRules::parseFigure(typed).value_or(-1), figure);
    }

    void carriedFigures()
    {
        QCOMPARE(AttendanceRules::carriedFigure(18, true, 22), 18);
        QCOMPARE(AttendanceRules::carriedFigure(18, false, 22), 4);
        QCOMPARE(AttendanceRules::carriedFigure(25, false, 22), 0); // never below 0
        QCOMPARE(AttendanceRules::monthColumn(12), u"a12"_qs);
        QVERIFY(AttendanceRules::monthColumn(0).isEmpty());
        QVERIFY(AttendanceRules::monthColumn(13).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPunchFile)
#include "tst_punchfile.moc"
