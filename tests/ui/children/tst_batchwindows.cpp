/*
 * Drives the batch class-transfer and batch charge-item windows against a seeded test database,
 * with a recording message service standing in for the user's answers. Office seeds two grades,
 * four classes, four children and three charge items, then gives helpers to read a whole column of
 * yeda and to fail the second `UPDATE yeda`. Each test walks a window's checks in the order the
 * window raises them, then proves a failed batch writes nothing and a retried batch writes every
 * ticked row. The free helpers choose, column and tick work the combos and grids the way a user
 * would.
 */
#include "core/TestHome.h"
#include "core/children/BatchStore.h"
#include "core/children/ChildStore.h"
#include "ui/RecordingMessageService.h"
#include "ui/children/BatchChargeItemLinkWindow.h"
#include "ui/children/BatchClassTransferWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Members are initialised in declaration order, so home must stay first: children and batch take
// home.db() while being constructed.
struct Office
{
    TestHome home;
    ChildStore children{home.db()};
    BatchStore batch{home.db()};
    RecordingMessageService messages;

    Office()
    {
        Database &db = home.db();
        // Emptying nj and bj first leaves only the seeded grades and classes, so combo counts such
        // as the two source grades are exact.
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('小班'), ('中班')"));
        db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('小班', '一班'), ('小班', '二班'), "
                                  "('中班', '一班'), ('中班', '三班')"));
        // The third child has isly 1, a leaver, and the fourth sits in 中班 with an empty sfgl; the
        // NULL sfgl of the second is why field() coalesces.
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, isly) VALUES "
                                  "('20260001', '甲', '小班', '一班', '02', 0), "
                                  "('20260002', '乙', '小班', '一班', NULL, 0), "
                                  "('20260003', '丙', '小班', '一班', '05', 1), "
                                  "('20260004', '丁', '中班', '一班', '', 0)"));
        // Amounts are stored scaled, and the grids show 8000000 as "800"; item 03 belongs only to
        // 中班, so filtering by 小班 hides it.
        db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj) VALUES "
                                  "('01', '保育费', 8000000, '月', '全部年级'), "
                                  "('02', '伙食费', 3000000, '月', '小班'), "
                                  "('03', '校车费', 1500000, '学期', '中班')"));
    }
    // Joins every child into one "xh=value" string ordered by id, with NULL shown as empty, e.g.
    // "20260001=02,20260002=,...", so a whole column is checked in one QCOMPARE; the column name
    // is pasted into the SQL, so pass only literal column names.
    QString field(const char *column)
    {
        return home.db()
            .scalar(u"SELECT group_concat(xh || '=' || coalesce(" + QLatin1String(column) +
                    u", ''), ',') FROM (SELECT * FROM yeda ORDER BY id)")
            .toString();
    }
    // The counter lives in a shared_ptr so the copied lambda keeps it across calls; the second
    // `UPDATE yeda` throws, so a two-child batch fails after one row has been written. Tests reset
    // the observer right after the click.
    void failSecondUpdate()
    {
        auto count = std::make_shared<int>(0);
        home.db().setStatementObserver([count](const QString &sql) {
            if (sql.startsWith(QStringLiteral("UPDATE yeda")) && ++*count == 2)
                throw DatabaseError(QStringLiteral("disk I/O error"));
        });
    }
};

// Chooses an entry as the user does.
void choose(QComboBox *box, const QString &text)
{
    // QVERIFY2 here returns only from this helper when the text is missing, and the test carries
    // on.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt raises only on user interaction, so it is
    // emitted by hand to make the window react.
    emit box->activated(index);
}

// Reads the text of one column for every row; every cell in that column must have an item.
QStringList column(const QTableWidget *grid, int column)
{
    QStringList texts;
    for (int r = 0; r < grid->rowCount(); ++r)
        texts << grid->item(r, column)->text();
    return texts;
}

void tick(QTableWidget *grid, int row, int column)
{
    grid->item(row, column)->setCheckState(Qt::Checked);
}

} // namespace

class TestBatchWindows : public QObject
{
    Q_OBJECT

private slots:
    // Checks come in a fixed order: missing target grade, same class, then the destructive
    // confirmation.
    void transferTestsAsksAndMovesTheTickedChildren()
    {
        Office office;
        BatchClassTransferWindow window(office.children, office.batch, office.messages);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("批量调班"));
        auto *grid = window.findChild<QTableWidget *>(QStringLiteral("childGrid"));
        auto *button = window.findChild<QPushButton *>(QStringLiteral("transferButton"));
        auto *from = window.findChild<QComboBox *>(QStringLiteral("sourceGradeCombo"));
        // Two entries, one per seeded grade, and not editable so only listed grades can be chosen.
        QCOMPARE(from->count(), 2);
        QVERIFY(!from->isEditable());

