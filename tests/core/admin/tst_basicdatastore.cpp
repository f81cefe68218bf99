/*
 * Checks BasicDataStore against a fresh TestHome database per test: each list round-trips through
 * save and load, a bad row or a failing statement leaves the stored list as it was, and removals
 * of grades, classes and charge items are refused while current children still use them. Children
 * are inserted straight into yeda by addChild, and charge rows are built by chargeRow.
 */
#include "FailureInjection.h"
#include "TestHome.h"
#include "core/admin/BasicDataStore.h"

#include <QTest>

using List = BasicDataStore::List;
using Kind = BasicDataStore::Removal::Kind;

namespace {

QStringList chargeRow(const QString &code, const QString &name, const QString &amount, const QString &grade)
{
    // Code, name, amount and the fixed cycle and refund columns, then twelve month flags with only
    // the seventh set to 否, then the grade and a trailing "2".
    QStringList row{code, name, amount, QStringLiteral("月"), QStringLiteral("按缺勤退费")};
    for (int month = 0; month < 12; ++month)
        row << (month == 6 ? QStringLiteral("否") : QStringLiteral("是"));
    row << grade << QStringLiteral("2");
    return row;
}

void addChild(Database &db, const QString &childNumber, const QString &grade, const QString &klass, bool left,
              const QString &linkedItemCodes = {})
{
    // Every child gets the same name; left is stored as 1 or 0 in isly, and the linked codes go
    // into sfgl as one text.
    db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, isly, sfgl) VALUES (?, '孩子', ?, ?, ?, ?)"),
               {childNumber, grade, klass, left ? 1 : 0, linkedItemCodes});
}

} // namespace

class TestBasicDataStore : public QObject
{
    Q_OBJECT

private slots:
    void savesAndLoadsEveryList_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QList<QStringList>>("stored");

