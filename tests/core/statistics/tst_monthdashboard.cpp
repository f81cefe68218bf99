/*
 * Checks the month-at-a-glance page of the admin tool against every other source of the same
 * figures. A demo home of 150 children is filled once in initTestCase at the fixed day below. All
 * slots share it except the empty-month one, which builds its own nearly empty home. Each figure
 * of the dashboard command's JSON for November 2024 is rebuilt from the overview, status, takings,
 * stats and goods-stats commands, from DepositStore and from MonthDashboard itself, and compared.
 * The same page is then written to PNG and PDF and read back, and malformed arguments must end
 * with exit status 2.
 */
#include "core/base/Clock.h"
#include "core/fees/DepositStore.h"
#include "core/shell/Settings.h"
#include "core/statistics/MonthDashboard.h"

#include "core/PdfText.h"
#include "core/TestHome.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// Passed as --today to every command, the same day the demo is filled at, so each command reads
// the kindergarten as of one day; the FixedClock further down is set to this day too.
const QString today = QStringLiteral("2024-12-12");

// Runs the admin tool with the fixed day in front of the given arguments and parses what it
// printed. On a non-zero status the arguments and stderr are logged. Output that is not JSON gives
// a null document whose object() is empty, and the per-class loop below skips a class on exactly
// that.
QJsonDocument adminJson(const TestHome &home, const QStringList &args)
{
    QByteArray out, err;
    const int status = home.admin(QStringList{QStringLiteral("--today"), today} + args, &out, &err);
    if (status != 0)
        qWarning() << args << err;
    return QJsonDocument::fromJson(out);
}

// Reads a money string from the JSON; anything that does not parse becomes -999999 yuan, so a bad
// value makes the sums and comparisons fail instead of counting as zero.
Money money(const QJsonValue &value)
{
    return Money::parse(value.toString()).value_or(Money::fromYuan(-999999));
}

} // namespace

// The month at a glance over the demo kindergarten: every figure as the other windows' commands show it, and the
// page drawn into PNG and PDF files.
class MonthDashboardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void figuresEqualTheOtherWindows();
    void pageIsWrittenAsPngAndPdfWithItsChineseLabels();
    void emptyMonthAndNoGoodsAreSaidInWords();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();

private:
    // Created in initTestCase and reused by the slots that follow, so the demo is filled once for
    // the whole run.
    std::unique_ptr<TestHome> m_demo;
};

void MonthDashboardTest::initTestCase()
{
    m_demo = std::make_unique<TestHome>();
    // The demo must be filled with exit status 0 before any figure is read.
    QCOMPARE(m_demo->admin({QStringLiteral("--today"), today, QStringLiteral("demo"), QStringLiteral("--children"),
                            QStringLiteral("150")}),
             0);
}

