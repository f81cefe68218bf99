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
    explicit Office(bool countsPresentDays = true)
    {
        IniFile ini(home.home().configFile());
        ini.writeString(QStringLiteral("Registration"), QStringLiteral("BindDomain"), QStringLiteral("阳光幼儿园"));
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), countsPresentDays);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("5"), 22);
        ini.save();
        settings = std::make_unique<Settings>(home.home());

        Database &db = home.db();
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班')"));
        db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('大班', '大一班'), ('大班', '大二班')"));
        const QList<QStringList> children{
            {u"20240003"_qs, u"王芳"_qs, u"WF"_qs, u"女"_qs, u"大二班"_qs, u"10000003"_qs, u"0"_qs},
            {u"20240002"_qs, u"李丽"_qs, u"LL"_qs, u"女"_qs, u"大一班"_qs, u""_qs, u"0"_qs},
            {u"20240001"_qs, u"张小明"_qs, u"ZXM"_qs, u"男"_qs, u"大一班"_qs, u"10000001"_qs, u"0"_qs},
            {u"20240004"_qs, u"赵刚"_qs, u"ZG"_qs, u"男"_qs, u"大一班"_qs, u"10000004"_qs, u"1"_qs},
        };
        for (const QStringList &c : children) {
            db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, bm, xb, nj, bj, kqcode, isly, a5, a6) "
                                      "VALUES (?, ?, ?, ?, '大班', ?, ?, ?, 20, 19)"),
                       {c[0], c[1], c[2], c[3], c[4], c[5], c[6].toInt()});
        }
    }

    int figure(const char *childNumber, int month)
    {
        return home.db()
            .scalar(QStringLiteral("SELECT a%1 FROM yeda WHERE xh=?").arg(month), {QString::fromLatin1(childNumber)})
            .toInt();
    }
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
    QStringList listed()
    {
        QStringList numbers;
        for (int r = 0; r < window.model()->rowCount(); ++r)
            numbers << window.model()->index(r, 1).data().toString();
        return numbers;
    }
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
        emit tree()->itemClicked(item, 0);
    }
    // Types into a month cell through its editor, as the clerk does.
    void type(int row, int month, const QString &text)
    {
        const QModelIndex index = window.model()->index(row, AttendanceModel::columnOfMonth(month));
        grid()->setCurrentIndex(index);
        grid()->edit(index);
        auto *editor = qobject_cast<QLineEdit *>(grid()->indexWidget(index));
        QVERIFY(editor);
        editor->setText(text);
    }
    AttendanceRegisterWindow window;
};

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
        QCOMPARE(r.window.model()->rowCount(), 0);
        r.clickNode({u"大班"_qs});
        QCOMPARE(r.listed(), (QStringList{u"20240001"_qs, u"20240002"_qs, u"20240003"_qs}));
        r.clickNode({u"大班"_qs, u"大一班"_qs, u"李丽"_qs});
        QCOMPARE(r.listed(), QStringList{u"20240002"_qs});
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
            r.grid()->setCurrentIndex(r.window.model()->index(1, 5));
            QCOMPARE(o.figure("20240001", 6), 18);

            // A figure that is no whole number from 0 to 31 is refused in its cell and never stored.
            r.type(1, 6, u"32"_qs);
            r.grid()->setCurrentIndex(r.window.model()->index(0, 5));
            QTRY_COMPARE(o.messages.messages().size(), 1);
            QCOMPARE(o.messages.last().caption, u"操作提示"_qs);
            QVERIFY(o.messages.last().text.contains(u"0到31"_qs));
            QCOMPARE(r.window.model()->index(1, AttendanceModel::columnOfMonth(6)).data().toString(), u"19"_qs);
            QCOMPARE(o.figure("20240002", 6), 19);

            // Left in the editor when the window closes: stored all the same.
            r.type(1, 6, u"0"_qs);
            r.window.reject();
        }
        QCOMPARE(o.figure("20240002", 6), 0);
        QCOMPARE(o.figure("20240002", 5), 20);
    }

    void printingAndExporting()
    {
        Office o;
        Register r(o);
        // A list of one child prints too, titled by the child's class.
        r.clickNode({u"大班"_qs, u"大二班"_qs, u"王芳"_qs});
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
        o.files.scriptPath(file);
        r.window.findChild<QToolButton *>(QStringLiteral("exportButton"))->click();
        QCOMPARE(o.messages.last().text, u"导出成功！"_qs);
        const QList<QStringList> sheet = XlsReader::readFirstSheet(file);
        QCOMPARE(sheet.size(), 2);
        QCOMPARE(sheet.at(0), (QStringList{u"序号"_qs, u"学号"_qs, u"姓名"_qs, u"班级"_qs, u"六月份"_qs}));
        QCOMPARE(sheet.at(1), (QStringList{u"1"_qs, u"20240003"_qs, u"王芳"_qs, u"大二班"_qs, u"19"_qs}));
    }

    void importShowsWhatCarryingWrites_data()
    {
        QTest::addColumn<bool>("countsPresentDays");
        QTest::addColumn<QString>("figure1"); // 10000001 punched on 2 days in May (22 full days)
        QTest::newRow("days present") << true << u"2"_qs;
        QTest::newRow("days absent") << false << u"20"_qs;
    }
    void importShowsWhatCarryingWrites()
    {
        QFETCH(bool, countsPresentDays);
        QFETCH(QString, figure1);
        Office o(countsPresentDays);
        PunchImportWindow window(o.store, o.messages, o.files, *o.settings);
        window.show();
        QCOMPARE(window.windowTitle(), u"考勤机数据导入"_qs);
        QCOMPARE(window.month(), 1);
        QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("startButton"))->isEnabled());

        o.files.scriptPath(o.writeFile(punches));
        window.findChild<QPushButton *>(QStringLiteral("browseButton"))->click();
        window.monthButton(5)->click();
        QTableWidget *grid = window.grid();
        QCOMPARE(grid->rowCount(), 4);
        auto row = [grid](int r) {
            QStringList cells;
            for (int c = 1; c < grid->columnCount(); ++c)
                cells << grid->item(r, c)->text();
            return cells;
        };
        QCOMPARE(row(0),
                 (QStringList{u"10000001"_qs, u"2"_qs, u"20240001"_qs, u"张小明"_qs, u"大一班"_qs, u"20"_qs, figure1}));
        // The child who left and a visitor's card: listed in red, written nowhere.
        QCOMPARE(row(2),
                 (QStringList{u"10000004"_qs, u"1"_qs, QString(), u"未登记卡号"_qs, QString(), QString(), QString()}));
        QCOMPARE(grid->item(3, 1)->foreground().color(), QColor(0xd0, 0x00, 0x00));
        QCOMPARE(grid->horizontalHeaderItem(7)->text(), u"5月导入数值"_qs);

        // Declined: nothing written.
        o.messages.scriptAnswer(MessageService::Button::No);
        QCOMPARE(window.carry(), 0);
        QCOMPARE(o.figure("20240001", 5), 20);

        o.messages.scriptAnswer(MessageService::Button::Yes);
        window.findChild<QPushButton *>(QStringLiteral("startButton"))->click();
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
        o.home.db().execute(QStringLiteral("INSERT INTO tempkqtotal (kqid, kqts) VALUES ('10000001', 3)"));
        PunchImportWindow window(o.store, o.messages, o.files, *o.settings);
        window.show();
        o.files.scriptPath(QString()); // cancelled
        window.chooseFile();
        QVERIFY(o.messages.messages().isEmpty());

        o.files.scriptPath(o.writeFile(QByteArray("\xD0\xCF\x11\xE0\x00\x00", 6)));
        window.chooseFile();
        QCOMPARE(o.messages.last().caption, u"错误"_qs);
        QVERIFY(o.messages.last().text.startsWith(u"文件不是考勤机导出的文本文件"_qs));
        QCOMPARE(o.home.db().scalar(QStringLiteral("SELECT kqts FROM tempkqtotal")).toInt(), 3);
        QCOMPARE(window.carry(), 0);
        QCOMPARE(o.messages.last().text, u"请先选择考勤数据文件。"_qs);
        QCOMPARE(o.figure("20240001", 1), 0);
    }

    void aFileOfSeveralMonthsIsNotCarried()
    {
        Office o;
        PunchImportWindow window(o.store, o.messages, o.files, *o.settings);
        window.show();
        QByteArray file;
        for (QDate day(2024, 4, 1); day <= QDate(2024, 5, 10); day = day.addDays(1))
            file += day.toString(Qt::ISODate).toLatin1() + " 07:50 10000001\r\n";
        QVERIFY(window.importFile(o.writeFile(file)));
        window.setMonth(5);
        QCOMPARE(window.grid()->item(0, 2)->text(), u"40"_qs);
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("summary"))->text().contains(u"不止一个月"_qs));
        window.carry();
        QVERIFY(o.messages.last().text.contains(u"超过31天"_qs));
        QCOMPARE(o.figure("20240001", 5), 20);
    }

    void registerShowsImportedFigures()
    {
        Office o;
        Register r(o);
        r.clickNode({u"大班"_qs, u"大一班"_qs});
        r.window.monthBox(5)->setChecked(true);
        r.window.setImportOpener([&o] {
            PunchImportWindow import(o.store, o.messages, o.files, *o.settings);
            import.importFile(o.writeFile(punches));
            import.setMonth(5);
            o.messages.scriptAnswer(MessageService::Button::Yes);
            import.carry();
        });
        r.window.findChild<QToolButton *>(QStringLiteral("importButton"))->click();
        QCOMPARE(r.window.model()->index(0, AttendanceModel::columnOfMonth(5)).data().toString(), u"2"_qs);
    }
};

QTEST_MAIN(TestAttendanceWindows)
#include "tst_attendancewindows.moc"
