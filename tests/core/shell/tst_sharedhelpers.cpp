/*
 * Exercises the shell's shared helpers: date parsing and the month before a date in DateHelpers,
 * the row lookups of SharedQueries against a fresh TestHome database, initials from a Pinyin table
 * read from a home's config/hzpy.ini, and the admin command entry of TestHome. Data-driven pairs
 * fill QTest columns in a *_data slot, and the slot of the same name fetches them once per row.
 * Every slot that touches storage builds its own TestHome, so no database or file state passes
 * between rows or slots.
 */
#include "core/TestHome.h"

#include "core/shell/DateHelpers.h"
#include "core/shell/Pinyin.h"
#include "core/shell/SharedQueries.h"

#include <QFile>
#include <QTest>

class TestSharedHelpers : public QObject
{
    Q_OBJECT

private slots:
    void parsesDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("date") << QStringLiteral("2013-06-05") << QDateTime(QDate(2013, 6, 5), QTime(0, 0));
        QTest::newRow("date and time") << QStringLiteral("2013-06-05 14:30:00")
                                       << QDateTime(QDate(2013, 6, 5), QTime(14, 30));
        // Single-digit month and day, and a time without seconds, are accepted: "2013-6-1 00:00"
        // gives midnight of June 1.
        QTest::newRow("first of a month")
            << QStringLiteral("2013-6-1 00:00") << QDateTime(QDate(2013, 6, 1), QTime(0, 0));
        // A default QDateTime is invalid, so each row that expects QDateTime() asserts that
        // parsing fails.
        QTest::newRow("slashes") << QStringLiteral("2013/06/05") << QDateTime();
        QTest::newRow("no such day") << QStringLiteral("2013-02-30") << QDateTime();
        QTest::newRow("no such hour") << QStringLiteral("2013-02-03 25:00:00") << QDateTime();
        QTest::newRow("trailing text") << QStringLiteral("2013-06-05x") << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }
    void parsesDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto converted = DateHelpers::parseDateTime(text);
        // has_value is compared with isValid first, so a failed parse is caught before the value
        // is dereferenced; values are compared only when parsing succeeded.
        QCOMPARE(converted.has_value(), expected.isValid());
        if (converted)
            QCOMPARE(*converted, expected);
    }

    void previousMonth()
    {
        // monthBefore returns a month number only, so January wraps to 12 and the year is not part
        // of the result.
        QCOMPARE(DateHelpers::monthBefore(QDate(2013, 1, 31)), 12);
        QCOMPARE(DateHelpers::monthBefore(QDate(2013, 3, 15)), 2);
        // The QDateTime overload gives the same answer as one for its date: December gives 11.
        QCOMPARE(DateHelpers::monthBefore(QDateTime(QDate(2013, 12, 1), QTime(8, 0))), 11);
    }

    void lookUpsBindTheirValues()
    {
        TestHome t;
        t.db().execute(QStringLiteral("DELETE FROM nj")); // migration seeds the new pupils' grade
        // hasGrades must answer false on an empty nj table, so the seeded rows are removed before
        // the first check.
        QVERIFY(!SharedQueries::hasGrades(t.db()));
        t.db().execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('大班')"));
        QVERIFY(SharedQueries::hasGrades(t.db()));

        // The row is inserted with bound values; the lookups then match year "2013" and month "6"
        // as text.
        t.db().execute(QStringLiteral("INSERT INTO jflsb (lsh, sfbm, xh, jfy, jfm) VALUES (?, ?, ?, ?, ?)"),
                       {QStringLiteral("20130600001"), QStringLiteral("01"), QStringLiteral("20130001"),
                        QStringLiteral("2013"), QStringLiteral("6")});
        QVERIFY(SharedQueries::hasPaymentLine(t.db(), QStringLiteral("01"), QStringLiteral("20130001"),
                                              QStringLiteral("2013"), QStringLiteral("6")));
        // Only the month differs from the row inserted above ("7" against "6"), so a true answer
        // here would mean the month is not part of the match.
        QVERIFY(!SharedQueries::hasPaymentLine(t.db(), QStringLiteral("01"), QStringLiteral("20130001"),
                                               QStringLiteral("2013"), QStringLiteral("7")));
        // hasRecord runs any SQL text with its placeholders bound in order from the list.
        QVERIFY(SharedQueries::hasRecord(t.db(), QStringLiteral("SELECT * FROM jflsb WHERE xh = ?"),
                                         {QStringLiteral("20130001")}));
    }

    void pinyinInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("common name") << QStringLiteral("张小明") << QStringLiteral("ZXM");
        QTest::newRow("surname readings") << QStringLiteral("曾单仇解区查朴乐") << QStringLiteral("ZSQXOZPY");
        // Latin letters and digits add nothing to the result, so "李A1娜" yields two initials.
        QTest::newRow("letters and digits dropped") << QStringLiteral("李A1娜") << QStringLiteral("LN");
        QTest::newRow("empty") << QString() << QString();
    }
    void pinyinInitials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TestHome t; // the home gets the shipped table
        QVERIFY(QFile::exists(t.home().file(QStringLiteral("config/hzpy.ini"))));
        const Pinyin table = Pinyin::fromHome(t.home());
        // The size check keeps a missing or truncated shipped table from passing the empty row,
        // whose expected result is also empty.
        QVERIFY(table.size() > 20000);
        QCOMPARE(table.pinyinInitials(name), expected);
    }

    void pinyinReadsTheHomesOwnTable()
    {
        TestHome t;
        QFile file(t.home().file(QStringLiteral("config/hzpy.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is truncated and rewritten, so only these two mappings exist; the ZH in the
        // result shows a multi-letter value is kept whole, not cut to its first letter.
        file.write("[HZPY]\n\xE5\xBC\xA0=ZH\na=X\n"); // 张=ZH; a user may map letters too
        file.close();
        const Pinyin table = Pinyin::fromHome(t.home());
        QCOMPARE(table.pinyinInitials(QStringLiteral("张A小")), QStringLiteral("ZHX"));
    }

    void adminCommands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        // The amount is written out with a trailing newline and exit status 0.
        QTest::newRow("rmb") << QStringList{QStringLiteral("rmb"), QStringLiteral("1234567.89")} << 0
                             << QStringLiteral("壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分\n");
        // A negative amount gives status 1 and an unparsable one gives status 2, and neither
        // writes any output.
        QTest::newRow("rmb negative") << QStringList{QStringLiteral("rmb"), QStringLiteral("-5")} << 1 << QString();
        QTest::newRow("rmb not an amount")
            << QStringList{QStringLiteral("rmb"), QStringLiteral("abc")} << 2 << QString();
        QTest::newRow("pinyin") << QStringList{QStringLiteral("pinyin"), QStringLiteral("张小明")} << 0
                                << QStringLiteral("ZXM\n");
    }
    void adminCommands()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, output);
        TestHome t;
        QByteArray out;
        // admin returns the command's exit status and appends what it prints to out, which is read
        // back as UTF-8.
        QCOMPARE(t.admin(args, &out), status);
        QCOMPARE(QString::fromUtf8(out), output);
    }
};

QTEST_GUILESS_MAIN(TestSharedHelpers)
#include "tst_sharedhelpers.moc"
