/*
 * Tests ChildStore over a fresh TestHome per test function, together with the ChildRules helpers
 * for photos, linked items and identity numbers. init sets up two grades that share a class name
 * and five children, one of whose name, address and remark hold quotes, percent signs and comment
 * marks. The tests then check listing by each Filter, the grade/class tree, removal, numbering,
 * updates, photos and charge items. One test runs two threads, each with its own connection, to
 * show that add takes distinct numbers.
 */
#include "TestHome.h"
#include "core/base/Clock.h"
#include "core/children/ChildRules.h"
#include "core/children/ChildStore.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>

using Filter = ChildStore::Filter;

namespace {

// Builds a record with the given number, names, grade and class. Sex, birth date, parent and phone
// get the same fixed values for every child.
ChildRecord child(const QString &childNumber, const QString &name, const QString &initials, const QString &grade,
                  const QString &klass)
{
    ChildRecord c;
    c.childNumber = childNumber;
    c.childName = name;
    c.initials = initials;
    c.sex = QStringLiteral("男");
    c.birthDate = QStringLiteral("2021-03-04");
    c.gradeName = grade;
    c.className = klass;
    c.parentName = QStringLiteral("家长");
    c.phone = QStringLiteral("13800000000");
    return c;
}

// Takes the first cell of each list row, which the tests compare with child numbers.
QStringList numbers(const QList<QStringList> &rows)
{
    QStringList result;
    for (const QStringList &row : rows)
        result << row.first();
    return result;
}

// Quote and comment characters that must be stored, searched and shown as plain text.
const QString hostile = QStringLiteral("'; drop table yeda; --");
using LinkRows = QList<std::pair<QString, bool>>;

} // namespace

class TestChildStore : public QObject
{
    Q_OBJECT

