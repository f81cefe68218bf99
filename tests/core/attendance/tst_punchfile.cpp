/*
 * Tests PunchFile, which turns the text a card clock exports into counts of distinct dates per
 * card, together with the figure rules of AttendanceRules. The bytes go through a
 * PunchFile::Counter in pieces of chosen sizes. They are fed in order and closed with finish,
 * which either returns the Counts or fills an error and returns nothing. The tests cover several
 * encodings and line ends, dates that are no real days, overlong and undecodable lines, paths that
 * are no regular files, and a 300 MB file read within a memory bound.
 */
#include "core/attendance/AttendanceRules.h"
#include "core/attendance/PunchFile.h"
#include "core/shell/GbkText.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The export of one small card clock: names in Chinese, so the encoding matters.
const QStringList punches{
    u"2024-06-03 07:58:12 张小明 10000001"_qs,
    u"2024-06-03 12:01:40 张小明 10000001"_qs,
    u"2024-06-03 17:30:05 张小明 10000001"_qs, // three punches, one date
    u"2024-06-03 08:10:00 王芳 10000002"_qs,
    u"2024-06-04 08:02:00 王芳 10000002"_qs,   // two dates
    u""_qs,                                    // a blank line is no punch
    u"2024-06-04 08:05:00 李丽 10000003  "_qs, // trailing blanks belong to the card
};

// Returns text in the named encoding: GBK, UTF-8 with or without its mark, or UTF-16 after an FF
// FE mark, where the string's code units are appended as they lie in memory.
QByteArray encoded(const QString &text, const QByteArray &encoding)
{
    if (encoding == "gbk")
        return *GbkText::encode(text);
    if (encoding == "utf8-bom")
        return "\xEF\xBB\xBF" + text.toUtf8();
    if (encoding == "utf16-bom") {
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return bytes;
    }
    return text.toUtf8();
}

// Feeds the bytes in pieces of `piece` bytes, so lines, characters and marks are split across pieces.
std::optional<PunchFile::Counts> counted(const QByteArray &bytes, qsizetype piece, QString *error = nullptr)
{
    PunchFile::Counter counter;
    // The last piece is shorter, so 10 bytes in pieces of 3 go in as 3, 3, 3 and 1.
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        counter.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    QString problem;
    // finish is called once, after all feeds; its error text is passed back only when the caller
    // asks for it.
    auto counts = counter.finish(problem);
    if (error)
        *error = problem;
    return counts;
}

QList<std::pair<QString, int>> daysPerCard(const PunchFile::Counts &counts)
{
    QList<std::pair<QString, int>> days;
    for (const PunchFile::CardDays &card : counts.cards)
        days.append({card.card, card.days});
    return days;
}