void MonthDashboardTest::figuresEqualTheOtherWindows()
{
    TestHome &home = *m_demo;
    // The page under test: the dashboard command's JSON for November 2024.
    const QJsonObject page =
        adminJson(home, {QStringLiteral("dashboard"), QStringLiteral("2024-11"), QStringLiteral("--json")}).object();

    // The overview's children and amount due.
    const QJsonObject overview =
        adminJson(home, {QStringLiteral("overview"), QStringLiteral("2024-11"), QStringLiteral("--json")}).object();
    // QJsonValue equality checks the type as well as the value, so the page must give these the
    // same JSON types as the overview does.
    QCOMPARE(page.value(u"children"), overview.value(u"children"));
    QCOMPARE(page.value(u"due"), overview.value(u"due"));

    // Received and owed: the payment status of every class, summed per grade.
    Money received;
    // Unpaid totals are summed as whole numbers read from their text, and the page's owed figures
    // are compared as QString::number of these sums; received stays Money and is compared through
    // Money::toString.
    qint64 owed = 0;
    int owing = 0;
    QJsonArray owedByGrade;
    const FeeSettings settings = Settings(home.home()).feeSettings();
    // Grades and classes are walked in rowid order, which must be the order of the page's
    // owedByGrade array, since QJsonArray equality is ordered.
    for (const QSqlRecord &grade : home.db().select(QStringLiteral("SELECT njmc FROM nj ORDER BY rowid"))) {
        const QString gradeName = grade.value(0).toString();
        qint64 gradeOwed = 0;
        bool hasChildren = false;
        for (const QSqlRecord &klass :
             home.db().select(QStringLiteral("SELECT bjmc FROM bj WHERE njmc=? ORDER BY rowid"), {gradeName})) {
            // Each class's payment status for November, addressed as grade/class.
            const QJsonObject status = adminJson(home, {QStringLiteral("status"), gradeName + u'/' + klass.value(0).toString(),
                                                        QStringLiteral("2024-11"), QStringLiteral("--json")})
                                           .object();
            if (status.isEmpty())
                continue; // a class without children
            hasChildren = true;
            for (const QJsonValue &row : status.value(u"rows").toArray()) {
                const QJsonObject line = row.toObject();
                // A paid row adds its total to received; an unpaid row adds to its grade's owed
                // sum and counts toward owing only when its total is above zero.
                if (line.value(u"paid").toBool()) {
                    received += money(line.value(u"total"));
                } else {
                    gradeOwed += line.value(u"total").toString().toLongLong();
                    owing += line.value(u"total").toString().toLongLong() > 0 ? 1 : 0;
                }
            }
        }
        owed += gradeOwed;
        // A grade whose classes all returned an empty status gets no entry at all, not an entry of
        // 0.
        if (hasChildren)
            owedByGrade.append(QJsonObject{{"grade", gradeName}, {"amount", QString::number(gradeOwed)}});
    }
    // Both sums must be non-zero so the comparisons below cannot pass on an empty month.
    QVERIFY(!received.isZero());
    QVERIFY(owed > 0);
    QCOMPARE(page.value(u"received").toString(), received.toString());
    QCOMPARE(page.value(u"owed").toString(), QString::number(owed));
    QCOMPARE(page.value(u"owedByGrade").toArray(), owedByGrade);
    // Children with a fee receipt of the month (those who left since count too, the month being past).
    const int paid = home.db()
                         .scalar(QStringLiteral("SELECT count(DISTINCT xh) FROM jfjl WHERE jfy='2024' AND jfm='11' "
                                                "AND djlb='1'"))
                         .toInt();
    QVERIFY(paid > 0);
    QCOMPARE(page.value(u"paidChildren").toInt(), paid);
    // The page's owingChildren must be those with a receipt plus the unpaid rows above zero: with,
    // say, 120 paid and 25 owing it must read 145.
    QCOMPARE(page.value(u"owingChildren").toInt(), paid + owing);
    const Money due = money(page.value(u"due"));
    // The collection rate is received over due as StatisticsStore::percent formats it, both passed
    // in Money units.
    QCOMPARE(page.value(u"collectionRate").toString(), StatisticsStore::percent(received.units(), due.units()));

    // Takings per month: the takings list's dates added up, and each month's methods add up to it.
    QHash<QString, Money> takings;
    for (const QJsonValue &row : adminJson(home, {QStringLiteral("takings"), QStringLiteral("--json")}).array())
        takings[row.toObject().value(u"date").toString().left(7)] += money(row.toObject().value(u"amount"));
    const QJsonArray months = page.value(u"takingsByMonth").toArray();
    // The page lists every month from January up to the chosen one: 11 entries for 2024-11, and 5
    // for 2024-05 in the empty-month test.
    QCOMPARE(months.size(), 11);
    for (const QJsonValue &value : months) {
        const QJsonObject month = value.toObject();
        // A month with no takings must show the zero that QHash::value returns as a default Money.
        QCOMPARE(money(month.value(u"amount")), takings.value(month.value(u"month").toString()));
        Money methods;
        for (const QJsonValue &amount : month.value(u"byMethod").toObject())
            methods += money(amount);
        // The per-method amounts of a month must add up exactly to the month's amount.
        QCOMPARE(methods, money(month.value(u"amount")));
    }
    // The last entry is the chosen month, and the demo's November takings include the method 现金.
    QCOMPARE(months.at(10).toObject().value(u"month").toString(), QStringLiteral("2024-11"));
    QVERIFY(months.at(10).toObject().value(u"byMethod").toObject().contains(u"现金"));

    // The statistics' attendance rates of the month.
    QJsonArray rates;
    // Only each row's class and rate are kept, in the command's order, to match the page's
    // attendanceRate array.
    for (const QJsonValue &row : adminJson(home, {QStringLiteral("stats"), QStringLiteral("attendance"),
                                                  QStringLiteral("11"), QStringLiteral("--json")})
                                     .array())
        rates.append(QJsonObject{{"class", row.toObject().value(u"class")}, {"rate", row.toObject().value(u"rate")}});
    QVERIFY(!rates.isEmpty());
    QCOMPARE(page.value(u"attendanceRate").toArray(), rates);

    // The goods statistics' purchase cost per category.
    QJsonArray goods;
    // Goods bought over the whole of November; each category's purchase cost is the sum of its
    // goods' boughtCost, written as Money text.
    const QJsonObject goodsStats = adminJson(home, {QStringLiteral("goods-stats"), QStringLiteral("2024-11-01"),
                                                    QStringLiteral("2024-11-30"), QStringLiteral("--json")})
                                       .object();
    for (const QJsonValue &category : goodsStats.value(u"categories").toArray()) {
        Money bought;
        for (const QJsonValue &line : category.toObject().value(u"goods").toArray())
            bought += money(line.toObject().value(u"boughtCost"));
        goods.append(QJsonObject{{"category", category.toObject().value(u"name")}, {"amount", bought.toString()}});
    }
    QVERIFY(!goods.isEmpty());
    QCOMPARE(page.value(u"goodsByCategory").toArray(), goods);

    // The deposits still held, as their list shows them.
    FixedClock clock(QDateTime(QDate(2024, 12, 12), QTime(9, 0)));
    Money held;
    const QList<QStringList> heldList = DepositStore(home.db(), clock).heldList();
    for (const QStringList &row : heldList)
        held += *Money::parse(row.at(4));
    QVERIFY(!held.isZero());
    QCOMPARE(page.value(u"depositsHeld").toString(), held.toString());
    QCOMPARE(page.value(u"depositsHeldCount").toInt(), heldList.size());

    // The command and the window's class agree.
    const DashboardFigures figures = MonthDashboard(home.db(), settings, clock).compute(QDate(2024, 11, 5));
    QCOMPARE(figures.due, page.value(u"due").toString());
    QCOMPARE(figures.received.toString(), page.value(u"received").toString());
}

