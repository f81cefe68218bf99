/*
 * Checks the serial numbers handed out for receipts (a month prefix plus five digits), for
 * deposits and children (a year plus four digits) and for goods (a category plus four digits).
 * Each next number is one past the highest number issued in its period. A number that has been
 * taken counts as issued unless its transaction rolls back. Deleting rows or restoring a backup
 * never brings a number back, and a full period throws SerialNumberError.
 */
#include "core/TestHome.h"

#include "core/database/DatabaseFiles.h"
#include "core/shell/Schema.h"
#include "core/shell/SerialNumbers.h"

#include <QTest>

class TestSerialNumbers : public QObject
{
    Q_OBJECT

private:
    // Builds the INSERT from the table and column names and binds only the number, so each row has
    // just that one column set.
    static void store(Database &db, const char *table, const char *column, const QString &number)
    {
        db.execute(u"INSERT INTO " + QLatin1String(table) + u" (" + QLatin1String(column) + u") VALUES (?)", {number});
    }

private slots:
    void receiptsAreNumberedPerMonth()
    {
        TestHome t;
        const FixedClock june(QDateTime(QDate(2013, 6, 15), QTime(10, 30)));
        store(t.db(), "jfjl", "lsh", QStringLiteral("20130599999")); // May, full
        store(t.db(), "jfjl", "lsh", QStringLiteral("20130700003")); // July
        // Only June rows count. The May and July numbers are ignored, so June starts at 00001.
        QCOMPARE(nextReceiptNumber(t.db(), june), QStringLiteral("20130600001"));

        store(t.db(), "jfjl", "lsh", QStringLiteral("20130600001"));
        store(t.db(), "jfjl", "lsh", QStringLiteral("20130600007"));
        // The next number follows the highest stored one, 00007, and does not fill the gap from
        // 00002 to 00006.
        QCOMPARE(nextReceiptNumber(t.db(), june), QStringLiteral("20130600008"));

        // Taken and stored in one transaction, the next number moves on; 08 was issued though never stored.
        Transaction transaction(t.db());
        const QString receiptNumber = nextReceiptNumber(t.db(), june);
        QCOMPARE(receiptNumber, QStringLiteral("20130600009"));
        store(t.db(), "jfjl", "lsh", receiptNumber);
        transaction.commit();
        QCOMPARE(nextReceiptNumber(t.db(), june), QStringLiteral("20130600010"));

        // A number taken in a transaction that rolls back was never issued.
        {
            Transaction rolledBack(t.db());
            // rolledBack is destroyed at the closing brace without a commit, so the record of 11
            // goes with it and 11 is handed out again.
            QCOMPARE(nextReceiptNumber(t.db(), june), QStringLiteral("20130600011"));
        }
        QCOMPARE(nextReceiptNumber(t.db(), june), QStringLiteral("20130600011"));
    }

