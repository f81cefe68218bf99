/*
 * Tests the child import window on its own and the register's tool-bar buttons that open import
 * windows. Office pairs a ChildImportWindow with recording message and file services over a
 * register holding one child. RegisterDesk installs the child windows into a registry and creates
 * the register through the registry's docked factory with a minimal shell. The file service hands
 * each dialog a scripted path, and the message service a scripted answer. The tests cover a good
 * workbook with a duplicate row, a range of refused files that must leave the register untouched,
 * the brought-forward balance import, and the register refreshing after the import window closes.
 */
#include "core/TestHome.h"
#include "core/ZipBuilder.h"
#include "core/base/Clock.h"
#include "core/children/ChildImport.h"
#include "core/fees/OpeningBalanceImport.h"
#include "core/fees/OpeningBalanceStore.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"
#include "core/spreadsheet/XlsReader.h"
#include "core/spreadsheet/XlsWriter.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/children/ChildImportWindow.h"
#include "ui/children/ChildRegisterWindow.h"
#include "ui/children/ChildWindows.h"
#include "ui/children/RegisterModel.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/WindowRegistry.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Sample workbook under the source tree; the same file feeds the good import and, cut short, one
// refused case.
const QString sampleWorkbook = QStringLiteral(TEVANU_SOURCE_DIR "/tests/data/children-import.xls");

struct Office
{
    TestHome home;
    FixedClock clock{QDate(2026, 9, 1)};
    Pinyin pinyin = Pinyin::fromHome(home.home());
    ChildImport import{home.db(), pinyin};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    ChildImportWindow window{import, messages, files, clock};

    Office()
    {
        // This child's identity number comes back in row 5 of the sample workbook, so the import
        // asks about that row and the answer Yes skips it.
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, yesfzh) VALUES "
                                         "('20260001', '王芳芳', '新生年级', '新生班级', '110101202007080022')"));
        window.show();
    }
    // Counts every row in yeda; the refused-file tests expect it to stay at the one child inserted
    // here.
    int children() { return home.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(); }
};

// ShellServices with every override doing nothing; dock and rightPane return nullptr, so the
// register built from it has no shell to dock into.
class Shell : public ShellServices
{
public:
    void setStatusText(const QString &, int) override {}
    void showBirthdayNotice() override {}
    QWidget *dock(const QString &) override { return nullptr; }
    void openEntry(int) override {}
    QWidget *rightPane() const override { return nullptr; }
};

// The register as the main window docks it, with its tool bar's windows installed.
struct RegisterDesk
{
    TestHome home;
    FixedClock clock{QDate(2026, 9, 1)};
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    WindowRegistry registry;
    Shell shell;
    std::unique_ptr<QWidget> window;

