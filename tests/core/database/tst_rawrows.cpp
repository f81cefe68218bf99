// Rows read straight from SQLite convert their values as the QVariant reads of every other statement do.
#include "core/database/Database.h"

#include <QTemporaryDir>
#include <QTest>

class TestRawRows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Database m_db;

private slots:
    void init()
    {
        m_db.open(m_dir.filePath(QStringLiteral("raw.db")));
        m_db.execute(QStringLiteral("DROP TABLE IF EXISTS t"));
        m_db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)"));
    }

    void valuesConvertAsQVariantDoes_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("whole number") << QVariant(qint64(42));
        QTest::newRow("negative") << QVariant(qint64(-7));
        QTest::newRow("real") << QVariant(4.6);
        QTest::newRow("number text") << QVariant(QStringLiteral("12"));
        QTest::newRow("decimal text") << QVariant(QStringLiteral("2.5"));
        QTest::newRow("word") << QVariant(QStringLiteral("王小明"));
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("NULL") << QVariant();
    }
    void valuesConvertAsQVariantDoes()
    {
        QFETCH(QVariant, stored);
        m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {stored});
        const QVariant expected = m_db.scalar(QStringLiteral("SELECT v FROM t"));
        int rows = 0;
        m_db.forEachRaw(QStringLiteral("SELECT v FROM t"), {}, [&](const RawRow &row) {
            ++rows;
            QCOMPARE(row.isNull(0), expected.isNull());
            QCOMPARE(row.toDouble(0), expected.toDouble());
            QCOMPARE(row.toLongLong(0), expected.toLongLong());
            if (expected.typeId() != QMetaType::Double)
                QCOMPARE(row.text(0), expected.toString());
        });
        QCOMPARE(rows, 1);
    }

    void valuesAreBound()
    {
        m_db.execute(QStringLiteral("INSERT INTO t (v) VALUES ('a''b'), ('3'), (3), (NULL)"));
        const auto count = [this](const QVariant &value) {
            int rows = 0;
            m_db.forEachRaw(QStringLiteral("SELECT id FROM t WHERE v IS ?"), {value},
                            [&rows](const RawRow &) { ++rows; });
            return rows;
        };
        QCOMPARE(count(QStringLiteral("a'b")), 1);
        QCOMPARE(count(3), 1);
        QCOMPARE(count(QStringLiteral("3")), 1);
        QCOMPARE(count(QVariant()), 1);
    }

    void errorsCarryTheEngineText()
    {
        try {
            m_db.forEachRaw(QStringLiteral("SELECT nothing FROM t"), {}, [](const RawRow &) {});
            QFAIL("no error");
        } catch (const DatabaseError &error) {
            QVERIFY(error.text().contains(QStringLiteral("nothing")));
        }
    }
};

QTEST_GUILESS_MAIN(TestRawRows)
#include "tst_rawrows.moc"
