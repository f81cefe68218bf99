/*
 * Tests ChildImport from end to end, on workbooks made by other programs and by XlsWriter.
 * readSheet turns a sheet into rows, and duplicates compares their identity numbers with current
 * children. run then stores the rows in one go, numbering them from the FixedClock's year. Every
 * test gets a fresh TestHome from init, with one grade, one class, a current child and a leaver
 * that the sample workbook collides with. Refusals must throw ImportError with a message naming
 * the sheet cell, and dump must read the same before and after.
 */
#include "FailureInjection.h"
#include "TestHome.h"
#include "core/base/Clock.h"
#include "core/children/ChildImport.h"
#include "core/shell/Pinyin.h"
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsWriter.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

namespace {

// Made by LibreOffice Calc from children-import.fods beside it: dates as date cells and as typed texts, blanks
// around grade and class names, an empty-name row (sheet row 3), a class name under two grades.
const QString sampleWorkbook = QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/children-import.xls");

// Every row of the tables an import may touch, to show that a refused import changed nothing.
QStringList dump(Database &db)
{
    // Each line is the table name followed by every cell of one row, so any changed, added or
    // removed row makes the lists differ.
    QStringList lines;
    QStringList tables{QStringLiteral("yeda"), QStringLiteral("nj"), QStringLiteral("bj")};
    // SQLite's counters roll back with the transaction; PostgreSQL's identity sequences never do (a gap in the
    // ids is harmless there).
    if (!db.isPostgresql())
        tables << QStringLiteral("sqlite_sequence");
    // Rows are read in whatever order the engine gives them; both dumps come from the same tables
    // and queries.
    for (const QString &table : std::as_const(tables))
        db.forEachRow(u"SELECT * FROM " + table, {}, [&](const QSqlQuery &q) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            // Cells are joined with '|', so a row that gains or loses a value produces a different
            // line.
            lines << table + u": " + cells.join(u'|');
        });
    return lines;
}

// Pads a short list with empty cells up to 20. Tests can then write only the leading columns, and
// the rest read as blank.
QStringList sheetRow(QStringList cells)
{
    while (cells.size() < 20)
        cells << QString();
    return cells;
}

} // namespace

class TestChildImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    Pinyin m_pinyin;
    // Every import in this test is dated 2026-09-01, so new numbers start with 2026 and stored
    // dates can be compared exactly.
    FixedClock m_clock{QDate(2026, 9, 1)};

    Database &db() { return m_home->db(); }
    // A fresh importer over the current home's database and pinyin table; run it again after init
    // replaces the home.
    ChildImport importer() { return ChildImport(db(), m_pinyin); }
    // The first column of every row, joined by commas.
    QString joined(const QString &sql)
    {
        QStringList values;
        db().forEachRow(sql, {}, [&values](const QSqlQuery &q) { values << q.value(0).toString(); });
        // An empty result gives an empty string, so a missing row shows up as a mismatch rather
        // than a failure to read.
        return values.join(u',');
    }
    QString field(const QString &childNumber, const char *column)
    {
        // The column name is pasted into the SQL, and only the child number is bound as a
        // parameter.
        return db().scalar(u"SELECT " + QLatin1String(column) + u" FROM yeda WHERE xh=?", {childNumber}).toString();
    }

