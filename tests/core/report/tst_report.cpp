/*
 * Checks the report pipeline from template text to PDF. ReportTemplate parses or loads a template
 * and reports faults with file and line, data sets and texts are bound to it,
 * ReportLayout::prepare turns it into pages of positioned items, and ReportRenderer draws those
 * pages. Layout tests inspect the prepared pages and their item rectangles directly. Flow tests
 * render to a PDF and read the text back with pdfText to see what each page shows.
 * GridReport::prepare builds a whole prepared report from rows and headings without a template.
 */
#include "core/report/GridReport.h"
#include "core/report/ReportLayout.h"
#include "core/report/ReportRenderer.h"
#include "core/report/ReportTemplate.h"

#include "core/PdfText.h"

#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty string when rendering fails, so callers can QVERIFY the result; each call in a
// folder overwrites the same out.pdf.
QString renderToPdf(const QTemporaryDir &dir, const PreparedReport &report)
{
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    QPdfWriter writer(file);
    writer.setResolution(600);
    if (!ReportRenderer::render(report, writer))
        return {};
    return file;
}

// A page header repeated on every page, a data band printed once per row of the goods set, and a
// footer whose [Page#] and [TotalPages#] are filled in at layout. The format line turns the stored
// price 12.5 into 12.50.
const char *const listTemplate = R"(# list with a repeated heading
[page]
width = 210
height = 297
margins = 10, 10, 10, 10

[band head]
kind = pageheader
height = 10

[text title]
at = 0, 0, 190, 10
text = 物品库存表

[band rows]
kind = data
dataset = goods
height = 6

[text no]
at = 0, 0, 20, 6
text = [Line#]

[text name]
at = 20, 0, 100, 6
text = [goods."hwmc"]

[text price]
at = 120, 0, 40, 6
format = %.2f
text = [goods."cgj"]

[band foot]
kind = pagefooter
height = 8

[text pages]
at = 0, 0, 190, 8
align = center
text = 第[Page#]页，共[TotalPages#]页
)";

} // namespace

class ReportTest : public QObject
{
    Q_OBJECT

private slots:
    void brokenTemplateNamesFileAndLine_data();
    void brokenTemplateNamesFileAndLine();
    void missingTemplateNamesFile();
    void longListFlowsOverPagesWithHeadingAndPageNumbers();
    void growingTextPushesLowerObjectsDown();
    void growingCellsOfOneRowKeepOneHeight();
    void endlessPageEndsWithContent();
    void namedObjectsAreFoundIgnoringCase();
    void gridListRepeatsHeadingsOnEveryPage();
    void wideGridTurnsToLandscape();
};

void ReportTest::brokenTemplateNamesFileAndLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("unclosed section") << QStringLiteral("[page]\nwidth = 58\n[band b\n") << 3;
    QTest::newRow("unknown key") << QStringLiteral("[page]\nwidth = 58\ncolour = red\n") << 3;
    QTest::newRow("bad number") << QStringLiteral("[page]\nwidth = wide\n") << 2;
    QTest::newRow("object outside band") << QStringLiteral("[page]\n[text dwmc]\n") << 2;
    QTest::newRow("no equals sign") << QStringLiteral("[page]\nwidth 58\n") << 2;
    QTest::newRow("data band without data set") << QStringLiteral("[page]\n[band b]\nkind = data\n") << 2;
    QTest::newRow("duplicate name") << QStringLiteral("[page]\n[band b]\n[text a]\n[rule A]\n") << 4;
}

// The template goes through a real file so load can name its path; acceptance fails the test, and
// only a ReportError is caught.
void ReportTest::brokenTemplateNamesFileAndLine()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.fr3"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();
    try {
        ReportTemplate::load(file);
        QFAIL("a broken template was accepted");
    } catch (const ReportError &error) {
        QVERIFY2(error.text().contains(file), qPrintable(error.text()));
        QVERIFY2(error.text().contains(QStringLiteral("第%1行").arg(line)), qPrintable(error.text()));
    }
}