    // installChildWindows runs first so the register's import and opening-balance buttons find
    // their windows; the created widget has no parent and is owned by window.
    ChildRegisterWindow *open()
    {
        installChildWindows(registry, home.db(), settings, messages, files, printer, clock);
        // Creates the register the way the main window would, through the factory stored under its
        // docked name.
        window.reset(registry.docked(QStringLiteral("ChildRegisterWindow"))->create(shell, nullptr));
        window->show();
        return qobject_cast<ChildRegisterWindow *>(window.get());
    }
};

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void importsTheChosenWorkbook()
    {
        Office office;
        QCOMPARE(office.window.windowTitle(), QStringLiteral("幼儿信息导入"));
        office.files.scriptPath(sampleWorkbook);
        office.messages.scriptAnswer(MessageService::Button::Yes); // skip the duplicate
        office.window.findChild<QPushButton *>(QStringLiteral("browseButton"))->click();

        QCOMPARE(office.files.dialogs().first().filter, XlsReader::openFilter());
        // Exactly one question, the duplicate prompt for row 5, is asked during the whole import.
        QCOMPARE(office.messages.messages().size(), 1);
        QCOMPARE(office.messages.last().caption, QStringLiteral("询问"));
        QVERIFY(office.messages.last().text.contains(QStringLiteral("第5行 王芳")));
        // One child already on file plus the four the closing line reports; the skipped row adds
        // nothing.
        QCOMPARE(office.children(), 1 + 4);
        const QStringList log = office.window.logText().split(u'\n');
        QCOMPARE(log.first(), QStringLiteral("正在导入，请稍后..."));
        QVERIFY(log.contains(QStringLiteral("已跳过身份证号重复的第5行。")));
        // The closing line is built by ChildImport::closingLine, and the next check pins its exact
        // wording for 4.
        QCOMPARE(log.last(), ChildImport::closingLine(4));
        QCOMPARE(log.last(),
                 QStringLiteral(
                     "导入完毕，共计成功导入4个幼儿信息，为了保证能正常收费，请对已导入的幼儿进行收费关联操作。"));
        auto *progress = office.window.findChild<QProgressBar *>(QStringLiteral("progress"));
        // The progress bar ends full, with its maximum equal to the four imported children.
        QCOMPARE(progress->value(), progress->maximum());
        QCOMPARE(progress->maximum(), 4);
    }

    // Each row gives the bytes written to disk and a phrase the error message must contain.
    void refusedWorkbooksLeaveTheRegisterAlone_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QFile source(sampleWorkbook);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray workbook = source.readAll();
        // Plain comma-separated text, not a workbook, although the test saves it under an .xls
        // name.
        QTest::newRow("not a workbook") << QByteArray("姓名,出生日期\n张三,2019-5-6\n")
                                        << QStringLiteral("不是Excel工作簿");
        // Only the first 3000 bytes of the real workbook, so the reader fails part way through.
        QTest::newRow("cut short") << workbook.left(3000) << QStringLiteral("无法读取文件");
        // .xlsx files built to harm a reader.
        const QByteArray child = "<row><c t=\"inlineStr\"><is><t>姓名</t></is></c></row><row><c "
                                 "t=\"inlineStr\"><is><t>张三</t></is></c></row>";
        // 32 << 20 is 33,554,432 zero bytes, which compress to a small entry; the expected reason
        // names 压缩炸弹.
        QTest::newRow("zip bomb") << ZipBuilder::workbook(child)
                                         .add(QStringLiteral("xl/media/image1.png"), QByteArray(32 << 20, '\0'))
                                         .bytes()
                                  << QStringLiteral("压缩炸弹");
        // An entry name that climbs two folders up; the reason must say the path points outside.
        QTest::newRow("path leaving the folder")
            << ZipBuilder::workbook(child).add(QStringLiteral("../../.bashrc"), "x").bytes()
            << QStringLiteral("指向外部");
        // Entity b expands to eight copies of a, each eight characters, so one reference gives 64;
        // the expected reason names the entity.
        QTest::newRow("entity expansion")
            << ZipBuilder::workbook(child)
                   .add(QStringLiteral("xl/worksheets/sheet1.xml"),
                        "<!DOCTYPE w [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><worksheet>"
                        "<sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>")
                   .bytes()
            << QStringLiteral("实体");
        const QByteArray xlsx = ZipBuilder::workbook(child).bytes();
        // The archive with its last 30 bytes dropped, so its tail is missing and the reader must
        // report it as damaged.
        QTest::newRow("truncated archive") << xlsx.left(xlsx.size() - 30) << QStringLiteral("损坏");
    }
    void refusedWorkbooksLeaveTheRegisterAlone()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Office office;
        // Every case is saved as sheet.xls whatever its real format, so refusal cannot rest on the
        // extension.
        const QString file = office.home.folder() + QStringLiteral("/sheet.xls");
        QFile target(file);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(bytes);
        target.close();
        // importFile reports failure, the child count stays at 1, and an error caption plus the
        // expected reason are shown.
        QVERIFY(!office.window.importFile(file));
        QCOMPARE(office.children(), 1);
        QCOMPARE(office.messages.last().caption, QStringLiteral("错误"));
        QVERIFY2(office.messages.last().text.contains(reason), qPrintable(office.messages.last().text));
        // The log carries the failure line and never the closing line, so a partly read file
        // imports no child.
        QVERIFY(office.window.logText().contains(QStringLiteral("导入失败，没有导入任何幼儿：")));
        QVERIFY(!office.window.logText().contains(QStringLiteral("导入完毕")));
    }

    // 导入期初欠费: a sheet with one bad row stores nothing and says which row; the register's button opens it.
    void broughtForwardImportFromTheRegister()
    {
        RegisterDesk desk;
        TestHome &home = desk.home;
        RecordingMessageService &messages = desk.messages;
        // isly is set to 0 for this child, the only one the balance rows can match.
        home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, isly) VALUES "
                                         "('20260001', '王芳芳', '新生年级', '新生班级', 0)"));
        // The grid's columns are taken from OpeningBalanceImport's own headings, so the file
        // always matches what the import expects.
        QList<XlsColumn> columns;
        for (const QString &heading : OpeningBalanceImport::headings())
            columns.append({heading});
        const QString bad = home.folder() + QStringLiteral("/bad.xls");
        // The first row names the child by number with 300; the second names 李四, who is not in
        // 新生班级. With the heading on sheet row 1, that second data row is row 3 in the error, and
        // the valid first row is not stored either.
        QVERIFY(XlsWriter::exportGrid(bad, columns, {{"20260001", "", "", "300"}, {"", "李四", "新生班级", "20"}}));
        const QString good = home.folder() + QStringLiteral("/good.xls");
        // No number here: the row is matched by name and class to 20260001, and the fifth cell
        // becomes the note.
        QVERIFY(XlsWriter::exportGrid(good, columns, {{"", "王芳芳", "新生班级", "300", "旧账"}}));

        // open() installs the windows, so this button opens the balance import, not the
        // not-installed notice.
        auto *button = desk.open()->findChild<QToolButton *>(QStringLiteral("openingBalanceImportButton"));
        desk.files.scriptPath(bad);
        button->click();
        QCOMPARE(messages.last().caption, QStringLiteral("错误"));
        QCOMPARE(messages.last().text,
                 QStringLiteral("导入失败，没有导入任何期初欠费：\n第3行：新生班级中没有名叫李四的在园幼儿。"));
        // After the failed file 20260001 still has no balance, so nothing was stored from the bad
        // sheet.
        QVERIFY(!OpeningBalanceStore(home.db()).balanceOf(QStringLiteral("20260001")));
        desk.files.scriptPath(good);
        button->click();
        QCOMPARE(messages.last().caption, QStringLiteral("信息提示"));
        // One child with 300 makes the summary read 1 child and 300 in total.
        QCOMPARE(messages.last().text, QStringLiteral("导入完毕，共导入1个幼儿的期初欠费，合计300元。"));
        QCOMPARE(OpeningBalanceStore(home.db()).balanceOf(QStringLiteral("20260001"))->note, QStringLiteral("旧账"));
        // Cancelling the file dialog imports nothing and says nothing.
        const qsizetype told = messages.messages().size();
        button->click();
        QCOMPARE(messages.messages().size(), told);
    }

    void registerButtonOpensTheImportAndShowsTheNewGrades()
    {
        RegisterDesk desk;
        RecordingFileDialogService &files = desk.files;
        ChildRegisterWindow *reg = desk.open();
        const int gradesBefore = reg->tree()->topLevelItemCount();

        files.scriptPath(sampleWorkbook);
        bool opened = false;
        // The import window runs modally, so click() below returns only after it closes; a
        // zero-delay timer fires inside that modal loop, where the active modal widget is the
        // import window.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<ChildImportWindow *>(QApplication::activeModalWidget());
            opened = dialog != nullptr;
            if (dialog) {
                // Browsing imports the scripted sample workbook; reject() then closes the window
                // so click() can return.
                dialog->findChild<QPushButton *>(QStringLiteral("browseButton"))->click();
                dialog->reject();
            }
        });
        reg->findChild<QToolButton *>(QStringLiteral("importButton"))->click();
        QVERIFY(opened);
        // The tree and list are rebuilt once the import window closes.
        QCOMPARE(reg->tree()->topLevelItemCount(), gradesBefore + 2); // 大班 and 小班
        // Five listed children, against four in importsTheChosenWorkbook, where the row repeating
        // the pre-inserted child was skipped.
        QCOMPARE(reg->model()->rowCount(), 5);
    }
};

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