// Both files are asked for in one run; without --json nothing may be printed on stdout.
void MonthDashboardTest::pageIsWrittenAsPngAndPdfWithItsChineseLabels()
{
    const QString png = m_demo->folder() + QStringLiteral("/page.png");
    const QString pdf = m_demo->folder() + QStringLiteral("/page.pdf");
    QByteArray out, err;
    QCOMPARE(m_demo->admin({QStringLiteral("--today"), today, QStringLiteral("dashboard"), QStringLiteral("2024-11"),
                            QStringLiteral("--png"), png, QStringLiteral("--pdf"), pdf},
                           &out, &err),
             0);
    QVERIFY(out.isEmpty());

    const QImage image(png);
    QVERIFY(!image.isNull());
    // The page is drawn at least 1000 pixels wide and taller than it is wide.
    QVERIFY(image.width() >= 1000 && image.height() > image.width());
    // Drawn, not blank: bars and text in many colours.
    QSet<QRgb> colours;
    // Every seventh pixel in each direction is sampled; more than 20 distinct colours shows the
    // page was drawn, and the count is printed when the check fails.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));

    // The labels are looked for in the text extracted from the PDF, so they must be written there
    // as text.
    const QString text = pdfText(pdf);
    for (const char *label : {"园务概览 2024年11月", "在园幼儿", "本月应收", "收缴率", "各年级未缴费金额",
                              "本月物品采购", "2024年各月收费", "各班出勤率", "现金", "11月"})
        QVERIFY2(text.contains(QString::fromUtf8(label)), label);
}