// Neither the file nor its prt folder exists; the message is matched in full, prefix plus path.
void ReportTest::missingTemplateNamesFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prt/none.fr3"));
    try {
        ReportTemplate::load(file);
        QFAIL("a missing template was accepted");
    } catch (const ReportError &error) {
        QCOMPARE(error.text(), QStringLiteral("报表模板文件不存在：") + file);
    }
}

void ReportTest::longListFlowsOverPagesWithHeadingAndPageNumbers()
{
    ReportTemplate report = ReportTemplate::parse(QString::fromUtf8(listTemplate), QStringLiteral("list.fr3"));
    ReportDataSet goods({QStringLiteral("hwmc"), QStringLiteral("cgj")});
    for (int i = 1; i <= 100; ++i)
        goods.addRow({QStringLiteral("物品%1").arg(i), QStringLiteral("12.5")});
    report.bindDataSet(QStringLiteral("goods"), goods);

    // With 43 rows per page, the 100 rows split as 43, 43 and 14.
    const PreparedReport prepared = ReportLayout::prepare(report);
    // 297 - 20 margins - 10 heading - 8 footer leaves room for 43 rows of 6 mm.
    QCOMPARE(prepared.pages.size(), 3);

    QTemporaryDir dir;
    const QString pdf = renderToPdf(dir, prepared);
    QVERIFY(!pdf.isEmpty());
    // pdfText marks page ends with form feeds; skipping empty parts drops the piece after the last
    // one, leaving one entry per page.
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(pages.at(i).contains(QStringLiteral("物品库存表")), qPrintable(pages.at(i)));
        QVERIFY(pages.at(i).contains(QStringLiteral("第%1页，共3页").arg(i + 1)));
    }
    // 43 is the line number of the last row on page one; row 44 must open page two.
    QVERIFY(pages.at(0).contains(QStringLiteral("43")));
    QVERIFY(pages.at(0).contains(QStringLiteral("12.50")));
    QVERIFY(!pages.at(0).contains(QStringLiteral("物品44")));
    QVERIFY(pages.at(1).contains(QStringLiteral("物品44")));
    QVERIFY(pages.at(2).contains(QStringLiteral("物品100")));
}

void ReportTest::growingTextPushesLowerObjectsDown()
{
    ReportTemplate report =
        ReportTemplate::parse(QStringLiteral("[page]\nwidth = 58\nheight = endless\nmargins = 1, 1, 1, 1\n"
                                             "[band b]\nkind = footer\nheight = 10\n"
                                             "[text tz]\nat = 0, 0, 56, 0\ngrow = yes\n"
                                             "[text side]\nat = 0, 0, 10, 5\n"
                                             "[text below]\nat = 0, 2, 56, 5\n"),
                              QStringLiteral("grow.fr3"));
    report.setText(QStringLiteral("side"), QStringLiteral("旁边"));
    report.setText(QStringLiteral("below"), QStringLiteral("下面"));
    // With tz empty, the endless page is the 10-high band plus margins of 1 and 1, giving 12.
    const PreparedReport empty = ReportLayout::prepare(report);
    QCOMPARE(empty.pageSize.height(), 12.0);

    report.setText(QStringLiteral("tz"), QStringLiteral("第一行\n第二行\n第三行"));
    const PreparedReport grown = ReportLayout::prepare(report);
    auto rectOf = [&](const QString &text) {
        for (const PreparedItem &item : grown.pages.first().items)
            if (item.text == text)
                return item.rect;
        return QRectF();
    };
    const QRectF tz = rectOf(QStringLiteral("第一行\n第二行\n第三行"));
    QVERIFY(tz.height() > 10); // three lines of 10 pt
    // "below" starts under tz and moves down by tz's growth; "side" overlaps tz and stays.
    QCOMPARE(rectOf(QStringLiteral("旁边")).top(), 1.0);
    // tz starts at height 0, so its growth equals its full height; "below" lands at top margin 1
    // plus its offset 2 plus that height, and the page grows by the same amount.
    QCOMPARE(rectOf(QStringLiteral("下面")).top(), 1.0 + 2 + tz.height());
    QCOMPARE(grown.pageSize.height(), 12.0 + tz.height());
}

