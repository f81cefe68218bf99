/*
 * Tests the attendance register and the punch import windows against a seeded database. Office
 * writes the config (unit name, whether imports count days present or absent, May's
 * full-attendance days) and seeds one grade, two classes and four children. Register wraps a shown
 * register window with helpers that click tree nodes and type into month cells. Tests read stored
 * monthly figures straight from the a1–a12 columns of yeda through figure(), and script Yes or No
 * before each confirmation the windows ask.
 */
#include "core/TestHome.h"
#include "core/attendance/AttendanceStore.h"
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/shell/GbkText.h"
#include "core/shell/IniFile.h"
#include "core/shell/Settings.h"
#include "core/spreadsheet/XlsReader.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/RecordingReportPrinter.h"
#include "ui/attendance/AttendanceModel.h"
#include "ui/attendance/AttendanceRegisterWindow.h"
#include "ui/attendance/PunchImportWindow.h"
#include "ui/platform/PrintPreviewDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using Filter = ChildStore::Filter;

namespace {

// A small kindergarten in June: two classes of 大班, one child who left, cards for most children.
struct Office
{
    // The ini is written and saved before Settings is created so that Settings reads these values;
    // home is declared below, but all members are constructed before this body runs.
    explicit Office(bool countsPresentDays = true)
    {
        IniFile ini(home.home().configFile());
        ini.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("阳光幼儿园"));
        // true makes imported figures days present; false makes them days absent.
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), countsPresentDays);
        // May has 22 full-attendance days.
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("5"), 22);
        ini.save();
        // Settings sits behind a pointer so it can be built only after the save above.
        settings = std::make_unique<Settings>(home.home());

        Database &db = home.db();
        // Grades and classes are cleared so that the tree shows only the ones inserted here.
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班')"));
        db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('大班', '大一班'), ('大班', '大二班')"));
        // Columns: number, name, initials, sex, class, card code, left flag. 20240002 has no card
        // and 20240004 has left.
        const QList<QStringList> children{
            {u"20240003"_qs, u"王芳"_qs, u"WF"_qs, u"女"_qs, u"大二班"_qs, u"10000003"_qs, u"0"_qs},
            {u"20240002"_qs, u"李丽"_qs, u"LL"_qs, u"女"_qs, u"大一班"_qs, u""_qs, u"0"_qs},
            {u"20240001"_qs, u"张小明"_qs, u"ZXM"_qs, u"男"_qs, u"大一班"_qs, u"10000001"_qs, u"0"_qs},
            {u"20240004"_qs, u"赵刚"_qs, u"ZG"_qs, u"男"_qs, u"大一班"_qs, u"10000004"_qs, u"1"_qs},
        };
        for (const QStringList &c : children) {
            // Every child starts with 20 for May (a5) and 19 for June (a6).
            db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, xb, nj, bj, kqcode, isly, a5, a6) "
                                      "VALUES (?, ?, ?, ?, '大班', ?, ?, ?, 20, 19)"),
                       {c[0], c[1], c[2], c[3], c[4], c[5], c[6].toInt()});
        }
    }

    // The month is pasted into the column name, so month 6 reads a6.
    int figure(const char *childNumber, int month)
    {
        return home.db()
            .scalar(QStringLiteral("SELECT a%1 FROM yeda WHERE xh=?").arg(month), {QString::fromLatin1(childNumber)})
            .toInt();
    }
    // Each call overwrites the same kq.txt and returns its path.
    QString writeFile(const QByteArray &bytes)
    {
        const QString name = home.folder() + QStringLiteral("/kq.txt");
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return name;
    }

    TestHome home;
    std::unique_ptr<Settings> settings;
    AttendanceStore store{home.db()};
    ChildStore children{home.db()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    RecordingReportPrinter printer;
    // A June date: the register opens on June, and the import defaults to May, the month just
    // ended.
    FixedClock clock{QDate(2024, 6, 12)};
};

