/*
 * Tests how GridExport turns a table widget or item model into a GridSnapshot and writes it as a
 * spreadsheet. Two fakes replace the file dialog and message services: the dialog fake returns a
 * preset path and reports a picked file pattern, and the message fake collects each box as one
 * string. Each test builds a grid and calls snapshot or an export method. It then reads the
 * written file back through XlsReader, or checks the boxes shown and the entries left in the
 * folder.
 */
#include "core/spreadsheet/XlsReader.h"
#include "ui/platform/FileDialogService.h"
#include "ui/platform/GridExport.h"
#include "ui/platform/MessageService.h"

#include <QDir>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers the save dialog with a fixed file name and remembers how it was asked.
class FakeDialogs : public FileDialogService
{
public:
    // Returned as the chosen path. It stays empty unless a test sets it, and the cancel test
    // relies on that: exportModel gets an empty name and returns false without showing a box.
    QString answer;
    // The first test relies on this default: it types a name without an extension, and the file is
    // read back from that name with ".xls" appended.
    QString chosen = QStringLiteral("*.xls"); // the entry the user picks in the dialog
    QString caption, filter, suggested;
    int asked = 0;

    // Counts calls and records the caption, filter and suggested name so tests can check how
    // export asked. The picked pattern is written only when the caller passes a pointer for it.
    QString saveFile(QWidget *, const QString &c, const QString &f, const QString &s, QString *pattern) override
    {
        ++asked;
        caption = c;
        filter = f;
        suggested = s;
        if (pattern)
            *pattern = chosen;
        return answer;
    }
    QString openFile(QWidget *, const QString &, const QString &) override { return {}; }
    bool selectFolder(QWidget *, const QString &, QString &) override { return false; }
};

// Records every box shown as "caption: text".
class FakeMessages : public MessageService
{
public:
    QStringList shown;

    void inform(QWidget *, const QString &caption, const QString &text, Icon) override
    {
        // Joining caption and text lets a test compare a whole box in one string, such as the
        // success box, or check an error prefix with startsWith.
        shown.append(caption % u": " % text);
    }
    // Export is never meant to ask a question in these tests, so any question would get No and
    // input would fail.
    Button ask(QWidget *, const QString &, const QString &, Button, bool) override { return Button::No; }
    bool input(QWidget *, const QString &, const QString &, QString &, bool) override { return false; }
};

} // namespace