void ReportTest::growingCellsOfOneRowKeepOneHeight()
{
    // A framed table row: the label and two cells grow; "note" sits in another row and keeps its own height.
    ReportTemplate report =
        ReportTemplate::parse(QStringLiteral("[page]\nwidth = 100\nheight = 100\nmargins = 0, 0, 0, 0\n"
                                             "[band b]\nkind = title\nheight = 20\n"
                                             "[text label]\nat = 0, 0, 20, 10\nframe = all\ngrow = yes\n"
                                             "[text left]\nat = 20, 0, 40, 10\nframe = all\ngrow = yes\n"
                                             "[text right]\nat = 60, 0, 40, 10\nframe = all\ngrow = yes\n"
                                             "[text note]\nat = 0, 10, 100, 8\ngrow = yes\n"
                                             "[text fixed]\nat = 60, 0, 40, 10\n"),
                              QStringLiteral("row.fr3"));
    report.setText(QStringLiteral("label"), QStringLiteral("项目"));
    report.setText(QStringLiteral("left"), QStringLiteral("一"));
    report.setText(QStringLiteral("right"), QStringLiteral("一\n二\n三\n四\n五\n六"));
    report.setText(QStringLiteral("note"), QStringLiteral("注"));
    const PreparedReport prepared = ReportLayout::prepare(report);
    QHash<QString, QRectF> rects;
    for (const PreparedItem &item : prepared.pages.first().items)
        rects.insert(item.name, item.rect);
    // The six-line cell sets the row height; the other framed growing cells of that row are
    // stretched to it.
    const double row = rects.value(QStringLiteral("right")).height();
    QVERIFY(row > 10);
    QCOMPARE(rects.value(QStringLiteral("label")).height(), row);
    QCOMPARE(rects.value(QStringLiteral("left")).height(), row);
    // "fixed" shares the position of "right" but does not grow, so it keeps 10.
    QCOMPARE(rects.value(QStringLiteral("fixed")).height(), 10.0); // not growing: keeps its size
    QCOMPARE(rects.value(QStringLiteral("note")).height(), 8.0);
    // note began at y 10, the row's old bottom, and moves down by row - 10, so its top equals row
    // while its height stays 8.
    QCOMPARE(rects.value(QStringLiteral("note")).top(), row);
}

void ReportTest::endlessPageEndsWithContent()
{
    ReportTemplate report =
        ReportTemplate::parse(QStringLiteral("[page]\nwidth = 58\nheight = endless\nmargins = 1, 1, 1, 1\n"
                                             "[band h]\nkind = pageheader\nheight = 20\n"
                                             "[band d]\nkind = data\ndataset = frxdb\nheight = 5\n"
                                             "[text x]\nat = 0, 0, 56, 5\ntext = [frxdb.\"jfxm\"]\n"
                                             "[band f]\nkind = footer\nheight = 30\n"),
                              QStringLiteral("ticket.fr3"));
    ReportDataSet rows({QStringLiteral("jfxm")});
    for (int i = 0; i < 80; ++i)
        rows.addRow({QStringLiteral("项目")});
    report.bindDataSet(QStringLiteral("frxdb"), rows);
    const PreparedReport prepared = ReportLayout::prepare(report);
    // An endless page never breaks: 80 rows of 5 give one page 1 + 20 + 400 + 30 + 1 = 452 high.
    QCOMPARE(prepared.pages.size(), 1);
    QCOMPARE(prepared.pageSize, QSizeF(58, 1 + 20 + 80 * 5 + 30 + 1));
}