        // Nothing chosen yet, so the first check to fail is the missing target grade.
        button->click();
        QCOMPARE(office.messages.last().text, QStringLiteral("请选择准备调到的年级。"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示"));

        choose(from, QStringLiteral("小班"));
        choose(window.findChild<QComboBox *>(QStringLiteral("sourceClassCombo")), QStringLiteral("一班"));
        // With source 小班/一班 only the two current children are listed, and the Number column
        // numbers rows from 1.
        QCOMPARE(column(grid, BatchClassTransferWindow::ChildNumber),
                 (QStringList{"20260001", "20260002"})); // the leaver is not listed
        QCOMPARE(column(grid, BatchClassTransferWindow::Number), (QStringList{"1", "2"}));
        choose(window.findChild<QComboBox *>(QStringLiteral("targetGradeCombo")), QStringLiteral("中班"));
        choose(window.findChild<QComboBox *>(QStringLiteral("targetClassCombo")), QStringLiteral("一班"));
        // Target 中班/一班 is refused as the same class even though the grade differs: the class names
        // match.
        button->click();
        QCOMPARE(office.messages.last().text, QStringLiteral("调动前后班级相同。"));

        // No child ticked: the question is still asked, nothing changes, the batch reports done.
        choose(window.findChild<QComboBox *>(QStringLiteral("targetClassCombo")), QStringLiteral("三班"));
        // Snapshot of every child's class, compared after each run that must change nothing.
        const QString before = office.field("bj");
        office.messages.scriptAnswer(MessageService::Button::Yes);
        button->click();
        QCOMPARE(office.field("bj"), before);
        QCOMPARE(office.messages.last().text, QStringLiteral("批量调班完成."));

        // Answering No changes nothing; the question is the destructive kind.
        auto *all = window.findChild<QPushButton *>(QStringLiteral("selectAllButton"));
        // Ticks every listed child, and the button flips its caption to offer the reverse.
        all->click();
        QCOMPARE(all->text(), QStringLiteral("取消全选择"));
        // Clearing the log makes last() the confirmation itself; no Yes is scripted, and the class
        // column must not change.
        office.messages.clear();
        button->click();
        QCOMPARE(office.messages.last().caption, QStringLiteral("操作提示！"));
        QCOMPARE(office.messages.last().text, QStringLiteral("确认要把【小班】下已选定的幼儿调换到【中班】吗?"));
        QCOMPARE(office.messages.last().defaultButton, MessageService::Button::No);
        QCOMPARE(office.field("bj"), before);

        // A failure part-way leaves both children where they were.
        office.failSecondUpdate();
        office.messages.scriptAnswer(MessageService::Button::Yes);
        button->click();
        // Reset before the checks so the retry below is not failed again.
        office.home.db().setStatementObserver({});
        QCOMPARE(office.messages.last().caption, QStringLiteral("错误"));
        QCOMPARE(office.field("bj"), before);

        office.messages.scriptAnswer(MessageService::Button::Yes);
        button->click();
        QCOMPARE(office.messages.last().text, QStringLiteral("批量调班完成."));
        // Only the two ticked children move to 中班/三班; the leaver and the 中班 child keep their grade
        // and class.
        QCOMPARE(office.field("nj"), QStringLiteral("20260001=中班,20260002=中班,20260003=小班,20260004=中班"));
        QCOMPARE(office.field("bj"), QStringLiteral("20260001=三班,20260002=三班,20260003=一班,20260004=一班"));
        // A second click unticks every row and restores the caption.
        all->click();
        QCOMPARE(all->text(), QStringLiteral("全选"));
        QVERIFY(grid->item(0, BatchClassTransferWindow::Tick)->checkState() == Qt::Unchecked);
    }

    void linkingSetsTheTickedItemsOfTheTickedChildren()
    {
        Office office;
        BatchChargeItemLinkWindow window(office.children, office.batch, office.messages);
        window.show();
        auto *items = window.findChild<QTableWidget *>(QStringLiteral("itemGrid"));
        auto *children = window.findChild<QTableWidget *>(QStringLiteral("childGrid"));
        auto *itemGrade = window.findChild<QComboBox *>(QStringLiteral("itemGradeCombo"));
        auto *childGrade = window.findChild<QComboBox *>(QStringLiteral("childGradeCombo"));
        auto *childClass = window.findChild<QComboBox *>(QStringLiteral("childClassCombo"));
        QCOMPARE(childGrade->currentText(), QStringLiteral("全部"));
        // Three entries: "全部" plus the two seeded grades.
        QCOMPARE(itemGrade->count(), 3);
        // Both boxes read "全部" and both lists show everything they offer.
        QCOMPARE(itemGrade->currentText(), QStringLiteral("全部"));
        QCOMPARE(column(items, BatchChargeItemLinkWindow::ItemCode), (QStringList{"01", "02", "03"}));
        // Four rows: under "全部" the child grid also lists the leaver.
        QCOMPARE(children->rowCount(), 4);

        choose(itemGrade, QStringLiteral("小班"));
        // 小班 keeps 01, offered to every grade, and 02, offered to 小班; 03 belongs to 中班 only.
        QCOMPARE(column(items, BatchChargeItemLinkWindow::ItemCode), (QStringList{"01", "02"}));
        QCOMPARE(column(items, BatchChargeItemLinkWindow::ItemAmount), (QStringList{"800", "300"}));
        choose(itemGrade, QStringLiteral("全部"));
        QCOMPARE(column(items, BatchChargeItemLinkWindow::ItemCode), (QStringList{"01", "02", "03"}));

        // Every grade lists leavers too; a class chosen then is that class in every grade.
        choose(childGrade, QStringLiteral("全部"));
        QCOMPARE(children->rowCount(), 4);
        // With grade "全部", class 一班 matches 一班 in both grades, giving all four children.
        choose(childClass, QStringLiteral("一班"));
        QCOMPARE(column(children, BatchChargeItemLinkWindow::ChildNumber),
                 (QStringList{"20260001", "20260002", "20260003", "20260004"}));
        choose(childGrade, QStringLiteral("中班"));
        // 中班 has the two seeded classes 一班 and 三班.
        QCOMPARE(childClass->count(), 2);
        choose(childClass, QStringLiteral("一班"));
        QCOMPARE(column(children, BatchChargeItemLinkWindow::ChildNumber), QStringList{"20260004"});

        auto *link = window.findChild<QPushButton *>(QStringLiteral("linkButton"));
        // No item is ticked, so linking is refused with a warning before any child is looked at.
        link->click();
        QCOMPARE(office.messages.last().text, QStringLiteral("没有选定任何收费项！"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("警告"));

        // 小班 lists its three children, the leaver included; the select-all box ticks all of them.
        choose(childGrade, QStringLiteral("小班"));
        auto *all = window.findChild<QCheckBox *>(QStringLiteral("selectAllBox"));
        all->setChecked(true);
        QCOMPARE(all->text(), QStringLiteral("全部取消"));
        // The item grid still shows all three items, so rows 0 and 2 are codes 01 and 03.
        tick(items, 0, BatchChargeItemLinkWindow::ItemTick);
        tick(items, 2, BatchChargeItemLinkWindow::ItemTick);

        const QString before = office.field("sfgl");
        // Three ticked children, so the run fails on the second child's update and sfgl must match
        // the snapshot.
        office.failSecondUpdate();
        link->click();
        office.home.db().setStatementObserver({});
        QCOMPARE(office.messages.last().caption, QStringLiteral("错误"));
        QCOMPARE(office.field("sfgl"), before);

        link->click();
        QCOMPARE(office.messages.last().text, QStringLiteral("批量关联收费项目成功！"));
        QCOMPARE(office.messages.last().caption, QStringLiteral("信息提示"));
        // Each 小班 child's sfgl is replaced by "01,03", including the leaver's earlier 05; the 中班
        // child keeps its empty value.
        QCOMPARE(office.field("sfgl"), QStringLiteral("20260001=01,03,20260002=01,03,20260003=01,03,20260004="));
        all->setChecked(false);
        QCOMPARE(all->text(), QStringLiteral("全部选定"));
        QVERIFY(children->item(0, BatchChargeItemLinkWindow::ChildTick)->checkState() == Qt::Unchecked);
    }
};

QTEST_MAIN(TestBatchWindows)
#include "tst_batchwindows.moc"
