#include "core/fees/DemoData.h"
#include "core/fees/SideBooksDemo.h"
#include "core/shell/IniFile.h"
#include "core/shell/Pinyin.h"
#include "core/shell/Settings.h"

#include "core/DemoFigures.h"
#include "core/TestHome.h"

#include <QtTest>

// Every whole-kindergarten figure of the demo — fees, owed months, arrears, payment status, overview, cross-tables,
// takings, the month at a glance — against the checksum recorded before their queries were made faster: faster
// queries must give the very same figures, on either engine.
class DemoFiguresTest : public QObject
{
    Q_OBJECT

private slots:
    void figuresAreUnchanged_data();
    void figuresAreUnchanged();
};

void DemoFiguresTest::figuresAreUnchanged_data()
{
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("years");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("checksum");
    QTest::newRow("one year, late in the year") << 90 << 1 << QDate(2024, 12, 12) << QStringLiteral("09c95d5be347c49b");
    QTest::newRow("one year, in the summer") << 60 << 1 << QDate(2024, 6, 12) << QStringLiteral("ff78014c23d1ea2c");
    QTest::newRow("three years") << 40 << 3 << QDate(2024, 10, 20) << QStringLiteral("f74b4d286d1ac0da");
}

void DemoFiguresTest::figuresAreUnchanged()
{
    QFETCH(int, children);
    QFETCH(int, years);
    QFETCH(QDate, today);
    QFETCH(QString, checksum);
    TestHome t;
    IniFile ini(t.home().configFile());
    QVERIFY(ini.load()); // keeps the home's other settings, the database among them
    DemoData::writeSettings(ini);
    QVERIFY(ini.save());
    const FeeSettings settings = Settings(t.home()).feeSettings();
    const DemoData::Summary summary = DemoData::fill(t.db(), settings, Pinyin(), children, today, years);
    QCOMPARE(summary.children, children);
    SideBooksDemo::fill(t.db(), Pinyin(), today);
    const QStringList figures = DemoFigures::text(t.db(), settings, today);
    QVERIFY(figures.size() > children * 3);
    if (DemoFigures::checksum(figures) != checksum)
        qWarning().noquote() << figures.join(u'\n');
    QCOMPARE(DemoFigures::checksum(figures), checksum);
}

QTEST_GUILESS_MAIN(DemoFiguresTest)
#include "tst_demofigures.moc"