    // Deleting the newest row of a series does not give its number out again, also after a restore.
    void deletedNumbersAreNeverIssuedAgain_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("receipts") << QStringLiteral("jfjl") << QStringLiteral("20130600001")
                                  << QStringLiteral("20130600002");
        QTest::newRow("deposits") << QStringLiteral("yjgl") << QStringLiteral("20130001") << QStringLiteral("20130002");
        QTest::newRow("goods") << QStringLiteral("kcb") << QStringLiteral("00030001") << QStringLiteral("00030002");
    }
    void deletedNumbersAreNeverIssuedAgain()
    {
        QFETCH(QString, table);
        QFETCH(QString, first);
        QFETCH(QString, second);
        TestHome t;
        const FixedClock june(QDateTime(QDate(2013, 6, 15), QTime(10, 30)));
        // Goods codes are stored in kcb.hwbm, while receipts and deposits use lsh.
        const char *column = table == u"kcb" ? "hwbm" : "lsh";
        // take gets the next number and stores it inside one committed transaction, then returns
        // it.
        const auto take = [&] {
            Transaction transaction(t.db());
            const QString number = table == u"jfjl"   ? nextReceiptNumber(t.db(), june)
                                   : table == u"yjgl" ? nextDepositNumber(t.db(), june)
                                                      : nextGoodsCode(t.db(), QStringLiteral("0003"));
            store(t.db(), qPrintable(table), column, number);
            transaction.commit();
            return number;
        };
        QCOMPARE(take(), first);
        t.db().execute(u"DELETE FROM " + table);
        // Deleting every row does not reset the series, so the second take still moves past first.
        QCOMPARE(take(), second);

        // A backup carries what was issued: restored after the newest row was deleted, it still skips it.
        const QString backup = DatabaseFiles::writeBackup(t.db(), t.folder() + u"/bak", june.now());
        t.db().execute(u"DELETE FROM " + table);
        const QString third = take();
        // The numbers have a fixed width, so comparing the strings orders them as numbers.
        QVERIFY(third > second);
        // Restoring that backup takes the row numbered `third` away, but never its number.
        DatabaseFiles::restoreBackup(t.db(), backup, june.now().addSecs(60), Schema::restoreRules());
        // After the restore the next number still passes third, even though the backup was written
        // when the series only reached second.
        QVERIFY(take() > third);
        t.db().execute(u"DELETE FROM " + table);
        // With the table emptied again, the number still stays above every number issued before.
        QVERIFY(take() > second);

        // A file from before numbers were recorded gets the record when the next number is taken.
        t.db().execute(QStringLiteral("DROP TABLE issued_numbers"));
        // The row stored by the last take remains, and the series still continues above second.
        QVERIFY(take() > second);
    }

    void yearlySeriesRestartOnFirstJanuary()
    {
        TestHome t;
        store(t.db(), "yeda", "xh", QStringLiteral("20120057"));
        store(t.db(), "yjgl", "lsh", QStringLiteral("20120009"));
        const FixedClock newYear(QDateTime(QDate(2013, 1, 1), QTime(0, 0)));
        // On 1 January only 2013 numbers count, so the 2012 rows do not carry over and both series
        // start at 0001.
        QCOMPARE(nextChildNumber(t.db(), newYear), QStringLiteral("20130001"));
        QCOMPARE(nextDepositNumber(t.db(), newYear), QStringLiteral("20130001"));

        store(t.db(), "yeda", "xh", QStringLiteral("20130009"));
        store(t.db(), "yjgl", "lsh", QStringLiteral("20130099"));
        QCOMPARE(nextChildNumber(t.db(), newYear), QStringLiteral("20130010"));
        // The counter moves on past carried digits: 0099 is followed by 0100.
        QCOMPARE(nextDepositNumber(t.db(), newYear), QStringLiteral("20130100"));
    }

    void goodsCodesArePerCategory()
    {
        TestHome t;
        store(t.db(), "kcb", "hwbm", QStringLiteral("00040002"));
        // A code in category 0004 does not count for 0003.
        QCOMPARE(nextGoodsCode(t.db(), QStringLiteral("0003")), QStringLiteral("00030001"));
        store(t.db(), "kcb", "hwbm", QStringLiteral("00030009"));
        QCOMPARE(nextGoodsCode(t.db(), QStringLiteral("0003")), QStringLiteral("00030010"));
        // Each category keeps its own counter, so 0004 continues from its 00040002.
        QCOMPARE(nextGoodsCode(t.db(), QStringLiteral("0004")), QStringLiteral("00040003"));
    }

    void exhaustedPeriodIsAnError_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("last");
        // Each row holds the last number a period allows: five digits for receipts and four for
        // the others.
        QTest::newRow("receipts") << QStringLiteral("jfjl") << QStringLiteral("20130699999");
        QTest::newRow("deposits") << QStringLiteral("yjgl") << QStringLiteral("20139999");
        QTest::newRow("children") << QStringLiteral("yeda") << QStringLiteral("20139999");
        QTest::newRow("goods") << QStringLiteral("kcb") << QStringLiteral("00039999");
    }
    void exhaustedPeriodIsAnError()
    {
        QFETCH(QString, table);
        QFETCH(QString, last);
        TestHome t;
        // FixedClock also takes a plain date here. 30 June 2013 puts the dated rows in the period
        // that is already full.
        const FixedClock june(QDate(2013, 6, 30));
        const char *column = table == u"yeda" ? "xh" : table == u"kcb" ? "hwbm" : "lsh";
        store(t.db(), qPrintable(table), column, last);
        const auto next = [&] {
            if (table == u"jfjl")
                return nextReceiptNumber(t.db(), june);
            if (table == u"yjgl")
                return nextDepositNumber(t.db(), june);
            if (table == u"yeda")
                return nextChildNumber(t.db(), june);
            return nextGoodsCode(t.db(), QStringLiteral("0003"));
        };
        // With its period full, each series throws SerialNumberError.
        QVERIFY_THROWS_EXCEPTION(SerialNumberError, next());
        // The next period starts afresh.
        const FixedClock july(QDate(2014, 7, 1));
        // Only receipts are checked in the new period: July 2014 starts again at 00001.
        if (table == u"jfjl")
            QCOMPARE(nextReceiptNumber(t.db(), july), QStringLiteral("20140700001"));
    }
};

QTEST_GUILESS_MAIN(TestSerialNumbers)
#include "tst_serialnumbers.moc"
