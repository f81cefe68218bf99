/*
 * Checks that workbooks written by XlsWriter read back correctly in two ways: through xlrd, an
 * independent Python reader started as a separate python3 process, and through XlsReader. Each
 * test writes into its own QTemporaryDir. It compares what comes back: headings, cell kinds in
 * numeric and text columns, column widths, the spill onto a second sheet past 65536 rows, and long
 * texts. It also checks that broken files, missing files and failed writes surface as errors
 * naming the file, and that numbers format as General would show them.
 */
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// xlrd, an independent reader, describes a workbook as JSON: per sheet its name, size, column widths, the heading
// font's weight, and the type and value of the cells of the first rows and of the last row.
const char *const describeScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
head = int(sys.argv[2])
sheets = []
for s in book.sheets():
    def row(r):
        return [[xlrd.sheet.ctype_text[s.cell_type(r, c)], s.cell_value(r, c)] for c in range(s.ncols)]
    rows = [row(r) for r in range(min(s.nrows, head))]
    heading = book.xf_list[s.cell_xf_index(0, 0)] if s.nrows else None
    sheets.append({
        "name": s.name, "nrows": s.nrows, "ncols": s.ncols,
        "widths": {str(c): i.width for c, i in s.colinfo_map.items()},
        "headingBold": bool(heading and book.font_list[heading.font_index].bold),
        "rows": rows, "last": row(s.nrows - 1) if s.nrows else []})
print(json.dumps({"sheets": sheets}, ensure_ascii=False))
)";