        // Quotes, a comment marker and a percent sign must be stored and read back verbatim.
        const QString hostile = QStringLiteral("'; drop table yeda; -- 50% \"引号\"");
        // A whitespace-only first cell counts as blank and drops its row, while an empty second
        // cell is kept.
        QTest::newRow("grades, blank first cells skipped")
            << int(List::Grades)
            << QList<QStringList>{{QStringLiteral("大班"), hostile},
                                  {QStringLiteral("  "), QStringLiteral("x")},
                                  {QStringLiteral("小班"), QString()}}
            << QList<QStringList>{{QStringLiteral("大班"), hostile}, {QStringLiteral("小班"), QString()}};
        QTest::newRow("classes") << int(List::Classes)
                                 << QList<QStringList>{{QStringLiteral("大班"), QStringLiteral("大一班"), QString()}}
                                 << QList<QStringList>{{QStringLiteral("大班"), QStringLiteral("大一班"), QString()}};
        QTest::newRow("cycles") << int(List::Cycles)
                                << QList<QStringList>{{QStringLiteral("月"), hostile}, {QStringLiteral("学期"), {}}}
                                << QList<QStringList>{{QStringLiteral("月"), hostile}, {QStringLiteral("学期"), {}}};
        // The ten-character code is accepted, and 1028.50 is read back as 1028.5.
        QTest::newRow("charge items, amounts exact")
            << int(List::ChargeItems)
            << QList<QStringList>{chargeRow(QStringLiteral("0123456789"), QStringLiteral("保育费"),
                                            QStringLiteral("1028.50"), QStringLiteral("全部年级")),
                                  chargeRow(QStringLiteral("02"), hostile, QStringLiteral("0.01"),
                                            QStringLiteral("大班"))}
            << QList<QStringList>{
                   chargeRow(QStringLiteral("0123456789"), QStringLiteral("保育费"), QStringLiteral("1028.5"),
                             QStringLiteral("全部年级")),
                   chargeRow(QStringLiteral("02"), hostile, QStringLiteral("0.01"), QStringLiteral("大班"))};
    }
    void savesAndLoadsEveryList()
    {
        QFETCH(int, list);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QList<QStringList>, stored);
        TestHome home;
        BasicDataStore store(home.db());
        // Each save must report success with exactly this caption and message.
        const BasicDataStore::Outcome outcome = store.save(List(list), rows);
        QVERIFY(outcome.ok);
        QCOMPARE(outcome.caption, QStringLiteral("信息提示"));
        QCOMPARE(outcome.message, QStringLiteral("保存成功！"));
        QCOMPARE(store.load(List(list)), stored);
        // The count query still working shows yeda survived the saves, and it is still empty.
        QCOMPARE(home.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 0); // still there
        if (List(list) == List::ChargeItems) {
            // The amount is stored as an integer scaled by 10000: 1028.50 becomes 10285000.
            QCOMPARE(home.db().scalar(QStringLiteral("SELECT sfje FROM sfxm WHERE sfbm='0123456789'")).toLongLong(),
                     10285000);
        }
    }

    void anOverlongChargeCodeStopsTheSave()
    {
        TestHome home;
        BasicDataStore store(home.db());
        const QList<QStringList> before{chargeRow(QStringLiteral("01"), QStringLiteral("保育费"), QStringLiteral("800"),
                                                  QStringLiteral("全部年级"))};
        // A first save gives a known stored list to compare with after the failing one.
        QVERIFY(store.save(List::ChargeItems, before).ok);

        const QList<QStringList> edited{chargeRow(QStringLiteral("02"), QStringLiteral("伙食费"), QStringLiteral("300"),
                                                  QStringLiteral("全部年级")),
                                        chargeRow(QStringLiteral("ABCDEFGHIJK"), QStringLiteral("校车费"),
                                                  QStringLiteral("100"), QStringLiteral("全部年级"))};
        // The first edited row is valid and the second has an eleven-character code.
        const BasicDataStore::Outcome outcome = store.save(List::ChargeItems, edited);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.caption, QStringLiteral("操作提示"));
        QVERIFY2(outcome.message.contains(QStringLiteral("第2行")) &&
                     outcome.message.contains(QStringLiteral("ABCDEFGHIJK")),
                 qPrintable(outcome.message));
        // The valid first row is not stored either: the whole save is rejected.
        QCOMPARE(store.load(List::ChargeItems), before);
    }

    void anAmountThatIsNoNumberStopsTheSave()
    {
        TestHome home;
        BasicDataStore store(home.db());
        const BasicDataStore::Outcome outcome =
            store.save(List::ChargeItems, {chargeRow(QStringLiteral("01"), QStringLiteral("保育费"),
                                                     QStringLiteral("八百"), QStringLiteral("大班"))});
        QVERIFY(!outcome.ok);
        // The message names the row, counting from 1.
        QVERIFY2(outcome.message.contains(QStringLiteral("第1行")), qPrintable(outcome.message));
        // Nothing is stored; the empty list stays empty.
        QCOMPARE(store.load(List::ChargeItems).size(), 0);
    }

    void aFailingStatementRollsBackAndReportsTheEngineText()
    {
        TestHome home;
        // Makes inserts into nj fail when njmc is 坏, so the second row's statement fails after the
        // first succeeded.
        FailureInjection::refuseWhen(home.db(), QStringLiteral("refuse_grade"), QStringLiteral("nj"),
                                     QStringLiteral("INSERT"), QStringLiteral("NEW.njmc = '坏'"));
        BasicDataStore store(home.db());
        const QList<QStringList> before = store.load(List::Grades);
        const BasicDataStore::Outcome outcome =
            store.save(List::Grades, {{QStringLiteral("好"), {}}, {QStringLiteral("坏"), {}}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.caption, QStringLiteral("错误"));
        // The engine's own error text reaches the message.
        QVERIFY2(outcome.message.contains(QStringLiteral("refused by the test")), qPrintable(outcome.message));
        // The insert of 好 was rolled back with the rest.
        QCOMPARE(store.load(List::Grades), before);
    }

    void deletingAGradeCountsItsCurrentChildren()
    {
        TestHome home;
        BasicDataStore store(home.db());
        store.save(List::Grades, {{QStringLiteral("大班"), {}}, {QStringLiteral("小班"), {}}});
        // One current child in 大班 is enough to refuse the removal.
        addChild(home.db(), QStringLiteral("20260001"), QStringLiteral("大班"), QStringLiteral("大一班"), false);

        BasicDataStore::Removal removal = store.remove(List::Grades, {QStringLiteral("大班"), {}});
        QCOMPARE(removal.kind, Kind::Refused);
        QCOMPARE(removal.caption, QStringLiteral("信息提示"));
        QCOMPARE(removal.message, QStringLiteral("大班下还有班级信息，不能删除该年级。"));
        // A refused removal leaves both grades.
        QCOMPARE(store.gradeNames(), (QStringList{QStringLiteral("大班"), QStringLiteral("小班")}));

        // Once every child has left, the same removal goes through at once.
        home.db().execute(QStringLiteral("UPDATE yeda SET isly=1"));
        removal = store.remove(List::Grades, {QStringLiteral("大班"), {}});
        QCOMPARE(removal.kind, Kind::DeletedAtOnce);
        QCOMPARE(store.gradeNames(), QStringList{QStringLiteral("小班")});
    }

    void deletingAClassNamesItsChildCount()
    {
        TestHome home;
        BasicDataStore store(home.db());
        store.save(List::Classes, {{QStringLiteral("中班"), QStringLiteral("中一班"), {}},
                                   {QStringLiteral("中班"), QStringLiteral("中二班"), {}},
                                   {QStringLiteral("大班"), QStringLiteral("中二班"), {}}});
        // Three current children and one who left share 中一班; the message counts 3, so children who
        // left are not counted.
        for (int i = 1; i <= 3; ++i)
            addChild(home.db(), QStringLiteral("2026000%1").arg(i), QStringLiteral("中班"), QStringLiteral("中一班"),
                     false);
        addChild(home.db(), QStringLiteral("20260004"), QStringLiteral("中班"), QStringLiteral("中一班"), true);
        // 中班's 中二班 holds only a child who left.
        addChild(home.db(), QStringLiteral("20260005"), QStringLiteral("中班"), QStringLiteral("中二班"), true);

        BasicDataStore::Removal removal =
            store.remove(List::Classes, {QStringLiteral("中班"), QStringLiteral("中一班"), {}});
        QCOMPARE(removal.kind, Kind::Refused);
        QCOMPARE(removal.message, QStringLiteral("中一班下还有3名幼儿信息，不能删除该班级。"));

        // A class is its grade and its name: 大班's 中二班 holds a child, 中班's none, and only 中班's goes.
        addChild(home.db(), QStringLiteral("20260006"), QStringLiteral("大班"), QStringLiteral("中二班"), false);
        removal = store.remove(List::Classes, {QStringLiteral("中班"), QStringLiteral("中二班"), {}});
        QCOMPARE(removal.kind, Kind::DeletedAtOnce);
        // Only the 中班 row of 中二班 is gone; the other rows remain in their saved order.
        QCOMPARE(store.load(List::Classes),
                 (QList<QStringList>{{QStringLiteral("中班"), QStringLiteral("中一班"), {}},
                                     {QStringLiteral("大班"), QStringLiteral("中二班"), {}}}));
    }

    void deletingAChargeItemLooksForLinkedChildren_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refused");
        QTest::newRow("linked") << QStringLiteral("03") << true;
        // 1 is found inside 03,11, so the lookup matches substrings of the linked codes text.
        QTest::newRow("substring of a linked code") << QStringLiteral("1") << true;
        QTest::newRow("linked only to a child who left") << QStringLiteral("07") << false;
        QTest::newRow("not linked") << QStringLiteral("09") << false;
        // % is matched as a literal character, not as a pattern wildcard.
        QTest::newRow("wildcard is taken as typed") << QStringLiteral("%") << false;
        // An empty code is not refused.
        QTest::newRow("empty code") << QString() << false;
    }
    void deletingAChargeItemLooksForLinkedChildren()
    {
        QFETCH(QString, code);
        QFETCH(bool, refused);
        TestHome home;
        BasicDataStore store(home.db());
        // A current child linked to 03 and 11, and a child who left linked to 07.
        addChild(home.db(), QStringLiteral("20260001"), QStringLiteral("大班"), QStringLiteral("大一班"), false,
                 QStringLiteral("03,11"));
        addChild(home.db(), QStringLiteral("20260002"), QStringLiteral("大班"), QStringLiteral("大一班"), true,
                 QStringLiteral("07"));
        // The row carries just the code; name, amount and grade are empty.
        const BasicDataStore::Removal removal = store.remove(List::ChargeItems, chargeRow(code, {}, {}, {}));
        // A charge item removal that is not refused comes back as SheetOnly, unlike the
        // DeletedAtOnce of grades and classes.
        QCOMPARE(removal.kind, refused ? Kind::Refused : Kind::SheetOnly);
        if (refused) {
            QCOMPARE(removal.caption, QStringLiteral("操作提示"));
            QCOMPARE(removal.message, QStringLiteral("该收费项目上已有幼儿关联收费，不能删除。"));
        }
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestBasicDataStore)
#include "tst_basicdatastore.moc"
