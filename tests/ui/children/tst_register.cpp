/*
 * Tests ChildRegisterWindow built directly over a ChildStore, with recording message and file
 * services and a lambda that collects status texts. Office seeds two grades, three classes of
 * which two share the name 一班, and four children, two with the same name in different grades.
 * Helpers walk the tree by node texts, read the listed numbers and select a row. The tests cover
 * how the tree and search fill the list, removal, the editor modes, the wait window, export read
 * back with xlrd, printing and the photo capture dialog.
 */
#include "core/TestHome.h"
#include "core/base/Clock.h"
#include "core/children/ChildStore.h"
#include "core/shell/Settings.h"
#include "ui/RecordingFileDialogService.h"
#include "ui/RecordingMessageService.h"
#include "ui/children/ChildRegisterWindow.h"
#include "ui/children/FrozenPicture.h"
#include "ui/children/PhotoCaptureDialog.h"
#include "ui/children/RegisterModel.h"
#include "ui/platform/GridExport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using Filter = ChildStore::Filter;

namespace {

// The store and window share the home's database, so rows inserted in the constructor are what the
// window shows.
struct Office
{
    TestHome home;
    ChildStore store{home.db()};
    Settings settings{home.home()};
    RecordingMessageService messages;
    RecordingFileDialogService files;
    // Each status report as text and panel number, appended in order; tests read the last one.
    QList<std::pair<QString, int>> status;
    ChildRegisterWindow window{store, messages, files, settings, [this](const QString &text, int panel) {
                                   status.append({text, panel});
                               }};

    Office()
    {
        Database &db = home.db();
        // Existing grade and class rows are cleared first, so the tree holds exactly the two
        // grades inserted next.
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班'), ('小班')"));
        db.execute(QStringLiteral(
            "INSERT INTO bj (njmc, bjmc) VALUES ('大班', '一班'), ('小班', '一班'), ('小班', '小二班')"));
        // Inserts one child through bound parameters with an empty jzsfzh; all text arrives as
        // UTF-8 literals.
        const auto add = [&db](const char *childNumber, const char *name, const char *initials, const char *sex,
                               const char *grade, const char *klass, const char *id) {
            db.execute(
                QStringLiteral(
                    "INSERT INTO yeda (xh, xm, bm, xb, nj, bj, yesfzh, jzsfzh) VALUES (?, ?, ?, ?, ?, ?, ?, '')"),
                {QString::fromUtf8(childNumber), QString::fromUtf8(name), QString::fromUtf8(initials),
                 QString::fromUtf8(sex), QString::fromUtf8(grade), QString::fromUtf8(klass), QString::fromUtf8(id)});
        };
        // Only the first child has an identity number, which the identity and export tests read
        // back with its back quote.
        add("20260001", "张小明", "ZXM", "男", "大班", "一班", "110101201503041234");
        add("20260002", "李丽", "LL", "女", "小班", "一班", "");
        add("20260003", "王芳", "WF", "女", "小班", "小二班", "");
        // Same name and initials as 20260001 but in 小班/小二班, so a name node or a search for 小明 or
        // ZXM finds both.
        add("20260004", "张小明", "ZXM", "男", "小班", "小二班", "");
        window.resize(1200, 700);
        window.show();
    }

    // Reads column 1 of every model row, where the numbers sit; column 0 holds the running row
    // number.
    QStringList listed() const
    {
        QStringList numbers;
        for (int row = 0; row < window.model()->rowCount(); ++row)
            numbers << window.model()->index(row, 1).data().toString();
        return numbers;
    }
    // Walks the tree one text per level, starting at the top-level items; returns nullptr as soon
    // as a level has no matching text, and for an empty path as well.
    QTreeWidgetItem *node(const QStringList &path) const
    {
        QTreeWidgetItem *item = nullptr;
        for (const QString &text : path) {
            QTreeWidgetItem *next = nullptr;
            const int count = item ? item->childCount() : window.tree()->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem *candidate = item ? item->child(i) : window.tree()->topLevelItem(i);
                if (candidate->text(0) == text)
                    next = candidate;
            }
            if (!next)
                return nullptr;
            item = next;
        }
        return item;
    }
    // Selects via column 1 of the given row, which menu actions then read as the current child.
    void select(int row) { window.list()->setCurrentIndex(window.model()->index(row, 1)); }
};

