/*
 * Runs the admin command line's fee, owed, arrears, pay, receipt, takings and demo commands
 * through TestHome::admin against a home seeded by fill, checking the exit status and the JSON or
 * plain text printed. fill writes attendance settings to the ini file, then fee items, one child
 * in 小班 and that child's March and May records into the database. run pins the date to 2024-06-12
 * so month defaults and receipt numbers repeat from run to run. Exit status 0 means done, 1 a
 * refusal about the data, 2 a bad argument.
 */
#include "FeeFixture.h"
#include "PdfText.h"
#include "TestHome.h"

#include "core/shell/IniFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QTest>

// fee, owed, arrears and demo of tevanu-admin on a small kindergarten, as support would run them.
class TestFeeCommands : public QObject
{
    Q_OBJECT

    // Days absent, March has 22 full days, February 20; pro rata below 5 days attended.
    void fill(TestHome &t)
    {
        IniFile ini(t.home().configFile());
        QVERIFY(ini.load()); // keeps the home's other settings, the database among them
        // kqfs is switched off here, and April, with no entry, falls back to the default of 21
        // full days.
        ini.writeBool(QStringLiteral("qqts"), QStringLiteral("kqfs"), false);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("2"), 20);
        ini.writeInteger(QStringLiteral("qqts"), QStringLiteral("3"), 22);
        ini.writeInteger(QStringLiteral("byf"), QStringLiteral("values1"), 5);
        QVERIFY(ini.save());

        // Each item is code|name|amount|grade in stored units: 120000 shows as 12元/天 on the sheet
        // and 8000000 as 800, a factor of 10000.
        Database &db = t.db();
        const QStringList items{u"01|伙食费|120000|全部年级"_qs, u"02|伙食退费|90000|全部年级"_qs,
                                u"03|保育费|8000000|小班"_qs, u"04|大班保育费|7600000|大班"_qs};
        for (const QString &item : items) {
            const QStringList f = item.split(u'|');
            db.execute(QStringLiteral("INSERT INTO sfxm (sfbm, sfxm, sfje, sflx, yybj, a1, a2, a3, a4, a5, a6, a7, "
                                      "a8, a9, a10, a11, a12) VALUES (?, ?, ?, '月', ?, '是', '是', '是', '是', "
                                      "'是', '是', '是', '是', '是', '是', '是', '是')"),
                       {f[0], f[1], f[2].toLongLong(), f[3]});
        }
        // sfgl links the child to items 01 to 03 only, so the 大班 item 04 never appears; a2 is 4,
        // the four absent days the March sheet refunds.
        db.execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj, bj, sfgl, rysj, a2) VALUES ('20240001', '王小明', "
                                  "'小班', '小一班', '01,02,03', '2024-03-05', 4)"));
        // March paid in full, April nothing, May marked not charged.
        db.execute(QStringLiteral("INSERT INTO jfjl (xh, lsh, jfy, jfm, djlb, bz) VALUES ('20240001', "
                                  "'20240300001', '2024', '3', '1', ''), ('20240001', '20240500001', '2024', '5', "
                                  "'0', 'admin设置该幼儿本月不收费')"));
        // One zero-amount line per linked item on the March receipt.
        for (const char *code : {"01", "02", "03"})
            db.execute(QStringLiteral("INSERT INTO jflsb (lsh, jfxm, jfje, sfbm, xh, jfy, jfm) VALUES "
                                      "('20240300001', '', 0, ?, '20240001', '2024', '3')"),
                       {QString::fromLatin1(code)});
    }

    // Prepends --today 2024-06-12 so every command sees the same date, and parses stdout as a JSON
    // object.
    QJsonObject run(TestHome &t, const QStringList &args)
    {
        QByteArray out, err;
        const int status =
            t.admin(QStringList{QStringLiteral("--today"), QStringLiteral("2024-06-12")} + args, &out, &err);
        if (status != 0)
            qWarning() << err;
        // QCOMPARE returns from the enclosing function on failure, so it sits in an immediately
        // called void lambda while run still returns a QJsonObject; a failure is recorded and run
        // returns whatever parsed.
        [&] {
            QCOMPARE(status, 0);
        }();
        return QJsonDocument::fromJson(out).object();
    }

