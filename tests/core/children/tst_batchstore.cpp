/*
 * Tests of BatchStore, which moves ticked children to another class and replaces the items of
 * several children at once. init builds a fresh home with four classes and five children, one of
 * them with isly set to 1. column() reads one field of every child in id order for comparison.
 * failAt makes the n-th matching statement throw, which shows that a batch is applied whole or not
 * at all. A table test also fixes the order in which a transfer's refusals are checked.
 */
#include "TestHome.h"
#include "core/children/BatchStore.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// Child numbers in the order the store returned them, so comparisons check order as well as
// membership.
QStringList numbers(const QList<BatchStore::Child> &children)
{
    QStringList result;
    for (const BatchStore::Child &child : children)
        result << child.childNumber;
    return result;
}

} // namespace

class TestBatchStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<BatchStore> m_store;

    Database &db() { return m_home->db(); }
    // "xh=value" of every child in order, joined by commas.
    QString column(const char *name)
    {
        QStringList pairs;
        db().forEachRow(u"SELECT xh || '=' || coalesce(" + QLatin1String(name) + u", '') FROM yeda ORDER BY id", {},
                        [&pairs](const QSqlQuery &q) { pairs << q.value(0).toString(); });
        return pairs.join(u',');
    }
    // Makes the n-th statement starting with `prefix` fail.
    void failAt(const QString &prefix, int n)
    {
        // The count is shared, so every copy of the observer that the database keeps adds to one
        // counter. failAt("UPDATE yeda", 2) lets the first update run and throws on the second.
        auto count = std::make_shared<int>(0);
        db().setStatementObserver([prefix, n, count](const QString &sql) {
            if (sql.startsWith(prefix) && ++*count == n)
                throw DatabaseError(QStringLiteral("disk I/O error"));
        });
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_store = std::make_unique<BatchStore>(db());
        // bj is emptied first so only these four classes exist; two of them are named 一班, in
        // different grades.
        db().execute(QStringLiteral("DELETE FROM bj"));
        db().execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('小班', '一班'), ('小班', '二班'), "
                                    "('中班', '一班'), ('中班', '三班')"));
        db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, isly) VALUES "
                                    "('20260001', '甲', '小班', '一班', '02', 0), "
                                    "('20260002', '乙', '小班', '一班', NULL, 0), "
                                    "('20260003', '丙', '小班', '一班', '05', 1), "
                                    "('20260004', '丁', '中班', '一班', '', 0), "
                                    "('20260005', '戊', '中班', '三班', '', 0)"));
    }
    void cleanup()
    {
        // The store is built on the home's database, so it is destroyed first.
        m_store.reset();
        m_home.reset();
    }

    void transferTestsInOrder_data()
    {
        QTest::addColumn<QStringList>("choice"); // from grade, from class, to grade, to class
        QTest::addColumn<QString>("refusal");
        // Checks run in a fixed order: with nothing chosen the first check's message wins, and
        // each later row fills in one more choice so the next check gives its message.
        QTest::newRow("nothing chosen") << QStringList{"", "", "", ""} << "请选择准备调到的年级。";
        QTest::newRow("no source class") << QStringList{"小班", "", "中班", "三班"} << "请选择准备调到的班级。";
        QTest::newRow("no target grade") << QStringList{"小班", "一班", "", "三班"} << "请选择准备接收的年级。";
        QTest::newRow("no target class") << QStringList{"小班", "一班", "中班", ""} << "请选择准备接收的班级。";
        // A class with the same name in another grade is a different class, so this transfer is
        // allowed; only the same grade and class together is refused.
        QTest::newRow("the yearly move to the class of the same name")
            << QStringList{"小班", "一班", "中班", "一班"} << "";
        QTest::newRow("same class") << QStringList{"小班", "一班", "小班", "一班"} << "调动前后班级相同。";
        QTest::newRow("allowed") << QStringList{"小班", "一班", "中班", "三班"} << "";
    }
    void transferTestsInOrder()
    {
        QFETCH(QStringList, choice);
        QFETCH(QString, refusal);
        QCOMPARE(BatchStore::transferRefusal(choice[0], choice[1], choice[2], choice[3]), refusal);
    }

    void listsForTheBatchWindows()
    {
        // Transfers offer the current children of exactly that class.
        QCOMPARE(numbers(m_store->classChildren(QStringLiteral("小班"), QStringLiteral("一班"))),
                 (QStringList{"20260001", "20260002"}));
        // Linking offers leavers too: every grade, a grade, or one class of a grade.
        QCOMPARE(numbers(m_store->linkableChildren({}, {})),
                 (QStringList{"20260001", "20260002", "20260003", "20260004", "20260005"}));
        QCOMPARE(numbers(m_store->linkableChildren(QStringLiteral("中班"), {})), (QStringList{"20260004", "20260005"}));
        QCOMPARE(numbers(m_store->linkableChildren(QStringLiteral("中班"), QStringLiteral("一班"))),
                 QStringList{"20260004"});
    }

    void transferMovesTheTickedChildrenOrNone()
    {
        // The yearly move: 小班/一班 to 中班/一班 is another class of the same name.
        m_store->transfer({"20260002"}, QStringLiteral("中班"), QStringLiteral("一班"));
        QCOMPARE(numbers(m_store->classChildren(QStringLiteral("中班"), QStringLiteral("一班"))),
                 (QStringList{"20260002", "20260004"}));
        // Moved back, so the next transfer starts from the data init built.
        m_store->transfer({"20260002"}, QStringLiteral("小班"), QStringLiteral("一班"));

        m_store->transfer({"20260001", "20260002"}, QStringLiteral("中班"), QStringLiteral("三班"));
        QCOMPARE(column("bj"), QStringLiteral("20260001=三班,20260002=三班,20260003=一班,20260004=一班,20260005=三班"));
        QCOMPARE(column("nj"), QStringLiteral("20260001=中班,20260002=中班,20260003=小班,20260004=中班,20260005=中班"));

        const QString before = column("nj") + column("bj");
        // Of the three updates, the second fails. The unchanged grade and class columns show that
        // the one made before the failure was undone too.
        failAt(QStringLiteral("UPDATE yeda"), 2);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_store->transfer({"20260001", "20260004", "20260005"},
                                                                  QStringLiteral("小班"), QStringLiteral("二班")));
        // Clears the observer so that later statements run normally.
        db().setStatementObserver({});
        QCOMPARE(column("nj") + column("bj"), before);
    }

    void linkingReplacesTheItemsOfEveryTickedChildOrNone()
    {
        // Codes are joined in the order given, with duplicates kept.
        QCOMPARE(BatchStore::linkedCodes({"01", "03", "01"}), QStringLiteral("01,03,01"));
        m_store->link({"20260001", "20260002"}, QStringLiteral("01,03"));
        QCOMPARE(column("sfgl"), QStringLiteral("20260001=01,03,20260002=01,03,20260003=05,20260004=,20260005="));

        const QString before = column("sfgl");
        // The third of three updates fails; 20260003 keeps 05 and the others stay empty, so the
        // two earlier updates were undone.
        failAt(QStringLiteral("UPDATE yeda"), 3);
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 m_store->link({"20260003", "20260004", "20260005"}, QStringLiteral("07")));
        db().setStatementObserver({});
        QCOMPARE(column("sfgl"), before);
    }
};

QTEST_GUILESS_MAIN(TestBatchStore)
#include "tst_batchstore.moc"