// The first sheet of an .xls file as read by xlrd, one "a|b|c" line per row.
QStringList readXls(const QString &file)
{
    // Reads the exported file with Python's xlrd instead of the application's own reader, so the
    // check does not depend on the code that wrote it.
    QProcess xlrd;
    xlrd.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, xlrd\n"
                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "for r in range(s.nrows):\n"
                        "    sys.stdout.buffer.write(('|'.join(str(v) for v in s.row_values(r)) + '\\n').encode())\n"),
         file});
    // Gives up after 60 seconds and returns an empty list, which then fails the caller's size
    // check.
    if (!xlrd.waitForFinished(60000))
        return {};
    // Empty lines are dropped, so the count is heading plus data rows.
    return QString::fromUtf8(xlrd.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QAction *menuEntry(ChildRegisterWindow &window, const char *name)
{
    // Context-menu actions are looked up by object name; a wrong name yields nullptr.
    return window.contextMenu()->findChild<QAction *>(QLatin1String(name));
}

} // namespace

class TestRegister : public QObject
{
    Q_OBJECT

private slots:
    void showingBuildsOnlyTheTree()
    {
        Office office;
        QCOMPARE(office.window.windowTitle(), QStringLiteral("幼儿管理"));
        // Showing builds the tree with its two grades while the list stays empty until a node or
        // search picks children.
        QCOMPARE(office.window.tree()->topLevelItemCount(), 2);
        QCOMPARE(office.window.model()->rowCount(), 0);
        // Children are filed by grade and class: each "一班" holds its own grade's children only.
        QCOMPARE(office.node({QStringLiteral("大班"), QStringLiteral("一班")})->childCount(), 1);
        QCOMPARE(office.node({QStringLiteral("小班"), QStringLiteral("一班")})->childCount(), 1);
        QCOMPARE(office.node({QStringLiteral("小班"), QStringLiteral("小二班"), QStringLiteral("王芳")})
                     ->data(0, Qt::UserRole)
                     .toInt(),
                 int(ChildRegisterWindow::GirlNode));
        // Column 19 of the list's header is the last one checked here.
        QCOMPARE(office.window.model()->headerData(19, Qt::Horizontal).toString(), QStringLiteral("考勤卡版ID"));
    }

