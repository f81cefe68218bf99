/*
 * Tests for the spreadsheet reader and writer. The reader must give the same grid of strings for
 * an .xlsx as for the matching .xls, and show cells as a user would see them. It must refuse
 * crafted or damaged packages by throwing XlsError, with a message that names the file and gives a
 * reason. The writer's exports must read back correctly both through openpyxl and through the
 * reader. Packages are built in memory with ZipBuilder and written to a temporary directory by
 * readBytes before reading, while declareSize patches built archives so their declared sizes lie.
 */
#include "core/ZipBuilder.h"
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsxParser.h"
#include "core/spreadsheet/XlsxWriter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Adjacent string literals join the compile-time source directory macro with the fixture folder,
// so every fixture path is data plus a file name.
const QString data = QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/");
// The main SpreadsheetML namespace, used by the styles, shared strings and sheet parts built
// below; the reader must match elements by it.
const QByteArray mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A short write counts as a failure, and qFatal stops the run because no later check would mean
// anything. Any XlsError from the reader passes through to the caller, which
// hostileFilesAreRefused relies on.
QList<QStringList> readBytes(const QTemporaryDir &dir, const QByteArray &bytes, const QString &name = "t.xlsx")
{
    const QString file = dir.filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
    out.close();
    return XlsReader::readFirstSheet(file);
}

// Styles: general (0), a built-in date (1), a custom Chinese date (2), two decimals (3), a built-in time (4). The
// cell style formats before them do not count.
const QByteArray styles = "<styleSheet xmlns=\"" + mainNamespace +
                          "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" "
                          "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/><numFmt numFmtId=\"165\" "
                          "formatCode=\"0.00\"/></numFmts><cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/>"
                          "</cellStyleXfs><cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                          "<xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"20\"/></cellXfs></styleSheet>";

// Plain text, rich text runs with a phonetic guide, escaped line breaks, an empty string.
const QByteArray sharedStrings =
    "<sst xmlns=\"" + mainNamespace +
    "\" count=\"4\" uniqueCount=\"4\"><si><t>姓名</t></si><si><r><rPr><b/></rPr><t>张</t></r><r><t "
    "xml:space=\"preserve\">小明 </t></r><rPh sb=\"0\" eb=\"1\"><t>ZHANG</t></rPh><phoneticPr fontId=\"1\"/></si>"
    "<si><t>第一行_x000D__x000A_第二行</t></si><si><t/></si></sst>";

// Every kind of cell; the second row left out, the fourth without numbers on its row and cells.
const QByteArray cells =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
    "<c r=\"D1\" t=\"s\"><v>3</v></c></row>"
    "<row r=\"3\"><c r=\"A3\"><v>20130001</v></c><c r=\"B3\" s=\"1\"><v>43905</v></c><c r=\"C3\" "
    "s=\"2\"><v>43905.5</v></c><c r=\"D3\" s=\"3\"><v>12.5</v></c><c r=\"E3\" s=\"4\"><v>0.35416666666666669</v></c>"
    "</row>"
    "<row><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c><c t=\"str\"><f>A1&amp;\"计\"</f><v>合计</v></c><c>"
    "<f>1+2</f><v>3</v></c><c t=\"inlineStr\"><is><r><t>甲</t></r><r><rPr><i/></rPr><t>乙</t></r></is></c><c "
    "t=\"d\"><v>2021-02-03T00:00:00</v></c><c><f>NOW()</f></c></row>"
    "<row r=\"6\"><c r=\"AA6\" t=\"inlineStr\"><is><t>远</t></is></c></row>";