struct Register
{
    explicit Register(Office &o)
        : window(o.store, o.children, o.messages, o.files, o.printer, *o.settings, o.clock)
    {
        window.resize(1200, 700);
        window.show();
    }
    QTableView *grid() { return window.findChild<QTableView *>(QStringLiteral("attendanceGrid")); }
    QTreeWidget *tree() { return window.findChild<QTreeWidget *>(QStringLiteral("childTree")); }
    // Column 1 of the model holds the child number.
    QStringList listed()
    {
        QStringList numbers;
        for (int r = 0; r < window.model()->rowCount(); ++r)
            numbers << window.model()->index(r, 1).data().toString();
        return numbers;
    }
    // Walks the tree by node text from the top level down.
    void clickNode(const QStringList &path)
    {
        QTreeWidgetItem *item = nullptr;
        for (const QString &text : path) {
            const int count = item ? item->childCount() : tree()->topLevelItemCount();
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem *candidate = item ? item->child(i) : tree()->topLevelItem(i);
                if (candidate->text(0) == text)
                    next = candidate;
            }
            QVERIFY(next);
            item = next;
        }
        tree()->setCurrentItem(item);
        // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to make the
        // window react.
        emit tree()->itemClicked(item, 0);
    }
    // Types into a month cell through its editor, as the clerk does.
    void type(int row, int month, const QString &text)
    {
        const QModelIndex index = window.model()->index(row, AttendanceModel::columnOfMonth(month));
        grid()->setCurrentIndex(index);
        grid()->edit(index);
        // The open editor is fetched through indexWidget. The text is set but not committed; that
        // happens when another row becomes current or the window closes.
        auto *editor = qobject_cast<QLineEdit *>(grid()->indexWidget(index));
        QVERIFY(editor);
        editor->setText(text);
    }
    AttendanceRegisterWindow window;
};

// Card 10000001 punches twice on the 6th and once on the 7th, 10000003 and 10000004 once each on
// the 7th, and 99990001 matches no child.
const QByteArray punches = *GbkText::encode(QStringLiteral("2024-05-06 07:50 张小明 10000001\r\n"
                                                           "2024-05-06 17:20 张小明 10000001\r\n"
                                                           "2024-05-07 07:55 张小明 10000001\r\n"
                                                           "2024-05-07 08:01 王芳 10000003\r\n"
                                                           "2024-05-07 08:05 赵刚 10000004\r\n"
                                                           "2024-05-07 08:09 来宾 99990001\r\n"));

} // namespace

class TestAttendanceWindows : public QObject
{
    Q_OBJECT

private slots:
    void registerShowsTheTickedMonths()
    {
        Office o;
        Register r(o);
        QCOMPARE(r.window.windowTitle(), QStringLiteral("幼儿考勤管理"));
        QCOMPARE(r.tree()->topLevelItemCount(), 1);
        // Nothing is listed until a node is clicked.
        QCOMPARE(r.window.model()->rowCount(), 0);
        r.clickNode({u"大班"_qs});
        // Three of the four grade members are listed, in number order.
        QCOMPARE(r.listed(), (QStringList{u"20240001"_qs, u"20240002"_qs, u"20240003"_qs}));
        r.clickNode({u"大班"_qs, u"大一班"_qs, u"李丽"_qs});
        QCOMPARE(r.listed(), QStringList{u"20240002"_qs});
        // Z matches the initials ZXM and ZG.
        r.window.findChild<QLineEdit *>(QStringLiteral("searchBox"))->setText(u"Z"_qs);
        QCOMPARE(r.listed(), QStringList{u"20240001"_qs}); // the child who left is never listed

        auto shownMonths = [&r] {
            QList<int> months;
            for (int m = 1; m <= 12; ++m) {
                if (!r.grid()->isColumnHidden(AttendanceModel::columnOfMonth(m)))
                    months << m;
            }
            return months;
        };
        // Only June, the clock's month, is shown at first.
        QCOMPARE(shownMonths(), QList<int>{6});
        QVERIFY(r.window.monthBox(6)->isChecked());
        r.window.monthBox(12)->setChecked(true);
        QCOMPARE(shownMonths(), (QList<int>{6, 12}));
        r.window.monthBox(6)->setChecked(false);
        QCOMPARE(shownMonths(), QList<int>{12});
        QCOMPARE(r.window.model()->headerData(AttendanceModel::columnOfMonth(12), Qt::Horizontal).toString(),
                 u"十二月份"_qs);
    }