void ReportTest::namedObjectsAreFoundIgnoringCase()
{
    ReportTemplate report = ReportTemplate::parse(QStringLiteral("[page]\n[band b]\nkind = title\n[text Memo17]\n"
                                                                 "[picture Picture1]\n"),
                                                  QStringLiteral("t.fr3"));
    // Lookups ignore case; setText returns false both for a name that is a picture and for a name
    // not in the template.
    QVERIFY(report.setText(QStringLiteral("memo17"), QStringLiteral("单位盖章:")));
    QCOMPARE(report.text(QStringLiteral("MEMO17")), QStringLiteral("单位盖章:"));
    QVERIFY(report.setPicture(QStringLiteral("picture1"), QImage(4, 4, QImage::Format_RGB32)));
    QVERIFY(!report.setText(QStringLiteral("picture1"), QStringLiteral("x")));
    QVERIFY(!report.setText(QStringLiteral("nothing"), QStringLiteral("x")));
}

void ReportTest::gridListRepeatsHeadingsOnEveryPage()
{
    GridPrintData grid;
    grid.titleLines = {QStringLiteral("阳光幼儿园 考勤表"), QStringLiteral("班级：大一班")};
    grid.headings = {QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("1月")};
    grid.columnWidths = {40, 120, 60};
    for (int i = 1; i <= 120; ++i)
        grid.rows.append({QString::number(i), QStringLiteral("幼儿%1").arg(i), QString::number(i % 23)});
    // Three columns with widths 40, 120 and 60 keep the page portrait, 210 by 297; 120 rows must
    // spill over at least one page break.
    const PreparedReport report = GridReport::prepare(grid);
    QCOMPARE(report.pageSize, QSizeF(210, 297));
    QVERIFY(report.pages.size() >= 2);

    QTemporaryDir dir;
    const QStringList pages = pdfText(renderToPdf(dir, report)).split(u'\f', Qt::SkipEmptyParts);
    // One text page per prepared page, so a blank or missing page shows up here.
    QCOMPARE(pages.size(), report.pages.size());
    int rows = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const QString &page = pages.at(i);
        QVERIFY(page.contains(QStringLiteral("阳光幼儿园 考勤表")));
        QVERIFY(page.contains(QStringLiteral("班级：大一班")));
        // simplified collapses runs of whitespace between the heading cells to single blanks.
        QVERIFY(page.simplified().contains(QStringLiteral("序号 姓名 1月")));
        // pdftotext drops the blanks between the footer's words.
        QVERIFY(QString(page).remove(u' ').contains(QStringLiteral("第%1页共%2页").arg(i + 1).arg(pages.size())));
        // Counts 幼儿 followed by digits; the 幼儿园 in the title is not followed by a digit, so only
        // row names are counted.
        rows += int(page.count(QRegularExpression(QStringLiteral("幼儿\\d+"))));
    }
    QCOMPARE(rows, 120); // every row printed once, none lost at a page break
}

void ReportTest::wideGridTurnsToLandscape()
{
    GridPrintData grid;
    for (int i = 0; i < 14; ++i) {
        grid.headings.append(QStringLiteral("第%1列").arg(i + 1));
        grid.columnWidths.append(70);
    }
    grid.rows.append(QStringList(14, QStringLiteral("x")));
    // Fourteen columns of width 70 each turn the page to landscape, 297 by 210; every item must
    // end within 12 of the right edge, with 0.001 allowed for rounding.
    const PreparedReport report = GridReport::prepare(grid);
    QCOMPARE(report.pageSize, QSizeF(297, 210));
    for (const PreparedItem &item : report.pages.first().items)
        QVERIFY(item.rect.right() <= 297 - 12 + 0.001);
}

QTEST_MAIN(ReportTest)
#include "tst_report.moc"