// The 1900 system counts serials from 1899-12-30, so serial 43905 is 2020-03-15; the 1904 system
// counts from 1904-01-01.
QList<QStringList> expectedCells(bool mode1904)
{
    const QDate base = mode1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QString date = base.addDays(43905).toString(Qt::ISODate);
    // Six rows of 27 cells each, because the last cell is AA6 and AA is column 27 (Z is 26). Row 2
    // is left out of the sheet and row 5 never appears, so both stay all empty.
    QList<QStringList> rows(6, QStringList(27));
    // The rich runs join to 张小明 with its trailing space, while the phonetic ZHANG run is dropped.
    // The escapes _x000D_ and _x000A_ become CR LF, and the empty shared string stays an empty
    // cell.
    rows[0] = QStringList{"姓名", "张小明 ", "第一行\r\n第二行", ""} + QStringList(23);
    // 43905.5 is half a day past the date, hence 12:00:00. 0.35416666666666669 × 24 = 8.5 hours,
    // hence 08:30:00. 12.5 under format 0.00 is expected as 12.5, not 12.50.
    rows[2] = QStringList{"20130001", date, date + " 12:00:00", "12.5", "08:30:00"} + QStringList(22);
    // The row without r follows row 3 and so becomes row 4. Boolean 1 shows as TRUE and the error
    // text is kept. Formulas show their cached value, the t="d" midnight shows date only, and
    // NOW() with no cached value is the empty seventh cell.
    rows[3] = QStringList{"TRUE", "#N/A", "合计", "3", "甲乙", "2021-02-03", ""} + QStringList(20);
    // Column AA is index 26.
    rows[5][26] = QStringLiteral("远");
    return rows;
}

// Sets the uncompressed size of the entry `name`, in its local header and in the central directory alike.
void declareSize(QByteArray &zip, const QByteArray &name, quint32 size)
{
    // A ZIP local header starts with PK\3\4, with the name at offset 30 and the uncompressed size
    // at 22. A central directory header starts with PK\1\2, with the name at 46 and the size at
    // 24. Every header whose name matches is patched.
    for (const auto &[signature, nameAt, sizeAt] : {std::tuple{"PK\x03\x04", 30, 22}, {"PK\x01\x02", 46, 24}}) {
        // The search resumes four bytes after each hit, so a signature that also occurs inside
        // compressed data is only patched if the name bytes happen to match.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            if (zip.mid(at + nameAt, name.size()) == name)
                qToLittleEndian(size, zip.data() + at + sizeAt);
        }
    }
}

// openpyxl describes a workbook as JSON: per cell of the first sheet its type, value and format, the widths of
// the columns and whether the heading is bold.
const char *const describeScript = R"(
import json, sys, datetime, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def shown(cell):
    v = cell.value
    if isinstance(v, (datetime.datetime, datetime.date)):
        v = v.isoformat()
    return [cell.data_type, v, cell.is_date, cell.number_format]
print(json.dumps({
    "rows": [[shown(c) for c in row] for row in sheet.iter_rows()],
    "widths": {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth},
    "headingBold": sheet["A1"].font.b, "title": sheet.title}, ensure_ascii=False))
)";

// Runs the script through /usr/bin/python3 with the file as its argument. A run past 120 seconds
// or a nonzero exit logs stderr and returns an empty object, so later comparisons fail instead of
// crashing.
QJsonObject describeWithOpenpyxl(const QString &file)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(describeScript), file});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning().noquote() << QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    // Output that is not a JSON object also yields an empty object.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Builds the four-element array the script prints for each cell: data type, value, is-date and
// number format. The defaults match a plain General, non-date cell.
QJsonArray cell(const char *type, const QJsonValue &value, bool isDate = false, const char *format = "General")
{
    return QJsonArray{QString::fromLatin1(type), value, isDate, QString::fromLatin1(format)};
}

} // namespace

// QTest runs each private slot; each _data slot feeds the slot of the same name without the
// suffix, once per row.
class TestXlsx : public QObject
{
    Q_OBJECT

private slots:
    // The same cells from the .xls and from .xlsx files other programs wrote of it (tools/make_xlsx_fixtures.sh).
    void workbooksOfOtherProgramsReadAsTheirXls_data()
    {
        QTest::addColumn<QString>("xlsx");
        QTest::addColumn<QString>("xls");
        // Each .xlsx fixture is paired with the .xls it was made from, and the reader's output for
        // the .xls is the reference.
        QTest::newRow("LibreOffice") << "children-import-libreoffice.xlsx"
                                     << "children-import.xls";
        QTest::newRow("openpyxl, 1904 dates") << "children-import-openpyxl-1904.xlsx"
                                              << "children-import.xls";
        QTest::newRow("SheetJS, strings in cells") << "children-import-sheetjs.xlsx"
                                                   << "children-import.xls";
        QTest::newRow("LibreOffice date formats") << "calc-sample.xlsx"
                                                  << "calc-sample.xls";
    }
    void workbooksOfOtherProgramsReadAsTheirXls()
    {
        QFETCH(QString, xlsx);
        QFETCH(QString, xls);
        // The reference grid itself comes from the reader, via the .xls path.
        const QList<QStringList> expected = XlsReader::readFirstSheet(data + xls);
        // Guards against an empty or trivial reference, so two failed reads cannot pass as equal.
        QVERIFY(expected.size() > 3);
        QCOMPARE(XlsReader::readFirstSheet(data + xlsx), expected);
    }