private slots:
    void feeOwedArrears()
    {
        TestHome t;
        fill(t);
        const QJsonObject fee = run(t, {u"fee"_qs, u"20240001"_qs, u"2024-04"_qs, u"--json"_qs});
        // April has the default 21 full days; no absence is recorded for March, so nothing is refunded.
        QCOMPARE(fee.value(u"caption").toString(), QStringLiteral("王小明2024年4月缴费详情"));
        // 1052 = 252 for meals (12 × 21 days) + 0 meal refund + 800 nursery fee.
        QCOMPARE(fee.value(u"due").toString(), QStringLiteral("1052"));
        QCOMPARE(fee.value(u"reduction").toString(), QStringLiteral("0"));
        const QJsonArray lines = fee.value(u"lines").toArray();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).toObject(), (QJsonObject{{u"code"_qs, u"01"_qs},
                                                      {u"name"_qs, u"伙食费"_qs},
                                                      {u"cycle"_qs, u"月"_qs},
                                                      {u"amount"_qs, u"252"_qs},
                                                      {u"ticked"_qs, true},
                                                      {u"why"_qs, u"12元/天 × 21天 = 252"_qs}}));
        QCOMPARE(lines.at(1).toObject().value(u"amount").toString(), QStringLiteral("0"));
        QCOMPARE(lines.at(2).toObject().value(u"amount").toString(), QStringLiteral("800"));
        // ... and the sheet says so; March's own sheet reads February's figure.
        QCOMPARE(fee.value(u"attendanceMissing").toBool(), true);

        // March is paid: nothing ticked, the amounts still shown.
        const QJsonObject march = run(t, {u"fee"_qs, u"20240001"_qs, u"2024-03"_qs, u"--json"_qs});
        QCOMPARE(march.value(u"due").toString(), QStringLiteral("0"));
        QCOMPARE(march.value(u"attendanceMissing").toBool(), false);
        // The refund item is 90000 units, 9 a day, so 4 absent days give 36, shown as -36; the
        // line notes March is already paid.
        QCOMPARE(march.value(u"lines").toArray().at(1).toObject().value(u"why").toString(),
                 QStringLiteral("9元/天 × 缺勤4天 = 36，退 -36；本月已缴"));

        const QJsonObject status = run(t, {u"owed"_qs, u"20240001"_qs, u"2024-03"_qs, u"--json"_qs});
        // Total 1028 = 264 (12 × 22 March days) − 36 + 800, over the same three items as the
        // sheet.
        QCOMPARE(status, (QJsonObject{{u"owed"_qs, true},
                                      {u"total"_qs, u"1028"_qs},
                                      {u"detail"_qs, u" 伙食费:264元 伙食退费:-36元 保育费:800元"_qs},
                                      {u"days"_qs, u"16"_qs}}));
        const QJsonObject overview =
            run(t, {u"owed"_qs, u"20240001"_qs, u"2024-03"_qs, u"--json"_qs, u"--rule"_qs, u"overview"_qs});
        // The overview rule gives the same total without per-item detail; the notice rule reports
        // nothing owed and the total as 0元.
        QCOMPARE(overview.value(u"total").toString(), QStringLiteral("1028"));
        QCOMPARE(overview.value(u"detail").toString(), QString());
        const QJsonObject notice =
            run(t, {u"owed"_qs, u"20240001"_qs, u"2024-03"_qs, u"--json"_qs, u"--rule"_qs, u"notice"_qs});
        QCOMPARE(notice.value(u"owed").toBool(), false);
        QCOMPARE(notice.value(u"total").toString(), QStringLiteral("0元"));

        // Only April is in arrears: March has a receipt with djlb 1 and May's record, with djlb 0,
        // marks it not charged.
        QCOMPARE(run(t, {u"arrears"_qs, u"20240001"_qs, u"--json"_qs}),
                 (QJsonObject{{u"year"_qs, 2024}, {u"months"_qs, QJsonArray{4}}, {u"broughtForward"_qs, u"0"_qs}}));
    }

    void errors()
    {
        TestHome t;
        QByteArray out, err;
        // With no child the command exits 1; the unparsable month March and the unknown rule other
        // exit 2.
        QCOMPARE(t.admin({u"fee"_qs, u"20240001"_qs, u"2024-03"_qs}, &out, &err), 1);
        QVERIFY(err.contains("no child"));
        QCOMPARE(t.admin({u"fee"_qs, u"20240001"_qs, u"March"_qs}, &out, &err), 2);
        QCOMPARE(t.admin({u"owed"_qs, u"20240001"_qs, u"--rule"_qs, u"other"_qs}, &out, &err), 2);
        t.db().execute(QStringLiteral("INSERT INTO yeda (xh, xm, nj) VALUES ('20240001', '王小明', '小班')"));
        // A child without fee items is refused with 1 and a message asking for fee items to be
        // set.
        QCOMPARE(t.admin({u"fee"_qs, u"20240001"_qs, u"2024-03"_qs}, &out, &err), 1);
        QVERIFY(QString::fromUtf8(err).contains(u"请设置收费项目"));
        QCOMPARE(t.admin({u"demo"_qs, u"--children"_qs, u"5"_qs}, &out, &err), 1); // not an empty home
    }

    // pay stores the month's sheet as the fee window's pay step does: one receipt per payment, its lines the
    // ticked lines, amounts exact; the month is then paid, so nothing more is due.
    void payStoresReceiptsWithTheirLines()
    {
        TestHome t;
        fill(t);
        QByteArray out, err;
        const QStringList today{u"--today"_qs, u"2024-06-12"_qs};
        // --count 3 stores three full April payments, each numbered in today's month June, and
        // --card sets the method to 刷卡.
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"2024-04"_qs, u"--count"_qs, u"3"_qs,
                                             u"--card"_qs, u"--json"_qs},
                         &out, &err),
                 0);
        const QJsonArray numbers = QJsonDocument::fromJson(out).array();
        QCOMPARE(numbers, (QJsonArray{u"20240600001"_qs, u"20240600002"_qs, u"20240600003"_qs}));
        for (const QJsonValue &number : numbers) {
            const QString receiptNumber = number.toString();
            const QSqlRecord receipt = *t.db().selectOne(
                QStringLiteral("SELECT xh, jfje, ssje, jmje, jffs, jfsj, jfy, jfm, djlb FROM jfjl WHERE lsh=?"),
                {receiptNumber});
            QStringList fields;
            for (int i = 0; i < receipt.count(); ++i)
                fields << receipt.value(i).toString();
            // 10520000 is 1052 in stored units; paid equals due, the reduction is 0, jfsj is today
            // while jfy and jfm keep April.
            QCOMPARE(fields.join(u'|'), u"20240001|10520000|10520000|0|刷卡|2024-06-12|2024|4|1"_qs);
            QStringList lines;
            for (const QSqlRecord &line : t.db().select(
                     QStringLiteral("SELECT sfbm, jfxm, jfje, xh, jfy, jfm FROM jflsb WHERE lsh=? ORDER BY ID"),
                     {receiptNumber})) {
                QStringList parts;
                for (int i = 0; i < line.count(); ++i)
                    parts << line.value(i).toString();
                lines << parts.join(u'|');
            }
            // One line per linked item in ID order, 252 and 800 stored as 2520000 and 8000000; the
            // meal refund line stays at 0.
            QCOMPARE(lines, (QStringList{u"01|伙食费|2520000|20240001|2024|4"_qs, u"02|伙食退费|0|20240001|2024|4"_qs,
                                         u"03|保育费|8000000|20240001|2024|4"_qs}));
        }
        // April is paid now: the sheet ticks nothing and nothing is stored.
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"2024-04"_qs}, &out, &err), 1);
        QVERIFY(err.contains("nothing due"));
        // Plain output: one receipt number per line; the month defaults to this month; cash by default.
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"--count"_qs, u"2"_qs}, &out, &err), 0);
        // Numbering carries on from 20240600003 within June.
        QCOMPARE(out, QByteArray("20240600004\n20240600005\n"));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT jfm FROM jfjl WHERE lsh='20240600005'")).toString(), u"6"_qs);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT jffs FROM jfjl WHERE lsh='20240600005'")).toString(), u"现金"_qs);

        // Refused before anything is stored.
        const int receipts = t.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt();
        // A count of 0, a missing child number and the month April are bad arguments (2); an
        // unknown child is a data refusal (1).
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"--count"_qs, u"0"_qs}, &out, &err), 2);
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs}, &out, &err), 2);
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20249999"_qs, u"2024-04"_qs}, &out, &err), 1);
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"April"_qs}, &out, &err), 2);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt(), receipts);
    }

    void demoFillsAnEmptyHome()
    {
        TestHome t;
        QByteArray out, err;
        // demo needs an empty home, which a fresh TestHome provides.
        QCOMPARE(t.admin({u"--today"_qs, u"2024-06-12"_qs, u"demo"_qs, u"--children"_qs, u"40"_qs}, &out, &err), 0);
        QVERIFY(out.contains("children 40"));
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM sfxm")).toInt(), 30);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM yeda")).toInt(), 40);
        // Receipt numbers are per month: year, month and five digits.
        const QString receiptNumber =
            t.db().scalar(QStringLiteral("SELECT min(lsh) FROM jfjl WHERE jfm='5'")).toString();
        QCOMPARE(receiptNumber, QStringLiteral("20240500001"));
        // The first present child by id must get a June fee sheet with lines, so the generated
        // data is enough to charge.
        const QString childNumber =
            t.db().scalar(QStringLiteral("SELECT xh FROM yeda WHERE isly=0 ORDER BY id")).toString();
        const QJsonObject fee = run(t, {u"fee"_qs, childNumber, u"2024-06"_qs, u"--json"_qs});
        QVERIFY(!fee.value(u"lines").toArray().isEmpty());
    }

    // A payment by 微信 with its reference: stored with both, printed with both, counted under 微信 in the takings
    // while the cash stays as it was; a wrong method or reference stores nothing.
    void payByWechatIsStoredPrintedAndCountedByMethod()
    {
        TestHome t;
        fill(t);
        QByteArray out, err;
        const QStringList today{u"--today"_qs, u"2024-06-12"_qs};
        // Counted before the refused calls so the check below can show none was stored.
        const int receipts = t.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt();
        // Four refusals, each exit 2 with a message: an unknown method, a reference with cash, a
        // reference that is not digits and letters, and --card combined with --method.
        for (const QStringList &refused : {QStringList{u"--method"_qs, u"比特币"_qs},
                                           QStringList{u"--method"_qs, u"现金"_qs, u"--ref"_qs, u"1234"_qs},
                                           QStringList{u"--method"_qs, u"微信"_qs, u"--ref"_qs, u"12-34"_qs},
                                           QStringList{u"--card"_qs, u"--method"_qs, u"微信"_qs}}) {
            QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"2024-04"_qs} + refused, &out, &err), 2);
            QVERIFY(!err.isEmpty());
        }
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT count(*) FROM jfjl")).toInt(), receipts);

        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"2024-04"_qs, u"--method"_qs, u"微信"_qs,
                                             u"--ref"_qs, u"4200001234"_qs, u"--json"_qs},
                         &out, &err),
                 0);
        const QString receiptNumber = QJsonDocument::fromJson(out).array().at(0).toString();
        const QSqlRecord stored =
            *t.db().selectOne(QStringLiteral("SELECT jffs, jydh, jfje, ssje FROM jfjl WHERE lsh=?"), {receiptNumber});
        QCOMPARE(stored.value(0).toString(), u"微信"_qs);
        QCOMPARE(stored.value(1).toString(), u"4200001234"_qs);
        QCOMPARE(stored.value(3).toLongLong(), stored.value(2).toLongLong()); // no change by phone

        const QString pdf = t.home().file(QStringLiteral("wechat.pdf"));
        // receipt renders the stored payment to a PDF, and the method and reference appear
        // together on one line.
        QCOMPARE(t.admin({u"receipt"_qs, receiptNumber, u"--pdf"_qs, pdf}, &out, &err), 0);
        const QString text = pdfText(pdf).simplified();
        QVERIFY2(text.contains(u"缴费方式:微信 交易单号:4200001234"_qs), qPrintable(text));

        // Pays June in cash so the day has a second method beside 微信.
        QCOMPARE(t.admin(today + QStringList{u"pay"_qs, u"20240001"_qs, u"2024-06"_qs}, &out, &err), 0); // cash
        QCOMPARE(t.admin({u"takings"_qs, u"--json"_qs}, &out, &err), 0);
        const QJsonArray rows = QJsonDocument::fromJson(out).array(); // newest first
        QCOMPARE(rows.at(0).toObject().value(u"date").toString(), u"2024-06-12"_qs);
        const QJsonObject byMethod = rows.at(0).toObject().value(u"byMethod").toObject();
        // Every method is listed, zeros included; cash 1052 is the June payment and 微信 1052 the
        // April one, together the day's 2104.
        QCOMPARE(byMethod, (QJsonObject{{u"现金"_qs, u"1052"_qs},
                                        {u"刷卡"_qs, u"0"_qs},
                                        {u"微信"_qs, u"1052"_qs},
                                        {u"支付宝"_qs, u"0"_qs},
                                        {u"银行转账"_qs, u"0"_qs}}));
        QCOMPARE(rows.at(0).toObject().value(u"amount").toString(), u"2104"_qs);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestFeeCommands)
#include "tst_feecommands.moc"
