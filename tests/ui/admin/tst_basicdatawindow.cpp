/*
 * Tests the basic data window, which edits lists such as classes, grades, cycles and charge items
 * in one grid backed by a BasicDataStore. Each test builds an Office with a test home, the store,
 * a recording message service and a status callback that collects text and panel pairs. The home
 * is seeded with two rows in sflx, and the window is shown. The tests edit grid cells, click named
 * buttons, then check the grid, its pick lists, the messages and what the store holds.
 */
#include "core/TestHome.h"
#include "core/admin/BasicDataStore.h"
#include "ui/RecordingMessageService.h"
#include "ui/admin/BasicDataWindow.h"
#include "ui/admin/PickListDelegate.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using List = BasicDataStore::List;

namespace {

// Declaration order matters: the store uses home.db(), and the window uses the store, messages and
// status, so all of them must exist first.
struct Office
{
    TestHome home;
    BasicDataStore store{home.db()};
    RecordingMessageService messages;
    QList<std::pair<QString, int>> status;
    // Status text is collected instead of shown; the int is the panel it is meant for.
    BasicDataWindow window{store, messages, [this](const QString &text, int panel) {
                               status.append({text, panel});
                           }};

    Office()
    {
        // The two sflx rows appear later as the cycles and as the pick list of charge item column
        // 3.
        home.db().execute(QStringLiteral("INSERT INTO sflx (sflx) VALUES ('月'), ('学期')"));
        window.show();
    }
    // Sets the item's text as a finished edit would; the item at that cell must already exist.
    void setCell(int row, int column, const QString &text) { window.grid()->item(row, column)->setText(text); }
    void click(const char *name) { window.findChild<QPushButton *>(QLatin1String(name))->click(); }
};

} // namespace