private slots:
    void init()
    {
        // Each test function starts from a new home, so imports in one test never change the
        // numbers seen by another.
        m_home = std::make_unique<TestHome>();
        m_pinyin = Pinyin::fromHome(m_home->home());
        // Grades and classes are emptied and set to just 小班 and 小班/二班. That lets the tests tell
        // which grades and classes an import creates.
        db().execute(QStringLiteral("DELETE FROM nj"));
        db().execute(QStringLiteral("DELETE FROM bj"));
        db().execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('小班')"));
        db().execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('小班', '二班')"));
        // A current child holding 王芳's identity number, and a leaver holding 张小明's.
        db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, yesfzh, isly) VALUES "
                                    "('20260004', '王芳芳', '小班', '二班', '110101202007080022', 0), "
                                    "('20260005', '张老', '小班', '二班', '110101202003150011', 1)"));
    }
    void cleanup() { m_home.reset(); }

    void datesAsPeopleTypeThem_data()
    {
        QTest::addColumn<QString>("text");
        // A blank cell gives an empty string, which is a readable value, while "-" marks the cases
        // where importDate returns no value.
        QTest::addColumn<QString>("stored"); // "-" for unreadable
        QTest::newRow("date cell") << "2019-05-06"
                                   << "2019-05-06";
        QTest::newRow("date-time cell") << "2019-05-06 08:30:00"
                                        << "2019-05-06";
        QTest::newRow("dashes") << "2019-5-6"
                                << "2019-05-06";
        QTest::newRow("slashes") << " 2019/5/6 "
                                 << "2019-05-06";
        QTest::newRow("dots") << "2019.5.6"
                              << "2019-05-06";
        QTest::newRow("chinese") << "2019年5月6日"
                                 << "2019-05-06";
        QTest::newRow("compact") << "20190506"
                                 << "2019-05-06";
        QTest::newRow("empty") << "  "
                               << "";
        QTest::newRow("leap day") << "2020-2-29"
                                  << "2020-02-29";
        // 2019 is not a leap year, so 29 February that year is refused rather than rolled over
        // into March.
        QTest::newRow("no such day") << "2019-2-29"
                                     << "-";
        QTest::newRow("month 13") << "2019-13-01"
                                  << "-";
        // A date must use one kind of separator throughout; mixing dash and slash is refused.
        QTest::newRow("mixed separators") << "2019-5/6"
                                          << "-";
        // Only year-first orders are accepted, so a day-first date is refused instead of being
        // read one way or the other.
        QTest::newRow("day first") << "6/5/2019"
                                   << "-";
        QTest::newRow("serial number") << "43591"
                                       << "-";
        QTest::newRow("words") << "去年春天"
                               << "-";
        QTest::newRow("year and month") << "2019-05"
                                        << "-";
    }
    void datesAsPeopleTypeThem()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        // An empty optional means the text could not be read as a date.
        const std::optional<QString> date = ChildImport::importDate(text);
        QCOMPARE(date.value_or(QStringLiteral("-")), stored);
    }

    void importsWorkbookOfAnotherProgram()
    {
        ChildImport import = importer();
        const QList<ChildImport::Row> rows = ChildImport::readSheet(XlsReader::readFirstSheet(sampleWorkbook));
        QList<int> sheetRows;
        for (const ChildImport::Row &row : rows)
            sheetRows << row.sheetRow;
        // readSheet skips the heading row and the row with a blank name. The rows it returns keep
        // their sheet row numbers: 2, 4, 5, 6, 7.
        QCOMPARE(sheetRows, (QList<int>{2, 4, 5, 6, 7})); // row 3 has a blank name

        // Only the current child's number counts as already registered.
        const QList<ChildImport::Duplicate> duplicates = import.duplicates(rows);
        QCOMPARE(duplicates.size(), 1);
        QCOMPARE(duplicates.first().sheetRow, 5);
        QCOMPARE(duplicates.first().existingNumber, QStringLiteral("20260004"));
        QVERIFY(ChildImport::duplicateQuestion(duplicates).contains(QStringLiteral("第5行 王芳")));

        QList<int> progress;
        // Skipping sheet row 5 leaves four children. The callback gets the count done before the
        // first row and after each one, which is five calls: 0 to 4.
        const ChildImport::Result result = import.run(rows, {5}, m_clock, [&progress](int done) { progress << done; });
        QCOMPARE(result.imported, 4);
        QCOMPARE(result.first, QStringLiteral("20260006"));
        QCOMPARE(result.last, QStringLiteral("20260009"));
        QCOMPARE(result.skipped, QList<int>{5});
        // Only 大班 is new, because 小班 existed already. Both 一班 classes are new, since only 小班/二班
        // was there.
        QCOMPARE(result.gradesCreated, QStringList{QStringLiteral("大班")});
        const QList<std::pair<QString, QString>> classes{{QStringLiteral("大班"), QStringLiteral("一班")},
                                                         {QStringLiteral("小班"), QStringLiteral("一班")}};
        QCOMPARE(result.classesCreated, classes);
        QCOMPARE(progress, (QList<int>{0, 1, 2, 3, 4}));

        // New grades and classes are appended after the rows that init put there.
        QCOMPARE(joined(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid")), QStringLiteral("小班,大班"));
        QCOMPARE(joined(QStringLiteral("SELECT njmc || '/' || bjmc FROM bj ORDER BY rowid")),
                 QStringLiteral("小班/二班,大班/一班,小班/一班"));
        // Numbers in sheet order, blanks trimmed, dates in ISO form whatever the cell held.
        const QString numbers =
            QStringLiteral("SELECT xh || ':' || xm || ':' || nj || ':' || bj || ':' || csny || ':' || rysj "
                           "FROM yeda WHERE xh > '20260005' ORDER BY id");
        // The four children get 20260006 to 20260009 in sheet order. Grade and class blanks are
        // trimmed, and every date is in ISO form. 孙悟's last field is stored empty, while the
        // others got 2026-09-01.
        QCOMPARE(joined(numbers), QStringLiteral("20260006:张小明:大班:一班:2020-03-15:2026-09-01,"
                                                 "20260007:李丽:大班:一班:2020-05-06:2026-09-01,"
                                                 "20260008:赵雷:小班:一班:2020-09-10:2026-09-01,"
                                                 "20260009:孙悟:小班:一班:2020-11-12:"));
        // bm is filled from 张小明's name through the Pinyin table, as ZXM.
        QCOMPARE(field(QStringLiteral("20260006"), "bm"), QStringLiteral("ZXM"));
        QCOMPARE(field(QStringLiteral("20260006"), "sj"), QStringLiteral("13800000001"));
        QCOMPARE(field(QStringLiteral("20260006"), "ybf"), QStringLiteral("否"));
        QCOMPARE(field(QStringLiteral("20260006"), "bydh"), QStringLiteral("对花生过敏"));
        QCOMPARE(field(QStringLiteral("20260007"), "dzf"), QStringLiteral("否"));
        // No linked items, the column defaults for the discount and the other flags.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM yeda WHERE xh > '20260005' AND sfgl IS NULL AND "
                                            "zkl = 0 AND isly = 0 AND yjf = '否'"))
                     .toInt(),
                 4);
    }

    // The enrolment sheet saved as .xlsx by other programs (tools/make_xlsx_fixtures.sh) registers the same children.
    void sameChildrenFromEveryKindOfWorkbook_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::newRow("LibreOffice") << QStringLiteral("children-import-libreoffice.xlsx");
        QTest::newRow("openpyxl, 1904 dates") << QStringLiteral("children-import-openpyxl-1904.xlsx");
        QTest::newRow("SheetJS") << QStringLiteral("children-import-sheetjs.xlsx");
    }
    void sameChildrenFromEveryKindOfWorkbook()
    {
        QFETCH(QString, workbook);
        // Imports a workbook without skipping any row, then returns each new child's row with
        // every column except id joined by '|'.
        const auto imported = [this](const QString &file) {
            importer().run(ChildImport::readSheet(XlsReader::readFirstSheet(file)), {}, m_clock);
            QStringList children;
            db().forEachRow(QStringLiteral("SELECT * FROM yeda WHERE xh > '20260005' ORDER BY xh"), {},
                            [&children](const QSqlQuery &q) {
                                QStringList cells;
                                for (int i = 0; i < q.record().count(); ++i) {
                                    if (q.record().fieldName(i) != u"id")
                                        cells << q.value(i).toString();
                                }
                                children << cells.join(u'|');
                            });
            return children;
        };
        const QStringList fromXls = imported(sampleWorkbook);
        QCOMPARE(fromXls.size(), 5);
        // cleanup and init are called by hand to get an empty register between the two imports, so
        // both land on the same numbers.
        cleanup(); // a fresh register
        init();
        // Every .xlsx variant, including one with 1904-based dates, must store exactly the same
        // rows as the .xls sample.
        QCOMPARE(imported(QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/") + workbook), fromXls);
    }

    void answeringNoImportsDuplicatesToo()
    {
        ChildImport import = importer();
        // With an empty skip list every row is imported, the duplicate too, so five children take
        // 20260006 to 20260010.
        const ChildImport::Result result =
            import.run(ChildImport::readSheet(XlsReader::readFirstSheet(sampleWorkbook)), {}, m_clock);
        QCOMPARE(result.imported, 5);
        QCOMPARE(result.last, QStringLiteral("20260010"));
        // Rows 2, 4 and 5 become 20260006, 20260007 and 20260008, so the duplicate 王芳 is 20260008.
        QCOMPARE(field(QStringLiteral("20260008"), "xm"), QStringLiteral("王芳"));
        // Quotes in a cell are stored as typed, not cut or doubled.
        QCOMPARE(field(QStringLiteral("20260008"), "bydh1"), QStringLiteral("O'Neil \"小\""));
        QCOMPARE(field(QStringLiteral("20260008"), "rysj"), QStringLiteral("2026-09-01"));
    }

    // Whatever stops an import, the register stays exactly as it was.
    void refusedImportsStoreNothing_data()
    {
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<QString>("failingName"); // the engine refuses to store this child; empty for none
        QTest::addColumn<QString>("message");
        // The first row only needs something in the name column. readSheet treats it as the
        // heading, and the data starts at sheet row 2.
        const QStringList heading = sheetRow({QStringLiteral("姓名")});
        const QStringList good = sheetRow({"甲", "", "2020-1-1", "男", "", "", "", "", "", "", "中班", "一班"});
        // 九月一日 in the tenth cell is sheet row 3, column J, and the whole sheet is refused even
        // though row 2 is fine.
        QTest::newRow("unreadable date") << QList<QStringList>{heading, good,
                                                               sheetRow({"乙", "", "2020-1-1", "男", "", "", "", "", "",
                                                                         "九月一日", "中班", "一班"})}
                                         << QString() << QStringLiteral("第3行J列（入园时间）的日期“九月一日”无法识别");
        // The row ends after the grade, so padding leaves column L, the class, empty.
        QTest::newRow("blank class") << QList<QStringList>{heading, good,
                                                           sheetRow({"乙", "", "", "", "", "", "", "", "", "", "中班"})}
                                     << QString() << QStringLiteral("第3行L列（班级）为空");
        QTest::newRow("heading only") << QList<QStringList>{heading} << QString()
                                      << QStringLiteral("表格中没有要导入的幼儿");
        // 乙 is readable but the engine refuses to store it. The error names sheet row 3, and the 甲
        // stored from row 2 must be undone.
        QTest::newRow("failure on the second child")
            << QList<QStringList>{heading, good, sheetRow({"乙", "", "", "", "", "", "", "", "", "", "中班", "一班"}),
                                  good}
            << QStringLiteral("乙") << QStringLiteral("第3行写入失败：");
    }
    void refusedImportsStoreNothing()
    {
        QFETCH(QList<QStringList>, sheet);
        QFETCH(QString, failingName);
        QFETCH(QString, message);
        // A trigger refuses any insert into yeda whose xm equals the failing name. The name is
        // pasted into its condition as a quoted literal.
        if (!failingName.isEmpty())
            FailureInjection::refuseWhen(db(), QStringLiteral("refuse_child"), QStringLiteral("yeda"),
                                         QStringLiteral("INSERT"), u"NEW.xm = '" + failingName + u'\'');
        // Taken after the trigger is installed, so the comparison covers only what the import
        // itself does.
        const QStringList before = dump(db());
        try {
            importer().run(ChildImport::readSheet(sheet), {}, m_clock);
            // Reached only if run returns normally, which every data row counts as a failure.
            QFAIL("the import was not refused");
        } catch (const ImportError &error) {
            QVERIFY2(error.text().contains(message), qPrintable(error.text()));
            // The engine's own words follow.
            if (!failingName.isEmpty())
                QVERIFY2(error.text().contains(QStringLiteral("refused by the test")), qPrintable(error.text()));
        }
        QCOMPARE(dump(db()), before);
    }

    void brokenWorkbookIsRefusedBeforeAnythingIsRead()
    {
        QFile source(sampleWorkbook);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QString broken = m_home->folder() + QStringLiteral("/broken.xls");
        QFile target(broken);
        QVERIFY(target.open(QIODevice::WriteOnly));
        // 3000 bytes is enough to keep the start of the file but cuts the workbook stream short.
        target.write(source.readAll().left(3000)); // cut off in the middle of the workbook stream
        target.close();
        // XlsReader throws XlsError itself, so ChildImport never sees a half-read sheet.
        QVERIFY_THROWS_EXCEPTION(XlsError, XlsReader::readFirstSheet(broken));
    }

    void numbersOfTheYearMustSuffice()
    {
        // With 20269998 the highest number of 2026, only 20269999 is still free.
        db().execute(QStringLiteral("UPDATE yeda SET xh='20269998' WHERE xh='20260005'"));
        const QStringList before = dump(db());
        const QStringList child = sheetRow({"甲", "", "", "", "", "", "", "", "", "", "中班", "一班"});
        try {
            // Of the three rows, the first is taken as the heading, which leaves two children for
            // one free number. The refusal message therefore says 1 and 2.
            importer().run(ChildImport::readSheet({child, child, child}), {}, m_clock);
            QFAIL("the import was not refused");
        } catch (const ImportError &error) {
            QCOMPARE(error.text(), QStringLiteral("本年幼儿编号不足：还能编1个号，表格中有2个幼儿。"));
        }
        // Running out of numbers is found before anything is written; the dump is unchanged.
        QCOMPARE(dump(db()), before);
    }

    void ourOwnWorkbookRoundTrips()
    {
        // A sheet as our own export writes it: the template's headings and one child.
        QList<XlsColumn> columns;
        for (const QString &heading : ChildImport::headings())
            columns.append({heading});
        const QString file = m_home->folder() + QStringLiteral("/own.xls");
        QVERIFY(XlsWriter::exportGrid(
            file, columns, {sheetRow({"周一", "", "2021年3月4日", "女", "", "", "", "", "", "", " 托班 ", "小一班"})}));
        const ChildImport::Result result =
            importer().run(ChildImport::readSheet(XlsReader::readFirstSheet(file)), {}, m_clock);
        QCOMPARE(result.first, QStringLiteral("20260006"));
        QCOMPARE(field(result.first, "nj"), QStringLiteral("托班"));
        QCOMPARE(field(result.first, "csny"), QStringLiteral("2021-03-04"));
    }
};

QTEST_GUILESS_MAIN(TestChildImport)
#include "tst_childimport.moc"