// ru_maxrss is the process's peak resident size, which never falls, so the difference of two
// readings is how far a call raised the peak.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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
        QTest::addColumn<int>("piece");
        // 1 << 20 bytes takes the whole file in one piece; 1-byte pieces split every GBK
        // double-byte character and every CRLF.
        QTest::newRow("GBK, CRLF, whole") << QByteArray("gbk") << u"\r\n"_qs << (1 << 20);
        QTest::newRow("GBK, CRLF, 1-byte pieces") << QByteArray("gbk") << u"\r\n"_qs << 1;
        QTest::newRow("GBK, LF, 7-byte pieces") << QByteArray("gbk") << u"\n"_qs << 7;
        QTest::newRow("UTF-8, LF, 5-byte pieces") << QByteArray("utf8") << u"\n"_qs << 5;
        QTest::newRow("UTF-8 with mark, CRLF, 2-byte pieces") << QByteArray("utf8-bom") << u"\r\n"_qs << 2;
        QTest::newRow("UTF-16 with mark, CRLF, 3-byte pieces") << QByteArray("utf16-bom") << u"\r\n"_qs << 3;
    }
    void countsDistinctDaysPerCard()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, lineEnd);
        QFETCH(int, piece);
        // The machine ends its file with a line break and sometimes a blank line.
        const QByteArray bytes = encoded(punches.join(lineEnd) + lineEnd + lineEnd, encoding);

        const auto counts = counted(bytes, piece);
        QVERIFY(counts);
        // Six lines, because the blank entry of punches is not counted.
        QCOMPARE(counts->lines, 6);
        QCOMPARE(counts->damagedLines, 0);
        QCOMPARE(counts->unreadableLines, 0);
        QList<std::pair<QString, QString>> pairs;
        // punches holds one entry per distinct (date, card) pair in order of first appearance, so
        // the three 10000001 punches of 3 June give one entry.
        for (const PunchFile::Punch &punch : counts->punches)
            pairs.append({PunchFile::Counts::date(punch).toString(Qt::ISODate), counts->card(punch)});
        // The card is the last eight characters, so '10000003' followed by two blanks gives
        // '000003  '.
        const QList<std::pair<QString, QString>> expected{{u"2024-06-03"_qs, u"10000001"_qs},
                                                          {u"2024-06-03"_qs, u"10000002"_qs},
                                                          {u"2024-06-04"_qs, u"10000002"_qs},
                                                          {u"2024-06-04"_qs, u"000003  "_qs}};
        QCOMPARE(pairs, expected);
        QCOMPARE(daysPerCard(*counts),
                 (QList<std::pair<QString, int>>{{u"10000001"_qs, 1}, {u"10000002"_qs, 2}, {u"000003  "_qs, 1}}));
    }

    void datesOfLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDate>("date"); // invalid: the line is no punch
        QTest::newRow("ISO with time") << u"2024-06-03 07:58:12 张小明 10000001"_qs << QDate(2024, 6, 3);
        QTest::newRow("slashes, no leading zeros") << u"2024/6/3 7:58 10000001"_qs << QDate(2024, 6, 3);
        QTest::newRow("dots") << u"2024.12.31,10000001"_qs << QDate(2024, 12, 31);
        QTest::newRow("date alone") << u"2024-02-29"_qs << QDate(2024, 2, 29);
        // An impossible date gives an invalid QDate, so such a line is no punch.
        QTest::newRow("30 February") << u"2026-02-30 08:00 10000001"_qs << QDate();
        QTest::newRow("29 February of a common year") << u"2023-02-29 08:00 10000001"_qs << QDate();
        QTest::newRow("13th month") << u"2024-13-01 08:00 10000001"_qs << QDate();
        QTest::newRow("letters") << u"abcdefghij 10000001"_qs << QDate();
        QTest::newRow("day of three digits") << u"2024-06-031 10000001"_qs << QDate();
        QTest::newRow("two-digit year") << u"24-06-03 10000001"_qs << QDate();
        QTest::newRow("mixed separators") << u"2024-06/03 10000001"_qs << QDate();
        // The date must start the line; a single leading blank is enough to refuse it.
        QTest::newRow("blank first") << u" 2024-06-03 10000001"_qs << QDate();
        QTest::newRow("day 0") << u"2024-06-00 10000001"_qs << QDate();
    }
    void datesOfLines()
    {
        QFETCH(QString, line);
        QFETCH(QDate, date);
        QCOMPARE(PunchFile::dateOf(line), date);
    }

    void linesWithoutADayAreDamagedAndNoDaysPresent()
    {
        // Five lines: the 30 February line, the letters and the overlong line are damaged, and the
        // last line counts although it has no line end.
        const QByteArray bytes = "2026-02-30 08:00 10000001\n"
                                 "abcdefghij\n"
                                 "2026-02-27 08:00 10000001\n" +
                                 QByteArray(PunchFile::maxLineLength + 10, 'x') + // far too long, in every piece
                                 "\n2026-02-26 08:00 10000002";
        // Pieces of 3, 1000 and the whole size make the overlong line span many pieces, a few, or
        // arrive in one.
        for (const qsizetype piece : {qsizetype(3), qsizetype(1000), bytes.size()}) {
            const auto counts = counted(bytes, piece);
            QVERIFY(counts);
            QCOMPARE(counts->lines, 5);
            QCOMPARE(counts->damagedLines, 3);
            QCOMPARE(daysPerCard(*counts), (QList<std::pair<QString, int>>{{u"10000001"_qs, 1}, {u"10000002"_qs, 1}}));
        }
    }

    void cardsAreTheLastEightCharacters()
    {
        // A text shorter than eight characters is returned whole.
        QCOMPARE(PunchFile::cardOf(u"0603"_qs), u"0603"_qs);
        QCOMPARE(PunchFile::cardOf(u"123456789"_qs), u"23456789"_qs);
    }

    void damagedAndForeignBytes()
    {
        // One GBK line with a broken double-byte character: the other lines and the line's own ASCII survive.
        QByteArray gbk = *GbkText::encode(u"2024-06-03 08:00 张三 10000001\r\n"_qs);
        // 0xD5 opens a GBK double-byte character but a blank follows, so the line cannot be
        // decoded; its ASCII card 10000002 is still counted.
        gbk += QByteArray("2024-06-03 08:01 \xD5\x20 10000002\r\n");
        gbk += *GbkText::encode(u"2024-06-04 08:00 李四 10000003\r\n"_qs);
        const auto damaged = counted(gbk, gbk.size());
        QVERIFY(damaged);
        QCOMPARE(damaged->lines, 3);
        QCOMPARE(damaged->unreadableLines, 1);
        QCOMPARE(damaged->cards.size(), 3);
        QCOMPARE(damaged->cards.at(1).card, u"10000002"_qs);

        // Bytes that are no text (a spreadsheet chosen by mistake) are refused; an empty file has no punches.
        QString error;
        QVERIFY(!counted(QByteArray("\xD0\xCF\x11\xE0\x00\x00\x3E\x00", 8), 3, &error));
        QCOMPARE(error, u"文件不是考勤机导出的文本文件"_qs);
        // An empty file and a file of blank lines give zero lines, while a lone '20' without a
        // line end counts as one damaged line.
        QCOMPARE(counted({}, 1)->lines, 0);
        QCOMPARE(counted("\r\n  \r\n", 1)->lines, 0);
        QCOMPARE(counted("20", 1)->damagedLines, 1);
    }

    void filesThatAreNoRegularFilesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("endless zeros") << u"/dev/zero"_qs;
        QTest::newRow("endless noise") << u"/dev/urandom"_qs;
        QTest::newRow("a folder") << u"/tmp"_qs;
        QTest::newRow("a named pipe without a writer") << u"FIFO"_qs;
    }
    void filesThatAreNoRegularFilesAreRefused()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        // The pipe is made in the temporary directory; the test returns only if read refuses it
        // rather than waiting for a writer, just as the endless devices and the directory must be
        // refused.
        if (path == u"FIFO") {
            path = dir.filePath(u"kq.txt"_qs);
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        QString error;
        QVERIFY(!PunchFile::read(path, error));
        QVERIFY2(error.contains(u"不是普通文件"_qs), qPrintable(error));
    }

    void readingAFile()
    {
        QTemporaryDir dir;
        QString error;
        // A missing file gives an error that names the file.
        QVERIFY(!PunchFile::read(dir.filePath(u"missing.txt"_qs), error));
        QVERIFY(error.contains(u"missing.txt"_qs));

        QFile file(dir.filePath(u"kq.txt"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(*GbkText::encode(punches.join(u"\r\n"_qs)));
        file.close();
        int pieces = 0;
        // The callback runs once per piece read, and this small file takes one piece.
        const auto counts = PunchFile::read(file.fileName(), error, [&pieces] { ++pieces; });
        QVERIFY(counts);
        QCOMPARE(counts->cards.size(), 3);
        QCOMPARE(counts->punches.size(), 4);
        QCOMPARE(pieces, 1);

        // A zero-filled file (a disk image, a crashed export) is read no further than its first piece.
        QFile zeros(dir.filePath(u"zeros.txt"_qs));
        QVERIFY(zeros.open(QIODevice::WriteOnly));
        // 64 MiB of zero bytes, made by resizing without writing.
        QVERIFY(zeros.resize(64LL * 1024 * 1024));
        zeros.close();
        pieces = 0;
        QVERIFY(!PunchFile::read(zeros.fileName(), error, [&pieces] { ++pieces; }));
        QVERIFY(error.startsWith(u"文件不是考勤机导出的文本文件"_qs));
        // No piece is reported, so the refusal comes before the callback of the first piece.
        QCOMPARE(pieces, 0);
    }

    // A punch file of 300 MB (some 8.5 million lines) is counted piece by piece: the memory it takes is the
    // distinct (date, card) pairs, not the file.
    void aLargeFileIsCountedInBoundedMemory()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(u"big.txt"_qs);
        qint64 lines = 0;
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 500 cards punching four times a day on the 31 days of May, over and over.
            QByteArray block;
            for (int day = 1; day <= 31; ++day) {
                for (int card = 0; card < 500; ++card) {
                    // Each line is 35 bytes, so a block of 31 × 500 lines is 542,500 bytes; since
                    // the card is the last eight characters, 0001 is not the card.
                    block += QStringLiteral("2024-05-%1 07:%2:00 0001 %3\r\n")
                                 .arg(day, 2, 10, QLatin1Char('0'))
                                 .arg(card % 60, 2, 10, QLatin1Char('0'))
                                 .arg(20000000 + card)
                                 .toLatin1();
                }
            }
            // Blocks are written until 300 MiB is reached: 580 blocks, counted here line by line
            // into lines.
            for (qint64 written = 0; written < 300LL * 1024 * 1024; written += block.size()) {
                QCOMPARE(file.write(block), block.size());
                lines += 31 * 500;
            }
        }
        const qint64 size = QFileInfo(name).size();
        // The file must reach 300 MiB and still stay within the size read accepts.
        QVERIFY(size >= 300LL * 1024 * 1024 && size <= PunchFile::maxFileSize);

        const long before = peakResidentKilobytes();
        QString error;
        const auto counts = PunchFile::read(name, error);
        const long grown = peakResidentKilobytes() - before;
        QVERIFY2(counts, qPrintable(error));
        QCOMPARE(qint64(counts->lines), lines);
        QCOMPARE(counts->cards.size(), 500);
        // 500 cards on 31 dates give 15,500 distinct pairs, however often the block repeats.
        QCOMPARE(counts->punches.size(), 500 * 31);
        QCOMPARE(counts->cards.constFirst().days, 31);
        QCOMPARE(counts->damagedLines, 0);
        qInfo("300 MB punch file: peak memory grew by %ld KB", grown);
        // The peak may grow by less than 64 × 1024 KB.
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("grew by %1 KB").arg(grown)));
    }

    void figures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("figure"); // -1: refused
        QTest::newRow("zero") << u"0"_qs << 0;
        QTest::newRow("highest") << u"31"_qs << 31;
        QTest::newRow("blanks around") << u" 7 "_qs << 7;
        QTest::newRow("leading zero") << u"05"_qs << 5;
        // Figures run from 0 to 31; anything else, including text that overflows an int, is
        // refused as an empty optional, read here as -1.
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
        // Absent days are full days minus present ones: 22 − 18 = 4, and 22 − 25 would be −3,
        // which becomes 0.
        QCOMPARE(AttendanceRules::carriedFigure(18, false, 22), 4);
        QCOMPARE(AttendanceRules::carriedFigure(25, false, 22), 0); // never below 0
        // Months map to the columns a1 to a12; 0 and 13 give an empty name.
        QCOMPARE(AttendanceRules::monthColumn(12), u"a12"_qs);
        QVERIFY(AttendanceRules::monthColumn(0).isEmpty());
        QVERIFY(AttendanceRules::monthColumn(13).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPunchFile)
#include "tst_punchfile.moc"
