#include "ui/fees/ReceiptPrinting.h"

#include "core/fees/ReceiptPrinter.h"
#include "core/platform/Clock.h"
#include "core/shell/Settings.h"
#include "ui/platform/MessageService.h"
#include "ui/platform/ReportPrinter.h"

#include "core/TestHome.h"

#include <QtTest>

namespace {

class RecordingPrinter final : public ReportPrinter
{
public:
    bool print(QWidget *, const QList<PreparedReport> &reports, const QString &printerName) override
    {
        jobs.append({reports.size(), printerName});
        return true;
    }
    bool printWithDialog(QWidget *, const QList<PreparedReport> &, const QString &) override { return false; }
    bool preview(QWidget *, const QList<PreparedReport> &, const QString &) override { return false; }

    QList<std::pair<qsizetype, QString>> jobs;
};

class RecordingMessages final : public MessageService
{
public:
    void inform(QWidget *, const QString &caption, const QString &text, Icon) override
    {
        shown.append(caption + u'|' + text);
    }
    Button ask(QWidget *, const QString &, const QString &, Button defaultButton, bool) override
    {
        return defaultButton;
    }
    bool input(QWidget *, const QString &, const QString &, QString &, bool) override { return false; }

    QStringList shown;
};

} // namespace

class ReceiptPrintingTest : public QObject
{
    Q_OBJECT

private slots:
    void printsOnReceiptPrinterOrTellsWhyNot_data();
    void printsOnReceiptPrinterOrTellsWhyNot();
};

void ReceiptPrintingTest::printsOnReceiptPrinterOrTellsWhyNot_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("58 mm ticket") << 0 << 1 << QStringList();
    QTest::newRow("no such paper") << 2 << 0
                                   << QStringList{QStringLiteral("错误|打印模板文件丢失，打印任务已取消有。")};
}

void ReceiptPrintingTest::printsOnReceiptPrinterOrTellsWhyNot()
{
    QFETCH(int, paper);
    QFETCH(int, jobs);
    QFETCH(QStringList, messages);

    TestHome t;
    t.db().executesql(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, printwz) VALUES ('S01', '保育费', '1')"));
    t.db().executesql(
        QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm) VALUES ('20260100001', '保育费', ?, 'S01')"),
        {Money::fromYuan(800).units()});
    t.db().executesql(
        QStringLiteral("INSERT INTO jfjl (lsh, jfje, ssje, jfy, jfm) VALUES ('20260100001', ?, ?, '2026', '1')"),
        {Money::fromYuan(800).units(), Money::fromYuan(800).units()});
    Settings settings(t.home());
    settings.ini().writeString(QStringLiteral("print"), QStringLiteral("print_xp"), QStringLiteral(" POS-58 "));
    settings.ini().writeInteger(QStringLiteral("print"), QStringLiteral("print_w"), paper);
    settings.loadcs();
    const FixedClock clock(QDate(2026, 1, 5));
    ReceiptPrinter receipts(t.db(), settings, clock);
    RecordingPrinter printer;
    RecordingMessages shown;

    QCOMPARE(ReceiptPrinting(receipts, printer, shown).printxb(nullptr, QStringLiteral("20260100001")), jobs > 0);
    QCOMPARE(printer.jobs.size(), jobs);
    if (jobs > 0)
        QCOMPARE(printer.jobs.first(), std::make_pair(qsizetype(1), QStringLiteral("POS-58")));
    QCOMPARE(shown.shown, messages);
    QCOMPARE(t.db().scalar(QStringLiteral("select count(*) from jfjl")).toInt(), 1);
}

QTEST_MAIN(ReceiptPrintingTest)
#include "tst_receiptprinting.moc"