// Passes the script, the workbook path and headRows as the script's arguments and waits at most
// 300000 ms. On timeout or a non-zero exit it prints Python's stderr and returns an empty object,
// so callers then fail on an empty "sheets" array rather than crash.
QJsonObject describeWithXlrd(const QString &file, int headRows = 6)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(describeScript), file, QString::number(headRows)});
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        qWarning().noquote() << QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Builds the [type, value] pair the script emits per cell, e.g. cell("number", 1) gives ["number",
// 1], so expected rows compare directly with xlrd's output.
QJsonArray cell(const char *type, const QJsonValue &value)
{
    return QJsonArray{QString::fromLatin1(type), value};
}

// Five headings shared by several tests. The second field marks a numeric column (columns 0 and 4
// here), and the third is a width, where 0 leaves the column without one.
QList<XlsColumn> childColumns()
{
    return {{QStringLiteral("序号"), true, 40},
            {QStringLiteral("学号"), false, 90},
            {QStringLiteral("姓名"), false, 120},
            {QStringLiteral("编号"), false, 0},
            {QStringLiteral("金额"), true, 77}};
}

// QVERIFY and QCOMPARE inside this helper return only from the helper, so a failed write is
// reported but the calling test goes on.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Every slot is an independent Qt Test case and builds its own files.
class TestXls : public QObject
{
    Q_OBJECT

private slots:
    // The sheet has five data-free heading cells plus four rows, so the default headRows of 6
    // covers every row.
    void xlrdReadsSheetHeadingsKindsAndWidths()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("幼儿.xls"));
        QString error;
        QVERIFY2(XlsWriter::exportGrid(file, childColumns(),
                                       {{"1", "20130001", "张小明", "0001", "1028"},
                                        {"2", "20130002", "O'Brien \"Tom\"", "", "12.50"},
                                        {"3", "20130003", "", "0003", "-0.75"},
                                        {"4", "20130004", "李 四", "0004", "未收"}},
                                       &error, QStringLiteral("幼儿信息")),
                 qPrintable(error));

        const QJsonObject book = describeWithXlrd(file);
        const QJsonArray sheets = book[u"sheets"].toArray();
        QCOMPARE(sheets.size(), 1);
        const QJsonObject sheet = sheets[0].toObject();
        QCOMPARE(sheet[u"name"].toString(), QStringLiteral("幼儿信息"));
        QCOMPARE(sheet[u"nrows"].toInt(), 5);
        QCOMPARE(sheet[u"ncols"].toInt(), 5);
        QVERIFY(sheet[u"headingBold"].toBool());
        const QJsonObject widths = sheet[u"widths"].toObject();
        QCOMPARE(widths.size(), 4); // the column without a width keeps the default
        QCOMPARE(widths[u"0"].toInt(), XlsWriter::widthUnits(40));
        QCOMPARE(widths[u"2"].toInt(), XlsWriter::widthUnits(120));
        // The expected width is computed directly here: 77 * 256 / 7 is 2816 in integer
        // arithmetic.
        QCOMPARE(widths[u"4"].toInt(), 77 * 256 / 7);

        const QJsonArray rows = sheet[u"rows"].toArray();
        QCOMPARE(rows[0].toArray(), (QJsonArray{cell("text", "序号"), cell("text", "学号"), cell("text", "姓名"),
                                                cell("text", "编号"), cell("text", "金额")}));
        // Text columns keep digit strings as text: "20130001" is not turned into a number, and
        // "0001" keeps its leading zeros.
        QCOMPARE(rows[1].toArray(), (QJsonArray{cell("number", 1), cell("text", "20130001"), cell("text", "张小明"),
                                                cell("text", "0001"), cell("number", 1028)}));
        // An empty string is written as no cell at all, which xlrd reports as type "empty" with
        // value "".
        QCOMPARE(rows[2].toArray(),
                 (QJsonArray{cell("number", 2), cell("text", "20130002"), cell("text", "O'Brien \"Tom\""),
                             cell("empty", ""), cell("number", 12.5)}));
        QCOMPARE(rows[3].toArray(), (QJsonArray{cell("number", 3), cell("text", "20130003"), cell("empty", ""),
                                                cell("text", "0003"), cell("number", -0.75)}));
        // A numeric column keeps a cell that is no number as its text.
        QCOMPARE(rows[4].toArray(), (QJsonArray{cell("number", 4), cell("text", "20130004"), cell("text", "李 四"),
                                                cell("text", "0004"), cell("text", "未收")}));
    }

    // 70 000 rows need two sheets, each with the headings; the file is big enough for an extended FAT table and its
    // shared strings fill many CONTINUE records.
    void manyRowsContinueOnFurtherSheets()
    {
        // Adds a sixth, wide text column so every row carries a distinct string, which makes the
        // shared string table large.
        QList<XlsColumn> columns = childColumns();
        columns.append({QStringLiteral("备注"), false, 200});
        XlsWriter writer(columns, QStringLiteral("导出"));
        const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("Ann")};
        const auto expected = [&names](int i) -> QStringList {
            return {QString::number(i),
                    QStringLiteral("2013%1").arg(i, 5, 10, QLatin1Char('0')),
                    names.at(i % 3),
                    QStringLiteral("%1").arg(i % 1000, 4, 10, QLatin1Char('0')),
                    XlsReader::numberText(i / 4.0),
                    QStringLiteral("第%1行备注").arg(i)};
        };
        for (int i = 1; i <= 70000; ++i)
            writer.addRow(expected(i));
        // The second sheet's name is the first one's with " (2)" appended.
        QCOMPARE(writer.sheetNames(), (QStringList{QStringLiteral("导出"), QStringLiteral("导出 (2)")}));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.xls"));
        QString error;
        QVERIFY2(writer.save(file, &error), qPrintable(error));
        // 109 * 128 * 512 is 7143424 bytes: 109 FAT sectors of 128 entries each address that much.
        // The compound file header holds only 109 FAT sector numbers, so a larger file needs the
        // extended table.
        QVERIFY(QFileInfo(file).size() > 109 * 128 * 512); // more FAT sectors than the header lists

        // A headRows of 2 keeps xlrd's output small: only the heading row, the first data row and
        // the last row are described per sheet.
        const QJsonArray sheets = describeWithXlrd(file, 2)[u"sheets"].toArray();
        QCOMPARE(sheets.size(), 2);
        const QJsonObject first = sheets[0].toObject(), second = sheets[1].toObject();
        QCOMPARE(first[u"name"].toString(), QStringLiteral("导出"));
        QCOMPARE(second[u"name"].toString(), QStringLiteral("导出 (2)"));
        // The first sheet holds the heading plus data rows 1 to 65535, 65536 rows in all. The
        // second repeats the heading and takes the remaining 4465 rows, hence 1 + 70000 - 65535 =
        // 4466.
        QCOMPARE(first[u"nrows"].toInt(), 65536);
        QCOMPARE(second[u"nrows"].toInt(), 1 + 70000 - 65535);
        QCOMPARE(second[u"rows"].toArray()[0].toArray()[5], cell("text", "备注"));
        QCOMPARE(first[u"last"].toArray()[0], cell("number", 65535));
        QCOMPARE(first[u"last"].toArray()[5], cell("text", "第65535行备注"));
        // The second sheet's first data row is i = 65536, whose zero-padded student number is
        // "2013" followed by "65536".
        QCOMPARE(second[u"rows"].toArray()[1].toArray()[1], cell("text", "201365536"));
        // The last row is i = 70000, and its numeric column holds 70000 / 4.0 = 17500.
        QCOMPARE(second[u"last"].toArray()[4], cell("number", 17500));
        QCOMPARE(second[u"widths"].toObject()[u"5"].toInt(), XlsWriter::widthUnits(200));

        // readFirstSheet returns only the first sheet, so row i holds the data for i, checked
        // against expected(i).
        const QList<QStringList> read = XlsReader::readFirstSheet(file);
        QCOMPARE(read.size(), 65536);
        for (int i = 1; i < read.size(); ++i)
            QCOMPARE(read.at(i), expected(i));
    }

    // Long texts split across several CONTINUE records, in both the 8-bit and the 16-bit form, read by xlrd and
    // by our reader; texts that fill a record exactly.
    void longTexts()
    {
        // 10005 Chinese characters and 20000 Latin letters are long enough to span several
        // CONTINUE records. The 40000-character text goes beyond maxCellChars and must come back
        // cut to that length.
        const QString chinese = QString(QStringLiteral("幼儿园收费")).repeated(2001);
        const QString latin = QString(QStringLiteral("abcdefghij")).repeated(2000);
        const QString tooLong = QString(QLatin1Char('x')).repeated(40000);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("long.xls"));
        QVERIFY(XlsWriter::exportGrid(file, {{QStringLiteral("内容")}, {QStringLiteral("其他")}},
                                      {{latin, chinese}, {tooLong, QStringLiteral("短")}}));
        const QJsonArray rows = describeWithXlrd(file)[u"sheets"].toArray()[0].toObject()[u"rows"].toArray();
        QCOMPARE(rows[1].toArray(), (QJsonArray{cell("text", latin), cell("text", chinese)}));
        // xlrd sees the same truncation, so the cut happens when writing, not when reading.
        QCOMPARE(rows[2].toArray()[0].toArray()[1].toString(), tooLong.left(XlsWriter::maxCellChars));
        QCOMPARE(XlsReader::readFirstSheet(file),
                 (QList<QStringList>{{QStringLiteral("内容"), QStringLiteral("其他")},
                                     {latin, chinese},
                                     {tooLong.left(XlsWriter::maxCellChars), QStringLiteral("短")}}));

        // Four rows whose lengths step down by one, Latin letters (8-bit form) beside CJK
        // characters (16-bit form). This moves where a text meets a record boundary from row to
        // row.
        QList<QStringList> full;
        for (int i = 0; i < 4; ++i)
            full.append(
                {QString(QLatin1Char('a' + i)).repeated(8200 - i), QString(QChar(u'字' + i)).repeated(4100 - i)});
        QVERIFY(XlsWriter::exportGrid(file, {{QStringLiteral("内容")}, {QStringLiteral("其他")}}, full));
        // mid(1) drops the heading row before comparing with the written rows.
        QVERIFY(XlsReader::readFirstSheet(file).mid(1) == full);
    }

    // Each row gives the column kind, the text written and the text XlsReader must return. Numeric
    // columns normalise parseable numbers, while anything that fails to parse, such as full-width
    // digits or two points, stays as written.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        const auto row = [](const char *name, bool numeric, const char *written, const char *read) {
            QTest::newRow(name) << numeric << QString::fromUtf8(written) << QString::fromUtf8(read);
        };
        row("child number as number", true, "20130001", "20130001");
        row("trailing zero", true, "12.50", "12.5");
        row("tenth", true, "0.1", "0.1");
        row("negative", true, "-3", "-3");
        row("large amount", true, "1234567.8912", "1234567.8912");
        row("sign and blanks", true, " +7 ", "7");
        row("exponent", true, "1e3", "1000");
        row("leading point", true, ".5", "0.5");
        row("blank number", true, "  ", "");
        row("text in numeric column", true, "约12", "约12");
        row("two points stay text", true, "1.2.3", "1.2.3");
        row("full-width digits stay text", true, "１２", "１２");
        row("code keeps zeros", false, "0001", "0001");
        row("number typed as text", false, "12.50", "12.50");
        row("chinese", false, "大一班", "大一班");
        row("outer blanks kept", false, " 张 ", " 张 ");
        row("beyond BMP", false, "𠀀字", "𠀀字");
    }
    void roundTrip()
    {
        QFETCH(bool, numeric);
        QFETCH(QString, written);
        QFETCH(QString, read);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.xls"));
        // Column B always holds "x", so the row is expected back with two cells even when A comes
        // back empty.
        QVERIFY(XlsWriter::exportGrid(file, {{QStringLiteral("A"), numeric}, {QStringLiteral("B")}},
                                      {{written, QStringLiteral("x")}}));
        const QList<QStringList> rows = XlsReader::readFirstSheet(file);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), (QStringList{"A", "B"}));
        QCOMPARE(rows.at(1), (QStringList{read, "x"}));
    }

    // Headings alone give one row. With no columns at all, XlsReader returns no rows, yet xlrd
    // still finds one sheet with zero rows.
    void headingsOnlyAndNoColumns()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.xls"));
        QVERIFY(XlsWriter::exportGrid(file, {{QStringLiteral("姓名")}, {QStringLiteral("金额"), true}}, {}));
        QCOMPARE(XlsReader::readFirstSheet(file), (QList<QStringList>{{QStringLiteral("姓名"), "金额"}}));
        QVERIFY(XlsWriter::exportGrid(file, {}, {}));
        QCOMPARE(XlsReader::readFirstSheet(file), QList<QStringList>());
        const QJsonArray sheets = describeWithXlrd(file)[u"sheets"].toArray();
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0].toObject()[u"nrows"].toInt(), 0);
    }

    // A workbook saved by LibreOffice Calc 7.4 ("MS Excel 97" filter) from calc-sample.fods beside it.
    void readsWorkbookOfAnotherProgram()
    {
        const QList<QStringList> rows =
            XlsReader::readFirstSheet(QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/calc-sample.xls"));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), (QStringList{"姓名", "学号", "编号", "出生日期", "金额", "人数"}));
        QCOMPARE(rows.at(1), (QStringList{"张小明", "20130001", "0001", "2010-03-15", "12.5", "3"}));
        QCOMPARE(rows.at(2), (QStringList{"O'Brien \"Tom\"", "20130002", "", "2009-12-31", "-0.75", "1234567.89"}));
        // Dates shown as 2013年9月1日, 9/2/2013 and 2013/9/3, and a date with a time.
        QCOMPARE(rows.at(3), (QStringList{"2013-09-01", "2013-09-02", "2013-09-03", "2013-09-04 08:30:00", "", ""}));
    }

    // Every row is a file that readFirstSheet must refuse with an XlsError. The generator's fixed
    // seed of 4 makes the random bytes the same on each run.
    void malformedFilesGiveAnError_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QFile sample(QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/calc-sample.xls"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray valid = sample.readAll();
        QByteArray random(100, '\0');
        QRandomGenerator generator(4);
        for (char &c : random)
            c = char(generator.bounded(256));
        // Keeps the sample's 512-byte header and replaces everything after it with 0xFF bytes.
        QByteArray garbageAfterHeader = valid.left(512);
        garbageAfterHeader.append(QByteArray(4096, '\xFF'));
        QByteArray loopingFat = XlsWriter({{QStringLiteral("A")}}).toCompoundFile();
        // Make the stream's first sector point at itself.
        const int firstFatSector = qFromLittleEndian<quint32>(loopingFat.constData() + 76);
        qToLittleEndian<quint32>(0, loopingFat.data() + 512 + 512 * firstFatSector);

        QByteArray noWorkbook = XlsWriter({{QStringLiteral("A")}}).toCompoundFile();
        // Offset 48 of the header holds the first directory sector. The entry at +128 is the
        // second directory entry, and its name starts as UTF-16, so byte +4 is the name's third
        // character.
        const int directory = 512 + 512 * qFromLittleEndian<quint32>(noWorkbook.constData() + 48);
        noWorkbook[directory + 128 + 4] = 'd'; // "Workbook" becomes "Wordbook"

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("random bytes") << random;
        QTest::newRow("cut in half") << valid.left(valid.size() / 2);
        QTest::newRow("text file") << QByteArray("姓名,学号\n张三,20130001\n");
        QTest::newRow("header then garbage") << garbageAfterHeader;
        QTest::newRow("sector chain loops") << loopingFat;
        QTest::newRow("compound file without a workbook") << noWorkbook;
        // A zip local-header signature padded with zeros to 1024 bytes.
        QTest::newRow("zip renamed") << QByteArray("PK\x03\x04").append(1020, '\0');
    }
    void malformedFilesGiveAnError()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("broken.xls"));
        writeFile(file, bytes);
        try {
            XlsReader::readFirstSheet(file);
            QFAIL("no error");
        } catch (const XlsError &e) {
            // The message must contain the path in native separators, so the user can tell which
            // file failed.
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(file)), qPrintable(e.text()));
        }
    }

    void tooManyColumnsIsAnError()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("wide.xls"));
        QString error;
        // 257 columns are refused with a message mentioning the 256 limit, and no file is created.
        // Exactly 256 columns are accepted and read back whole.
        QVERIFY(!XlsWriter::exportGrid(file, QList<XlsColumn>(257, {QStringLiteral("列")}), {}, &error));
        QVERIFY(error.contains(QStringLiteral("256")));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(XlsWriter::exportGrid(file, QList<XlsColumn>(256, {QStringLiteral("列")}), {}));
        QCOMPARE(XlsReader::readFirstSheet(file).at(0).size(), 256);
    }

    // Numbers as a spreadsheet shows them in General format: the shortest digits that read back as the same number,
    // never an exponent; the same on both sides of 10^15, where the way of writing them changes.
    void numberTextIsShortestFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Negative zero prints as "0", with no sign.
        QTest::newRow("zero below zero") << -0.0 << "0";
        QTest::newRow("whole") << 20130001.0 << "20130001";
        QTest::newRow("fen") << 1028.05 << "1028.05";
        QTest::newRow("negative") << -0.75 << "-0.75";
        // 0.1 + 0.2 is not exactly 0.3, and the shortest digits that read back as the same double
        // are these 17.
        QTest::newRow("sum with binary noise") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("small") << 1e-7 << "0.0000001";
        QTest::newRow("just below 10^15") << 999999999999999.9 << "999999999999999.9";
        QTest::newRow("10^15") << 1e15 << "1000000000000000";
        // 2^53 + 2, above the range where every integer is exactly representable, still prints in
        // full without an exponent.
        QTest::newRow("past the exact integers") << 9007199254740994.0 << "9007199254740994";
        // Beyond 17 significant digits the text pads with zeros instead of switching to an
        // exponent.
        QTest::newRow("large, shortest digits then zeros") << 1.2345678901234568e20 << "123456789012345680000";
        QTest::newRow("10^21") << 1e21 << "1000000000000000000000";
    }
    void numberTextIsShortestFixed()
    {
        QFETCH(double, value);
        QTEST(XlsReader::numberText(value), "text");
    }

    void missingFileGivesAnError()
    {
        // A path that cannot be opened throws XlsError instead of returning an empty sheet.
        QVERIFY_THROWS_EXCEPTION(XlsError, XlsReader::readFirstSheet(QStringLiteral("/nonexistent/a.xls")));
    }

    // A failed write leaves nothing behind and an earlier file untouched.
    void failedWriteLeavesNoFile()
    {
        QTemporaryDir dir;
        QString error;
        // A target folder that does not exist fails, and the error names the file.
        QVERIFY(!XlsWriter::exportGrid(dir.filePath(QStringLiteral("missing/a.xls")), childColumns(), {}, &error));
        QVERIFY(error.contains(QStringLiteral("a.xls")));

        // The target is a folder: the temporary file is written, but cannot replace it.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.xls")));
        error.clear();
        QVERIFY(!XlsWriter::exportGrid(dir.filePath(QStringLiteral("taken.xls")), childColumns(), {{"1"}}, &error));
        QVERIFY(!error.isEmpty());
        // Only the folder remains: no temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 (QStringList{QStringLiteral("taken.xls")}));

        const QString existing = dir.filePath(QStringLiteral("old.xls"));
        QVERIFY(XlsWriter::exportGrid(existing, {{QStringLiteral("旧")}}, {{QStringLiteral("数据")}}));
        // A successful second write replaces the earlier workbook completely, so only the new
        // heading row is read back.
        QVERIFY(XlsWriter::exportGrid(existing, {{QStringLiteral("新")}}, {}));
        QCOMPARE(XlsReader::readFirstSheet(existing), (QList<QStringList>{{QStringLiteral("新")}}));
    }
};

// Runs the tests without a GUI application. The moc include is needed because TestXls is a
// Q_OBJECT declared in this .cpp file.
QTEST_GUILESS_MAIN(TestXls)
#include "tst_xls.moc"