void MonthDashboardTest::emptyMonthAndNoGoodsAreSaidInWords()
{
    // A fresh home with one grade, one class and one child with isly 0, and nothing else: no
    // receipts, goods, deposits or attendance for May 2024.
    TestHome home;
    home.db().execute(QStringLiteral("INSERT INTO nj (njmc) VALUES ('小班')"));
    home.db().execute(QStringLiteral("INSERT INTO bj (bjmc, njmc) VALUES ('小一班', '小班')"));
    home.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, isly) VALUES ('20240001', '王小明', '小班', "
                                     "'小一班', 0)"));
    const QJsonObject page =
        adminJson(home, {QStringLiteral("dashboard"), QStringLiteral("2024-05"), QStringLiteral("--json")}).object();
    QCOMPARE(page.value(u"children").toInt(), 1);
    QCOMPARE(page.value(u"received").toString(), QStringLiteral("0"));
    QCOMPARE(page.value(u"goodsByCategory").toArray(), QJsonArray());
    QCOMPARE(page.value(u"depositsHeld").toString(), QStringLiteral("0"));
    // Takings still list January to May, five months, each with an empty byMethod object.
    QCOMPARE(page.value(u"takingsByMonth").toArray().size(), 5);
    for (const QJsonValue &month : page.value(u"takingsByMonth").toArray())
        QCOMPARE(month.toObject().value(u"byMethod").toObject(), QJsonObject());

    const QString pdf = home.folder() + QStringLiteral("/empty.pdf");
    // Each empty section of the PDF must carry its sentence instead of being left blank.
    QCOMPARE(home.admin({QStringLiteral("--today"), today, QStringLiteral("dashboard"), QStringLiteral("2024-05"),
                         QStringLiteral("--pdf"), pdf}),
             0);
    const QString text = pdfText(pdf);
    for (const char *sentence : {"本月尚无收费记录", "2024年尚无收费记录", "还没有登记物品", "本月尚未录入出勤"})
        QVERIFY2(text.contains(QString::fromUtf8(sentence)), sentence);
}

// Each row is a dashboard call the tool must refuse: no month, month 13, a full date instead of a
// month, and --png with no file after it.
void MonthDashboardTest::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no month") << QStringList{QStringLiteral("dashboard"), QStringLiteral("--json")};
    QTest::newRow("month 13") << QStringList{QStringLiteral("dashboard"), QStringLiteral("2024-13")};
    QTest::newRow("a day") << QStringList{QStringLiteral("dashboard"), QStringLiteral("2024-05-01")};
    QTest::newRow("file missing") << QStringList{QStringLiteral("dashboard"), QStringLiteral("2024-05"),
                                                 QStringLiteral("--png")};
}

void MonthDashboardTest::badArgumentsAreRefused()
{
    QFETCH(QStringList, args);
    QByteArray out, err;
    // Refusal is exit status 2 with the message on stderr and nothing on stdout; these calls reuse
    // the demo home and pass no --today.
    QCOMPARE(m_demo->admin(args, &out, &err), 2);
    QVERIFY(out.isEmpty());
    QVERIFY(!err.isEmpty());
}

QTEST_MAIN(MonthDashboardTest)
#include "tst_monthdashboard.moc"