    void treeNodesAndSearchFillTheList_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("grade") << QStringList{QStringLiteral("小班")} << QString()
                               << QStringList{QStringLiteral("20260002"), QStringLiteral("20260003"),
                                              QStringLiteral("20260004")};
        QTest::newRow("a class name two grades share")
            << QStringList{QStringLiteral("大班"), QStringLiteral("一班")} << QString()
            << QStringList{QStringLiteral("20260001")};
        QTest::newRow("child: everyone of that name")
            << QStringList{QStringLiteral("大班"), QStringLiteral("一班"), QStringLiteral("张小明")} << QString()
            << QStringList{QStringLiteral("20260001"), QStringLiteral("20260004")};
        // A lower-case search matches the stored initials, here WF for 20260003.
        QTest::newRow("initials") << QStringList{} << QStringLiteral("wf") << QStringList{QStringLiteral("20260003")};
        QTest::newRow("name") << QStringList{} << QStringLiteral("小明")
                              << QStringList{QStringLiteral("20260001"), QStringLiteral("20260004")};
    }
    void treeNodesAndSearchFillTheList()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        Office office;
        if (!path.isEmpty()) {
            QTreeWidgetItem *item = office.node(path);
            QVERIFY(item);
            // The click signal is emitted directly, so the test runs the window's handler without
            // mouse events.
            emit office.window.tree()->itemClicked(item, 0);
        } else {
            office.window.searchBox()->setText(search);
        }
        QCOMPARE(office.listed(), expected);
        // The last status names the count just listed, for example 3条幼儿信息。 for the 小班 grade.
        QCOMPARE(office.status.last().first,
                 QString(QString::number(expected.size()) + QStringLiteral("条幼儿信息。")));
        QCOMPARE(office.status.last().second, 4);
        // Column 0 numbers the listed rows from 1 whatever was picked.
        QCOMPARE(office.window.model()->index(0, 0).data().toString(), QStringLiteral("1"));
    }

    void identityNumbersCarryABackQuote()
    {
        Office office;
        office.window.showAll();
        // A stored identity number is shown with a back quote appended; an empty one stays empty,
        // with no back quote.
        QCOMPARE(office.window.model()->index(0, 3).data().toString(), QStringLiteral("110101201503041234`"));
        QCOMPARE(office.window.model()->index(1, 3).data().toString(), QString());
        QCOMPARE(office.window.model()->index(0, 14).data().toString(), QString());
    }

    void removalAsksAndHidesTheChildEverywhere()
    {
        Office office;
        office.window.showAll();
        office.select(0);
        // With No as the scripted answer the question is asked and nothing is removed; all four
        // stay listed.
        office.messages.scriptAnswer(MessageService::Button::No);
        menuEntry(office.window, "removeChildAction")->trigger();
        QCOMPARE(office.messages.last().text, QStringLiteral("确认要删除：张小明吗？"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示！"));
        QCOMPARE(office.messages.last().defaultButton, MessageService::Button::No);
        QCOMPARE(office.listed().size(), 4);

        office.messages.scriptAnswer(MessageService::Button::Yes);
        menuEntry(office.window, "removeChildAction")->trigger();
        QCOMPARE(office.listed(),
                 (QStringList{QStringLiteral("20260002"), QStringLiteral("20260003"), QStringLiteral("20260004")}));
        // The remaining rows are renumbered, so the third row now reads 3.
        QCOMPARE(office.window.model()->index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(office.node({QStringLiteral("大班"), QStringLiteral("一班")})->childCount(), 0);
        // The removed child stays in the store: the next number is still 20260005, so 20260001 is
        // not reused.
        QCOMPARE(office.store.nextNumber(FixedClock(QDate(2026, 5, 1))), QStringLiteral("20260005"));
        office.window.searchBox()->setText(QStringLiteral("ZXM"));
        // Searching ZXM now finds only the other 张小明, so the removed child is hidden from search
        // too.
        QCOMPARE(office.listed(), QStringList{QStringLiteral("20260004")});
    }

    void menuEntriesOpenTheEditorInTheirModes()
    {
        Office office;
        QList<std::tuple<int, QString, QString>> opened;
        // The opener records each request as mode, caption and child number instead of opening an
        // editor.
        office.window.setEditorOpener([&opened](int mode, const QString &caption, const QString &childNumber) {
            opened.append({mode, caption, childNumber});
        });
        int birthdayChecks = 0;
        office.window.setBirthdayCheck([&birthdayChecks] { ++birthdayChecks; });
        office.window.showAll();
        office.select(1);
        menuEntry(office.window, "editChildAction")->trigger();
        menuEntry(office.window, "viewChildAction")->trigger();
        emit office.window.list()->doubleClicked(office.window.model()->index(1, 5));
        menuEntry(office.window, "newChildAction")->trigger();
        // Edit, view, double-click and new each call the opener once: mode 2 edits, 3 views and 1
        // creates with an empty number.
        QCOMPARE(opened.size(), 4);
        QCOMPARE(opened.at(0), std::make_tuple(2, QStringLiteral("幼儿档案修改"), QStringLiteral("20260002")));
        QCOMPARE(opened.at(1), std::make_tuple(3, QStringLiteral("幼儿档案查看"), QStringLiteral("20260002")));
        // A double-click edits, like "幼儿档案修改".
        QCOMPARE(opened.at(2), std::make_tuple(2, QStringLiteral("幼儿档案修改"), QStringLiteral("20260002")));
        QCOMPARE(opened.at(3), std::make_tuple(1, QStringLiteral("新建幼儿档案"), QString()));
        // Across the four openings the birthday check ran exactly once.
        QCOMPARE(birthdayChecks, 1);
    }

    // After "幼儿档案修改" the row shows what was stored, and so does the export; viewing changes nothing.
    void editedRowShowsTheStoredValues()
    {
        Office office;
        Database &db = office.home.db();
        // The opener writes to the database only for mode 2, so the row refresh after editing can
        // be compared with values the window never set itself.
        office.window.setEditorOpener([&db](int mode, const QString &, const QString &childNumber) {
            if (mode == 2)
                db.execute(QStringLiteral("UPDATE yeda SET sj='13911112222', jtdz='新华路8号', bj='小二班' "
                                          "WHERE xh=?"),
                           {childNumber});
        });
        office.window.showAll();
        office.select(1);
        menuEntry(office.window, "editChildAction")->trigger();
        // rows() starts each row with the number at position 0, unlike the model's columns, and
        // puts the updated values at positions 15 and 16.
        const QStringList row = office.window.model()->rows().at(1);
        QCOMPARE(row.at(0), QStringLiteral("20260002"));
        QCOMPARE(row.at(15), QStringLiteral("13911112222"));
        QCOMPARE(row.at(16), QStringLiteral("新华路8号"));
        QCOMPARE(office.window.model()->rowCount(), 4);
        // The register still lists all four, and the tree holds 李丽 under 小班/小二班 after the edit.
        QVERIFY(office.node({QStringLiteral("小班"), QStringLiteral("小二班"), QStringLiteral("李丽")}));

        const QString file = office.home.folder() + QStringLiteral("/edited.xls");
        office.files.scriptPath(file);
        office.window.findChild<QToolButton *>(QStringLiteral("exportButton"))->click();
        const QStringList lines = readXls(file);
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.at(2).contains(QStringLiteral("|13911112222|新华路8号|")), qPrintable(lines.at(2)));

        // A child who left in the meantime leaves the list.
        db.execute(QStringLiteral("UPDATE yeda SET isly=1 WHERE xh='20260003'"));
        office.select(2);
        menuEntry(office.window, "editChildAction")->trigger();
        QCOMPARE(office.listed(),
                 (QStringList{QStringLiteral("20260001"), QStringLiteral("20260002"), QStringLiteral("20260004")}));
    }

    // The wait window stands while the list statement runs and is gone afterwards.
    void waitWindowStandsWhileTheListFills()
    {
        Office office;
        QStringList waiting;
        // The observer runs as each statement executes; only the list query is checked, and at
        // that moment a visible WaitWindow's label text is recorded.
        office.home.db().setStatementObserver([&waiting](const QString &sql) {
            if (!sql.startsWith(QStringLiteral("SELECT xh, xm, yesfzh")))
                return;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->objectName() == u"WaitWindow" && widget->isVisible())
                    waiting << widget->findChild<QLabel *>(QStringLiteral("messageLabel"))->text();
        });
        office.window.showAll();
        // The observer is cleared before the asserts so later statements do not add entries.
        office.home.db().setStatementObserver({});
        // One list query ran with the wait window up, and none is left visible after showAll
        // returns.
        QCOMPARE(waiting.size(), 1);
        QVERIFY(waiting.first().startsWith(QStringLiteral("努力加载数据中，请稍后")));
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(!(widget->objectName() == u"WaitWindow" && widget->isVisible()));
    }

    void addingNeedsAGrade()
    {
        Office office;
        // With no grade rows, the add button shows a notice and never calls the opener.
        office.home.db().execute(QStringLiteral("DELETE FROM nj"));
        bool opened = false;
        office.window.setEditorOpener([&opened](int, const QString &, const QString &) { opened = true; });
        office.window.findChild<QToolButton *>(QStringLiteral("addButton"))->click();
        QVERIFY(!opened);
        QCOMPARE(office.messages.last().text, QStringLiteral("年级未建立，请先建立年级。"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示"));
    }

    void laterWindowsAreNotInstalledYet()
    {
        Office office;
        // Built without installChildWindows, each of these four buttons shows the same
        // not-installed notice; messages are cleared per button so each must show it once.
        for (const char *name : {"transferButton", "attendanceButton", "linkingButton", "importButton"}) {
            office.messages.clear();
            office.window.findChild<QToolButton *>(QLatin1String(name))->click();
            QCOMPARE(office.messages.texts(), QStringList{QStringLiteral("该功能尚未安装。")});
        }
    }

    void exportWritesTheGridAsXls()
    {
        Office office;
        // Stored through a bound parameter, the quote, semicolon, comment marker and percent sign
        // must come out in the export unchanged.
        office.home.db().execute(QStringLiteral("UPDATE yeda SET jtdz=? WHERE xh='20260002'"),
                                 {QStringLiteral("'; drop table yeda; -- 100%")});
        office.window.showAll();
        const QString file = office.home.folder() + QStringLiteral("/list.xls");
        office.files.scriptPath(file);
        office.window.findChild<QToolButton *>(QStringLiteral("exportButton"))->click();
        // The save dialog is offered GridExport's filter, and a success notice follows the write.
        QCOMPARE(office.files.dialogs().last().filter, GridExport::saveFilter());
        QCOMPARE(office.messages.last().text, QStringLiteral("导出成功！"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示"));

        QProcess xlrd;
        xlrd.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral(
                        "import sys, xlrd\n"
                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                        "for r in range(s.nrows):\n"
                        "    sys.stdout.buffer.write(('|'.join(str(v) for v in s.row_values(r)) + '\\n').encode())\n"),
                    file});
        QVERIFY(xlrd.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(xlrd.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Heading plus the four children; the first child's identity number keeps its back quote
        // in the file.
        QCOMPARE(lines.size(), 5);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("序号|学号|姓名|幼儿身份证号")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("1|20260001|张小明|110101201503041234`")),
                 qPrintable(lines.at(1)));
        QVERIFY(lines.at(2).contains(QStringLiteral("'; drop table yeda; -- 100%")));
    }

    void printingWithoutAListPrintsAllCurrentChildren()
    {
        Office office;
        // Marking 20260003 with isly=1 leaves three current children for the print below.
        office.home.db().execute(QStringLiteral("UPDATE yeda SET isly=1 WHERE xh='20260003'"));
        QList<QStringList> printed;
        QString title;
        // The printer callback receives 22 field names, the rows and the title.
        office.window.setPrinter([&](const QStringList &fields, const QList<QStringList> &rows, const QString &t) {
            QCOMPARE(fields.size(), 22);
            printed = rows;
            title = t;
        });
        office.window.findChild<QToolButton *>(QStringLiteral("printButton"))->click();
        // Nothing has been listed yet, so printing covers all current children: four seeded, minus
        // the one with isly=1, gives 3.
        QCOMPARE(printed.size(), 3);
        QVERIFY(title.endsWith(QStringLiteral("幼儿名册")));
        // Once a search has listed 李丽 alone, printing covers that list, with the name at position
        // 1 of the row.
        office.window.searchBox()->setText(QStringLiteral("LL"));
        office.window.findChild<QToolButton *>(QStringLiteral("printButton"))->click();
        QCOMPARE(printed.size(), 1);
        QCOMPARE(printed.first().at(1), QStringLiteral("李丽"));
    }

    void photoCaptureHandsOverTheSelectedArea()
    {
        PhotoCaptureDialog camera;
        camera.show();
        QCOMPARE(camera.windowTitle(), QStringLiteral("照相"));
        // The size choice starts at 300*225; the test then switches to index 0 before selecting.
        QCOMPARE(camera.findChild<QComboBox *>(QStringLiteral("sizeChoice"))->currentText(), QStringLiteral("300*225"));
        camera.openCamera(); // no camera here: the live panel stays blank
        camera.findChild<QComboBox *>(QStringLiteral("sizeChoice"))->setCurrentIndex(0);
        FrozenPicture *frozen = camera.frozenPicture();
        QTest::mouseMove(frozen, QPoint(100, 100));
        // Moving over the picture before freeze() gives no preview.
        QVERIFY(camera.preview()->pixmap().isNull()); // nothing frozen yet, no preview
        camera.freeze();
        QTest::mousePress(frozen, Qt::LeftButton, {}, QPoint(199, 170));
        QTest::mouseMove(frozen, QPoint(399, 370));
        QTest::mouseRelease(frozen, Qt::LeftButton, {}, QPoint(399, 370));
        // The drag runs from (199,170) to (399,370), and the selection the picture reports is
        // centred at (338,261).
        QCOMPARE(frozen->selection().centre(), QPoint(338, 261));
        QVERIFY(!camera.preview()->pixmap().isNull());
        camera.finish();
        QVERIFY(camera.photo().has_value());
        // finish() hands over a 120x160 photo from the selected area.
        QCOMPARE(camera.photo()->size(), QSize(120, 160));

        PhotoCaptureDialog cancelled;
        cancelled.show();
        cancelled.freeze();
        // Rejecting after a freeze leaves photo() empty.
        cancelled.reject();
        QVERIFY(!cancelled.photo().has_value());
    }
};

QTEST_MAIN(TestRegister)
#include "tst_register.moc"