class TestBasicDataWindow : public QObject
{
    Q_OBJECT

private slots:
    void listsShowTheirLayoutsAndPickLists()
    {
        Office office;
        QCOMPARE(office.window.windowTitle(), QStringLiteral("基础将资料维护"));
        // showList returns whether the list could be shown.
        QVERIFY(office.window.showList(List::Classes));
        QTableWidget *grid = office.window.grid();
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("班    级"));
        // No class is inserted by Office, so this row comes from the data the test home starts
        // with.
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("新生班级"));
        QCOMPARE(office.status.last().first, QStringLiteral("当前操作：班设置"));
        QCOMPARE(office.status.last().second, 3);
        // The grid's delegate supplies per-column pick lists; for classes, column 0 offers the
        // existing grade names.
        auto *delegate = qobject_cast<PickListDelegate *>(grid->itemDelegate());
        QCOMPARE(delegate->pickList(0), QStringList{QStringLiteral("新生年级")});

        QVERIFY(office.window.showList(List::ChargeItems));
        QCOMPARE(grid->columnCount(), 19);
        QCOMPARE(grid->rowCount(), 1); // an empty table shows one empty row
        QCOMPARE(grid->columnWidth(5), 50);
        delegate = qobject_cast<PickListDelegate *>(grid->itemDelegate());
        // The pick lists now follow the charge item columns: column 3 the two seeded cycles,
        // column 17 the grades with a choice for all grades first, column 18 ten choices, and the
        // name column none.
        QCOMPARE(delegate->pickList(3), (QStringList{QStringLiteral("月"), QStringLiteral("学期")}));
        QCOMPARE(delegate->pickList(17), (QStringList{QStringLiteral("全部年级"), QStringLiteral("新生年级")}));
        QCOMPARE(delegate->pickList(18).size(), 10);
        QVERIFY(delegate->pickList(1).isEmpty());
    }

    void chargeItemsAndGradesNeedAGrade()
    {
        Office office;
        // With no grades, charge items refuse to open and prompt instead, while cycles still open.
        office.home.db().execute(QStringLiteral("DELETE FROM nj"));
        QVERIFY(!office.window.showList(List::ChargeItems));
        QCOMPARE(office.messages.last().text, QStringLiteral("年级未建立，请先建立年级。"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示"));
        QVERIFY(office.window.showList(List::Cycles));
    }

    void savingChargeItemsChecksTheCodes()
    {
        Office office;
        office.window.showList(List::ChargeItems);
        // A code, a name and an amount are enough for a row to save, and the store then holds one
        // item.
        office.setCell(0, 0, QStringLiteral("01"));
        office.setCell(0, 1, QStringLiteral("保育费"));
        office.setCell(0, 2, QStringLiteral("800"));
        office.click("saveButton");
        QCOMPARE(office.messages.last().text, QStringLiteral("保存成功！"));
        QCOMPARE(office.store.load(List::ChargeItems).size(), 1);

        office.click("addButton");
        QCOMPARE(office.window.grid()->rowCount(), 2);
        // An eleven-character code is refused with a message naming row 2. The store keeps its
        // single item and the grid stays enabled for a correction.
        office.setCell(1, 0, QStringLiteral("ABCDEFGHIJK"));
        office.click("saveButton");
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示"));
        QVERIFY(office.messages.last().text.contains(QStringLiteral("第2行")));
        QCOMPARE(office.store.load(List::ChargeItems).size(), 1);
        QVERIFY(office.window.grid()->isEnabled());
    }

    // "全年" ticks all twelve months of the selected items in one click; it is offered for the charge items only.
    void wholeYearInOneClick()
    {
        Office office;
        auto *wholeYear = office.window.findChild<QPushButton *>(QStringLiteral("wholeYearButton"));
        office.window.showList(List::Grades);
        // The button is disabled for grades and enabled once charge items are shown.
        QVERIFY(!wholeYear->isEnabled());
        office.window.showList(List::ChargeItems);
        QVERIFY(wholeYear->isEnabled());
        office.setCell(0, 0, QStringLiteral("01"));
        office.setCell(0, 1, QStringLiteral("保育费"));
        office.setCell(0, 2, QStringLiteral("800"));
        // Column 7 is first set to the negative value so the click has to overwrite it; the
        // current cell picks row 0 as the selected item.
        office.setCell(0, 7, QStringLiteral("否"));
        office.window.grid()->setCurrentCell(0, 1);
        wholeYear->click();
        office.click("saveButton");
        QCOMPARE(office.messages.last().text, QStringLiteral("保存成功！"));
        const QStringList stored = office.store.load(List::ChargeItems).constFirst();
        // Columns 5 to 16 of the stored row are the twelve months, and all must hold the positive
        // value.
        QCOMPARE(stored.mid(5, 12), QStringList(12, QStringLiteral("是")));
    }

    void deletingRowsFollowsTheChecks()
    {
        Office office;
        // A second grade with a child placed in it; it follows the grade the home starts with, so
        // it is row 1.
        office.home.db().execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班')"));
        office.home.db().execute(
            QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, isly) VALUES ('20260001', '甲', '大班', '大一班', 0)"));
        office.window.showList(List::Grades);
        // Deleting is refused because a child record still refers to this grade, and the grid
        // keeps both rows.
        office.window.grid()->setCurrentCell(1, 0);
        office.click("deleteButton");
        QCOMPARE(office.messages.last().text, QStringLiteral("大班下还有班级信息，不能删除该年级。"));
        QCOMPARE(office.window.grid()->rowCount(), 2);

        office.window.grid()->setCurrentCell(0, 0);
        // Row 0's grade has no dependents, so it goes, and the store loses it without a save.
        office.click("deleteButton");
        QCOMPARE(office.window.grid()->rowCount(), 1);
        QCOMPARE(office.store.gradeNames(), QStringList{QStringLiteral("大班")}); // gone at once

        office.window.showList(List::Cycles);
        office.window.grid()->setCurrentCell(0, 0);
        // Deleting a cycle changes only the grid; the store keeps both rows until saveButton
        // writes the grid back.
        office.click("deleteButton");
        QCOMPARE(office.window.grid()->rowCount(), 1);
        QCOMPARE(office.store.cycleNames().size(), 2); // until the next save
        office.click("saveButton");
        QCOMPARE(office.store.cycleNames(), QStringList{QStringLiteral("学期")});
    }

    void backHandsOverToTheMainWindow()
    {
        Office office;
        int backs = 0;
        // backButton runs the back action once and hides the window.
        office.window.setBackAction([&backs] { ++backs; });
        office.click("backButton");
        QCOMPARE(backs, 1);
        QVERIFY(office.window.isHidden());
    }
};

QTEST_MAIN(TestBasicDataWindow)
#include "tst_basicdatawindow.moc"
