/*
 * Checks that Schema::migrate brings an older database up to the current tables, columns, view and
 * seed rows, and that Schema::missingParts then reports nothing. The old layout is built by
 * createBaseTablesOnly and migrated. The test then reads the defaults of the added columns and a
 * row stored before migration, and runs migrate again while watching the statements it issues. A
 * new database and the v_flxm view are checked separately.
 */
#include "core/database/Database.h"
#include "core/shell/Schema.h"

#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The base tables as an older installation shipped them, before any column was added at start-up.
void createBaseTablesOnly(Database &db, bool childTableHasDiscount)
{
    // The statement is left open so that the optional zkl column can be appended before the
    // closing parenthesis is added.
    QString childTableSql =
        QStringLiteral("CREATE TABLE yeda (id INTEGER PRIMARY KEY AUTOINCREMENT, xh TEXT, xm TEXT, bm TEXT, "
                       "xb TEXT, csny TEXT, nj TEXT, bj TEXT, mq TEXT, sj TEXT, jtdz TEXT, email TEXT, "
                       "bydh TEXT, rysj TEXT, sfgl TEXT, zp BLOB, a1 INTEGER, a2 INTEGER");
    if (childTableHasDiscount)
        childTableSql += QStringLiteral(", zkl REAL DEFAULT 0");
    db.execute(childTableSql + u')');
    db.execute(QStringLiteral("CREATE TABLE nj (njmc TEXT, bz TEXT)"));
    db.execute(QStringLiteral("CREATE TABLE bj (bjmc TEXT, njmc TEXT, bz TEXT)"));
    db.execute(QStringLiteral("CREATE TABLE sflx (sflx TEXT, bz TEXT)"));
    db.execute(QStringLiteral("CREATE TABLE sfxm (sfbm TEXT, sfxm TEXT, sfje INTEGER, sflx TEXT, bz TEXT, "
                              "a1 TEXT, yybj TEXT)"));
    db.execute(QStringLiteral("CREATE TABLE jfjl (xh TEXT, lsh TEXT, jfje INTEGER, ssje INTEGER, jmje INTEGER, "
                              "jfsj TEXT, jffs TEXT, jfy TEXT, jfm TEXT, jsf TEXT, jssj TEXT)"));
    db.execute(QStringLiteral("CREATE TABLE jflsb (lsh TEXT, jfxm TEXT, jfje INTEGER)"));
    db.execute(QStringLiteral("CREATE TABLE yfb (yfm TEXT, yfmm TEXT, yfjs TEXT, yflb TEXT, yfzt TEXT, "
                              "yfcjsj TEXT, sfgl INTEGER, yegl INTEGER, zhtj INTEGER, jczl INTEGER, yfgl INTEGER, "
                              "csh INTEGER, sjgl INTEGER, cwgl INTEGER)"));
    // One jflsb row stored before migration, used to check that the added columns leave it
    // readable.
    db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje) VALUES ('20130600001', '伙食费', 2640000)"));
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void migratesAnOlderDatabase_data()
    {
        QTest::addColumn<bool>("childTableHasDiscount");
        QTest::newRow("base tables") << true;
        // This row starts without zkl, so migrate must add that column too.
        QTest::newRow("yeda without zkl") << false;
    }
    void migratesAnOlderDatabase()
    {
        QFETCH(bool, childTableHasDiscount);
        QTemporaryDir dir;
        Database db;
        db.open(dir.filePath(QStringLiteral("yey.db")));
        createBaseTablesOnly(db, childTableHasDiscount);
        // Shows that the old layout really lacks parts, so the empty list after migrate comes from
        // migrate itself.
        QVERIFY(!Schema::missingParts(db).isEmpty());

        Schema::migrate(db);
        QCOMPARE(Schema::missingParts(db), QStringList());

        // A child inserted without the added columns reads their defaults.
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm) VALUES ('20130001', '张小明')"));
        const QSqlRecord child = *db.selectOne(QStringLiteral("SELECT * FROM yeda WHERE xh='20130001'"));
        QCOMPARE(child.value(QStringLiteral("isly")).toInt(), 0);
        QCOMPARE(child.value(QStringLiteral("dzf")).toString(), QStringLiteral("是"));
        QCOMPARE(child.value(QStringLiteral("ybf")).toString(), QStringLiteral("是"));
        QCOMPARE(child.value(QStringLiteral("jkdaf")).toString(), QStringLiteral("是"));
        QCOMPARE(child.value(QStringLiteral("yjf")).toString(), QStringLiteral("否"));
        QCOMPARE(child.value(QStringLiteral("zkl")).toDouble(), 0.0);
        // Rows stored before keep their data; added NOT NULL columns read empty text.
        QCOMPARE(db.scalar(QStringLiteral("SELECT sfbm FROM jflsb WHERE lsh='20130600001'")).toString(), QString());
        // sfxm holds no rows here, so the query on printwz yields an invalid value.
        QCOMPARE(db.scalar(QStringLiteral("SELECT printwz FROM sfxm")).isValid(), false);

        QStringList statements;
        // Every statement run from here on is appended to statements, which the lambda holds by
        // reference.
        db.setStatementObserver([&statements](const QString &sql) { statements << sql; });
        Schema::migrate(db);
        // On a complete database a second migrate may only read. Any CREATE, ALTER or INSERT would
        // mean it changes the schema again or adds seed rows a second time.
        for (const QString &sql : std::as_const(statements)) {
            QVERIFY2(!sql.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive), qPrintable(sql));
            QVERIFY2(!sql.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive), qPrintable(sql));
            QVERIFY2(!sql.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive), qPrintable(sql));
        }
        // After two migrations the seed grade and seed class each exist exactly once.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM nj WHERE njmc='新生年级'")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM bj WHERE bjmc='新生班级' AND njmc='新生年级'")).toInt(),
                 1);
    }

    void newDatabaseIsComplete()
    {
        QTemporaryDir dir;
        Database db;
        db.open(dir.filePath(QStringLiteral("yey.db")));
        Schema::migrate(db);
        QCOMPARE(Schema::missingParts(db), QStringList());
        // A new database gets mzb filled with 56 rows. All mzmc values are distinct, and the first
        // one inserted is the literal below.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM mzb")).toInt(), 56);
        QCOMPARE(db.scalar(QStringLiteral("SELECT mzmc FROM mzb ORDER BY rowid LIMIT 1")).toString(),
                 QStringLiteral("汉族"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(DISTINCT mzmc) FROM mzb")).toInt(), 56);
    }

    void paymentLineViewGivesOneRowPerLine()
    {
        QTemporaryDir dir;
        Database db;
        db.open(dir.filePath(QStringLiteral("yey.db")));
        Schema::migrate(db);
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj) VALUES ('20130001', 'a', '大班')"));
        db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfsj) VALUES ('20130001', 'L1', '2013-06-05')"));
        db.execute(QStringLiteral("INSERT INTO jflsb (lsh, xh, sfbm, jfje) VALUES ('L1', '20130001', '01', 100)"));
        db.execute(QStringLiteral("INSERT INTO jflsb (lsh, xh, sfbm, jfje) VALUES ('L1', '20130001', '02', 200)"));
        // v_flxm gives each jflsb line together with the nj of its child from yeda and the jfsj of
        // its receipt from jfjl, so the pattern on jfsj selects both lines of L1.
        const auto rows = db.select(QStringLiteral("SELECT nj, sfbm, jfsj, je FROM v_flxm WHERE jfsj LIKE ? "
                                                   "ORDER BY sfbm"),
                                    {QStringLiteral("2013-06%")});
        // Two lines under one receipt give two rows. ORDER BY sfbm puts the '02' line at index 1,
        // and its je is that line's jfje of 200.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).value(QStringLiteral("nj")).toString(), QStringLiteral("大班"));
        QCOMPARE(rows.at(1).value(QStringLiteral("je")).toLongLong(), 200);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