class TestGridExport : public QObject
{
    Q_OBJECT

private slots:
    // Checks that hidden columns are dropped, that the remaining columns follow the header's
    // visual order, and that the numeric list and widths are keyed by logical column.
    void exportsVisibleColumnsOfATableWidget()
    {
        QTableWidget table(2, 4);
        table.setHorizontalHeaderLabels({"序号", "学号", "密码", "金额"});
        // The "secret" value sits in column 2, which is hidden below, so the read-back expects no
        // column or cell holding it.
        const QList<QStringList> cells{{"1", "0001", "secret", "12.50"}, {"2", "0002", "", "-3"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                table.setItem(r, c, new QTableWidgetItem(cells[r][c]));
        table.setColumnHidden(2, true);
        // Moving logical section 3 to visual index 1 gives the visual order 0, 3, 1, 2. With 2
        // hidden, the snapshot holds 序号, 金额, 学号, so logical 3 lands at position 1 and logical 1 at
        // position 2.
        table.horizontalHeader()->moveSection(3, 1); // 金额 shown second
        // The width is set on logical column 1, which comes out as snapshot column 2.
        table.setColumnWidth(1, 91);

        // {0, 3} lists logical columns as numeric. Column 3 is checked at snapshot position 1, and
        // logical 1, which is not listed, is checked at position 2.
        const GridSnapshot grid = GridExport::snapshot(table, {0, 3});
        QCOMPARE(grid.columns.size(), 3);
        QCOMPARE(grid.columns[1].heading, QStringLiteral("金额"));
        QVERIFY(grid.columns[1].numeric);
        QVERIFY(!grid.columns[2].numeric);
        QCOMPARE(grid.columns[2].width, 91);

        QTemporaryDir dir;
        FakeDialogs dialogs;
        FakeMessages messages;
        dialogs.answer = dir.filePath(QStringLiteral("幼儿名单")); // no extension typed
        GridExport exporter(dialogs, messages);
        // The last argument is the suggested file name; the assertions below check that it reaches
        // the dialog unchanged.
        QVERIFY(exporter.exportView(nullptr, table, {0, 3}, QStringLiteral("幼儿园")));

        QCOMPARE(dialogs.filter, GridExport::saveFilter());
        QCOMPARE(dialogs.suggested, QStringLiteral("幼儿园"));
        QCOMPARE(messages.shown, QStringList{QStringLiteral("信息提示: 导出成功！")});
        // Numeric columns are written as numbers, so "12.50" reads back as "12.5". 学号 is not
        // listed, so "0001" keeps its leading zeros as text.
        QCOMPARE(XlsReader::readFirstSheet(dialogs.answer + QStringLiteral(".xls")),
                 (QList<QStringList>{{"序号", "金额", "学号"}, {"1", "12.5", "0001"}, {"2", "-3", "0002"}}));
    }

    // Number values of a model become number cells without being listed; texts that look like numbers stay text.
    void modelColumnsOfNumbersAreNumeric()
    {
        // Here no numeric list is passed. Numbers are decided per column from the stored value
        // types: column 1 holds only ints and is numeric; column 2 mixes a double with text and is
        // not; column 0 holds text that looks like a number and is not.
        QStandardItemModel model(2, 3);
        model.setHorizontalHeaderLabels({"学号", "人数", "金额"});
        model.setData(model.index(0, 0), QStringLiteral("20130001"));
        model.setData(model.index(0, 1), 3);
        model.setData(model.index(1, 1), 4);
        model.setData(model.index(0, 2), 12.5);
        model.setData(model.index(1, 2), QStringLiteral("未收"));
        const GridSnapshot grid = GridExport::snapshot(model);
        QCOMPARE(grid.columns.size(), 3);
        QVERIFY(!grid.columns[0].numeric);
        QVERIFY(grid.columns[1].numeric);
        QVERIFY(!grid.columns[2].numeric);
        // A cell never set comes out as an empty string, and the double 12.5 as "12.5".
        QCOMPARE(grid.rows, (QList<QStringList>{{"20130001", "3", "12.5"}, {"", "4", "未收"}}));
    }

    // The extension typed decides the type; without one, the dialog's entry chosen does.
    void typeFromTheNameOrTheChosenEntry_data()
    {
        // Each row gives the name typed in the dialog, the pattern picked, the file name expected
        // on disk, and whether that file should be an .xlsx.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("no extension, .xlsx chosen") << "名单"
                                                    << "*.xlsx"
                                                    << "名单.xlsx" << true;
        QTest::newRow("no extension, .xls chosen") << "名单"
                                                   << "*.xls"
                                                   << "名单.xls" << false;
        QTest::newRow(".xls typed, .xlsx chosen") << "名单.xls"
                                                  << "*.xlsx"
                                                  << "名单.xls" << false;
        // The extension is matched regardless of case, and the typed name is kept as is rather
        // than rewritten to lower case.
        QTest::newRow(".XLSX typed, .xls chosen") << "名单.XLSX"
                                                  << "*.xls"
                                                  << "名单.XLSX" << true;
        // An extension other than .xls or .xlsx counts as none, so the picked type's extension is
        // appended after it.
        QTest::newRow("another extension") << "名单.2026"
                                           << "*.xlsx"
                                           << "名单.2026.xlsx" << true;
    }
    void typeFromTheNameOrTheChosenEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(bool, xlsx);
        QTableWidget table(2, 3);
        table.setHorizontalHeaderLabels({"学号", "入园日期", "金额"});
        // The second column holds date and date-time texts. They must read back as the same text
        // and mark that column as dates, while the first and third columns do not.
        const QList<QStringList> cells{{"0001", "2026-09-01", "12.50"}, {"0002", "2026-09-02 08:30:00", "-3"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                table.setItem(r, c, new QTableWidgetItem(cells[r][c]));
        QTemporaryDir dir;
        FakeDialogs dialogs;
        FakeMessages messages;
        dialogs.answer = dir.filePath(typed);
        dialogs.chosen = chosen;
        // Only logical column 2 is numeric, so 金额 reads back as "12.5" and "-3" while the other
        // columns stay text.
        QVERIFY(GridExport(dialogs, messages).exportView(nullptr, table, {2}));
        QCOMPARE(messages.shown, QStringList{QStringLiteral("信息提示: 导出成功！")});
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An .xlsx is a ZIP package whose first two bytes are "PK", and the older .xls format does
        // not start that way, so these two bytes tell which writer ran.
        QCOMPARE(file.read(2) == "PK", xlsx);
        QCOMPARE(XlsReader::readFirstSheet(file.fileName()),
                 (QList<QStringList>{{"学号", "入园日期", "金额"},
                                     {"0001", "2026-09-01", "12.5"},
                                     {"0002", "2026-09-02 08:30:00", "-3"}}));
        const GridSnapshot grid = GridExport::snapshot(table, {2});
        QVERIFY(!grid.columns[0].dates);
        QVERIFY(grid.columns[1].dates);
        QVERIFY(!grid.columns[2].dates);
    }

    // The dialog fake's empty answer stands for a cancelled dialog: the dialog is asked once,
    // nothing is shown and the call reports false.
    void cancelWritesNothing()
    {
        QStandardItemModel model(1, 1);
        FakeDialogs dialogs;
        FakeMessages messages;
        GridExport exporter(dialogs, messages);
        QVERIFY(!exporter.exportModel(nullptr, model));
        QCOMPARE(dialogs.asked, 1);
        QVERIFY(messages.shown.isEmpty());
    }

    void failureShowsTheErrorAndLeavesNoFile()
    {
        QTemporaryDir dir;
        // A folder with the target file's name makes writing the file fail.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a.xls"))); // a folder where the file should go
        FakeDialogs dialogs;
        FakeMessages messages;
        dialogs.answer = dir.filePath(QStringLiteral("a.xls"));
        GridExport exporter(dialogs, messages);
        // The grid is built in place with one heading and one row, with no view or model behind
        // it.
        QVERIFY(!exporter.exportGrid(nullptr, {{{QStringLiteral("姓名")}}, {{QStringLiteral("张三")}}}));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown[0].startsWith(QStringLiteral("错误: ")), qPrintable(messages.shown[0]));
        QVERIFY(messages.shown[0].contains(QStringLiteral("a.xls")));
        // After the failure only the blocking folder remains, so no partial or temporary file is
        // left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"a.xls"});
    }
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