    void cellsAsTheUserSeesThem_data()
    {
        QTest::addColumn<bool>("mode1904");
        QTest::newRow("1900 dates") << false;
        QTest::newRow("1904 dates") << true;
    }
    void cellsAsTheUserSeesThem()
    {
        QFETCH(bool, mode1904);
        QTemporaryDir dir;
        // The last argument carries the date1904 attribute only in 1904 mode; everything else is
        // shared with expectedCells.
        const QByteArray zip =
            ZipBuilder::workbook(cells, sharedStrings, styles, mode1904 ? "date1904=\"1\"" : "").bytes();
        QCOMPARE(readBytes(dir, zip), expectedCells(mode1904));
    }

    // The first sheet the workbook lists, whatever the order of the parts in the package; elements under a prefix.
    void firstSheetInWorkbookOrder()
    {
        // One namespace serves two roles: the rel prefix for the relationship id attributes, and
        // the stem of the relationship Type URIs.
        const QByteArray relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        // The default sheet holds 第二个. The expected result holds only 第一个, so that part must not
        // be the one read.
        ZipBuilder zip = ZipBuilder::workbook("<row><c t=\"inlineStr\"><is><t>第二个</t></is></c></row>");
        // 甲 is listed first but has sheetId 2 and rId9, so the reader must take listing order, not
        // the lowest id. Every element carries the x prefix, so matching must go by namespace.
        zip.add("xl/workbook.xml", "<x:workbook xmlns:x=\"" + mainNamespace + "\" xmlns:rel=\"" + relationships +
                                       "\"><x:sheets><x:sheet name=\"甲\" sheetId=\"2\" rel:id=\"rId9\"/><x:sheet "
                                       "name=\"乙\" sheetId=\"1\" rel:id=\"rId1\"/></x:sheets></x:workbook>");
        // The rId9 target is absolute, contains ./ and encodes the space as %20; it must resolve
        // to xl/worksheets/first sheet.xml.
        zip.add("xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                "Id=\"rId1\" Type=\"" +
                    relationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId9\" Type=\"" +
                    relationships + "/worksheet\" Target=\"/xl/worksheets/./first%20sheet.xml\"/></Relationships>");
        zip.add("xl/worksheets/first sheet.xml", "<x:worksheet xmlns:x=\"" + mainNamespace +
                                                     "\"><x:sheetData><x:row><x:c t=\"inlineStr\"><x:is><x:t>第一个"
                                                     "</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>");
        QTemporaryDir dir;
        QCOMPARE(readBytes(dir, zip.bytes()), (QList<QStringList>{{QStringLiteral("第一个")}}));
    }

    // Crafted and damaged files are refused whole, naming the file, before anything is stored.
    void hostileFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // An XML declaration, so that a DOCTYPE can follow it in the rows below.
        const QByteArray sheetStart = "<?xml version=\"1.0\"?>";
        const auto sheetPart = [&](const QByteArray &prolog, const QByteArray &rows) -> QByteArray {
            return prolog + "<worksheet xmlns=\"" + mainNamespace + "\"><sheetData>" + rows +
                   "</sheetData></worksheet>";
        };
        const QByteArray oneCell = "<row><c t=\"inlineStr\"><is><t>甲</t></is></c></row>";
        const auto sheetRelationship = [](const QByteArray &type, const QByteArray &target) -> QByteArray {
            return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/" +
                   type + "\" Target=\"" + target + "\"/></Relationships>";
        };