    TestHome *m_home = nullptr;
    // Built on the home's database in init; cleanup deletes it before the home.
    ChildStore *m_store = nullptr;

private slots:
    void init()
    {
        m_home = new TestHome;
        m_store = new ChildStore(m_home->db());
        Database &db = m_home->db();
        db.execute(QStringLiteral("DELETE FROM nj"));
        db.execute(QStringLiteral("DELETE FROM bj"));
        // Two grades, listed 大班 first.
        db.execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班'), ('小班')"));
        // "一班" exists in both grades.
        db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('大班', '一班'), ('大班', '大二班'), "
                                  "('小班', '一班')"));
        // 20260001 and 20260004 share name and initials but sit in different grades. 20260005's
        // name begins with 50% and carries the quote and comment text.
        m_store->insert(child(QStringLiteral("20260001"), QStringLiteral("张小明"), QStringLiteral("ZXM"),
                              QStringLiteral("大班"), QStringLiteral("一班")));
        m_store->insert(child(QStringLiteral("20260002"), QStringLiteral("李丽"), QStringLiteral("LL"),
                              QStringLiteral("小班"), QStringLiteral("一班")));
        ChildRecord girl = child(QStringLiteral("20260003"), QStringLiteral("王芳"), QStringLiteral("WF"),
                                 QStringLiteral("大班"), QStringLiteral("大二班"));
        girl.sex = QStringLiteral("女");
        m_store->insert(girl);
        m_store->insert(child(QStringLiteral("20260004"), QStringLiteral("张小明"), QStringLiteral("ZXM"),
                              QStringLiteral("小班"), QStringLiteral("一班")));
        ChildRecord odd = child(QStringLiteral("20260005"), QStringLiteral("50%的") + hostile, QStringLiteral("D"),
                                QStringLiteral("小班"), QStringLiteral("一班"));
        odd.address = QStringLiteral("\"路\" 'x' 100%");
        odd.remark1 = hostile;
        m_store->insert(odd);
    }
    void cleanup()
    {
        delete m_store;
        delete m_home;
    }

    void listsEachWay_data()
    {
        // Stored as int in the data table and cast back to Filter in the test.
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("text");
        // Only used by Filter::Class, where it says which grade's class of that name is meant.
        QTest::addColumn<QString>("grade"); // of a class
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("20260001"), QStringLiteral("20260002"), QStringLiteral("20260003"),
                              QStringLiteral("20260004"), QStringLiteral("20260005")};
        QTest::newRow("all") << int(Filter::All) << QString() << QString() << all;
        QTest::newRow("grade") << int(Filter::Grade) << QStringLiteral("大班") << QString()
                               << QStringList{QStringLiteral("20260001"), QStringLiteral("20260003")};
        // 一班 exists in both grades, so naming the grade must keep 小班's children out.
        QTest::newRow("a class of 大班 whose name 小班 has too")
            << int(Filter::Class) << QStringLiteral("一班") << QStringLiteral("大班")
            << QStringList{QStringLiteral("20260001")};
        QTest::newRow("the same name in 小班")
            << int(Filter::Class) << QStringLiteral("一班") << QStringLiteral("小班")
            << QStringList{QStringLiteral("20260002"), QStringLiteral("20260004"), QStringLiteral("20260005")};
        // 大二班 exists only under 大班, so asking for it under 小班 lists nobody.
        QTest::newRow("a class of another grade")
            << int(Filter::Class) << QStringLiteral("大二班") << QStringLiteral("小班") << QStringList{};
        QTest::newRow("name") << int(Filter::Name) << QStringLiteral("张小明") << QString()
                              << QStringList{QStringLiteral("20260001"), QStringLiteral("20260004")};
        // Search also matches initials, ignoring case: zx finds both ZXM children.
        QTest::newRow("initials, any case") << int(Filter::Search) << QStringLiteral("zx") << QString()
                                            << QStringList{QStringLiteral("20260001"), QStringLiteral("20260004")};
        QTest::newRow("part of the name")
            << int(Filter::Search) << QStringLiteral("丽") << QString() << QStringList{QStringLiteral("20260002")};
        QTest::newRow("empty search") << int(Filter::Search) << QString() << QString() << all;
        // % must match only the name that holds it, so it is taken literally and not as a wildcard
        // that would match every row.
        QTest::newRow("percent sign as typed")
            << int(Filter::Search) << QStringLiteral("50%") << QString() << QStringList{QStringLiteral("20260005")};
        QTest::newRow("lone percent sign")
            << int(Filter::Search) << QStringLiteral("%") << QString() << QStringList{QStringLiteral("20260005")};
        QTest::newRow("quote and comment")
            << int(Filter::Search) << hostile << QString() << QStringList{QStringLiteral("20260005")};
        // A search of only NUL matches nobody. ESC after 丽 is dropped and still finds 20260002.
        QTest::newRow("lone NUL") << int(Filter::Search) << QString(QChar(0)) << QString() << QStringList();
        QTest::newRow("control characters inside are ignored")
            << int(Filter::Search) << QString(QStringLiteral("丽") + QChar(0x1B)) << QString()
            << QStringList{QStringLiteral("20260002")};
        QTest::newRow("hostile name exactly") << int(Filter::Name) << QStringLiteral("50%的") + hostile << QString()
                                              << QStringList{QStringLiteral("20260005")};
    }
    void listsEachWay()
    {
        QFETCH(int, filter);
        QFETCH(QString, text);
        QFETCH(QString, grade);
        QFETCH(QStringList, expected);
        // Rows are compared in order, so the listing is expected in child-number order.
        QCOMPARE(numbers(m_store->list({Filter(filter), text, grade})), expected);
    }

    void listRowsFollowTheHeadings()
    {
        // There are 23 headings while each row holds 22 cells. Cells are therefore found by their
        // position in listFields, not in the headings.
        QCOMPARE(ChildStore::listHeadings().size(), 23);
        const QList<QStringList> rows = m_store->list({Filter::Name, QStringLiteral("50%的") + hostile});
        QCOMPARE(rows.size(), 1);
        const QStringList &row = rows.first();
        QCOMPARE(row.size(), 22);
        const QStringList fields = ChildStore::listFields();
        QCOMPARE(row.at(fields.indexOf(QStringLiteral("姓名"))), QStringLiteral("50%的") + hostile);
        QCOMPARE(row.at(fields.indexOf(QStringLiteral("家庭地址"))), QStringLiteral("\"路\" 'x' 100%"));
        QCOMPARE(row.at(fields.indexOf(QStringLiteral("备注1"))), hostile);
        QCOMPARE(row.at(fields.indexOf(QStringLiteral("班级"))), QStringLiteral("一班"));
        // The discount was never set, so the column default shows as 0.
        QCOMPARE(row.at(fields.indexOf(QStringLiteral("保育费折扣"))), QStringLiteral("0"));
    }

    void treeFilesChildrenUnderTheClassOfTheirOwnGrade()
    {
        // Grades come in table order, and within a grade its classes come in order. Each child
        // goes under the class of its own grade.
        const QList<ChildStore::TreeGrade> tree = m_store->tree();
        QCOMPARE(tree.size(), 2);
        QCOMPARE(tree.at(0).name, QStringLiteral("大班"));
        QCOMPARE(tree.at(0).classes.size(), 2);
        QCOMPARE(tree.at(0).classes.at(0).name, QStringLiteral("一班"));
        QCOMPARE(tree.at(0).classes.at(0).children.size(), 1); // 小班 has a class of the same name
        QCOMPARE(tree.at(1).classes.at(0).name, QStringLiteral("一班"));
        // 小班's 一班 holds 20260002, 20260004 and 20260005.
        QCOMPARE(tree.at(1).classes.at(0).children.size(), 3);
        const ChildStore::TreeChild girl = tree.at(0).classes.at(1).children.value(0);
        QCOMPARE(girl.name, QStringLiteral("王芳"));
        QVERIFY(!girl.boy);
        QVERIFY(tree.at(0).classes.at(0).children.at(0).boy);
    }

    void removalHidesTheChildAndKeepsItsNumberTaken()
    {
        const FixedClock today(QDate(2026, 12, 12));
        // With 20260001 to 20260005 in use, the next number for 2026 is 20260006.
        QCOMPARE(m_store->nextNumber(today), QStringLiteral("20260006"));
        m_store->insert(child(QStringLiteral("20260006"), QStringLiteral("赵六"), QStringLiteral("ZL"),
                              QStringLiteral("大班"), QStringLiteral("大二班")));
        QVERIFY(m_store->remove(QStringLiteral("20260006")));
        // Removing returns false for an empty number and for one not in the register.
        QVERIFY(!m_store->remove(QString()));
        QVERIFY(!m_store->remove(QStringLiteral("20269999")));

        QVERIFY(!numbers(m_store->list({})).contains(QStringLiteral("20260006")));
        QVERIFY(m_store->list({Filter::Search, QStringLiteral("ZL")}).isEmpty());
        QCOMPARE(m_store->tree().at(0).classes.at(1).children.size(), 1);
        // The removed child's number still counts, so the next is 20260007, not 20260006 again.
        QCOMPARE(m_store->nextNumber(today), QStringLiteral("20260007"));
        // In a new year numbering starts over at 0001.
        QCOMPARE(m_store->nextNumber(FixedClock(QDate(2027, 1, 1))), QStringLiteral("20270001"));
        QVERIFY(m_store->find(QStringLiteral("20260006")).has_value()); // the row and its history stay
    }

    // The number shown in the editor is only a preview: adding takes the next free one as the row is written,
    // and two desks adding at once get different numbers.
    void addingTakesTheNumberAsTheRowIsWritten()
    {
        const FixedClock today(QDate(2026, 12, 12));
        ChildRecord newcomer = child(QStringLiteral("20260006"), QStringLiteral("赵六"), QStringLiteral("ZL"),
                                     QStringLiteral("大班"), QStringLiteral("大二班"));
        // add stores the record under the next free number at the time of writing and returns that
        // number.
        QCOMPARE(m_store->add(newcomer, today), QStringLiteral("20260006"));
        // Another desk stored the next number after this one showed it.
        QCOMPARE(m_store->nextNumber(today), QStringLiteral("20260007"));
        m_store->insert(child(QStringLiteral("20260007"), QStringLiteral("孙七"), QStringLiteral("SQ"),
                              QStringLiteral("大班"), QStringLiteral("大二班")));
        newcomer.childNumber = QStringLiteral("20260007");
        // Even though the record asks for 20260007, another row already took it, so add moves on
        // to 20260008.
        QCOMPARE(m_store->add(newcomer, today), QStringLiteral("20260008"));
        QCOMPARE(m_store->find(QStringLiteral("20260008"))->childName, QStringLiteral("赵六"));
        QCOMPARE(m_store->find(QStringLiteral("20260007"))->childName, QStringLiteral("孙七"));

        // Two desks, each with a connection of its own, adding at the same moment.
        const DatabaseTarget target = m_home->db().target();
        QStringList taken[2];
        QString errors[2];
        // Both threads wait here until both are connected, so that their adds overlap.
        std::atomic<int> ready{0};
        const auto desk = [&](int index) {
            try {
                Database db(QStringLiteral("desk%1").arg(index));
                db.open(target);
                ChildStore store(db);
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
                for (int i = 0; i < 10; ++i)
                    taken[index] << store.add(newcomer, today);
            } catch (const std::exception &error) {
                // Errors are caught and checked on the main thread. An exception leaving a thread
                // function would end the program through std::terminate.
                errors[index] = QString::fromUtf8(error.what());
            }
        };
        std::thread first(desk, 0);
        std::thread second(desk, 1);
        first.join();
        second.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        const QStringList all = taken[0] + taken[1];
        // 20 adds must give 20 different numbers, and no number may be stored twice.
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), 20);
        QCOMPARE(m_home->db().scalar(QStringLiteral("SELECT count(DISTINCT xh) FROM yeda")).toInt(),
                 m_home->db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt());
    }

    void updateWritesEveryFieldAndReportsOneRow()
    {
        ChildRecord c = *m_store->find(QStringLiteral("20260001"));
        c.childName = hostile;
        c.address = QStringLiteral("100% \"真\" 地址");
        c.linkedItemCodes = QStringLiteral("01,03");
        c.nurseryDiscount = 5.8;
        c.insured = QStringLiteral("否");
        // update reports true when one row was written.
        QVERIFY(m_store->update(c));
        const ChildRecord stored = *m_store->find(QStringLiteral("20260001"));
        QCOMPARE(stored.childName, hostile);
        QCOMPARE(stored.address, c.address);
        QCOMPARE(stored.linkedItemCodes, c.linkedItemCodes);
        QCOMPARE(stored.nurseryDiscount, 5.8);
        QCOMPARE(stored.insured, QStringLiteral("否"));
        // Still five rows: update changed 20260001 in place and added nothing.
        QCOMPARE(m_home->db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 5);

        c.childNumber = QStringLiteral("20269999");
        // An unknown number updates no row and reports false.
        QVERIFY(!m_store->update(c));
    }

    void photoIsStoredAsJpegOnlyForAnExistingRow()
    {
        QImage image(120, 160, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QByteArray jpeg = ChildRules::toJpeg(image);
        // FF D8 is the JPEG start-of-image marker.
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        QVERIFY(m_store->savePhoto(QStringLiteral("20260003"), jpeg));
        QCOMPARE(m_store->find(QStringLiteral("20260003"))->photo, jpeg);
        // A photo for a child not in the register is refused. Storing one photo leaves other
        // children's photos empty.
        QVERIFY(!m_store->savePhoto(QStringLiteral("20269999"), jpeg));
        QVERIFY(m_store->find(QStringLiteral("20260001"))->photo.isEmpty());
    }

    void chargeItemsOfAGradeIncludeTheAllGradeItems()
    {
        Database &db = m_home->db();
        // Amounts are stored as integers and shown divided by 10000: 8000000 gives 800 and 3005000
        // gives 300.5.
        db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, yybj) VALUES ('01', '保育费', 8000000, '大班'), "
                                  "('02', '伙食费', 3005000, '全部年级'), ('03', '小班费', 1, '小班')"));
        // 大班 gets its own item 01 and the all-grade item 02, but not 小班's item 03.
        const QList<ChildStore::ChargeItem> items = m_store->chargeItemsFor(QStringLiteral("大班"));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).itemCode, QStringLiteral("01"));
        QCOMPARE(items.at(0).itemAmount, QStringLiteral("800"));
        QCOMPARE(items.at(1).itemAmount, QStringLiteral("300.5"));
        QCOMPARE(m_store->classNames(QStringLiteral("大班")),
                 (QStringList{QStringLiteral("一班"), QStringLiteral("大二班")}));
        // A class listed twice in the class table is one class.
        db.execute(QStringLiteral("INSERT INTO bj (njmc, bjmc) VALUES ('大班', '一班')"));
        QCOMPARE(m_store->classes(), (QList<SchoolClass>{{QStringLiteral("大班"), QStringLiteral("一班")},
                                                         {QStringLiteral("大班"), QStringLiteral("大二班")},
                                                         {QStringLiteral("小班"), QStringLiteral("一班")}}));
        QCOMPARE(m_store->classes(QStringLiteral("小班")),
                 (QList<SchoolClass>{{QStringLiteral("小班"), QStringLiteral("一班")}}));
        // Only the first entry is checked, as the first of the list.
        QCOMPARE(m_store->ethnicGroups().value(0), QStringLiteral("汉族"));
    }

    void linkedItemsKeepGridOrderAndEachCodeOnce_data()
    {
        using Rows = LinkRows;
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *code, bool ticked) {
            return std::pair{QString::fromLatin1(code), ticked};
        };
        QTest::newRow("three grade items and two all-grade items")
            << Rows{row("01", true), row("02", true), row("03", true), row("90", true), row("91", true)}
            << QStringLiteral("01,02,03,90,91");
        QTest::newRow("some unticked") << Rows{row("01", true), row("02", false), row("03", true), row("90", false),
                                               row("91", true)}
                                       << QStringLiteral("01,03,91");
        QTest::newRow("none ticked") << Rows{row("01", false), row("02", false)} << QString();
        QTest::newRow("code twice") << Rows{row("01", true), row("02", true), row("01", true)}
                                    << QStringLiteral("01,02");
    }
    void linkedItemsKeepGridOrderAndEachCodeOnce()
    {
        QFETCH(LinkRows, rows);
        QFETCH(QString, expected);
        // Ticked codes are joined by commas in grid order. A repeated code keeps its first place
        // only.
        const QString value = ChildRules::linkedItems(rows);
        QCOMPARE(value, expected);
        // Nothing ticked must still give an empty, non-null string.
        QVERIFY(!value.isNull()); // stored as '' rather than NULL
    }

    void identityNumberGivesBirthDateAndSex_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("sex");
        // Only 18-character numbers are read; 17 or 19 characters give no facts.
        QTest::newRow("17 characters") << QStringLiteral("11010120150304123") << QString() << QString();
        QTest::newRow("19 characters") << QStringLiteral("1101012015030412345") << QString() << QString();
        // Characters 7 to 14, 20150304, give the birth date. The 17th character 3 is odd, which
        // gives 男.
        QTest::newRow("odd 17th digit") << QStringLiteral("110101201503041234") << QStringLiteral("2015-03-04")
                                        << QStringLiteral("男");
        // The 17th character 4 is even, which gives 女.
        QTest::newRow("even 17th digit") << QStringLiteral("11010120150304124X") << QStringLiteral("2015-03-04")
                                         << QStringLiteral("女");
        // A letter in 17th place leaves sex unknown while the birth date is still read.
        QTest::newRow("letter as 17th") << QStringLiteral("1101012015030412XX") << QStringLiteral("2015-03-04")
                                        << QString();
    }
    void identityNumberGivesBirthDateAndSex()
    {
        QFETCH(QString, number);
        QFETCH(QString, birth);
        QFETCH(QString, sex);
        const auto facts = ChildRules::identityFacts(number);
        // Facts are expected exactly when a birth date is, so sex alone never makes them present.
        QCOMPARE(facts.has_value(), !birth.isEmpty());
        if (facts) {
            QCOMPARE(facts->birthDate, birth);
            QCOMPARE(facts->sex.value_or(QString()), sex);
        }
    }
};

QTEST_GUILESS_MAIN(TestChildStore)
#include "tst_childstore.moc"
