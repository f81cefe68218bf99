/*
 * Tests GoodsCatalogue against a TestHome database seeded through GoodsFixture. The tests cover
 * new goods codes built from a category prefix plus a four-digit running number, search by
 * category and keyword with its price ordering, and the rules for deleting and editing goods. They
 * also cover category maintenance and the SerialNumberError raised when a category has no free
 * number left. Each test builds its own TestHome, and data-driven tests pair a _data slot that
 * supplies rows with a slot that fetches them.
 */
#include "core/TestHome.h"

#include "GoodsFixture.h"
#include "core/goods/GoodsCatalogue.h"
#include "core/shell/SerialNumbers.h"

#include <QTest>

using namespace GoodsFixture;

namespace {

// Price defaults to 2 yuan; the unit is 包, which newGoodsTakeTheNextCodeOfTheirCategory reads
// back.
GoodsFields fields(const QString &name, Money price = Money::fromYuan(2))
{
    return {name, QStringLiteral("A4"), QStringLiteral("包"), price, QStringLiteral("办公用")};
}

// Keeps the order the catalogue returned, so comparisons against a QStringList also check
// ordering.
QStringList codes(const QList<GoodsItem> &items)
{
    QStringList result;
    for (const GoodsItem &item : items)
        result << item.code;
    return result;
}

} // namespace

class TestGoodsCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void newGoodsTakeTheNextCodeOfTheirCategory()
    {
        TestHome t;
        GoodsCatalogue catalogue(t.db());
        category(t.db(), QStringLiteral("0003"), QStringLiteral("文具"));
        // The goods in category 0004 must not affect 0003's numbering, so the first code there is
        // 00030001.
        goods(t.db(), QStringLiteral("00040009"), QStringLiteral("扫帚"), 1);
        QCOMPARE(catalogue.addGoods(QStringLiteral("0003"), fields(QStringLiteral("铅笔"))),
                 QStringLiteral("00030001"));

        // The next code follows the highest existing number, 0007 → 0008, and does not fill the
        // gap at 0002–0006.
        goods(t.db(), QStringLiteral("00030007"), QStringLiteral("橡皮"), 0);
        const QString code =
            catalogue.addGoods(QStringLiteral("0003"), fields(QStringLiteral("复印纸"), Money::fromUnits(123456)));
        QCOMPARE(code, QStringLiteral("00030008"));

        // Stored with stock 0 and the exact price.
        const QList<GoodsItem> found = catalogue.search(QStringLiteral("0003"), QStringLiteral("复印"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().code, code);
        QCOMPARE(found.first().stock, 0);
        QCOMPARE(found.first().fields.purchasePrice, Money::fromUnits(123456));
        QCOMPARE(found.first().fields.unit, QStringLiteral("包"));
    }

    void aShortCategoryCodeServesAsItsOwnPrefix()
    {
        // The window passes the first four characters of "12-文具": the code, "-" and the start of the name.
        TestHome t;
        GoodsCatalogue catalogue(t.db());
        category(t.db(), QStringLiteral("12"), QStringLiteral("文具"));
        const QString prefix = GoodsCategory{QStringLiteral("12"), QStringLiteral("文具")}.itemText().left(4);
        QCOMPARE(catalogue.addGoods(prefix, fields(QStringLiteral("铅笔"))), QStringLiteral("12-文0001"));
        QCOMPARE(codes(catalogue.search(prefix)), QStringList{QStringLiteral("12-文0001")});
    }

    // With an empty category, every category is searched; with an empty keyword, every name in the
    // category matches.
    void searchFiltersByCategoryAndKeywordDearestFirst_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("expected");
        // Goods without a price (an old record) come last.
        QTest::newRow("all") << QString() << QString()
                             << QStringList{"00020001", "00010002", "00010001", "00010003", "00010004"};
        QTest::newRow("category, empty keyword")
            << "0001" << QString() << QStringList{"00010002", "00010001", "00010003", "00010004"};
        QTest::newRow("keyword in any case") << QString() << "a4 PAPER" << QStringList{"00010004"};
        QTest::newRow("category and keyword") << "0001"
                                              << "笔" << QStringList{"00010002", "00010001"};
        QTest::newRow("keyword over all categories")
            << QString() << "笔" << QStringList{"00020001", "00010002", "00010001"};
        // If % were treated as a wildcard, it would match other names; only the name that contains
        // it must come back.
        QTest::newRow("percent sign is literal") << QString() << "100%" << QStringList{"00010003"};
        // As a wildcard, _ would match every name; here nothing must match because no name
        // contains it.
        QTest::newRow("underscore is literal") << QString() << "_" << QStringList{};
    }

    void searchFiltersByCategoryAndKeywordDearestFirst()
    {
        QFETCH(QString, category);
        QFETCH(QString, keyword);
        QFETCH(QStringList, expected);
        TestHome t;
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 3, Money::fromUnits(5000));
        goods(t.db(), QStringLiteral("00010002"), QStringLiteral("钢笔"), 1, Money::fromYuan(12));
        goods(t.db(), QStringLiteral("00010003"), QStringLiteral("100%棉抹布"), 9, Money::fromUnits(100));
        goods(t.db(), QStringLiteral("00020001"), QStringLiteral("白板笔"), 2, Money::fromYuan(30));
        // Inserted with only these three columns, so cgj and the other columns keep their
        // defaults; this is the unpriced row that must sort last.
        t.db().execute(QStringLiteral("INSERT INTO kcb (hwbm, hwmc, kcl) VALUES ('00010004', 'A4 paper', 5)"));
        QCOMPARE(codes(GoodsCatalogue(t.db()).search(category, keyword)), expected);
    }

    void goodsWithStockAreNotDeleted_data()
    {
        QTest::addColumn<qint64>("stock");
        QTest::addColumn<bool>("deleted");
        // Only positive stock blocks deletion; zero and negative stock both allow it.
        QTest::newRow("stock 1") << qint64(1) << false;
        QTest::newRow("stock 0") << qint64(0) << true;
        QTest::newRow("stock -2") << qint64(-2) << true;
    }

    void goodsWithStockAreNotDeleted()
    {
        QFETCH(qint64, stock);
        QFETCH(bool, deleted);
        TestHome t;
        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), stock);
        GoodsCatalogue catalogue(t.db());
        QCOMPARE(catalogue.deleteGoods(QStringLiteral("00010001")),
                 deleted ? GoodsCatalogue::DeleteResult::Deleted : GoodsCatalogue::DeleteResult::HasStock);
        QCOMPARE(count(t.db(), QStringLiteral("kcb")), deleted ? 0 : 1);
        // An unknown code reports NotFound in every row, including after the real row was deleted.
        QCOMPARE(catalogue.deleteGoods(QStringLiteral("00019999")), GoodsCatalogue::DeleteResult::NotFound);
    }

    void movingGoodsKeepsTheRunningNumberUnlessTaken()
    {
        TestHome t;
        GoodsCatalogue catalogue(t.db());
        goods(t.db(), QStringLiteral("00010005"), QStringLiteral("铅笔"), 4);
        goods(t.db(), QStringLiteral("00020001"), QStringLiteral("扫帚"), 1);

        GoodsFields changed = fields(QStringLiteral("自动铅笔"), Money::fromUnits(25));
        // Moving keeps the running number 0005 rather than taking the next free one after
        // 00020001.
        GoodsCatalogue::Update update =
            catalogue.updateGoods(QStringLiteral("00010005"), QStringLiteral("0002"), changed);
        QCOMPARE(update.result, GoodsCatalogue::UpdateResult::Updated);
        QCOMPARE(update.code, QStringLiteral("00020005"));
        const QList<GoodsItem> moved = catalogue.search(QStringLiteral("0002"), QStringLiteral("自动"));
        QCOMPARE(moved.size(), 1);
        // Stock is not part of GoodsFields, so a move carries kcl over from the old row.
        QCOMPARE(moved.first().stock, 4); // stock untouched
        QCOMPARE(moved.first().fields.purchasePrice, Money::fromUnits(25));

        // Back into category 0001 is fine; onto a code that exists there is refused and changes nothing.
        goods(t.db(), QStringLiteral("00030005"), QStringLiteral("拖把"), 0);
        update =
            catalogue.updateGoods(QStringLiteral("00020005"), QStringLiteral("0003"), fields(QStringLiteral("新名")));
        // The refused update reports the code that clashed and leaves name, category and code
        // unchanged, as the empty search below checks.
        QCOMPARE(update.result, GoodsCatalogue::UpdateResult::CodeTaken);
        QCOMPARE(update.code, QStringLiteral("00030005"));
        QCOMPARE(catalogue.search({}, QStringLiteral("新名")).size(), 0);

        // Same category: only the fields change.
        update =
            catalogue.updateGoods(QStringLiteral("00020005"), QStringLiteral("0002"), fields(QStringLiteral("新名")));
        QCOMPARE(update.result, GoodsCatalogue::UpdateResult::Updated);
        QCOMPARE(codes(catalogue.search({}, QStringLiteral("新名"))), QStringList{QStringLiteral("00020005")});
        // The category argument is irrelevant here; an unknown goods code alone yields NotFound.
        QCOMPARE(catalogue.updateGoods(QStringLiteral("00099999"), QStringLiteral("0009"), changed).result,
                 GoodsCatalogue::UpdateResult::NotFound);
    }

    void categoriesRefuseTakenCodesAndDeletionWithGoods()
    {
        TestHome t;
        GoodsCatalogue catalogue(t.db());
        QCOMPARE(catalogue.addCategory(QStringLiteral("0001"), QStringLiteral("文具")),
                 GoodsCatalogue::CategoryResult::Done);
        QCOMPARE(catalogue.addCategory(QStringLiteral("0002"), QStringLiteral("清洁")),
                 GoodsCatalogue::CategoryResult::Done);
        // A second category with code 0001 is refused even though its name differs.
        QCOMPARE(catalogue.addCategory(QStringLiteral("0001"), QStringLiteral("别的")),
                 GoodsCatalogue::CategoryResult::CodeExists);
        QCOMPARE(catalogue.renameCategory(QStringLiteral("0002"), QStringLiteral("清洁用品")),
                 GoodsCatalogue::CategoryResult::Done);
        QCOMPARE(catalogue.categories().size(), 2);
        // itemText joins code and name with "-", and the renamed name shows up here.
        QCOMPARE(catalogue.categories().at(1).itemText(), QStringLiteral("0002-清洁用品"));

        goods(t.db(), QStringLiteral("00010001"), QStringLiteral("铅笔"), 0);
        // Category 0001 is refused while goods 00010001 exists, even though that stock is 0.
        QCOMPARE(catalogue.deleteCategory(QStringLiteral("0001")), GoodsCatalogue::CategoryResult::HasGoods);
        QCOMPARE(catalogue.deleteCategory(QStringLiteral("0002")), GoodsCatalogue::CategoryResult::Done);
        QCOMPARE(catalogue.categories().size(), 1);
        // Deleting a category that is already gone reports NotFound rather than Done.
        QCOMPARE(catalogue.deleteCategory(QStringLiteral("0002")), GoodsCatalogue::CategoryResult::NotFound);
    }

    void aFullCategoryAddsNothing()
    {
        TestHome t;
        // 9999 is the highest four-digit running number, so category 0001 has no next code.
        goods(t.db(), QStringLiteral("00019999"), QStringLiteral("铅笔"), 0);
        GoodsCatalogue catalogue(t.db());
        QVERIFY_THROWS_EXCEPTION(SerialNumberError,
                                 catalogue.addGoods(QStringLiteral("0001"), fields(QStringLiteral("x"))));
        // The throw happens before any insert, so kcb still holds only the seeded row.
        QCOMPARE(count(t.db(), QStringLiteral("kcb")), 1);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the .moc include is required
// because Q_OBJECT sits in a .cpp file.
QTEST_GUILESS_MAIN(TestGoodsCatalogue)
#include "tst_goodscatalogue.moc"