        // 64 MiB of spaces compress to almost nothing, so the ratio of declared to compressed size
        // trips the 压缩比 check even though the declared size is true.
        const QByteArray spaces(64 * 1024 * 1024, ' ');
        QTest::newRow("zip bomb") << ZipBuilder::workbook(oneCell).add("xl/worksheets/sheet1.xml", spaces).bytes()
                                  << "压缩比";
        // The declared size is honest in the bomb above; here it claims less than the data holds.
        QByteArray lyingBytes = ZipBuilder::workbook(oneCell)
                                    .add("xl/worksheets/sheet1.xml", sheetPart({}, oneCell + QByteArray(4000, ' ')))
                                    .bytes();
        // A relative path with .. and an absolute path must both be refused as 路径 before any entry
        // is read.
        QTest::newRow("path leaving the folder")
            << ZipBuilder::workbook(oneCell).add("../../escape.txt", "x").bytes() << "路径";
        QTest::newRow("absolute path") << ZipBuilder::workbook(oneCell).add("/etc/cron.d/x", "x").bytes() << "路径";
        // A relationship target climbing out of the package is refused the same way as an entry
        // name doing so.
        QTest::newRow("relationship leaving the package")
            << ZipBuilder::workbook(oneCell)
                   .add("xl/_rels/workbook.xml.rels", sheetRelationship("worksheet", "../../../etc/passwd"))
                   .bytes()
            << "路径";
        // The entity c would expand to 10 × 10 × 10 = 1000 letters. Any DOCTYPE at all is refused
        // with 文档类型, so nothing is expanded.
        QTest::newRow("entity expansion")
            << ZipBuilder::workbook(oneCell)
                   .add("xl/worksheets/sheet1.xml",
                        sheetPart(sheetStart + "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                                               "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                                               "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>",
                                  "<row><c t=\"inlineStr\"><is><t>&c;</t></is></c></row>"))
                   .bytes()
            << "文档类型";
        // The extra relationship makes the reader load sharedStrings.xml, so its external entity
        // is actually met.
        QTest::newRow("external entity")
            << ZipBuilder::workbook(oneCell)
                   .add("xl/sharedStrings.xml", sheetStart + "<!DOCTYPE sst [<!ENTITY e SYSTEM "
                                                             "\"file:///etc/passwd\">]><sst><si><t>&e;</t></si></sst>")
                   .add("xl/_rels/workbook.xml.rels",
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                        "Target=\"sharedStrings.xml\"/></Relationships>")
                   .bytes()
            << "文档类型";
        // A hundred nested unknown elements inside one cell must hit the nesting limit, 嵌套.
        QTest::newRow("nested too deep") << ZipBuilder::workbook("<row><c><v>1</v>" + QByteArray("<x>").repeated(100) +
                                                                 QByteArray("</x>").repeated(100) + "</c></row>")
                                                .bytes()
                                         << "嵌套";
        // Half of a real fixture loses the central directory at the archive's end, so the file is
        // refused as 损坏.
        QByteArray truncated;
        {
            QFile file(data + "children-import-libreoffice.xlsx");
            QVERIFY(file.open(QIODevice::ReadOnly));
            truncated = file.readAll();
            truncated.truncate(truncated.size() / 2);
        }
        QTest::newRow("truncated archive") << truncated << "损坏";
        ZipBuilder twice = ZipBuilder::workbook(oneCell);
        // The name differs from xl/worksheets/sheet1.xml only in case, and must count as a
        // duplicate, 重名.
        twice.add("XL/worksheets/sheet1.xml", sheetPart({}, "<row><c><v>666</v></c></row>"));
        QTest::newRow("one name twice") << twice.bytes() << "重名";
        ZipBuilder crowded = ZipBuilder::workbook(oneCell);
        // One entry past maxEntries on top of the workbook's own parts, so the count is over the
        // limit however the limit is compared.
        for (int i = 0; i <= XlsxParser::maxEntries; ++i)
            crowded.add(QStringLiteral("xl/media/%1.bin").arg(i), "x", false);
        QTest::newRow("too many entries") << crowded.bytes() << "条目过多";
        // Index 1 points past the single shared string at index 0.
        QTest::newRow("missing shared string")
            << ZipBuilder::workbook("<row><c t=\"s\"><v>1</v></c></row>", "<sst><si><t>甲</t></si></sst>").bytes()
            << "损坏";
        // Cell and row references must rise strictly: B1 before A1 and row 2 before row 1 are both
        // 损坏.
        QTest::newRow("cells out of order")
            << ZipBuilder::workbook("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>").bytes()
            << "损坏";
        QTest::newRow("rows out of order")
            << ZipBuilder::workbook("<row r=\"2\"><c><v>1</v></c></row><row r=\"1\"><c><v>2</v></c></row>").bytes()
            << "损坏";
        // A decimal comma is not a valid number value.
        QTest::newRow("number that is none") << ZipBuilder::workbook("<row><c><v>1,5</v></c></row>").bytes() << "损坏";
        QTest::newRow("sheet part missing")
            << ZipBuilder::workbook(oneCell)
                   .add("xl/_rels/workbook.xml.rels", sheetRelationship("worksheet", "worksheets/missing.xml"))
                   .bytes()
            << "缺少";
        // The first listed sheet points to a chartsheet relationship, refused with 不是普通工作表 rather
        // than read.
        QTest::newRow("chart sheet first")
            << ZipBuilder::workbook(oneCell)
                   .add("xl/_rels/workbook.xml.rels", sheetRelationship("chartsheet", "worksheets/sheet1.xml"))
                   .bytes()
            << "不是普通工作表";
        // The mimetype entry marks an OpenDocument spreadsheet, and the message must mention .ods.
        QTest::newRow("OpenDocument spreadsheet")
            << ZipBuilder()
                   .add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", false)
                   .add("content.xml", "<office:document-content/>")
                   .bytes()
            << ".ods";
        // Bytes that are not a zip at all, such as HTML saved under a spreadsheet name.
        QTest::newRow("web page named .xls")
            << QByteArray("<html><table><tr><td>张三</td></tr></table></html>") << "不是Excel工作簿";
        // Claims 200 bytes for an entry holding over 4000, so reading past the declared size must
        // be caught as 损坏.
        declareSize(lyingBytes, "xl/worksheets/sheet1.xml", 200);
        QTest::newRow("declared size smaller than the data") << lyingBytes << "损坏";
    }
    void hostileFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The same path readBytes writes to; the message must contain it in native separator form.
        const QString file = dir.filePath(QStringLiteral("名单.xlsx"));
        try {
            readBytes(dir, bytes, QStringLiteral("名单.xlsx"));
            // Reached only if no XlsError was thrown.
            QFAIL("the file was read");
        } catch (const XlsError &e) {
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(file)), qPrintable(e.text()));
            QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
        }
    }

    // What the export writes, as openpyxl reads it: numbers as numbers, dates as dates, texts as written, widths as
    // on screen, a bold heading; and as our reader reads it.
    void exportReadByOpenpyxl()
    {
        // The second field marks numeric columns (序号 and 金额 come back as type n), the third is the
        // width in pixels, and a true fourth field marks date columns. A width of 0 writes no
        // custom width.
        const QList<XlsColumn> columns{
            {QStringLiteral("序号"), true, 40}, {QStringLiteral("学号"), false, 90},
            {QStringLiteral("姓名"), false, 0}, {QStringLiteral("出生日期"), false, 100, true},
            {QStringLiteral("金额"), true, 77}, {QStringLiteral("缴费时间"), false, 140, true}};
        // The rows test conversion. " +7 " becomes the number 7 and 12.50 becomes 12.5. "约12"
        // stays text and an empty numeric cell comes back as null, as do the unparseable 九月一日 and
        // 1899-12-31 in a date column. A bare date in the date-time column gets the date-only
        // format.
        const QList<QStringList> rows{
            {"1", "20130001", "张小明", "2020-03-15", "12.50", "2026-09-01 08:30:00"},
            {"2", "0002", "O'Brien \"Tom\" <b>&", "九月一日", "约12", ""},
            {" +7 ", "", "𠀀字\t换行\n", "1899-12-31", "-0.75", "2026-09-01"},
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("导出.xlsx"));
        QString error;
        QVERIFY2(XlsxWriter::exportGrid(file, columns, rows, &error, QStringLiteral("幼儿信息")), qPrintable(error));

        const QJsonObject book = describeWithOpenpyxl(file);
        QCOMPARE(book[u"title"].toString(), QStringLiteral("幼儿信息"));
        QVERIFY(book[u"headingBold"].toBool());
        const QJsonObject widths = book[u"widths"].toObject();
        // Only columns with a nonzero width get a custom width, so C (姓名, width 0) is missing from
        // the keys.
        QCOMPARE(widths.keys(), (QStringList{"A", "B", "D", "E", "F"}));
        // openpyxl reports widths in character units; times 7 they must come within 0.1 of the
        // pixels, for example 40 px to about 5.714.
        for (const auto &[letter, pixels] : {std::pair{"A", 40}, {"B", 90}, {"D", 100}, {"E", 77}, {"F", 140}})
            QVERIFY2(qAbs(widths[QLatin1String(letter)].toDouble() * 7 - pixels) < 0.1, letter);

        const QJsonArray read = book[u"rows"].toArray();
        // The heading row plus the three data rows.
        QCOMPARE(read.size(), 4);
        QCOMPARE(read[0].toArray()[3], cell("s", "出生日期"));
        QCOMPARE(read[1].toArray(), (QJsonArray{cell("n", 1), cell("s", "20130001"), cell("s", "张小明"),
                                                cell("d", "2020-03-15T00:00:00", true, "yyyy-mm-dd"), cell("n", 12.5),
                                                cell("d", "2026-09-01T08:30:00", true, "yyyy-mm-dd hh:mm:ss")}));
        QCOMPARE(read[2].toArray(),
                 (QJsonArray{cell("n", 2), cell("s", "0002"), cell("s", "O'Brien \"Tom\" <b>&"), cell("s", "九月一日"),
                             cell("s", "约12"), cell("n", QJsonValue::Null)}));
        QCOMPARE(read[3].toArray(), (QJsonArray{cell("n", 7), cell("n", QJsonValue::Null), cell("s", "𠀀字\t换行\n"),
                                                cell("s", "1899-12-31"), cell("n", -0.75),
                                                cell("d", "2026-09-01T00:00:00", true, "yyyy-mm-dd")}));

        // The reader shows the written values as a user would: 12.5 without the trailing zero, 7
        // without spaces or sign, dates in ISO form, and date-times with seconds.
        QCOMPARE(XlsReader::readFirstSheet(file),
                 (QList<QStringList>{{"序号", "学号", "姓名", "出生日期", "金额", "缴费时间"},
                                     {"1", "20130001", "张小明", "2020-03-15", "12.5", "2026-09-01 08:30:00"},
                                     {"2", "0002", "O'Brien \"Tom\" <b>&", "九月一日", "约12", ""},
                                     {"7", "", "𠀀字\t换行\n", "1899-12-31", "-0.75", "2026-09-01"}}));
    }

    // A directory already named taken.xlsx makes the export fail. The error must name the file,
    // and the folder must still hold only that directory, with no temporary or partial file left
    // behind.
    void failedExportLeavesNoFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.xlsx")));
        QString error;
        QVERIFY(!XlsxWriter::exportGrid(dir.filePath(QStringLiteral("taken.xlsx")), {{QStringLiteral("A")}}, {{"1"}},
                                        &error));
        QVERIFY(error.contains(QStringLiteral("taken.xlsx")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 (QStringList{QStringLiteral("taken.xlsx")}));
        // A missing parent folder also makes the export fail, here with no data rows.
        QVERIFY(!XlsxWriter::exportGrid(dir.filePath(QStringLiteral("missing/a.xlsx")), {{QStringLiteral("A")}}, {},
                                        &error));
    }
};

// Runs the tests without a GUI application, as only core code is exercised.
QTEST_GUILESS_MAIN(TestXlsx)
#include "tst_xlsx.moc"