    void editsAreStoredWhenTheRowIsLeftOrTheWindowCloses()
    {
        Office o;
        {
            Register r(o);
            r.clickNode({u"大班"_qs, u"大一班"_qs});
            r.type(0, 6, u"18"_qs);
            QCOMPARE(o.figure("20240001", 6), 19); // not yet: the row is still being edited
            // Making row 1 current commits the edit in row 0.
            r.grid()->setCurrentIndex(r.window.model()->index(1, 5));
            QCOMPARE(o.figure("20240001", 6), 18);

            // A figure that is no whole number from 0 to 31 is refused in its cell and never stored.
            r.type(1, 6, u"32"_qs);
            // Leaving the row triggers the refusal; QTRY lets the message arrive after later
            // events.
            r.grid()->setCurrentIndex(r.window.model()->index(0, 5));
            QTRY_COMPARE(o.messages.messages().size(), 1);
            QCOMPARE(o.messages.last().caption, u"操作提示"_qs);
            QVERIFY(o.messages.last().text.contains(u"0到31"_qs));
            // The refused cell goes back to its stored 19.
            QCOMPARE(r.window.model()->index(1, AttendanceModel::columnOfMonth(6)).data().toString(), u"19"_qs);
            QCOMPARE(o.figure("20240002", 6), 19);

            // Left in the editor when the window closes: stored all the same.
            r.type(1, 6, u"0"_qs);
            r.window.reject();
        }
        // The window is gone after the block, and the 0 typed into June is stored; May keeps its
        // 20.
        QCOMPARE(o.figure("20240002", 6), 0);
        QCOMPARE(o.figure("20240002", 5), 20);
    }

    void printingAndExporting()
    {
        Office o;
        Register r(o);
        // A list of one child prints too, titled by the child's class.
        r.clickNode({u"大班"_qs, u"大二班"_qs, u"王芳"_qs});
        // The preview is modal, so its print button is clicked from a timer that fires inside its
        // loop.
        QTimer::singleShot(0, [] {
            auto *preview = qobject_cast<PrintPreviewDialog *>(QApplication::activeModalWidget());
            QVERIFY(preview);
            preview->findChild<QPushButton *>(QStringLiteral("print"))->click();
        });
        r.window.findChild<QToolButton *>(QStringLiteral("printButton"))->click();
        QCOMPARE(o.printer.printedReports().size(), 1);
        const QString printed = o.printer.printedReports().first().plainText();
        QVERIFY(printed.contains(u"阳光幼儿园 考勤表"_qs));
        QVERIFY(printed.contains(u"班级：大二班"_qs));
        QVERIFY(printed.contains(u"王芳"_qs));

        const QString file = o.home.folder() + QStringLiteral("/kq.xls");
        // The save dialog is scripted to return this path.
        o.files.scriptPath(file);
        r.window.findChild<QToolButton *>(QStringLiteral("exportButton"))->click();
        QCOMPARE(o.messages.last().text, u"导出成功！"_qs);
        const QList<QStringList> sheet = XlsReader::readFirstSheet(file);
        // A header and one row, for the single listed child.
        QCOMPARE(sheet.size(), 2);
        // Only June is exported, the one ticked month.
        QCOMPARE(sheet.at(0), (QStringList{u"序号"_qs, u"学号"_qs, u"姓名"_qs, u"班级"_qs, u"六月份"_qs}));
        QCOMPARE(sheet.at(1), (QStringList{u"1"_qs, u"20240003"_qs, u"王芳"_qs, u"大二班"_qs, u"19"_qs}));
    }

    void importShowsWhatCarryingWrites_data()
    {
        QTest::addColumn<bool>("countsPresentDays");
        QTest::addColumn<QString>("figure1"); // 10000001 punched on 2 days in May (22 full days)
        QTest::newRow("days present") << true << u"2"_qs;
        // Counting absences, May's 22 full days minus 2 days punched gives 20.
        QTest::newRow("days absent") << false << u"20"_qs;
    }
    void importShowsWhatCarryingWrites()
    {
        QFETCH(bool, countsPresentDays);
        QFETCH(QString, figure1);
        Office o(countsPresentDays);
        PunchImportWindow window(o.store, o.messages, o.files, *o.settings, o.clock);
        window.show();
        QCOMPARE(window.windowTitle(), u"考勤机数据导入"_qs);
        QCOMPARE(window.month(), 5); // the month just ended
        // Start stays disabled until a file is read.
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("startButton"))->isEnabled());

        // January is picked first, so the browse can be seen moving the month to the punches' May.
        window.monthButton(1)->click();
        o.files.scriptPath(o.writeFile(punches));
        window.findChild<QPushButton *>(QStringLiteral("browseButton"))->click();
        QCOMPARE(window.month(), 5); // the month of the punches
        QTableWidget *grid = window.grid();
        // One row per card: 10000001, 10000003, 10000004 and 99990001.
        QCOMPARE(grid->rowCount(), 4);
        auto row = [grid](int r) {
            QStringList cells;
            for (int c = 1; c < grid->columnCount(); ++c)
                cells << grid->item(r, c)->text();
            return cells;
        };
        // Column 0 is skipped; then card, days punched, number, name, class, current May figure
        // and the figure to be written.
        QCOMPARE(row(0),
                 (QStringList{u"10000001"_qs, u"2"_qs, u"20240001"_qs, u"张小明"_qs, u"大一班"_qs, u"20"_qs, figure1}));
        // The child who left and a visitor's card: listed in red, written nowhere.
        QCOMPARE(row(2),
                 (QStringList{u"10000004"_qs, u"1"_qs, QString(), u"未登记卡号"_qs, QString(), QString(), QString()}));
        QCOMPARE(grid->item(3, 1)->foreground().color(), QColor(0xd0, 0x00, 0x00));
        // Column 7 holds the figures to be written.
        QCOMPARE(grid->horizontalHeaderItem(7)->text(), u"5月导入数值"_qs);

        // Declined: nothing written.
        o.messages.scriptAnswer(MessageService::Button::No);
        // Answering No to the confirmation writes nothing and returns 0.
        QCOMPARE(window.carry(), 0);
        QCOMPARE(o.figure("20240001", 5), 20);

        o.messages.scriptAnswer(MessageService::Button::Yes);
        window.findChild<QPushButton *>(QStringLiteral("startButton"))->click();
        // The confirmation is the second-last message and counts the 2 writable children, 10000001
        // and 10000003.
        QCOMPARE(o.messages.texts().at(o.messages.texts().size() - 2), u"确认将2名幼儿的考勤天数写入5月份吗？"_qs);
        QCOMPARE(o.messages.last().text, u"导入成功，已更新2名幼儿5月份的考勤。"_qs);
        QCOMPARE(QString::number(o.figure("20240001", 5)), figure1);
        QCOMPARE(o.figure("20240001", 6), 19);
        QCOMPARE(o.figure("20240002", 5), 20); // no card
        QCOMPARE(o.figure("20240004", 5), 20); // left
        QCOMPARE(row(0).at(5), figure1);       // the check shows the figure now stored
    }

    void unreadableFileChangesNothing()
    {
        Office o;
        // Leaves a stale total in tempkqtotal to prove that a bad file does not touch it.
        o.home.db().execute(QStringLiteral("INSERT INTO tempkqtotal (kqid, kqts) VALUES ('10000001', 3)"));
        PunchImportWindow window(o.store, o.messages, o.files, *o.settings, o.clock);
        window.show();
        // An empty path stands for a cancelled dialog, which shows no message.
        o.files.scriptPath(QString()); // cancelled
        window.chooseFile();
        QVERIFY(o.messages.messages().isEmpty());

        // Six bytes that are not punch text.
        o.files.scriptPath(o.writeFile(QByteArray("\xD0\xCF\x11\xE0\x00\x00", 6)));
        window.chooseFile();
        QCOMPARE(o.messages.last().caption, u"错误"_qs);
        QVERIFY(o.messages.last().text.startsWith(u"文件不是考勤机导出的文本文件"_qs));
        QCOMPARE(o.home.db().scalar(QStringLiteral("SELECT kqts FROM tempkqtotal")).toInt(), 3);
        // With no file read, carry refuses and asks for one.
        QCOMPARE(window.carry(), 0);
        QCOMPARE(o.messages.last().text, u"请先选择考勤数据文件。"_qs);
        QCOMPARE(o.figure("20240001", 1), 0);
    }

    void punchesOfAnotherMonthAreNeverCarried()
    {
        Office o;
        PunchImportWindow window(o.store, o.messages, o.files, *o.settings, o.clock);
        window.show();
        QByteArray november;
        // Punches on 3–28 November 2023, written with a card code and no name.
        for (int day = 3; day <= 28; ++day)
            november += QStringLiteral("2023-11-%1 07:50 10000001\r\n").arg(day, 2, 10, QLatin1Char('0')).toLatin1();
        QVERIFY(window.importFile(o.writeFile(november)));
        // The month follows the file.
        QCOMPARE(window.month(), 11);

        // The clerk insists on January: the check says why, and nothing is written.
        window.monthButton(1)->click();
        auto *summary = window.findChild<QLabel *>(QStringLiteral("summary"));
        QVERIFY(summary->text().contains(u"文件中的打卡记录是2023年11月的，不是所选的1月"_qs));
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("startButton"))->isEnabled());
        o.messages.scriptAnswer(MessageService::Button::Yes);
        // Even with Yes scripted, a mismatched month writes nothing.
        QCOMPARE(window.carry(), 0);
        QCOMPARE(o.messages.last().caption, u"操作提示"_qs);
        QVERIFY(o.messages.last().text.contains(u"请选择11月后再导入"_qs));
        QCOMPARE(o.figure("20240001", 1), 0);

        // A file of two months is carried into neither.
        QVERIFY(window.importFile(o.writeFile(november + "2023-12-01 07:50 10000001\r\n")));
        window.monthButton(11)->click();
        QVERIFY(summary->text().contains(u"含有2023年11月、2023年12月的打卡记录"_qs));
        QCOMPARE(window.carry(), 0);
        QVERIFY(o.messages.last().text.contains(u"一次只能导入一个月"_qs));
        QCOMPARE(o.figure("20240001", 11), 0);
    }

    void childrenWithoutPunchAreListedAndWrittenOnlyWhenAsked()
    {
        Office o(false); // days absent, 22 full days in May
        PunchImportWindow window(o.store, o.messages, o.files, *o.settings, o.clock);
        window.show();
        // 王芳 (10000003) has no punch this month.
        QVERIFY(window.importFile(o.writeFile("2024-05-06 07:50 10000001\r\n2024-05-06 17:50 10000001\r\n"
                                              "abcdefghij\r\n2024-02-30 07:51 10000001\r\n")));
        QCOMPARE(window.month(), 5);
        QTableWidget *noPunch = window.noPunchGrid();
        // Only 王芳 is listed: 20240002 has no card and 20240004 has left.
        QCOMPARE(noPunch->rowCount(), 1);
        QStringList cells;
        for (int c = 1; c < noPunch->columnCount(); ++c)
            cells << noPunch->item(0, c)->text();
        // Card, number, name, class, current May figure 20, and 22, the full-month absence that
        // would be written.
        QCOMPARE(cells, (QStringList{u"10000003"_qs, u"20240003"_qs, u"王芳"_qs, u"大二班"_qs, u"20"_qs, u"22"_qs}));
        QCOMPARE(noPunch->horizontalHeaderItem(5)->text(), u"5月现有数值"_qs);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("noPunchHeading"))->text(), u"本月无打卡（1人）"_qs);
        const QString summary = window.findChild<QLabel *>(QStringLiteral("summary"))->text();
        QVERIFY2(summary.contains(u"其中2行没有有效日期，未计入考勤"_qs), qPrintable(summary));
        QVERIFY(summary.contains(u"1名幼儿本月无打卡"_qs));

        auto *absent = window.findChild<QCheckBox *>(QStringLiteral("absentWithoutPunchBox"));
        QVERIFY(!absent->isChecked()); // never written unless asked
        o.messages.scriptAnswer(MessageService::Button::Yes);
        // Without the box only 10000001 is written: 22 full days minus 1 day punched gives 21.
        QCOMPARE(window.carry(), 1);
        QCOMPARE(o.figure("20240001", 5), 21);
        QCOMPARE(o.figure("20240003", 5), 20);

        absent->setChecked(true);
        o.messages.scriptAnswer(MessageService::Button::Yes);
        // Ticked, the child without punches is written too, as absent all 22 days.
        QCOMPARE(window.carry(), 2);
        QVERIFY(o.messages.texts().contains(
            u"确认将1名幼儿的考勤天数写入5月份吗？\n本月无打卡的1名幼儿将记为全月缺勤。"_qs));
        QCOMPARE(o.figure("20240003", 5), 22);
        // The current-value cell is refreshed to the stored figure.
        QCOMPARE(noPunch->item(0, 5)->text(), u"22"_qs);
    }

    void registerShowsImportedFigures()
    {
        Office o;
        Register r(o);
        r.clickNode({u"大班"_qs, u"大一班"_qs});
        r.window.monthBox(5)->setChecked(true);
        // The opener runs in place of the import dialog: it reads the punches, picks May and
        // carries with Yes.
        r.window.setImportOpener([&o] {
            PunchImportWindow import(o.store, o.messages, o.files, *o.settings, o.clock);
            import.importFile(o.writeFile(punches));
            import.setMonth(5);
            o.messages.scriptAnswer(MessageService::Button::Yes);
            import.carry();
        });
        r.window.findChild<QToolButton *>(QStringLiteral("importButton"))->click();
        // Row 0 is 20240001, whose 2 days present show in May once the opener returns.
        QCOMPARE(r.window.model()->index(0, AttendanceModel::columnOfMonth(5)).data().toString(), u"2"_qs);
    }
};

QTEST_MAIN(TestAttendanceWindows)
#include "tst_attendancewindows.moc"
